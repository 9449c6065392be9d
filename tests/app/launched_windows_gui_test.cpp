#include "app/launched_windows.h"

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

namespace tsl {
namespace {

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
