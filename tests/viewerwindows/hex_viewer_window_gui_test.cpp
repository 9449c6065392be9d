#include "viewerwindows/hex_viewer_window.h"

#include "archive/content_ref.h"
#include "core/font_zoom.h"
#include "core/text.h"
#include "platform/mapped_file.h"
#include "textview/hex_search_dialog.h"
#include "textview/hex_view.h"

#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/own_screen.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/thread.h>
#include <wx/weakref.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <fstream>
#include <string>

namespace tsl {
namespace {

// A file on disk under the name the window titles it with.
ContentRef fileRef(const std::string& path, const wxString& name) {
  ContentRef content = ContentRef::local(fromFileName(path));
  content.name = name;
  return content;
}

// Holds a worker until the test lets it go.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }
  void waitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Bytes that cannot be read until the test lets them: every read, and the look at the file's size,
// waits at the gate. One that waits on the GUI thread is noted and given up after a while, so a
// view that reads there fails the test instead of hanging it.
class GatedSource final : public ByteSource {
 public:
  GatedSource(std::shared_ptr<Gate> gate, std::string bytes, bool direct)
      : gate_(std::move(gate)), bytes_(std::move(bytes)), direct_(direct) {}
  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  bool sizeKnown() const override { return true; }
  bool randomAccess() const override { return true; }
  std::int64_t readAt(std::int64_t offset, void* buffer, std::int64_t length) override {
    pass();
    if (offset < 0 || offset >= size() || !buffer) return 0;
    const std::int64_t count = std::min(length, size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, static_cast<std::size_t>(count));
    return count;
  }
  const std::uint8_t* data() const override {
    return direct_ ? reinterpret_cast<const std::uint8_t*>(bytes_.data()) : nullptr;
  }
  bool backingFileShrank() const override {
    pass();
    return false;
  }
  wxString name() const override { return {}; }

  static std::atomic<bool>& waitedOnGuiThread() {
    static std::atomic<bool> waited{false};
    return waited;
  }

 private:
  void pass() const {
    if (wxThread::IsMain()) {
      waitedOnGuiThread().store(true);
      gate_->waitFor(std::chrono::seconds(3));
    } else {
      gate_->wait();
    }
  }
  std::shared_ptr<Gate> gate_;
  std::string bytes_;
  bool direct_;
};

class HexViewerWindowTest : public testing::Test {
 protected:
  void TearDown() override {
    setFontOffset(FontScope::Hex, 0);
    if (window) window->Destroy();
    test::pumpEvents();
  }

  HexViewerWindow* make() {
    window = new HexViewerWindow(nullptr);
    return window;
  }

  // The client width the window takes for its view: the view's natural width, its scroll bar
  // and a little room.
  int expectedWidth() const {
    int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, window);
    if (bar <= 0) bar = window->FromDIP(16);
    return std::max(window->hexView()->preferredSize().x + bar + window->FromDIP(4),
                    window->FromDIP(320));
  }

  // The width is the view's; the user changes only the height.
  void expectFittedToTheView() {
    EXPECT_EQ(window->GetClientSize().x, expectedWidth());
    EXPECT_EQ(window->GetMinSize().x, window->GetSize().x);
    EXPECT_EQ(window->GetMaxSize().x, window->GetSize().x);
    EXPECT_EQ(window->GetMinSize().y, window->FromDIP(160));
    EXPECT_EQ(window->GetMaxSize().y, -1);
  }

  HexViewerWindow* window = nullptr;
  test::TempDir files;
};

// Whatever is shown, also nothing at all, the title names it and the width fits the view: wider
// once the addresses need 16 digits.
TEST_F(HexViewerWindowTest, TitleNamesTheEntryAndTheWidthFollowsTheView) {
  const std::string small = files.writeFile("small.bin", "0123456789abcdef0");
  const std::string wide = files / "wide.bin";
  { std::ofstream(wide, std::ios::binary); }
  std::filesystem::resize_file(wide, (std::uintmax_t{4} << 30) + 1);
  // A pipe without a writer: reading it would wait for ever.
  const std::string pipe = files / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* name;
    std::int64_t size;
    const char* status;
  } cases[] = {
      {small, "small.bin", 17, ""},
      // Cannot be mapped: the window still opens, and the view says so.
      {files / "missing.bin", "missing.bin", 0, "Cannot open file"},
      {pipe, "pipe", 0, "Cannot open file"},
      {wide, "wide.bin", (std::int64_t{4} << 30) + 1, ""},
  };
  int narrowWidth = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!window) make();
    window->view(fileRef(c.path, fromUtf8(c.name)));
    ASSERT_TRUE(test::waitFor([&] { return window->IsShown() && !window->hexView()->opening(); }));
    EXPECT_EQ(window->GetTitle(), wxString::FromUTF8("Hex View \u2014 ") + c.name);
    EXPECT_EQ(window->hexView()->sourceSize(), c.size);
    EXPECT_EQ(window->hexView()->statusText(), c.status);
    expectFittedToTheView();
    if (c.size < (std::int64_t{4} << 30)) {
      narrowWidth = window->GetClientSize().x;
    } else {
      EXPECT_GT(window->GetClientSize().x, narrowWidth);
    }
  }
}

// On a netbook's screen, where nine tenths of its width are narrower than a row, the window
// takes the rows' whole width within the screen, so the last characters of the text column
// show; grown past the screen by the font, it stays within it.
TEST_F(HexViewerWindowTest, AScreenNarrowerThanNineTenthsOfARowStillShowsRowsWhole) {
  if (test::rerunOnScreen("800x600")) return;
  const wxRect area = wxDisplay(0u).GetClientArea();
  const std::string file = files.writeFile("rows.bin", std::string(4096, 'r'));
  make()->view(fileRef(file, "rows.bin"));
  ASSERT_TRUE(test::waitFor([&] { return window->IsShown() && !window->hexView()->opening(); }));
  // The default face is as wide as the machine's fonts make it: larger sizes until a row is
  // wider than nine tenths of the screen.
  const auto rowWidth = [&] { return window->hexView()->preferredSize().x; };
  for (int offset = 1; offset <= 8 && expectedWidth() <= area.width * 9 / 10; ++offset) {
    setFontOffset(FontScope::Hex, offset);
    static_cast<PopupWindow*>(window)->applyFontScale();
  }
  test::pumpEvents();
  ASSERT_GT(expectedWidth(), area.width * 9 / 10);
  if (expectedWidth() < area.width - 40) {
    expectFittedToTheView();
    EXPECT_GE(window->hexView()->GetClientSize().x, rowWidth());
  }
  EXPECT_LE(window->GetSize().x, area.width);
  for (int offset = fontOffset(FontScope::Hex) + 1; offset <= 16 && rowWidth() <= area.width;
       ++offset) {
    setFontOffset(FontScope::Hex, offset);
    static_cast<PopupWindow*>(window)->applyFontScale();
  }
  test::pumpEvents();
  ASSERT_GT(rowWidth(), area.width);
  EXPECT_LE(window->GetSize().x, area.width);
  EXPECT_GT(window->GetSize().x, area.width * 9 / 10);
}

// A height remembered from the last window is taken by a new one; a shown window keeps the
// height the user gave it when the next entry comes.
TEST_F(HexViewerWindowTest, TakesTheRememberedHeightOnlyWhenItOpens) {
  const std::string file = files.writeFile("rows.bin", std::string(4096, 'x'));
  make()->setRememberedClientSize(wxSize(100, 333));
  window->view(fileRef(file, "rows.bin"));
  ASSERT_TRUE(test::waitFor([&] { return window->IsShown() && !window->hexView()->opening(); }));
  EXPECT_EQ(window->GetClientSize().y, window->FromDIP(333));
  window->SetClientSize(window->GetClientSize().x, window->FromDIP(280));
  window->setRememberedClientSize(wxSize(100, 500));
  window->view(fileRef(file, "rows.bin"));
  ASSERT_TRUE(test::waitFor([&] { return !window->hexView()->opening(); }));
  EXPECT_EQ(window->GetClientSize().y, window->FromDIP(280));
  expectFittedToTheView();
}

// Ctrl+= and Ctrl+- change the hex views' font; the window's width follows the view's.
TEST_F(HexViewerWindowTest, FontZoomKeepsTheWidthOnTheView) {
  const std::string file = files.writeFile("zoom.bin", std::string(1000, 'z'));
  make()->view(fileRef(file, "zoom.bin"));
  ASSERT_TRUE(test::waitFor([&] {
    if (!window->IsActive()) window->Raise();
    return window->IsActive() && wxWindow::FindFocus() == window->hexView();
  }));
  const int before = window->GetClientSize().x;
  for (int step = 0; step < 3; ++step) {
    test::pressKey('=', wxMOD_CONTROL);
    test::pumpEvents();
  }
  ASSERT_TRUE(test::waitFor([&] { return fontOffset(FontScope::Hex) == 3; }));
  EXPECT_GT(window->GetClientSize().x, before);
  expectFittedToTheView();
  test::pressKey('0', wxMOD_CONTROL);
  ASSERT_TRUE(test::waitFor([&] { return fontOffset(FontScope::Hex) == 0; }));
  EXPECT_EQ(window->GetClientSize().x, before);
}

// A file system that does not answer holds the opening, never the window: it shows at once,
// says what it waits for, takes the keys, and Esc closes it; the bytes that come later are
// dropped.
TEST_F(HexViewerWindowTest, AFileThatDoesNotOpenLeavesTheWindowAnswering) {
  const std::string file = files.writeFile("slow.bin", std::string(64, 's'));
  auto gate = std::make_shared<Gate>();
  auto returned = std::make_shared<std::atomic<bool>>(false);
  make()->hexView()->setOpener(
      [gate, returned](const std::string& path) -> std::unique_ptr<ByteSource> {
        gate->wait();
        auto source = MappedByteSource::openPath(path);
        returned->store(true);
        return source;
      });
  window->view(fileRef(file, "slow.bin"));
  ASSERT_TRUE(test::waitFor([&] {
    if (!window->IsActive()) window->Raise();
    return window->IsActive() && wxWindow::FindFocus() == window->hexView();
  }));
  EXPECT_TRUE(window->hexView()->opening());
  EXPECT_EQ(window->GetTitle(),
            wxString::FromUTF8("Hex View \u2014 slow.bin \u2014 Reading\u2026"));
  EXPECT_EQ(window->hexView()->statusText(), wxString::FromUTF8("Reading slow.bin\u2026"));
  // Esc closes the window, which goes; the opening goes with it.
  wxWeakRef<HexViewerWindow> shown(window);
  test::pressKey(WXK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] { return !shown || !shown->IsShown(); }));
  if (!shown) window = nullptr;
  gate->open();
  ASSERT_TRUE(test::waitFor([&] { return returned->load(); }));
  // What the worker opened reaches no window.
  test::pumpEvents();
  if (shown) {
    EXPECT_EQ(shown->hexView()->sourceSize(), 0);
  }
}

// Bytes that cannot be read (a mount that hangs) hold only the reader, never the window: the
// rows show as not yet read, the keys scroll, "/" opens its dialog and Esc closes it, F3 answers,
// and the rows are drawn once their bytes come; Esc then closes the window. Whether the source
// hands out its bytes directly (a mapped file) or only by reads (an archive member).
TEST_F(HexViewerWindowTest, BytesThatCannotBeReadHoldNeitherTheKeysNorTheWindow) {
  const std::string file = files.writeFile("hung.bin", std::string(16, 'h'));
  std::string bytes(1 << 20, 'b');
  for (std::size_t i = 0; i < bytes.size(); i += 16)
    bytes[i] = 'A' + static_cast<char>(i / 16 % 26);
  for (const bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "direct bytes" : "bytes by reads");
    GatedSource::waitedOnGuiThread().store(false);
    auto gate = std::make_shared<Gate>();
    make()->hexView()->setOpener(
        [gate, bytes, direct](const std::string&) -> std::unique_ptr<ByteSource> {
          return std::make_unique<GatedSource>(gate, bytes, direct);
        });
    HexView* view = window->hexView();
    window->view(fileRef(file, "hung.bin"));
    ASSERT_TRUE(test::waitFor([&] {
      if (!window->IsActive()) window->Raise();
      return !view->opening() && window->IsActive() && wxWindow::FindFocus() == view;
    }));
    EXPECT_EQ(view->rowCount(), 65536);
    EXPECT_EQ(view->rowText(0), "");

    test::typeKey(WXK_PAGEDOWN);
    ASSERT_TRUE(test::waitFor([&] { return view->topRow() > 0; }));
    test::typeKey(WXK_END, wxMOD_CONTROL);
    ASSERT_TRUE(
        test::waitFor([&] { return view->topRow() == view->rowCount() - view->pageRows(); }));
    test::typeKey(WXK_HOME);
    ASSERT_TRUE(test::waitFor([&] { return view->topRow() == 0; }));
    {
      test::KeyScript script({{[] { return test::focusedModal<HexSearchDialog>() != nullptr; },
                               [] { test::pressKey(WXK_ESCAPE); }}});
      test::typeKey('/');
      ASSERT_TRUE(
          test::waitFor([&] { return script.done() && !test::focusedModal<HexSearchDialog>(); }));
    }
    test::typeKey(WXK_F3);
    test::typeKey(WXK_PAGEDOWN);
    const std::int64_t top = view->topRow();
    EXPECT_GT(top, 0);
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(view->rowText(top), "");
    EXPECT_FALSE(GatedSource::waitedOnGuiThread().load());

    gate->open();
    ASSERT_TRUE(test::waitFor([&] { return !view->rowText(top).empty(); }));
    EXPECT_TRUE(view->rowText(top).StartsWith(
        wxString::Format("0x%08llx: %02x 62", static_cast<unsigned long long>(top * 16),
                         'A' + static_cast<int>(top % 26))))
        << view->rowText(top);

    wxWeakRef<HexViewerWindow> shown(window);
    test::pressKey(WXK_ESCAPE);
    ASSERT_TRUE(test::waitFor([&] { return !shown || !shown->IsShown(); }));
    if (shown) shown->Destroy();
    window = nullptr;
    test::pumpEvents();
    EXPECT_FALSE(GatedSource::waitedOnGuiThread().load());
  }
}

}  // namespace
}  // namespace tsl
