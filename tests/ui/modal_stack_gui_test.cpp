/*
 * Nests three modal dialogs, asks ModalStack to unwind them from the innermost, and records the
 * order in which their ShowModal calls return. It also checks that a dialog opened during the
 * unwinding is cancelled without being shown, and that the final callback runs in the original
 * event loop.
 */
#include "ui/modal_stack.h"

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <string>
#include <vector>

namespace tsl {
namespace {

// Three dialogs, each opened from inside the one below, and the unwinding asked for from the
// innermost. A dialog asked to end while another runs inside it would stay open, hidden, and
// the test would run into its watchdog.
TEST(ModalStackTest, EndsStackedDialogsInnermostFirstAndOpensNoneWhileUnwinding) {
  ModalStack stack;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "owner");
  frame->Show();
  wxEventLoopBase* const base = wxEventLoopBase::GetActive();

  bool timedOut = false;
  wxTimer watchdog;
  // Ends whatever is still modal, leaves the inner loop and starts itself again, since one pass
  // may not free every level.
  watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    timedOut = true;
    for (wxWindow* window : wxTopLevelWindows) {
      if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) {
        dialog->EndModal(wxID_ABORT);
      }
    }
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    if (active && active != base) active->Exit();
    watchdog.StartOnce(100);
  });
  watchdog.StartOnce(15000);

  std::vector<std::string> order;
  int codes[3] = {0, 0, 0};
  std::size_t depthWhenAsked = 0;
  bool unwoundInBase = false;
  int laterCode = 0;
  bool laterShown = false;
  std::function<void(int)> open = [&](int level) {
    wxDialog dialog(frame, wxID_ANY, wxString::Format("level %d", level));
    // Queued before ShowModal, so it runs inside this dialog's own loop; that is what nests the
    // next level. The level is copied because the call comes later.
    frame->CallAfter([&, level] {
      if (level < 2) {
        open(level + 1);
        return;
      }
      depthWhenAsked = stack.depth();
      stack.unwind([&] {
        unwoundInBase = wxEventLoopBase::GetActive() == base;
        order.push_back("unwound");
      });
    });
    codes[level] = dialog.ShowModal();
    order.push_back("returned " + std::to_string(level));
    if (level == 2) {
      // Opened when level 2 has returned but levels 1 and 0 are still running, so the unwinding is
      // not finished yet.
      wxDialog later(frame, wxID_ANY, "later");
      later.Bind(wxEVT_SHOW,
                 [&](wxShowEvent& event) { laterShown = laterShown || event.IsShown(); });
      laterCode = later.ShowModal();
    }
  };
  open(0);
  EXPECT_TRUE(test::waitFor([&] { return !order.empty() && order.back() == "unwound"; }));
  watchdog.Stop();
  frame->Destroy();
  test::pumpEvents();

  EXPECT_FALSE(timedOut) << "a dialog did not end";
  EXPECT_EQ(depthWhenAsked, 3u);
  EXPECT_EQ(order, (std::vector<std::string>{"returned 2", "returned 1", "returned 0", "unwound"}));
  for (int level = 0; level < 3; ++level) EXPECT_EQ(codes[level], wxID_CANCEL) << level;
  EXPECT_TRUE(unwoundInBase) << "the last step runs from the loop below the outermost dialog";
  EXPECT_EQ(laterCode, wxID_CANCEL);
  EXPECT_FALSE(laterShown);
  EXPECT_EQ(stack.depth(), 0u);
}

}  // namespace
}  // namespace tsl
