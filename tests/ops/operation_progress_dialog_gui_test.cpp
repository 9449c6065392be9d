/*
 * Runs a real progress dialog above a plain main frame and checks when it appears, what its labels
 * and gauges say, and how it deals with stalls, pauses and cancelling. Reports built by the small
 * snapshot helpers go in through update() and reach the labels by drawPending(), by the dialog
 * showing itself or by its own timer. The fixture replaces the dialog's clock with a number the
 * tests advance by hand, so a stall of a minute costs no waiting, while the delay before showing
 * still runs in real time. The dialog's callbacks only record what they were told, so closing it
 * is left to the tests and TearDown().
 */
#include "ops/operation_progress_dialog.h"

#include "core/format_size.h"

#include "support/gui_test.h"
#include "support/ui_actions.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <string>

namespace tsl {
namespace {

using test::clickOn;
using test::typeKey;

using Snapshot = JobProgress::Snapshot;

// Carries no byte totals of its own. A planning report sent after one from withBytes() therefore
// shows whether the dialog keeps the byte row by itself.
Snapshot planning(std::int64_t entries, std::int64_t bytes) {
  Snapshot s;
  s.planning = true;
  s.plannedEntries = entries;
  s.plannedBytes = bytes;
  return s;
}

// Nothing is clamped here: done may exceed total and total may be 0, which is how the tests reach
// those edge cases. Without withBytes() around it the report has no totals, and the byte row stays
// hidden.
Snapshot working(std::int64_t done, std::int64_t total, std::string item = "/src/a.txt") {
  Snapshot s;
  s.itemsDone = done;
  s.itemsTotal = total;
  s.currentItem = std::move(item);
  return s;
}

// Takes the snapshot by value so that it can wrap working(): withBytes(working(2, 3), 5000, 40960)
// is one report that fills both rows. Setting totalsKnown is what lets the byte row appear.
Snapshot withBytes(Snapshot s, std::int64_t done, std::int64_t total) {
  s.bytesDone = done;
  s.bytesTotal = total;
  s.totalsKnown = true;
  return s;
}

class OperationProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixed before any number is formatted, so that expected texts such as "1,234" and "10.0 Kb"
    // hold whatever the locale of the machine.
    setLocaleSeparators(',', '.');
    frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(20, 20), wxSize(700, 500));
    frame->Show();
    dialog = new OperationProgressDialog(frame, "Copying files", wxColour(30, 90, 138));
    // Read through the fixture at each call, so adding to now takes effect at the dialog's next
    // look at the clock.
    dialog->setClock([this] { return now; });
    // Counts and does nothing else. The dialog staying open after a cancel is thus the dialog's
    // own doing, not an effect of the handler.
    dialog->onCancel = [this] { ++cancels; };
    dialog->onPause = [this](bool paused) { pauses.push_back(paused); };
  }
  void TearDown() override {
    // A test may have destroyed the dialog already, in which case the weak reference is null.
    if (dialog) dialog->Destroy();
    frame->Destroy();
    // Destroy() on a top-level window only queues the deletion. The dialog's callbacks point into
    // this fixture, so the events are pumped until the dialog is really gone.
    test::waitFor([&] { return !dialog; });
  }

  // Starts the dialog and waits until it is on screen and takes the keys.
  void showAndFocus() {
    dialog->start();
    ASSERT_TRUE(test::waitFor([&] { return dialog->IsShown(); }));
    dialog->Raise();
    // Simulated keys go to whichever window has the keyboard focus. Being active is not enough:
    // the focused control must belong to this dialog as well.
    ASSERT_TRUE(test::waitFor([&] {
      wxWindow* focus = wxWindow::FindFocus();
      return dialog->IsActive() && focus && wxGetTopLevelParent(focus) == dialog.get();
    }));
  }

  wxFrame* frame = nullptr;
  // Becomes null when the window is deleted, which lets the tests wait for the end of a deferred
  // Destroy().
  wxWeakRef<OperationProgressDialog> dialog;
  // The dialog's time in milliseconds. It stands still unless a test moves it.
  std::int64_t now = 1'000'000;
  int cancels = 0;
  // The argument of each onPause call in order: true for a pause, false for a resume.
  std::vector<bool> pauses;
};

TEST_F(OperationProgressDialogTest, ShowsAfterItsDelayAndHoldsTheOtherWindowsUntilDestroyed) {
  // Handles what showing the frame left in the queue, so that this work does not fall into the
  // measured delay.
  test::pumpEvents();
  wxStopWatch watch;
  dialog->start();
  EXPECT_EQ(dialog->GetTitle(), "Copying files");
  EXPECT_FALSE(dialog->IsShown()) << "nothing on screen before the delay";
  EXPECT_TRUE(frame->IsEnabled());

  ASSERT_TRUE(test::waitFor([&] { return dialog->IsShown(); }));
  // Only the lower limit is checked, with 10 ms of slack for coarse timers; a slow machine may
  // show the dialog later.
  EXPECT_GE(watch.Time(), 190) << "shown after about 200 ms";
  EXPECT_FALSE(frame->IsEnabled()) << "the main window is disabled while the dialog shows";

  // A question for the job needs the main window as its owner.
  dialog->setWaitingForUser(true);
  EXPECT_TRUE(frame->IsEnabled());
  dialog->setWaitingForUser(false);
  EXPECT_FALSE(frame->IsEnabled());

  // No events are pumped between this call and the checks below, so the frame must be enabled
  // inside Destroy() itself. For the same reason the dialog object still exists for the late
  // setWaitingForUser().
  dialog->Destroy();
  EXPECT_TRUE(frame->IsEnabled()) << "enabled again at once, before the deferred deletion";
  dialog->setWaitingForUser(false);
  EXPECT_TRUE(frame->IsEnabled()) << "a late answer to a question disables nothing";
  EXPECT_TRUE(test::waitFor([&] { return !dialog; }));
}

TEST_F(OperationProgressDialogTest, AnOperationThatEndsBeforeTheDelayNeverShows) {
  bool everShown = false, everDisabled = false;
  // Samples every 5 ms while the events run, because a dialog that flashed up briefly would go
  // unnoticed by a check at the end.
  wxTimer watcher;
  watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    everShown = everShown || (dialog && dialog->IsShown());
    everDisabled = everDisabled || !frame->IsEnabled();
  });
  watcher.Start(5);
  dialog->start();
  // The result arrives right away: the command destroys the dialog.
  dialog->Destroy();
  ASSERT_TRUE(test::waitFor([&] { return !dialog; }));
  // The show delay would have passed by the time a later timer of 300 ms fires.
  bool pastDelay = false;
  // A timer rather than a sleep: the event loop keeps running, so a show timer left over from
  // start() would get its chance to fire and be seen by the watcher.
  wxTimer later;
  later.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { pastDelay = true; });
  later.StartOnce(300);
  ASSERT_TRUE(test::waitFor([&] { return pastDelay; }));
  EXPECT_FALSE(everShown);
  EXPECT_FALSE(everDisabled);
  EXPECT_TRUE(frame->IsEnabled());
}

TEST_F(OperationProgressDialogTest, AQuestionOpenWhenTheDelayEndsPostponesTheShowing) {
  dialog->start();
  // Set before the delay of about 200 ms has passed, so the delay ends while the question is still
  // open.
  dialog->setWaitingForUser(true);
  bool pastDelay = false;
  wxTimer later;
  later.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { pastDelay = true; });
  later.StartOnce(300);
  ASSERT_TRUE(test::waitFor([&] { return pastDelay; }));
  EXPECT_FALSE(dialog->IsShown()) << "the question is on screen: the progress waits";
  EXPECT_TRUE(frame->IsEnabled());

  // Nothing is pumped before the next check: the postponed showing, and with it the disabling of
  // the frame, must happen within this call.
  dialog->setWaitingForUser(false);
  EXPECT_TRUE(dialog->IsShown()) << "shown as soon as the question is answered";
  EXPECT_FALSE(frame->IsEnabled());
}

TEST_F(OperationProgressDialogTest, LinesFollowPlanningThenItemsAndBytes) {
  struct Step {
    const char* what;
    Snapshot snapshot;
    const char* items;
    int itemsGauge;     // -1: pulsing, not looked at
    const char* bytes;  // null: the byte row is hidden
    int bytesGauge;
  };
  // One dialog goes through these steps in order, and the byte row depends on what came before: it
  // appears with the first known totals and is expected in every later step. Percentages are cut,
  // not rounded: 2 of 3 gives 66, and 5000 of 40960 bytes, about 12.2%, gives 12. Sizes count in
  // steps of 1024, so 40960 bytes read 40.0 Kb.
  const Step steps[] = {
      {"one entry found", planning(1, 0), "Calculating work - 1 entry so far", -1, nullptr, 0},
      {"entries and bytes found", planning(1234, 10240),
       "Calculating work - 1,234 entries so far, 10.0 Kb", -1, nullptr, 0},
      {"no entries", planning(0, 0), "Calculating work - 0 entries so far", -1, nullptr, 0},
      {"no totals yet: no byte row", working(3, 12), "Completed 3 of 12 items (25%)", 25, nullptr,
       0},
      {"nothing to do counts as done", working(0, 0), "Completed 0 of 0 items (100%)", 100, nullptr,
       0},
      {"more done than planned stops at 100", working(15, 12), "Completed 15 of 12 items (100%)",
       100, nullptr, 0},
      {"one item in all", working(0, 1), "Completed 0 of 1 item (0%)", 0, nullptr, 0},
      {"totals known: the byte row appears", withBytes(working(2, 3), 5000, 40960),
       "Completed 2 of 3 items (66%)", 66, "5,000 of 40.0 Kb (12%)", 12},
      {"the byte row stays through a later planning", planning(7, 0),
       "Calculating work - 7 entries so far", -1, "5,000 of 40.0 Kb (12%)", 12},
      {"big counts", withBytes(working(1'234'567, 2'469'134), 3LL << 40, 4LL << 40),
       "Completed 1,234,567 of 2,469,134 items (50%)", 50, "3.0 Tb of 4.0 Tb (75%)", 75},
  };
  for (const Step& step : steps) {
    dialog->update(step.snapshot);
    // The dialog was never started, so it is hidden and would not draw a report by itself; this
    // call forces the drawing.
    dialog->drawPending();
    EXPECT_EQ(dialog->itemsLabel()->GetLabelText(), wxString::FromUTF8(step.items)) << step.what;
    if (step.itemsGauge >= 0) {
      EXPECT_EQ(dialog->itemsBar()->GetValue(), step.itemsGauge) << step.what;
    }
    // IsShown() tells a control's own state, not whether its parent is visible, so it works here
    // although the dialog is hidden.
    EXPECT_EQ(dialog->bytesLabel()->IsShown(), step.bytes != nullptr) << step.what;
    EXPECT_EQ(dialog->bytesBar()->IsShown(), step.bytes != nullptr) << step.what;
    if (step.bytes) {
      EXPECT_EQ(dialog->bytesLabel()->GetLabelText(), wxString::FromUTF8(step.bytes)) << step.what;
      EXPECT_EQ(dialog->bytesBar()->GetValue(), step.bytesGauge) << step.what;
    }
  }
}

TEST_F(OperationProgressDialogTest, DrawsOnlyTheLatestReportAFewTimesASecond) {
  dialog->update(working(1, 10, "/src/first.txt"));
  dialog->update(working(2, 10, "/src/second.txt"));
  // Gives a drawing that was queued by mistake the chance to run before the label is found empty.
  test::pumpEvents();
  EXPECT_EQ(dialog->itemsLabel()->GetLabelText(), "")
      << "a hidden dialog draws nothing: a short operation never pays for its labels";

  dialog->start();
  ASSERT_TRUE(test::waitFor([&] { return dialog->IsShown(); }));
  EXPECT_EQ(dialog->itemsLabel()->GetLabelText(), "Completed 2 of 10 items (20%)")
      << "the dialog shows itself with the latest report";
  EXPECT_EQ(dialog->currentLabel()->GetLabelText(), "/src/second.txt");

  // The dialog's clock stands still: every report below comes within the same instant.
  for (int done = 3; done <= 9; ++done) dialog->update(working(done, 10));
  EXPECT_EQ(dialog->itemsLabel()->GetLabelText(), "Completed 2 of 10 items (20%)")
      << "reports right after a drawing wait for the next one";
  // The fixture's clock has not moved since the last drawing, so this one can only come from a
  // real timer in the dialog. Reports 3 to 8 are overwritten before it fires.
  ASSERT_TRUE(test::waitFor([&] {
    return dialog->itemsLabel()->GetLabelText() == "Completed 9 of 10 items (90%)";
  })) << "the latest waiting report is drawn a moment later without another report";

  // Moves the clock past the pause between drawings. The report below must then reach the label
  // within update() itself, as no events are pumped.
  now += 250;
  dialog->update(working(10, 10));
  EXPECT_EQ(dialog->itemsLabel()->GetLabelText(), "Completed 10 of 10 items (100%)")
      << "a report after a quiet while is drawn at once";
}

TEST_F(OperationProgressDialogTest, TheCurrentItemIsShownLiterally) {
  dialog->update(working(1, 2, "/src/Tom & Jerry/a\nb.txt"));
  dialog->drawPending();
  // GetLabelText() strips mnemonic marks, so the ampersand survives only if the dialog escaped it.
  // The line feed turns into the visible symbol U+240A. The expected literal is split before
  // "b.txt" because b is a hex digit and would be read as part of the escape.
  EXPECT_EQ(dialog->currentLabel()->GetLabelText(),
            wxString::FromUTF8("/src/Tom & Jerry/a\xE2\x90\x8A"
                               "b.txt"))
      << "the ampersand stays and a line break cannot split the line";
  // The byte E9 followed by a full stop is not valid UTF-8, so U+FFFD, the bytes EF BF BD, takes
  // its place.
  dialog->update(working(1, 2, std::string("/src/caf\xE9.txt")));
  dialog->drawPending();
  EXPECT_EQ(dialog->currentLabel()->GetLabelText(), wxString::FromUTF8("/src/caf\xEF\xBF\xBD.txt"))
      << "a name that is not UTF-8 is shown with a replacement character, not dropped";

  // A long path is shortened in the middle; it never widens the dialog, also not when a new
  // row makes the dialog fit its content again.
  const int width = dialog->GetSize().GetWidth();
  // Two things at once: a path of 409 characters, and the first known totals, whose new row makes
  // the dialog fit its content again.
  dialog->update(withBytes(working(1, 2, "/" + std::string(400, 'd') + "/end.txt"), 1, 2));
  dialog->drawPending();
  EXPECT_TRUE(dialog->bytesLabel()->IsShown());
  EXPECT_EQ(dialog->GetSize().GetWidth(), width);
}

TEST_F(OperationProgressDialogTest, ProblemLineAppearsWithTheFirstProblemAndGrowsTheDialog) {
  const int before = dialog->GetSize().GetHeight();
  EXPECT_FALSE(dialog->problemsLabel()->IsShown());
  dialog->setProblemCount(0);
  EXPECT_FALSE(dialog->problemsLabel()->IsShown());
  dialog->setProblemCount(1);
  EXPECT_TRUE(dialog->problemsLabel()->IsShown());
  // One problem takes the singular; the count of 1234 below takes the plural and a thousands
  // separator.
  EXPECT_EQ(
      dialog->problemsLabel()->GetLabelText(),
      wxString::FromUTF8("1 problem so far \xE2\x80\x94 the details follow when this finishes"));
  EXPECT_GT(dialog->GetSize().GetHeight(), before) << "the dialog fits the new line";
  dialog->setProblemCount(1234);
  EXPECT_EQ(dialog->problemsLabel()->GetLabelText(),
            wxString::FromUTF8(
                "1,234 problems so far \xE2\x80\x94 the details follow when this finishes"));
}

// Builds the whole notice, line break included, so the tests compare the complete text and not
// just the number.
wxString stallText(int seconds) {
  return wxString::FromUTF8(
      fmt::format("No progress for {} seconds \xE2\x80\x94 this operation has stopped responding.\n"
                  "It may have failed. Cancel to abandon it; anything already done stands.",
                  seconds));
}

TEST_F(OperationProgressDialogTest, StallNoticeAfterFifteenSecondsWithoutProgress) {
  dialog->update(working(1, 10));
  // One millisecond short of the limit. The single millisecond added next makes exactly 15,000,
  // which already counts as a stall.
  now += 14'999;
  dialog->checkStall();
  EXPECT_FALSE(dialog->stallLabel()->IsShown()) << "not before 15 s";

  now += 1;
  dialog->checkStall();
  ASSERT_TRUE(dialog->stallLabel()->IsShown());
  EXPECT_EQ(dialog->stallLabel()->GetLabelText(), stallText(15));
  // The stall is now 16.7 seconds old, but the text must still say 15: the number is set when the
  // notice appears and not counted up.
  now += 1'700;
  dialog->checkStall();
  EXPECT_EQ(dialog->stallLabel()->GetLabelText(), stallText(15)) << "keeps the number it came with";

  dialog->update(working(2, 10));
  EXPECT_FALSE(dialog->stallLabel()->IsShown()) << "a report takes it away";
  now += 14'999;
  dialog->checkStall();
  EXPECT_FALSE(dialog->stallLabel()->IsShown()) << "the clock starts again from the report";

  // The timer itself runs the check every second.
  now += 2'000;
  // Nobody calls checkStall() this time, and start() was never called in this test either. The
  // report is 14,999 + 2,000 = 16,999 ms old, which is cut to 16 whole seconds.
  EXPECT_TRUE(test::waitFor([&] { return dialog->stallLabel()->IsShown(); }));
  EXPECT_EQ(dialog->stallLabel()->GetLabelText(), stallText(16));
}

TEST_F(OperationProgressDialogTest, NoStallNoticeWhilePausedOrWhileAQuestionIsOpen) {
  showAndFocus();
  dialog->update(working(1, 10));

  clickOn(dialog->pauseControl());
  ASSERT_TRUE(dialog->isPaused());
  // Four times the stall limit, so a pause wrongly counted would show the notice either now or
  // right after the resume.
  now += 60'000;
  dialog->checkStall();
  EXPECT_FALSE(dialog->stallLabel()->IsShown()) << "a paused job is expected to be still";
  clickOn(dialog->pauseControl());
  ASSERT_FALSE(dialog->isPaused());
  dialog->checkStall();
  EXPECT_FALSE(dialog->stallLabel()->IsShown()) << "the pause is not counted once it ends";

  dialog->setWaitingForUser(true);
  now += 60'000;
  dialog->checkStall();
  EXPECT_FALSE(dialog->stallLabel()->IsShown()) << "the user is answering a question";
  dialog->setWaitingForUser(false);
  dialog->checkStall();
  EXPECT_FALSE(dialog->stallLabel()->IsShown()) << "the question's time is not counted";

  // The only report is 135 seconds old by now, yet the notice must say 15: time counts from the
  // answer to the question.
  now += 15'000;
  dialog->checkStall();
  EXPECT_TRUE(dialog->stallLabel()->IsShown());
  EXPECT_EQ(dialog->stallLabel()->GetLabelText(), stallText(15));
}

TEST_F(OperationProgressDialogTest, PauseAndResumeFromClicksAndKeys) {
  showAndFocus();
  typeKey(WXK_RETURN);  // Pause is the current button from the start, wherever it stands
  ASSERT_TRUE(test::waitFor([&] { return pauses.size() == 1; }));
  // The label carries the mnemonic, so the key changes with the state: R works while paused, P
  // while running.
  EXPECT_EQ(dialog->pauseControl()->GetLabel(), "&Resume");
  typeKey('r');
  ASSERT_TRUE(test::waitFor([&] { return pauses.size() == 2; }));
  EXPECT_EQ(dialog->pauseControl()->GetLabel(), "&Pause");
  typeKey('p');
  ASSERT_TRUE(test::waitFor([&] { return pauses.size() == 3; }));
  clickOn(dialog->pauseControl());
  ASSERT_TRUE(test::waitFor([&] { return pauses.size() == 4; }));
  EXPECT_EQ(pauses, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(cancels, 0);

  // The first report of this test. With no earlier drawing to wait for, it is drawn at once
  // although the clock stands still.
  dialog->update(working(4, 10));
  EXPECT_EQ(dialog->itemsLabel()->GetLabelText(), "Completed 4 of 10 items (40%)");
}

TEST_F(OperationProgressDialogTest, CancelIsAskedOnceWhateverTheUserPresses) {
  showAndFocus();
  typeKey(WXK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] { return cancels == 1; }));
  // Disabling the button takes the focus from it, which is why the focus has to move on; otherwise
  // the Enter further down would reach nothing.
  EXPECT_FALSE(dialog->cancelControl()->IsEnabled());
  EXPECT_TRUE(dialog->IsShown()) << "the command closes the dialog, not the user";
  EXPECT_EQ(wxWindow::FindFocus(), dialog->pauseControl()) << "the focus moves on to Pause";

  typeKey(WXK_ESCAPE);
  // Close() asks the dialog as its close box does. It must neither close the dialog nor report a
  // second cancel.
  dialog->Close();
  typeKey('c');
  test::pumpEvents();
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(dialog->IsShown());

  // Pause still works after a cancel: a job that hangs in its cancel can still be resumed.
  typeKey(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return pauses.size() == 1; }));
}

TEST_F(OperationProgressDialogTest, CancelButtonThenCloseBox) {
  showAndFocus();
  clickOn(dialog->cancelControl());
  ASSERT_TRUE(test::waitFor([&] { return cancels == 1; }));
  dialog->Close();
  // Lets anything the close request queued run first, so that the unchanged count means something.
  test::pumpEvents();
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(dialog->IsShown());
}

}  // namespace
}  // namespace tsl
