#include "app/launched_windows.h"

#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <memory>
#include <optional>

namespace tsl {
namespace {

using json = nlohmann::json;

// A window kind of the test's own: its class and one registration, nothing else.
class DummyWindow : public wxFrame {
 public:
  explicit DummyWindow(wxWindow* parent) : wxFrame(parent, wxID_ANY, "dummy") {}
  void setRememberedClientSize(const wxSize& size, bool force = false) {
    if (size.x > 0 && size.y > 0 && (force || !IsShown())) SetClientSize(FromDIP(size));
  }
  std::optional<wxSize> sizeToKeep() const { return ToDIP(GetClientSize()); }
};

// A class without the size members cannot be registered as a kind that keeps a size.
static_assert(RemembersSize<DummyWindow>);
static_assert(!RemembersSize<wxFrame>);

// The registration is all a kind needs for its size to be kept while the program runs and
// between sessions: the open window's size is saved, a closed one's remembered, and a new
// launcher reading the saved document hands it to the next window of the kind.
TEST(LaunchedWindows, ARegisteredKindsSizeIsSavedAndRestored) {
  const WindowKinds kinds(
      {sizedWindowKind<DummyWindow>({"dummy"}, [](wxWindow* parent, std::shared_ptr<void>&) {
        return new DummyWindow(parent);
      })});
  auto* owner = new wxFrame(nullptr, wxID_ANY, "owner");
  const wxSize wanted(410, 290);
  json open = json::object();
  json closed = json::object();
  {
    LaunchedWindows windows(owner, kinds);
    EXPECT_EQ(windows.find<DummyWindow>(), nullptr);
    DummyWindow* window = windows.open<DummyWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(windows.open<DummyWindow>(), window) << "one window of a kind";
    EXPECT_EQ(windows.find<DummyWindow>(), window);
    EXPECT_EQ(windows.open<wxFrame>(), nullptr) << "a class never registered opens nothing";
    window->Show();
    window->SetClientSize(window->FromDIP(wanted));
    ASSERT_TRUE(test::waitFor([&] { return window->ToDIP(window->GetClientSize()) == wanted; }));
    windows.writeSizes(open);
    window->Close(true);
    EXPECT_EQ(windows.find<DummyWindow>(), nullptr);
    windows.writeSizes(closed);
  }
  test::pumpEvents();
  EXPECT_EQ(open["dummy"], (json{{"w", 410}, {"h", 290}})) << "the open window's size";
  EXPECT_EQ(closed, open) << "the closed window's size, remembered";

  test::TempDir dir;
  SessionStore store(wxString::FromUTF8(dir / "session.json"));
  SessionRestore restore(store, closed);
  LaunchedWindows windows(owner, kinds);
  windows.readSizes(restore);
  DummyWindow* window = windows.open<DummyWindow>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->ToDIP(window->GetClientSize()), wanted);
  window->Destroy();
  owner->Destroy();
  test::pumpEvents();
}

// At most one window of a kind: a second launch reuses it, and a close forgets it once it goes
// through, so the next launch makes a new one. A refused close keeps it.
TEST(LaunchedWindow, OneWindowOfAKindReusedUntilItCloses) {
  LaunchedWindow<wxFrame> slot;
  int made = 0;
  auto make = [&made] {
    ++made;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "stand-in");
    frame->SetClientSize(320, 200);
    frame->Show();
    return frame;
  };
  bool keep = false;
  slot.mayClose = [&keep](wxFrame&) { return !keep; };
  wxSize remembered;
  slot.closing = [&remembered](wxFrame& frame) { remembered = frame.GetClientSize(); };

  bool created = false;
  wxFrame* first = slot.obtain(make, &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(slot.obtain(make, &created), first);
  EXPECT_FALSE(created);
  EXPECT_EQ(made, 1);

  keep = true;
  EXPECT_FALSE(first->Close(false));
  test::pumpEvents();
  EXPECT_EQ(slot.get(), first) << "a refused close keeps the window";

  // A close that cannot be refused goes through whatever the window answers.
  first->Close(true);
  EXPECT_EQ(slot.get(), nullptr);
  EXPECT_EQ(remembered, wxSize(320, 200));
  test::pumpEvents();

  keep = false;
  wxFrame* second = slot.obtain(make);
  EXPECT_EQ(made, 2);
  EXPECT_TRUE(second->Close(false));
  EXPECT_EQ(slot.get(), nullptr);
  test::pumpEvents();

  // A window destroyed without a close is forgotten too.
  wxFrame* third = slot.obtain(make);
  third->Destroy();
  EXPECT_TRUE(test::waitFor([&] { return slot.get() == nullptr; }));
}

}  // namespace
}  // namespace tsl
