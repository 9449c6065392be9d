// The runner every long file operation launches through, driven in the main window: the
// process-wide gate, the job owned by the anchor panel and its label in the panel's header, the
// progress dialog's cancel and pause reaching the job, a job that cannot start, the order of the
// steps that close a run, a progress dialog that goes while its job runs, and the overwrite
// question answered with real key presses.
#include "app/main_frame_fixture.h"
#include "app/operation_runner.h"
#include "core/format_time.h"
#include "core/operation_log.h"
#include "core/operation_state.h"
#include "ops/operation_log_window.h"
#include "support/driven_confirm.h"
#include "support/panel_wait.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tsl {
namespace {

// A job of the standard shape that holds until released or cancelled (pausing while its
// paused flag is up), reporting progress now and then, and posts whether it was cancelled.
class HeldJob {
 public:
  // The flag and the counter are atomics behind shared pointers because the test's thread and the
  // job's thread both use them. The fixture passes no log, yet the running job is expected to have
  // one, so the log has to be filled in between the launch and the start.
  struct Request {
    std::shared_ptr<std::atomic<bool>> release;
    std::shared_ptr<std::atomic<int>> reports;
    std::shared_ptr<OperationLog> log;
  };
  struct Result {
    bool cancelled = false;
  };
  struct Callbacks {
    ProgressCallback onProgress;
    std::function<void(Result)> onResult;
  };

  // The constructor is private and already starts the thread, so a HeldJob that exists is a
  // started one. The caller owns it through the returned pointer.
  static std::unique_ptr<HeldJob> start(wxEvtHandler* owner, Request request, Callbacks callbacks) {
    return std::unique_ptr<HeldJob>(new HeldJob(owner, std::move(request), std::move(callbacks)));
  }
  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }
  const Request& request() const { return request_; }

 private:
  HeldJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
      : owner_(owner), request_(std::move(request)), callbacks_(std::move(callbacks)) {
    // The thread starts in the constructor's body, after all members are initialised, because
    // run() reads them from its first pass on.
    thread_.start([this] { run(); });
  }
  void run() {
    int step = 0;
    // Release is looked at first, then waitWhilePaused() holds the loop while the job is paused.
    // When it returns false the loop ends, which is the way out for a cancelled job.
    while (!request_.release->load() && waitWhilePaused(*thread_.control())) {
      // Every twentieth pass reports, so at least some 20 ms lie between two reports. Step 40, for
      // example, reports 2 items done.
      if (++step % 20 == 0) {
        JobProgress::Snapshot snapshot;
        snapshot.itemsDone = step / 20;
        postDelivery(owner_, thread_.control(), callbacks_.onProgress, snapshot);
        // Counted after the posting and on the job's own thread, so the number grows whether or
        // not a dialog is there to receive the reports.
        ++*request_.reports;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Both ways out of the loop end here, so a released job and a cancelled one each post one
    // result. The cancelled flag is what tells them apart.
    postFinalDelivery(owner_, thread_.control(), callbacks_.onResult, Result{thread_.cancelled()});
  }

  wxEvtHandler* owner_;
  Request request_;
  Callbacks callbacks_;
  // As the last member it is initialised last and destroyed first, while the request and the
  // callbacks that run() uses still exist.
  JobThread thread_;
};

// A job whose start fails the way the request says.
class UnstartableJob {
 public:
  // Three ways to fail that need separate handling: a null pointer, a std::system_error, and a
  // thrown value that is no exception object.
  enum class Failure { NoJob, NoThread, SomethingElse };
  struct Request {
    Failure failure = Failure::NoJob;
    std::shared_ptr<OperationLog> log;
  };
  struct Result {};
  struct Callbacks {
    ProgressCallback onProgress;
    std::function<void(Result)> onResult;
  };
  // The callbacks are dropped unread, so no progress and no result can ever come from this job.
  static std::unique_ptr<UnstartableJob> start(wxEvtHandler*, Request request, Callbacks) {
    switch (request.failure) {
      case Failure::NoThread:
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no thread");
      case Failure::SomethingElse:
        // An int does not derive from std::exception, so a handler for that type alone would let
        // it through.
        throw 42;
      default:
        return nullptr;
    }
  }
  const std::shared_ptr<JobControl>& control() const { return control_; }

 private:
  std::shared_ptr<JobControl> control_;
};

// Gives null when nothing runs or when the running job is of another type, since dynamic_cast
// yields null in both cases. The pointer is only borrowed: the panel's handle keeps the job.
HeldJob* heldJobOf(Panel* panel) {
  auto* handle = dynamic_cast<RunningJobOf<HeldJob>*>(panel->jobs().running());
  return handle ? handle->job() : nullptr;
}

// The header's operation label, when it is shown.
wxString shownOperationLabel(Panel* panel) {
  // The label is found by its text: the first visible static text that starts with "Copying",
  // which fits the title set in launchFrom(). An operation with another title would not be found
  // and would give the empty string.
  for (wxWindow* child : panel->chrome().headerWindow()->GetChildren()) {
    auto* label = dynamic_cast<wxStaticText*>(child);
    if (!label || !label->IsShown()) continue;
    if (label->GetLabel().StartsWith("Copying")) return label->GetLabel();
  }
  return {};
}

// Style and text must both match, so an ordinary entry that happens to begin with the same words
// does not count as the summary.
bool logHasSummary(const OperationLog& log, const wxString& start) {
  for (const OperationLog::Line& line : log.text())
    if (line.style == OperationLog::kSummaryStyle && line.text.StartsWith(start)) return true;
  return false;
}

class OperationRunnerTest : public MainFrameTest {
 protected:
  // The gate is process-wide and outlives the fixture, so it is emptied here, before the base
  // class takes the window down. The loop goes on until endOperation() reports that nothing is
  // left.
  void TearDown() override {
    // A failed case must not leave the gate closed for the next one.
    while (endOperation() > 0) {
    }
    MainFrameTest::TearDown();
  }

  OperationRunner& runner() { return frame->operations(); }

  // The cases compare against these values: the title is what the panel's header shows, and the
  // activity is the text read back from OperationState.
  OperationLaunch launchFrom(Panel* anchor) {
    OperationLaunch launch;
    launch.anchor = anchor;
    launch.title = "Copying files";
    launch.detail = "1 item to /srv";
    launch.activity = "copying files";
    launch.colour = anchor->identityColour();
    return launch;
  }

  // Runs a held job from the anchor; the run's closing records into results.
  void runHeld(Panel* anchor, OperationClosing<HeldJob> closing = {}) {
    // The flag is shared by all runs of a case. Left up from the run before, it would end the new
    // job on its first look.
    release->store(false);
    // A caller that brings its own steps replaces this recording, so results stays empty unless
    // those steps fill it.
    if (!closing.ownSteps)
      closing.ownSteps = [this](const HeldJob::Result& result, Panel*) {
        results.push_back(result);
      };
    runner().run<HeldJob>(launchFrom(anchor), {release, reports, nullptr}, std::move(closing));
  }

  std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<int>> reports = std::make_shared<std::atomic<int>>(0);
  std::vector<HeldJob::Result> results;
};

TEST_F(OperationRunnerTest, TheGateHoldsWhileTheJobRunsAndOpensAfterItsResult) {
  open();
  struct Case {
    const char* what;
    std::function<void()> end;
    bool cancelled;
  };
  const Case cases[] = {
      {"the job ends", [this] { release->store(true); }, false},
      {"Cancel in the progress dialog", [this] { runner().progressDialog()->onCancel(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    results.clear();
    Panel* anchor = panels().activePanel();
    // With two panels, 1 minus the active index is the other one: 0 gives 1, and 1 gives 0.
    Panel* other = panels().panelAt(1 - panels().activeIndex());
    runHeld(anchor);

    // The job cannot end by itself, so the state during the run can be checked straight after the
    // launch, without waiting.
    EXPECT_EQ(OperationState::runningCount.load(), 1);
    ASSERT_NE(OperationState::activity.load(), nullptr);
    EXPECT_EQ(std::string(OperationState::activity.load()), "copying files");
    ASSERT_NE(runner().progressDialog(), nullptr);
    EXPECT_TRUE(anchor->isBusy());
    EXPECT_FALSE(other->isBusy());
    EXPECT_EQ(shownOperationLabel(anchor), "Copying files");
    EXPECT_EQ(shownOperationLabel(other), "");
    EXPECT_TRUE(OperationRunner::refuseWhileRunning()) << "a second operation is refused";

    // The job got the run's log, and pause and resume reach it through the dialog's hook.
    HeldJob* job = heldJobOf(anchor);
    ASSERT_NE(job, nullptr);
    ASSERT_NE(job->request().log, nullptr);
    // A copy of the shared pointer, so that the flags can still be read at the end of the pass,
    // whatever has become of the job's handle by then.
    const std::shared_ptr<JobControl> flags = job->control();
    // The hook is called directly, without a click, so this covers the way from the dialog to the
    // job's flag and not the button itself.
    runner().progressDialog()->onPause(true);
    EXPECT_TRUE(job->control()->paused.load());
    runner().progressDialog()->onPause(false);
    EXPECT_FALSE(job->control()->paused.load());

    // Released or cancelled, the run has to close in the same way. Only the cancelled flag of the
    // result differs between the two cases.
    c.end();
    ASSERT_TRUE(test::waitFor([&] { return results.size() == 1; }));
    EXPECT_EQ(results.front().cancelled, c.cancelled);
    EXPECT_EQ(OperationState::runningCount.load(), 0);
    EXPECT_EQ(OperationState::activity.load(), nullptr);
    EXPECT_FALSE(OperationRunner::refuseWhileRunning());
    EXPECT_FALSE(anchor->isBusy());
    EXPECT_EQ(shownOperationLabel(anchor), "");
    EXPECT_EQ(anchor->jobs().parkedCount(), 1u) << "the job whose result this is stays kept";
    EXPECT_TRUE(test::waitFor([&] { return runner().progressDialog() == nullptr; }));
    // Its thread counts as over only a moment after the result was queued; the runs after
    // this one are told apart by which jobs are over.
    EXPECT_TRUE(test::waitFor([&] { return flags->finished.load(); }));
  }
  // The next run frees the handles whose jobs are over.
  results.clear();
  runHeld(panels().activePanel());
  release->store(true);
  ASSERT_TRUE(test::waitFor([&] { return results.size() == 1; }));
  // Three jobs have run from this panel by now. Had their handles piled up, the count would be 3;
  // it is 1 because those that were over were freed when a new run began.
  EXPECT_EQ(panels().activePanel()->jobs().parkedCount(), 1u);
}

TEST_F(OperationRunnerTest, AJobThatFailsToStartClosesItsRunAtOnce) {
  open();
  struct Case {
    const char* what;
    UnstartableJob::Failure failure;
    // Looked for as a part of the log window's text, so an entry may be just the beginning of a
    // message, as the one for the missing thread is.
    const char* told;
  };
  const Case cases[] = {
      {"the start hands back nothing", UnstartableJob::Failure::NoJob,
       "It could not be started: the job could not be made."},
      {"no thread can be had", UnstartableJob::Failure::NoThread, "It could not be started: no "},
      {"the start throws something else", UnstartableJob::Failure::SomethingElse,
       "It could not be started: the job could not be made."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Panel* anchor = panels().activePanel();
    bool closed = false;
    OperationClosing<UnstartableJob> closing;
    closing.ownSteps = [&](const UnstartableJob::Result&, Panel*) { closed = true; };
    // None of the failures may escape from run(): an exception passing through would end the case
    // here. The checks below follow without a wait, since the run must already be closed when the
    // call returns.
    runner().run<UnstartableJob>(launchFrom(anchor), {c.failure, nullptr}, std::move(closing));

    EXPECT_EQ(OperationState::runningCount.load(), 0);
    EXPECT_EQ(OperationState::activity.load(), nullptr);
    EXPECT_FALSE(OperationRunner::refuseWhileRunning());
    EXPECT_FALSE(anchor->isBusy());
    EXPECT_EQ(anchor->jobs().label(), "");
    EXPECT_EQ(shownOperationLabel(anchor), "");
    EXPECT_FALSE(closed) << "no result, so none of the result's steps";
    EXPECT_TRUE(test::waitFor([&] { return runner().progressDialog() == nullptr; }));
    // The user learns that nothing ran.
    OperationLogWindow* window = frame->windows().find<OperationLogWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->textView()->GetText().Contains(c.told)) << window->textView()->GetText();
    // Each case needs a fresh window. If this one stayed open, the next case could find it and
    // read the text of the failure before.
    window->Close(true);
    ASSERT_TRUE(
        test::waitFor([&] { return frame->windows().find<OperationLogWindow>() == nullptr; }));
  }
  // The gate is open for the next operation, which runs as usual.
  runHeld(panels().activePanel());
  EXPECT_TRUE(panels().activePanel()->isBusy());
  release->store(true);
  ASSERT_TRUE(test::waitFor([&] { return results.size() == 1; }));
  EXPECT_EQ(OperationState::runningCount.load(), 0);
}

TEST_F(OperationRunnerTest, AResultClosesTheRunInItsFixedSteps) {
  const fs::path base(toFileName(home()));
  const wxString beta = fromFileName((base / "beta").string());
  open();
  Panel* anchor = panels().activePanel();
  Panel* watching = panels().panelAt(1 - panels().activeIndex());
  // The other panel shows the directory that the run names as affected, so its relist counter
  // tells when the refresh happens.
  ASSERT_TRUE(test::showDirectory(*watching, beta));

  // A summary that leaves the log complete and empty shows no log, and the focus comes back to
  // the active panel; one that marks it incomplete has the log shown with the summary and where
  // to save it (the log window then holds the focus).
  for (const bool incompleteRun : {false, true}) {
    SCOPED_TRACE(incompleteRun ? "incomplete" : "complete");
    // Taken anew in each pass, because the counter keeps growing. With the value from the first
    // pass, the second would find a refresh that had already happened.
    const int relistsBefore = watching->diskFollower().relistsStarted();
    auto* elsewhere = new wxTextCtrl(frame, wxID_ANY);
    std::vector<std::string> steps;
    OperationClosing<HeldJob> closing;
    // The checks inside the two callbacks pin the order down: the operation is counted out and the
    // panel's job released, then come the own steps, the refresh of the panels, the summary, and
    // last the log window.
    closing.ownSteps = [&](const HeldJob::Result& result, Panel* given) {
      steps.push_back("own");
      EXPECT_FALSE(result.cancelled) << "the delivered result";
      EXPECT_EQ(given, anchor);
      EXPECT_EQ(OperationState::runningCount.load(), 0) << "counted out before";
      EXPECT_FALSE(anchor->isBusy()) << "the panel's job released before";
      EXPECT_EQ(watching->diskFollower().relistsStarted(), relistsBefore)
          << "panels refreshed after";
    };
    // The file is never created. Its path alone makes the panel showing beta list its directory
    // again.
    closing.affected = {fromFileName((base / "beta" / "new.txt").string())};
    closing.summary = [&](const HeldJob::Result&, bool& incomplete) {
      steps.push_back("summary");
      EXPECT_GT(watching->diskFollower().relistsStarted(), relistsBefore)
          << "panels refreshed before";
      EXPECT_EQ(frame->windows().find<OperationLogWindow>(), nullptr) << "the log shown after";
      incomplete = incompleteRun;
      return wxString("Copied 0 of 1 items.");
    };
    closing.folder = beta;
    closing.fileName = "copy-log.txt";
    runHeld(anchor, std::move(closing));
    // The focus is moved away once the job runs, and its arrival is waited for. Otherwise it might
    // still be on the panel, and its return could not be told from never having left.
    elsewhere->SetFocus();
    ASSERT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == elsewhere; }));

    release->store(true);
    // Both callbacks hold references to variables of this pass, so the pass must not end before
    // they have run.
    ASSERT_TRUE(test::waitFor([&] { return steps.size() == 2; }));
    EXPECT_EQ(steps, (std::vector<std::string>{"own", "summary"}));
    OperationLogWindow* window = frame->windows().find<OperationLogWindow>();
    if (!incompleteRun) {
      EXPECT_EQ(window, nullptr);
      EXPECT_TRUE(test::waitFor([&] { return focusedPanel() == panels().activePanel(); }));
    } else {
      ASSERT_NE(window, nullptr);
      EXPECT_TRUE(window->textView()->GetText().Contains("Copied 0 of 1 items."));
      EXPECT_EQ(window->saveDirectory(), beta);
      EXPECT_EQ(window->saveName(), "copy-log.txt");
      window->Close(true);
      EXPECT_TRUE(
          test::waitFor([&] { return frame->windows().find<OperationLogWindow>() == nullptr; }));
    }
    elsewhere->Destroy();
  }
}

TEST_F(OperationRunnerTest, AProgressDialogThatGoesWhileTheJobRunsIsNoLongerReached) {
  open();
  Panel* anchor = panels().activePanel();
  std::shared_ptr<OperationLog> log;
  OperationClosing<HeldJob> closing;
  closing.ownSteps = [&](const HeldJob::Result& result, Panel*) { results.push_back(result); };
  closing.summary = [](const HeldJob::Result&, bool&) { return wxString("Copied 1 of 1 items."); };
  runHeld(anchor, std::move(closing));
  HeldJob* job = heldJobOf(anchor);
  ASSERT_NE(job, nullptr);
  // The test takes its own share of the log while the job can still be reached, so the summary can
  // be read after the run has closed.
  log = job->request().log;
  ASSERT_NE(runner().progressDialog(), nullptr);

  // Destroyed without going through onCancel(), so the job is not told and goes on running. A
  // top-level window may be deleted only later, hence the wait for the runner to let go of it.
  runner().progressDialog()->Destroy();
  ASSERT_TRUE(test::waitFor([&] { return runner().progressDialog() == nullptr; }));
  // Reports keep coming for the dialog that is gone.
  const int reportsBefore = reports->load();
  // Three more reports make sure that some were posted after the dialog went: with 4 counted
  // before, the wait ends at 7.
  ASSERT_TRUE(test::waitFor([&] { return reports->load() >= reportsBefore + 3; }));
  release->store(true);
  ASSERT_TRUE(test::waitFor([&] { return results.size() == 1; }));
  EXPECT_EQ(OperationState::runningCount.load(), 0);
  EXPECT_FALSE(anchor->isBusy());
  EXPECT_TRUE(logHasSummary(*log, "Copied 1 of 1 items."));
}

// Asks the runner's overwrite question and, once it is on screen and holds the focus, runs
// drive with the dialog.
CopyAnswer askDriven(MainFrame* frame, const CopyCollision& collision, bool* all,
                     const std::function<void(ConfirmDialog&)>& drive,
                     OperationProgressDialog* progress = nullptr) {
  // The question blocks until it is answered, so it goes in as a function, and drive has to press
  // the keys while that function is still running.
  return test::askDriven([&] { return frame->operations().askOverwrite(collision, all, progress); },
                         drive, "the question was not answered");
}

// The keys go to whichever window holds the focus, as typed ones would, so this may be called only
// while the dialog has it.
void typeKeys(std::initializer_list<int> codes) {
  wxUIActionSimulator sim;
  for (int code : codes) sim.Char(code);
}

// Uses the time zone of the machine, so the expected text holds wherever the test runs. The format
// gives 16 characters for a four-digit year, well within the buffer.
std::string localMinute(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

TEST_F(OperationRunnerTest, TheOverwriteQuestionShowsBothFilesAndTurnsButtonsIntoAnswers) {
  open();
  CopyCollision collision;
  collision.source = "/home/b.txt";
  collision.destination = "/srv/b.txt";
  collision.sourceSize = 512;
  // Seconds times 1'000'000'000 gives nanoseconds. The LL makes the product 64 bits wide; at about
  // 1.7e18 it stays below the limit of about 9.2e18.
  collision.sourceTime = 1'699'999'980LL * 1'000'000'000;
  collision.destinationSize = 0;
  // A time before the epoch is expected to read "unknown", while the size of 0 above is a real
  // size and reads "0 bytes".
  collision.destinationTime = -1'000'000'000;

  wxString message;
  wxWindow* parent = nullptr;
  std::vector<wxString> labels;
  // Starts as true, so the false expected below shows that the question wrote it.
  bool all = true;
  EXPECT_EQ(askDriven(frame, collision, &all,
                      [&](ConfirmDialog& d) {
                        parent = d.GetParent();
                        for (wxButton* b : d.buttonList()) labels.push_back(b->GetLabel());
                        // The texts are joined in the order of the dialog's children, so the
                        // comparison below covers the whole wording and not just one label.
                        for (wxWindow* child : d.GetChildren())
                          if (auto* text = dynamic_cast<wxStaticText*>(child))
                            message += text->GetLabelText();
                        typeKeys({WXK_RETURN});
                      }),
            CopyAnswer::Overwrite);
  EXPECT_FALSE(all);
  EXPECT_EQ(toUtf8(message),
            "/srv/b.txt already exists.\n\nExisting: 0 bytes, unknown\nNew: 512 "
            "bytes, " +
                localMinute(1'699'999'980));
  EXPECT_EQ(parent, frame);
  // The order matters to the table below, which reaches buttons by counting: from Overwrite, one
  // step right is Overwrite All and three are Skip All.
  EXPECT_EQ(labels,
            (std::vector<wxString>{"Overwrite", "Overwrite All", "Skip", "Skip All", "Cancel"}));

  struct Case {
    const char* what;
    std::initializer_list<int> keys;
    CopyAnswer answer;
    bool all;
  };
  const Case cases[] = {
      {"Enter: Overwrite, the default", {WXK_RETURN}, CopyAnswer::Overwrite, false},
      {"Overwrite All", {WXK_RIGHT, WXK_RETURN}, CopyAnswer::Overwrite, true},
      {"S: Skip", {'s'}, CopyAnswer::Skip, false},
      {"Skip All", {WXK_RIGHT, WXK_RIGHT, WXK_RIGHT, WXK_RETURN}, CopyAnswer::Skip, true},
      {"C: Cancel", {'c'}, CopyAnswer::Cancel, false},
      {"Esc: Cancel", {WXK_ESCAPE}, CopyAnswer::Cancel, false},
  };
  for (const Case& c : cases) {
    // Begins as the opposite of what is expected, so an answer that left the flag alone would
    // fail. For Cancel it starts as true and must come back false.
    bool toAll = !c.all;
    EXPECT_EQ(askDriven(frame, collision, &toAll, [&](ConfirmDialog&) { typeKeys(c.keys); }),
              c.answer)
        << c.what;
    EXPECT_EQ(toAll, c.all) << c.what;
  }

  // The operation's progress dialog lets the question be used while it is open, and holds the
  // other windows again once it is answered.
  auto* progress = new OperationProgressDialog(frame, "Copying files", *wxBLUE);
  progress->start();
  // The dialog must really be holding the other windows before the question is asked, or finding
  // them released during it would mean nothing.
  ASSERT_TRUE(test::waitFor([&] { return progress->IsShown() && progress->disablesOthers(); }));
  // Starts as true, so the check below also fails if the question's callback never ran.
  bool heldDuring = true;
  EXPECT_EQ(askDriven(
                frame, collision, &all,
                [&](ConfirmDialog&) {
                  heldDuring = progress->disablesOthers();
                  typeKeys({WXK_ESCAPE});
                },
                progress),
            CopyAnswer::Cancel);
  EXPECT_FALSE(heldDuring);
  EXPECT_TRUE(progress->disablesOthers());
  // The test made this dialog itself and only lent it to the question, so it also has to destroy
  // it.
  progress->Destroy();
}

}  // namespace
}  // namespace tsl
