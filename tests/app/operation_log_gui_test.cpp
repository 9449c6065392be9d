#include "app/main_frame_fixture.h"

#include "core/operation_log.h"
#include "ops/operation_log_window.h"

#include <wx/stc/stc.h>

namespace tsl {
namespace {

// The main window keeps one log window: made when a log first has something to show, given
// each later log, forgotten when the user closes it.
TEST_F(MainFrameTest, OneOperationLogWindowShowsTheLatestLog) {
  open();
  OperationLog quiet("Copy", "");
  frame->showOperationLog(quiet, "Copy", "", "copy-log.txt");
  EXPECT_EQ(frame->windows().find<OperationLogWindow>(), nullptr)
      << "a log without entries shows nothing";

  OperationLog copy("Copy", "");
  copy.add(OperationLog::kFailed, "/dst/a.txt", "Permission denied");
  frame->showOperationLog(copy, "Copy: 1 item", "", "copy-log.txt");
  OperationLogWindow* window = frame->windows().find<OperationLogWindow>();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsShown());
  EXPECT_EQ(window->GetParent(), frame);
  EXPECT_EQ(window->GetTitle(), "Copy: 1 item");

  OperationLog move("Move", "");
  move.markIncomplete();
  frame->showOperationLog(move, "Move: cancelled", "", "move-log.txt");
  EXPECT_EQ(frame->windows().find<OperationLogWindow>(), window);
  EXPECT_EQ(window->GetTitle(), "Move: cancelled");
  EXPECT_EQ(window->saveName(), "move-log.txt");
  EXPECT_FALSE(window->textView()->GetText().Contains("a.txt"));

  // Esc closes it, and the next log makes a new one.
  ASSERT_TRUE(test::waitFor([&] {
    if (!window->IsActive()) window->Raise();
    return window->IsActive();
  }));
  wxWeakRef<OperationLogWindow> watched(window);
  press(WXK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] { return !watched; }));
  EXPECT_EQ(frame->windows().find<OperationLogWindow>(), nullptr);
  frame->showOperationLog(copy, "Copy: 1 item", "", "copy-log.txt");
  EXPECT_NE(frame->windows().find<OperationLogWindow>(), nullptr);
}

}  // namespace
}  // namespace tsl
