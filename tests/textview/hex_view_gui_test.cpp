#include "textview/hex_view.h"

#include "support/clipboard_text.h"
#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/screen_pixels.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"
#include "platform/mapped_file.h"
#include "ui/clipboard.h"
#include "ui/colours.h"
#include "ui/confirm_dialog.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tsl {
namespace {

constexpr std::int64_t kGiB = std::int64_t{1} << 30;
constexpr std::int64_t kMiB = std::int64_t{1} << 20;
const wxString kChangedText = "This file changed on disk and can no longer be read here.";
const wxString kSearching = wxString::FromUTF8("Searching\xE2\x80\xA6");

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Bytes read a part at a time, as a streamed archive member delivers them: no direct bytes, and a size
// that may grow.
class StreamedSource final : public ByteSource {
 public:
  explicit StreamedSource(std::string bytes) : bytes_(std::move(bytes)), shown_(bytes_.size()) {}
  std::int64_t size() const override { return shown_; }
  bool sizeKnown() const override { return true; }
  bool randomAccess() const override { return false; }
  std::int64_t readAt(std::int64_t offset, void* buffer, std::int64_t length) override {
    if (offset < 0 || offset >= shown_ || !buffer) return 0;
    const std::int64_t count = std::min(length, shown_ - offset);
    std::memcpy(buffer, bytes_.data() + offset, static_cast<std::size_t>(count));
    return count;
  }
  const std::uint8_t* data() const override { return nullptr; }
  bool backingFileShrank() const override { return false; }
  wxString name() const override { return {}; }
  void reveal(std::int64_t count) { shown_ = count; }

 private:
  std::string bytes_;
  std::int64_t shown_;
};

class HexViewTest : public testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "hex", wxPoint(30, 30), wxSize(1000, 420));
    view = new HexView(frame, FontScope::Hex);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    view->onStatus = [this](const wxString& text) { statuses.push_back(text); };
    frame->Show();
    frame->Raise();
    frame->Layout();
    ASSERT_TRUE(test::waitFor([&] { return view->pageRows() > 5; }));
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
  }

  void focusView() {
    view->SetFocus();
    ASSERT_TRUE(test::waitFor([&] {
      if (!frame->IsActive()) frame->Raise();
      return frame->IsActive() && wxWindow::FindFocus() == view;
    }));
  }
  std::string file(const std::string& name, const std::string& bytes) const {
    return dir.writeFile(name, bytes);
  }
  // A file of the given size whose bytes are holes, with text written at some offsets.
  std::string sparse(const std::string& name, std::int64_t size,
                     const std::vector<std::pair<std::int64_t, std::string>>& texts = {}) const {
    const std::string path = dir / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    for (const auto& [at, text] : texts)
      EXPECT_EQ(::pwrite(fd, text.data(), text.size(), at), static_cast<ssize_t>(text.size()));
    ::close(fd);
    return path;
  }
  // Opened in the background: waits until it is shown.
  void showFile(const std::string& path) {
    view->showPath(wxString::FromUTF8(path));
    ASSERT_TRUE(test::waitFor([&] { return !view->opening(); }));
  }

  // Row r once its bytes have been read; empty when they never come.
  wxString shownRow(std::int64_t row) {
    wxString text;
    test::waitFor([&] {
      text = view->rowText(row);
      return !text.empty();
    });
    return text;
  }

  // The look around the cursor, once it has come back.
  HexView::ProbeResult probe(const std::string& pattern) {
    std::optional<HexView::ProbeResult> result;
    view->startProbe(bytesOf(pattern), [&](const HexView::ProbeResult& r) { result = r; });
    EXPECT_TRUE(test::waitFor([&] { return result.has_value(); })) << pattern;
    return result.value_or(HexView::ProbeResult{});
  }

  // The middle of a character cell, on screen.
  wxPoint screenCell(std::int64_t row, int column) const {
    const wxRect cell = view->cellRect(row, column);
    return view->ClientToScreen(cell.GetPosition() + wxSize(cell.width / 2, cell.height / 2));
  }
  static void movePointer(const wxPoint& to) {
    wxUIActionSimulator().MouseMove(to);
    test::waitFor([&] { return wxGetMousePosition() == to; });
    test::pumpEvents();
  }
  // Presses the left button at one cell and lets it go at another (the same for a click).
  void drag(std::int64_t fromRow, int fromColumn, std::int64_t toRow, int toColumn) {
    wxUIActionSimulator mouse;
    movePointer(screenCell(fromRow, fromColumn));
    mouse.MouseDown();
    test::waitFor([&] { return view->HasCapture(); });
    if (toRow != fromRow || toColumn != fromColumn) movePointer(screenCell(toRow, toColumn));
    mouse.MouseUp();
    test::waitFor([&] { return !view->HasCapture(); });
    test::pumpEvents();
  }
  std::pair<std::int64_t, std::int64_t> marked() {
    std::int64_t first = -2;
    std::int64_t last = -2;
    if (!view->markedRange(first, last)) return {-1, -1};
    return {first, last};
  }
  // Ctrl+C on the view, answered with the button whose key is answer.
  void copyAnswering(char answer) {
    test::KeyScript script({{[] { return test::focusedModal<ConfirmDialog>() != nullptr; },
                             [answer] { test::pressKey(answer); }}});
    test::typeKey('C', wxMOD_CONTROL);
    ASSERT_TRUE(
        test::waitFor([&] { return script.done() && !test::focusedModal<ConfirmDialog>(); }));
  }

  test::TempDir dir;
  wxFrame* frame = nullptr;
  HexView* view = nullptr;
  std::vector<wxString> statuses;
};

TEST_F(HexViewTest, ShowsEachKindOfSourceOrSaysWhyNot) {
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    const char* what;
    std::function<void()> show;
    wxString status;
    std::int64_t rows;
  };
  const std::vector<Case> cases = {
      {"a file of 0 bytes draws no rows", [&] { showFile(file("empty", "")); }, "", 0},
      {"a file of 17 bytes", [&] { showFile(file("seventeen", std::string(17, 'x'))); }, "", 2},
      {"a missing file", [&] { showFile(dir / "missing"); }, "Cannot open file", 0},
      // Never opened for reading: a FIFO without a writer would block the window.
      {"a FIFO", [&] { showFile(fifo); }, "Cannot open file", 0},
      {"a folder", [&] { showFile(dir.path()); }, "Cannot open file", 0},
      {"a device", [&] { showFile("/dev/zero"); }, "Cannot open file", 0},
      {"a null source", [&] { view->setSource(nullptr, "x"); }, "Cannot open file", 0},
      {"an empty path", [&] { view->showPath(wxString()); }, "No file selected", 0},
      {"an archive member",
       [&] {
         view->show(ContentRef::member(ArchiveLocation(wxString::FromUTF8(dir / "a.zip")), "m"));
       },
       "No file selected", 0},
      {"a local file through the content reference",
       [&] { view->show(ContentRef::local(wxString::FromUTF8(file("ref", "abc")))); }, "", 1},
      {"an invalid reference", [&] { view->show(ContentRef()); }, "No file selected", 0},
  };
  for (const Case& c : cases) {
    view->showPath(wxString());
    c.show();
    ASSERT_TRUE(test::waitFor([&] { return !view->opening(); })) << c.what;
    EXPECT_EQ(view->statusText(), c.status) << c.what;
    EXPECT_EQ(view->rowCount(), c.rows) << c.what;
    EXPECT_EQ(view->cursor(), -1) << c.what;
  }
}

// Opening waits for the file system on a thread of its own: a file that does not open leaves the
// view empty and answering, the next path shows at once, and what the held opening brings
// later is dropped, also once the view is gone.
TEST_F(HexViewTest, AFileThatDoesNotOpenHoldsNothingAndIsDroppedWhenItComes) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int returned = 0;
  };
  auto gate = std::make_shared<Gate>();
  const std::string slow = file("slow", "slow bytes");
  const auto opener = [gate, slow](const std::string& path) -> std::unique_ptr<ByteSource> {
    std::unique_lock lock(gate->mutex);
    if (path == slow) gate->changed.wait(lock, [&] { return gate->open; });
    ++gate->returned;
    return MappedByteSource::openPath(path);
  };
  const auto returned = [gate] {
    std::lock_guard lock(gate->mutex);
    return gate->returned;
  };
  view->setOpener(opener);
  view->showPath(wxString::FromUTF8(slow), "Reading\u2026");
  EXPECT_TRUE(view->opening());
  EXPECT_EQ(view->rowCount(), 0);
  EXPECT_EQ(view->statusText(), "Reading\u2026");
  showFile(file("fast", std::string(40, 'f')));
  EXPECT_EQ(view->rowCount(), 3);
  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
    gate->changed.notify_all();
  }
  ASSERT_TRUE(test::waitFor([&] { return returned() == 2; }));
  test::pumpEvents();
  EXPECT_EQ(view->rowCount(), 3);
  EXPECT_EQ(view->sourceSize(), 40);

  // A view destroyed while its file is still opening.
  auto* held = new HexView(frame, FontScope::Hex);
  {
    std::lock_guard lock(gate->mutex);
    gate->open = false;
  }
  held->setOpener(opener);
  held->showPath(wxString::FromUTF8(slow));
  held->Destroy();
  test::pumpEvents();
  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
    gate->changed.notify_all();
  }
  ASSERT_TRUE(test::waitFor([&] { return returned() == 3; }));
  test::pumpEvents();
}

TEST_F(HexViewTest, RowsShowAddressHexAndPrintableCharacters) {
  std::string bytes;
  for (int i = 0; i < 16; ++i) bytes += static_cast<char>("A ~\x7f"[i % 4]);
  bytes += 'Q';
  showFile(file("row.bin", bytes));
  ASSERT_EQ(view->rowCount(), 2);
  EXPECT_EQ(shownRow(0),
            "0x00000000: 41 20 7e 7f 41 20 7e 7f  41 20 7e 7f 41 20 7e 7f   A.~.A.~. A.~.A.~.");
  // A short last row: its hex area blank to full width, one character.
  EXPECT_EQ(shownRow(1), "0x00000010: 51" + std::string(47, ' ') + "  Q");
  EXPECT_EQ(view->rowText(2), "");

  // Bytes read a part at a time show the same.
  view->setSource(std::make_unique<StreamedSource>(bytes), "streamed");
  EXPECT_EQ(shownRow(1), "0x00000010: 51" + std::string(47, ' ') + "  Q");
}

// Files the kernel makes up report a size of 0 (or a page) whatever they hold; their bytes are
// read whole, up to a bound, and shown as any file's.
TEST_F(HexViewTest, AKernelFileShowsItsBytes) {
  showFile("/proc/self/status");
  EXPECT_EQ(view->statusText(), "");
  EXPECT_GT(view->sourceSize(), 16);
  const wxString first = shownRow(0);
  EXPECT_TRUE(first.StartsWith("0x00000000: 4e 61 6d 65 3a")) << first;
  EXPECT_TRUE(first.Contains("  Name:")) << first;
}

TEST_F(HexViewTest, AddressesWidenOnlyAboveFourGiB) {
  const std::int64_t four = 4 * kGiB;
  showFile(sparse("four", four));
  EXPECT_FALSE(view->wideAddresses());
  const int narrowWidth = view->preferredSize().GetWidth();
  EXPECT_TRUE(shownRow(0).StartsWith("0x00000000: 00 00"));
  EXPECT_TRUE(shownRow(view->rowCount() - 1).StartsWith("0xfffffff0: 00"));

  showFile(sparse("four-and-one", four + 1));
  EXPECT_TRUE(view->wideAddresses());
  EXPECT_TRUE(shownRow(0).StartsWith("0x0000000000000000: 00 00"));
  EXPECT_EQ(shownRow(view->rowCount() - 1),
            "0x0000000100000000: 00" + std::string(47, ' ') + "  .");
  // Eight more columns.
  EXPECT_NEAR(view->preferredSize().GetWidth() - narrowWidth,
              8.0 * view->cellRect(0, 1).x - 8.0 * view->cellRect(0, 0).x, 8.0);
}

TEST_F(HexViewTest, GoToOffsetLandsOnAByteOfTheSource) {
  showFile(file("hundred", std::string(100, 'h')));
  struct Case {
    std::int64_t offset, cursor;
  };
  for (const Case& c : std::vector<Case>{{50, 50},
                                         {-5, 0},
                                         {99, 99},
                                         {100, 99},
                                         {std::numeric_limits<std::int64_t>::max(), 99}}) {
    statuses.clear();
    view->goToOffset(c.offset);
    EXPECT_EQ(view->cursor(), c.cursor) << c.offset;
    EXPECT_EQ(view->cursorLength(), 1);
    EXPECT_EQ(statuses, std::vector<wxString>{""});
  }

  // Far away: the cursor's row comes to the middle of the page.
  showFile(sparse("big", kGiB));
  view->goToOffset(0x1000);
  EXPECT_EQ(view->topRow(), 0x100 - view->pageRows() / 2);

  showFile(file("none", ""));
  view->goToOffset(5);
  EXPECT_EQ(view->cursor(), -1);
}

TEST_F(HexViewTest, KeysScrollTheRowsAndLeaveTheCursor) {
  showFile(sparse("scroll", kMiB));
  focusView();
  view->goToOffset(0);
  const std::int64_t last = view->rowCount() - view->pageRows();
  const std::int64_t page = view->pageRows() - 1;
  struct Case {
    const char* what;
    int key;
    int modifiers;
    std::int64_t top;
  };
  for (const Case& c : std::vector<Case>{{"End", WXK_END, wxMOD_NONE, last},
                                         {"Up", WXK_UP, wxMOD_NONE, last - 1},
                                         {"Down", WXK_DOWN, wxMOD_NONE, last},
                                         {"Down at the end", WXK_DOWN, wxMOD_NONE, last},
                                         {"Home", WXK_HOME, wxMOD_NONE, 0},
                                         {"Up at the top", WXK_UP, wxMOD_NONE, 0},
                                         {"Page Down", WXK_PAGEDOWN, wxMOD_NONE, page},
                                         {"Ctrl+Page Down", WXK_PAGEDOWN, wxMOD_CONTROL, 2 * page},
                                         {"Page Up", WXK_PAGEUP, wxMOD_NONE, page}}) {
    test::typeKey(c.key, c.modifiers);
    EXPECT_TRUE(test::waitFor([&] { return view->topRow() == c.top; })) << c.what;
  }
  EXPECT_EQ(view->cursor(), 0);

  // Shorter than a page: nothing to scroll.
  showFile(file("short", std::string(40, 's')));
  test::typeKey(WXK_END);
  EXPECT_EQ(view->topRow(), 0);
}

// The wheel scrolls by whole notches, carrying part notches over; Shift turns it sideways.
TEST_F(HexViewTest, WheelScrollsRowsOrColumns) {
  showFile(sparse("wheel", kMiB));
  frame->SetClientSize(view->preferredSize().GetWidth() / 2, 300);
  ASSERT_TRUE(test::waitFor([&] { return view->GetClientSize().GetWidth() < 600; }));
  const auto turn = [&](int rotation, bool shift) {
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = rotation;
    wheel.m_wheelDelta = 120;
    wheel.m_linesPerAction = 3;
    wheel.m_shiftDown = shift;
    wheel.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(wheel);
  };
  turn(-120, false);
  EXPECT_EQ(view->topRow(), 3);
  turn(-60, false);
  EXPECT_EQ(view->topRow(), 3);
  turn(-60, false);
  EXPECT_EQ(view->topRow(), 6);
  turn(240, false);
  EXPECT_EQ(view->topRow(), 0);
  const int left = view->cellRect(0, 0).x;
  turn(-120, true);
  EXPECT_LT(view->cellRect(0, 0).x, left);
  EXPECT_EQ(view->topRow(), 0);
}

// The toolkit's bar moves its thumb only up to some 2^28 positions: a longer source scrolls on
// a scale of its own.
TEST_F(HexViewTest, ScrollBarReachesEveryPartOfAHugeSource) {
  showFile(sparse("huge-rows", 20 * kGiB));
  ASSERT_GT(view->rowCount(), kGiB);
  const int range = view->GetScrollRange(wxVERTICAL);
  ASSERT_LE(range, 1 << 28);
  const auto scroll = [&](wxEventType type, int position) {
    wxScrollWinEvent event(type, position, wxVERTICAL);
    event.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(event);
  };
  scroll(wxEVT_SCROLLWIN_THUMBTRACK, range / 2);
  EXPECT_EQ(view->topRow(), view->rowCount() / 2);
  scroll(wxEVT_SCROLLWIN_BOTTOM, 0);
  EXPECT_EQ(view->topRow(), view->rowCount() - view->pageRows());
  EXPECT_GT(view->GetScrollPos(wxVERTICAL), range - view->GetScrollThumb(wxVERTICAL) - 2);
  scroll(wxEVT_SCROLLWIN_LINEUP, 0);
  EXPECT_EQ(view->topRow(), view->rowCount() - view->pageRows() - 1);
  scroll(wxEVT_SCROLLWIN_TOP, 0);
  EXPECT_EQ(view->topRow(), 0);
  EXPECT_EQ(view->GetScrollPos(wxVERTICAL), 0);
}

// What the user sees of it: at End the thumb is at the bottom of the bar, at Home at the top,
// also for a file of more than 2^28 rows.
TEST_F(HexViewTest, ScrollBarThumbShowsHomeAndEndOfAFileAboveFourGiB) {
  for (const std::int64_t size : {kGiB, 5 * kGiB, 64 * kGiB}) {
    SCOPED_TRACE(size);
    showFile(sparse("thumb", size));
    focusView();
    GtkRange* bar =
        GTK_RANGE(gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(view->GetHandle())));
    int start = 0;
    int end = 0;
    const auto slider = [&] {
      gtk_range_get_slider_range(bar, &start, &end);
      return end > start;
    };
    ASSERT_TRUE(test::waitFor(slider));
    const int trough = gtk_widget_get_allocated_height(GTK_WIDGET(bar));
    // A few pixels of the bar's ends may be its border.
    const int edge = std::max(trough / 20, 3);
    test::typeKey(WXK_END);
    EXPECT_TRUE(test::waitFor([&] { return slider() && end >= trough - edge; }))
        << start << "-" << end << " of " << trough;
    test::typeKey(WXK_HOME);
    EXPECT_TRUE(test::waitFor([&] { return slider() && start <= edge; }))
        << start << "-" << end << " of " << trough;
  }
}

TEST_F(HexViewTest, SearchFindsNearMatchesAtOnceAndFarOnesInTheBackground) {
  const std::int64_t reach = 4 * kMiB;
  showFile(sparse("far", 16 * kMiB, {{reach, "NEAR"}, {reach + 1, "EAR!"}, {12 * kMiB, "FAR"}}));
  view->setCursor(0, false, 1);
  // The look around the cursor reaches start positions up to 4 MiB away, inclusive.
  EXPECT_EQ(probe("NEAR").found, 1);
  EXPECT_EQ(view->search(bytesOf("NEAR"), true), 0);
  EXPECT_EQ(view->cursor(), reach);
  EXPECT_EQ(view->cursorLength(), 4);
  view->setCursor(0, false, 1);
  statuses.clear();
  EXPECT_EQ(probe("EAR!").found, 0);
  EXPECT_EQ(view->search(bytesOf("EAR!"), true), 2);
  EXPECT_EQ(statuses, std::vector<wxString>{kSearching});
  ASSERT_TRUE(test::waitFor([&] { return view->cursor() == reach + 1; }));
  EXPECT_EQ(statuses, (std::vector<wxString>{kSearching, ""}));
  EXPECT_FALSE(view->searchRunning());
  EXPECT_EQ(view->lastPattern(), bytesOf("EAR!"));
  // Visible: the far match scrolled into view.
  EXPECT_LE(view->topRow(), (reach + 1) / 16);
  EXPECT_GT(view->topRow() + view->pageRows(), (reach + 1) / 16);

  // Backwards from near the end, past the near look.
  view->setCursor(16 * kMiB - 1, false, 1);
  EXPECT_EQ(probe("EAR!").found, 0);
  EXPECT_EQ(view->search(bytesOf("EAR!"), false), 2);
  ASSERT_TRUE(test::waitFor([&] { return view->cursor() == reach + 1; }));

  // At the cursor itself, either way.
  EXPECT_EQ(probe("EAR!").found, 1);
  EXPECT_EQ(view->search(bytesOf("EAR!"), true), 0);
  EXPECT_EQ(view->cursor(), reach + 1);
  EXPECT_EQ(view->search(bytesOf("EAR!"), false), 0);
  EXPECT_EQ(view->cursor(), reach + 1);

  // Found only behind a forward search, within reach of the look: nothing to do.
  view->setCursor(12 * kMiB + 10, false, 1);
  EXPECT_EQ(probe("FAR").found, 2);
  EXPECT_EQ(view->search(bytesOf("FAR"), true), 1);

  // Before the look has come back (or for another cursor) the whole search runs in the
  // background, and finds the near match all the same.
  view->setCursor(0, false, 1);
  EXPECT_EQ(view->search(bytesOf("NEAR"), true), 2);
  ASSERT_TRUE(test::waitFor([&] { return view->cursor() == reach && !view->searchRunning(); }));
}

TEST_F(HexViewTest, SearchWithNothingToSearch) {
  showFile(file("short", "abc"));
  const HexView::ProbeResult look = probe("abcd");
  EXPECT_EQ(look.found, 0);
  EXPECT_TRUE(look.aheadCoversRest);
  EXPECT_TRUE(look.behindCoversStart);
  EXPECT_EQ(view->search(bytesOf("abcd"), true), 1);
  EXPECT_EQ(view->search({}, true), 1);

  // A streamed source cannot be searched, and says so each time.
  view->setSource(std::make_unique<StreamedSource>("abcabc"), "member");
  statuses.clear();
  EXPECT_EQ(view->search(bytesOf("bc"), true), 1);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_TRUE(statuses[0].StartsWith("Search needs the whole member"));
  // Nothing shown: nothing to explain beyond what the view says.
  view->showPath(wxString());
  statuses.clear();
  EXPECT_EQ(view->search(bytesOf("bc"), true), 1);
  EXPECT_TRUE(statuses.empty());
}

TEST_F(HexViewTest, SearchAgainStepsThroughOverlappingMatchesAndWraps) {
  showFile(file("aaaa", "xaaaax"));
  ASSERT_EQ(probe("aa").found, 1);
  ASSERT_EQ(view->search(bytesOf("aa"), true), 0);
  EXPECT_EQ(view->cursor(), 1);
  for (std::int64_t next : {2, 3}) {
    view->searchAgain(true);
    ASSERT_TRUE(test::waitFor([&] { return view->cursor() == next && !view->searchRunning(); }));
    EXPECT_EQ(statuses.back(), "");
  }
  // Past the last match the search goes on from the start.
  view->searchAgain(true);
  ASSERT_TRUE(test::waitFor([&] { return view->cursor() == 1 && !view->searchRunning(); }));
  EXPECT_EQ(statuses.back(), "Search wrapped");
  // And backwards from the first, round the end.
  view->searchAgain(false);
  ASSERT_TRUE(test::waitFor([&] { return view->cursor() == 3 && !view->searchRunning(); }));
  EXPECT_EQ(statuses.back(), "Search wrapped");
  view->searchAgain(false);
  ASSERT_TRUE(test::waitFor([&] { return view->cursor() == 2 && !view->searchRunning(); }));
  EXPECT_EQ(statuses.back(), "");
}

TEST_F(HexViewTest, CancelledSearchDeliversNothing) {
  showFile(sparse("long", 2 * kGiB, {{2 * kGiB - 4, "END!"}}));
  EXPECT_FALSE(view->cancelSearch());
  view->setCursor(0, false, 1);
  ASSERT_EQ(view->search(bytesOf("END!"), true), 2);
  ASSERT_TRUE(view->searchRunning());
  statuses.clear();
  EXPECT_TRUE(view->cancelSearch());
  EXPECT_EQ(statuses, std::vector<wxString>{""});
  // Nothing the worker posts from now on arrives.
  test::pumpEvents();
  test::pumpEvents();
  EXPECT_EQ(view->cursor(), 0);
  EXPECT_EQ(statuses, std::vector<wxString>{""});
  EXPECT_FALSE(view->cancelSearch());

  // A new source ends a running search the same way.
  ASSERT_EQ(view->search(bytesOf("END!"), true), 2);
  showFile(file("other", "END!"));
  test::pumpEvents();
  EXPECT_EQ(view->cursor(), -1);
  EXPECT_FALSE(view->searchRunning());
}

TEST_F(HexViewTest, GrowingSourceKeepsTheEndInViewOnlyWhenItWasShown) {
  for (bool atEnd : {true, false}) {
    auto source = std::make_unique<StreamedSource>(std::string(64 * 1024, 'g'));
    StreamedSource* streamed = source.get();
    streamed->reveal(32 * 1024);
    view->setSource(std::move(source), "growing");
    if (atEnd) view->goToOffset(32 * 1024 - 1);
    const std::int64_t before = view->topRow();
    streamed->reveal(64 * 1024);
    view->updateSize();
    EXPECT_EQ(view->rowCount(), 4096);
    EXPECT_EQ(view->topRow(), atEnd ? 4096 - view->pageRows() : before) << atEnd;
  }
}

TEST_F(HexViewTest, ClicksPutTheCursorOnTheByteUnderThePointer) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>(i);
  showFile(file("clicks", bytes));
  test::PointerBack pointerBack;
  constexpr int kHex = 12;
  constexpr int kChars = 63;
  struct Case {
    const char* what;
    std::int64_t row;
    int column;
    std::int64_t cursor;
  };
  for (const Case& c : std::vector<Case>{
           {"first digit", 1, kHex + 3 * 5, 21},
           {"second digit", 1, kHex + 3 * 5 + 1, 21},
           {"the space after a byte", 1, kHex + 3 * 5 + 2, 21},
           {"the gap after the 8th byte", 1, kHex + 24, 23},
           {"a character past the gap", 1, kChars + 11, 26},
           {"the address", 1, 3, 16},
           {"right of the characters", 1, kChars + 20, 31},
           {"right of a short last row", 2, kChars + 20, 39},
       }) {
    drag(c.row, c.column, c.row, c.column);
    EXPECT_EQ(view->cursor(), c.cursor) << c.what;
    // A click marks nothing: copying takes the cursor byte alone.
    EXPECT_EQ(marked(), std::make_pair(c.cursor, c.cursor)) << c.what;
  }
  EXPECT_EQ(view->addressRangeText(21, 21), "0x00000015");
}

TEST_F(HexViewTest, DraggingMarksTheBytesBetweenItsEnds) {
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i);
  showFile(file("drag", bytes));
  test::PointerBack pointerBack;
  constexpr int kHex = 12;
  constexpr int kChars = 63;
  struct Case {
    const char* what;
    std::int64_t fromRow;
    int fromColumn;
    std::int64_t toRow;
    int toColumn;
    std::int64_t first, last, cursor;
  };
  for (const Case& c : std::vector<Case>{
           {"hex digits forwards", 0, kHex + 6, 0, kHex + 3 * 5 + 2, 2, 5, 2},
           // Backwards into the row above: the ends are put in order.
           {"backwards across rows", 2, kHex + 3 * 8 + 1, 1, kHex + 3 * 3, 19, 39, 19},
           {"only the gap column", 0, kHex + 24, 0, kHex + 25, 7, 7, 7},
           {"characters", 3, kChars + 2, 3, kChars + 6, 50, 53, 50},
       }) {
    drag(c.fromRow, c.fromColumn, c.toRow, c.toColumn);
    EXPECT_EQ(marked(), std::make_pair(c.first, c.last)) << c.what;
    EXPECT_EQ(view->cursor(), c.cursor) << c.what;
  }

  // Marked to the end of the second row of 20 bytes: never past the last byte.
  showFile(file("twenty", std::string(20, 't')));
  drag(0, kHex, 1, kChars + 30);
  EXPECT_EQ(marked(), (std::pair<std::int64_t, std::int64_t>(0, 19)));
}

// The cursor shows as highlighted cells in both areas; a mark shows instead of it, over the
// columns it covers only.
TEST_F(HexViewTest, MarkHidesTheCursorCells) {
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>('a' + i % 26);
  showFile(file("cells", bytes));
  test::PointerBack pointerBack;
  const wxColour highlight = highlightFill(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  // Most of a cell is its fill: the letters cover little of it.
  const auto lit = [&](const wxImage& shot, std::int64_t row, int column) {
    const wxRect cell = view->cellRect(row, column);
    const wxImage part = shot.GetSubImage(cell);
    return test::pixelsNear(part, highlight) * 2 > part.GetWidth() * part.GetHeight();
  };
  constexpr int kHex = 12;
  constexpr int kChars = 63;
  // A click: the cursor on byte 34, its hex and character cells lit.
  drag(2, kHex + 6, 2, kHex + 6);
  ASSERT_EQ(view->cursor(), 34);
  bool held = false;
  test::waitForPixels(
      *view,
      [&](const wxImage& shot) { return lit(shot, 2, kHex + 6) && lit(shot, 2, kChars + 2); },
      &held);
  EXPECT_TRUE(held) << "the cursor cells are not drawn";

  // A mark over hex digits of the same bytes: the character cell is not lit any more.
  drag(2, kHex + 6, 2, kHex + 17);
  ASSERT_EQ(view->cursor(), 34);
  test::waitForPixels(
      *view,
      [&](const wxImage& shot) { return lit(shot, 2, kHex + 9) && !lit(shot, 2, kChars + 2); },
      &held);
  EXPECT_TRUE(held) << "the cursor cells show beside the mark";
}

TEST_F(HexViewTest, CopyPutsTheMarkOnTheClipboardAsAddressesOrHexValues) {
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i);
  showFile(file("copy", bytes));
  focusView();
  test::PointerBack pointerBack;
  drag(0, 12 + 6, 0, 12 + 3 * 5 + 2);
  copyAnswering('H');
  // Read on the view's reader thread, then put on the clipboard.
  EXPECT_TRUE(test::waitFor([] { return test::clipboardText() == "02 03 04 05"; }))
      << test::clipboardText();
  copyAnswering('A');
  EXPECT_EQ(test::clipboardText(), "0x00000002 - 0x00000005");
  copyTextToClipboard("kept");
  copyAnswering('C');
  EXPECT_EQ(test::clipboardText(), "kept");

  // No mark: the cursor byte alone, with 16 digits above 4 GiB.
  showFile(sparse("wide", 4 * kGiB + 1));
  drag(0, 20 + 3 * 9 + 1, 0, 20 + 3 * 9 + 1);
  copyAnswering('A');
  EXPECT_EQ(test::clipboardText(), "0x0000000000000009");
}

TEST_F(HexViewTest, HexValuesOfAHugeMarkAreRefusedWithAMessage) {
  const std::int64_t size = 16 * kMiB + 16;
  showFile(sparse("huge", size));
  focusView();
  test::PointerBack pointerBack;
  // Hold the button, jump to the end with the keyboard and let go over the last row.
  wxUIActionSimulator mouse;
  movePointer(screenCell(0, 12));
  mouse.MouseDown();
  ASSERT_TRUE(test::waitFor([&] { return view->HasCapture(); }));
  test::typeKey(WXK_END);
  ASSERT_TRUE(test::waitFor([&] { return view->topRow() > 0; }));
  movePointer(screenCell(view->rowCount() - 1, 80));
  mouse.MouseUp();
  ASSERT_TRUE(test::waitFor([&] { return !view->HasCapture(); }));
  ASSERT_EQ(marked(), (std::pair<std::int64_t, std::int64_t>(0, size - 1)));

  copyTextToClipboard("kept");
  wxString message;
  test::KeyScript script(
      {{[] { return test::focusedModal<ConfirmDialog>() != nullptr; }, [] { test::pressKey('H'); }},
       {[&] {
          auto* box = test::focusedModal<ConfirmDialog>();
          if (box) message = test::labelText(box);
          return box && message.Contains("too large");
        },
        [] { test::pressKey(WXK_RETURN); }}});
  test::typeKey('C', wxMOD_CONTROL);
  ASSERT_TRUE(test::waitFor([&] { return script.done() && !test::focusedModal<ConfirmDialog>(); }));
  EXPECT_EQ(test::clipboardText(), "kept");
}

TEST_F(HexViewTest, FileCutShortWhileShownSaysSoWithoutCrashing) {
  const std::string path = file("shrinks.bin", std::string(2 * kMiB, 'a'));
  wxString changed;
  view->onSourceChanged = [&](const wxString& name) { changed = name; };
  showFile(path);
  view->Update();
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  // Before any repaint: the search reads the bytes that are gone.
  EXPECT_EQ(view->search(bytesOf("zz"), true), 2);
  ASSERT_TRUE(test::waitFor([&] { return view->statusText() == kChangedText; }));
  ASSERT_TRUE(test::waitFor([&] { return changed == "shrinks.bin"; }));

  // Noticed by the paint, with no search.
  const std::string second = file("second.bin", std::string(2 * kMiB, 'b'));
  showFile(second);
  view->Update();
  changed.clear();
  ASSERT_EQ(::truncate(second.c_str(), 0), 0);
  view->Refresh();
  ASSERT_TRUE(test::waitFor([&] { return changed == "second.bin"; }));
  EXPECT_EQ(view->statusText(), kChangedText);
  EXPECT_EQ(view->rowCount(), 0);
  EXPECT_EQ(view->rowText(0), "");

  // Rows not read before the cut: reading them faults, away from the window.
  const std::string third = file("third.bin", std::string(2 * kMiB, 'c'));
  showFile(third);
  ASSERT_FALSE(shownRow(0).empty());
  changed.clear();
  ASSERT_EQ(::truncate(third.c_str(), 0), 0);
  focusView();
  test::typeKey(WXK_END, wxMOD_CONTROL);
  ASSERT_TRUE(test::waitFor([&] { return changed == "third.bin"; }));
  EXPECT_EQ(view->statusText(), kChangedText);
}

}  // namespace
}  // namespace tsl
