// The frame the long file operations run in, driven through the main window: the process-wide
// gate, the job owned by the anchor panel and its label in the panel's header, the progress
// dialog's cancel and pause reaching the job, the fixed steps that close a run, panels that
// follow a moved directory, and the overwrite question answered with real key presses.
#include "app/main_frame_fixture.h"
#include "core/format_time.h"
#include "core/operation_log.h"
#include "core/operation_state.h"
#include "panel/panel_jobs.h"
#include "support/panel_wait.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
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
// paused flag is up), then posts whether it was cancelled and finishes.
class HeldJob {
 public:
  struct Request {
    std::shared_ptr<std::atomic<bool>> release;
  };
  struct Callbacks {
    ProgressCallback onProgress;
    std::function<void(bool)> onResult;
  };

  static std::unique_ptr<HeldJob> start(wxEvtHandler* owner, Request request, Callbacks callbacks) {
    return std::unique_ptr<HeldJob>(new HeldJob(owner, std::move(request), std::move(callbacks)));
  }
  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  HeldJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
      : owner_(owner), request_(std::move(request)), callbacks_(std::move(callbacks)) {
    thread_.start([this] { run(); });
  }
  void run() {
    while (!request_.release->load() && waitWhilePaused(*thread_.control()))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    postFinalDelivery(owner_, thread_.control(), callbacks_.onResult, thread_.cancelled());
  }

  wxEvtHandler* owner_;
  Request request_;
  Callbacks callbacks_;
  JobThread thread_;
};

HeldJob* heldJobOf(Panel* panel) {
  auto* handle = dynamic_cast<RunningJobOf<HeldJob>*>(panel->jobs().running());
  return handle ? handle->job() : nullptr;
}

// The header's operation label, when it is shown.
wxString shownOperationLabel(Panel* panel) {
  for (wxWindow* child : panel->headerWindow()->GetChildren()) {
    auto* label = dynamic_cast<wxStaticText*>(child);
    if (!label || !label->IsShown()) continue;
    if (label->GetLabel().StartsWith("Copying") || label->GetLabel().StartsWith("Moving"))
      return label->GetLabel();
  }
  return {};
}

class OperationFrameTest : public MainFrameTest {
 protected:
  void TearDown() override {
    // A failed case must not leave the gate closed for the next one.
    while (endOperation() > 0) {
    }
    MainFrameTest::TearDown();
  }

  // Launches a held job from the anchor as the commands do; the result runs onResult.
  MainFrame::OperationRun launch(Panel* anchor, std::function<void(bool)> onResult) {
    auto log = std::make_shared<OperationLog>("Copying files", "1 item to /srv");
    MainFrame::OperationRun run = frame->beginOperationRun(
        anchor, "Copying files", log, "copying files", true, anchor->identityColour());
    frame->startOperationJob(
        run, runningJobFactory<HeldJob>([=, this, release = release]() mutable {
          return HeldJob::start(anchor, {release},
                                {frame->operationProgress(run), std::move(onResult)});
        }));
    return run;
  }

  std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(OperationFrameTest, TheGateHoldsWhileTheJobRunsAndOpensAfterItsResult) {
  open();
  struct Case {
    const char* what;
    std::function<void(MainFrame::OperationRun&)> end;
    bool cancelled;
  };
  const Case cases[] = {
      {"the job ends", [this](MainFrame::OperationRun&) { release->store(true); }, false},
      {"Cancel in the progress dialog",
       [](MainFrame::OperationRun& run) { run.progress()->onCancel(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    release->store(false);
    Panel* anchor = panels().activePanel();
    Panel* other = panels().panelAt(1 - panels().activeIndex());
    int results = 0;
    bool cancelled = false;
    MainFrame::OperationRun run;
    run = launch(anchor, [&](bool wasCancelled) {
      ++results;
      cancelled = wasCancelled;
      frame->endOperationRun(run);
    });

    EXPECT_EQ(OperationState::runningCount.load(), 1);
    ASSERT_NE(OperationState::activity.load(), nullptr);
    EXPECT_EQ(std::string(OperationState::activity.load()), "copying files");
    ASSERT_NE(run.progress(), nullptr);
    EXPECT_EQ(frame->progressDialog(), run.progress());
    EXPECT_TRUE(anchor->isBusy());
    EXPECT_FALSE(other->isBusy());
    EXPECT_EQ(shownOperationLabel(anchor), "Copying files");
    EXPECT_EQ(shownOperationLabel(other), "");
    EXPECT_TRUE(frame->refuseWhileOperationRuns()) << "a second operation is refused";

    // Pause and resume reach the anchor's job through the dialog's hook.
    HeldJob* job = heldJobOf(anchor);
    ASSERT_NE(job, nullptr);
    run.progress()->onPause(true);
    EXPECT_TRUE(job->control()->paused.load());
    run.progress()->onPause(false);
    EXPECT_FALSE(job->control()->paused.load());

    c.end(run);
    ASSERT_TRUE(test::waitFor([&] { return results == 1; }));
    EXPECT_EQ(cancelled, c.cancelled);
    EXPECT_EQ(OperationState::runningCount.load(), 0);
    EXPECT_EQ(OperationState::activity.load(), nullptr);
    EXPECT_FALSE(frame->refuseWhileOperationRuns());
    EXPECT_FALSE(anchor->isBusy());
    EXPECT_EQ(shownOperationLabel(anchor), "");
    EXPECT_EQ(anchor->jobs().parkedCount(), 1u) << "the job whose result this is stays kept";
    EXPECT_TRUE(test::waitFor([&] { return frame->progressDialog() == nullptr; }));
  }
  // The next run frees the handles whose jobs are over.
  MainFrame::OperationRun run;
  run = launch(panels().activePanel(), [&](bool) { frame->endOperationRun(run); });
  release->store(true);
  ASSERT_TRUE(test::waitFor([&] { return OperationState::runningCount.load() == 0; }));
  EXPECT_EQ(panels().activePanel()->jobs().parkedCount(), 1u);
}

TEST_F(OperationFrameTest, AJobThatFailsToStartClosesItsRunAtOnce) {
  open();
  struct Case {
    const char* what;
    PanelJobs::Factory factory;
  };
  const Case cases[] = {
      {"the factory hands back nothing", [] { return std::unique_ptr<RunningJob>(); }},
      {"no thread can be had",
       []() -> std::unique_ptr<RunningJob> {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                 "no thread");
       }},
      {"the factory throws something else", []() -> std::unique_ptr<RunningJob> { throw 42; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Panel* anchor = panels().activePanel();
    auto log = std::make_shared<OperationLog>("Copying files", "1 item to /srv");
    MainFrame::OperationRun run = frame->beginOperationRun(
        anchor, "Copying files", log, "copying files", true, anchor->identityColour());
    ASSERT_NE(run.progress(), nullptr);
    frame->startOperationJob(run, c.factory);

    EXPECT_EQ(OperationState::runningCount.load(), 0);
    EXPECT_EQ(OperationState::activity.load(), nullptr);
    EXPECT_FALSE(frame->refuseWhileOperationRuns());
    EXPECT_FALSE(anchor->isBusy());
    EXPECT_EQ(anchor->jobs().label(), "");
    EXPECT_EQ(shownOperationLabel(anchor), "");
    EXPECT_TRUE(test::waitFor([&] { return frame->progressDialog() == nullptr; }));
    bool told = false;
    for (const OperationLog::Line& line : log->text())
      told |= line.style == OperationLog::kSummaryStyle &&
              line.text.StartsWith("It could not be started");
    EXPECT_TRUE(told) << "the user learns that nothing ran";
  }
  // The gate is open for the next operation, which runs as usual.
  MainFrame::OperationRun run;
  int results = 0;
  run = launch(panels().activePanel(), [&](bool) {
    ++results;
    frame->endOperationRun(run);
  });
  EXPECT_TRUE(panels().activePanel()->isBusy());
  release->store(true);
  ASSERT_TRUE(test::waitFor([&] { return results == 1; }));
  EXPECT_EQ(OperationState::runningCount.load(), 0);
}

TEST_F(OperationFrameTest, AResultClosesTheRunInItsFixedSteps) {
  const fs::path base(toFileName(home()));
  open();
  Panel* anchor = panels().activePanel();
  Panel* watching = panels().panelAt(1 - panels().activeIndex());
  ASSERT_TRUE(test::showDirectory(*watching, fromFileName((base / "beta").string())));
  const int relistsBefore = watching->relistsStarted();

  std::vector<std::string> steps;
  std::shared_ptr<OperationLog> log;
  MainFrame::OperationRun run;
  run = launch(anchor, [&](bool) {
    MainFrame::OperationClose close;
    close.ownSteps = [&] {
      steps.push_back("own");
      EXPECT_EQ(OperationState::runningCount.load(), 0) << "counted out before";
      EXPECT_FALSE(anchor->isBusy()) << "the panel's job released before";
      EXPECT_EQ(watching->relistsStarted(), relistsBefore) << "panels refreshed after";
    };
    close.affected = {fromFileName((base / "beta" / "new.txt").string())};
    close.summary = [&] {
      steps.push_back("summary");
      EXPECT_GT(watching->relistsStarted(), relistsBefore) << "panels refreshed before";
      return wxString("Copied 1 of 1 items.");
    };
    close.fileName = "copy-log.txt";
    frame->closeOperationRun(run, close);
    steps.push_back("closed");
  });
  log = run.log;
  release->store(true);
  ASSERT_TRUE(test::waitFor([&] { return steps.size() == 3; }));
  EXPECT_EQ(steps, (std::vector<std::string>{"own", "summary", "closed"}));
  bool summarised = false;
  for (const OperationLog::Line& line : log->text())
    summarised |= line.style == OperationLog::kSummaryStyle && line.text == "Copied 1 of 1 items.";
  EXPECT_TRUE(summarised);
}

TEST_F(OperationFrameTest, TheFocusGoesBackToTheActivePanelLater) {
  open();
  auto* elsewhere = new wxTextCtrl(frame, wxID_ANY);
  elsewhere->SetFocus();
  ASSERT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == elsewhere; }));
  frame->focusActivePanel();
  EXPECT_EQ(wxWindow::FindFocus(), elsewhere) << "queued, not at once";
  EXPECT_TRUE(test::waitFor([&] { return focusedPanel() == panels().activePanel(); }));
  elsewhere->Destroy();
}

TEST_F(OperationFrameTest, SwatchesNameEachPanelsDirectoryInLayoutOrder) {
  const fs::path base(toFileName(home()));
  open();
  Panel* left = panels().panelAt(0);
  Panel* right = panels().panelAt(1);
  ASSERT_TRUE(test::showDirectory(*left, fromFileName((base / "alpha").string())));
  ASSERT_TRUE(test::showDirectory(*right, fromFileName((base / "beta").string())));
  std::vector<HeaderSwatch> swatches = frame->panelSwatches();
  ASSERT_EQ(swatches.size(), 2u);
  EXPECT_EQ(swatches[0].directory, left->currentDirectory());
  EXPECT_EQ(swatches[0].colour, left->identityColour());
  EXPECT_EQ(swatches[1].directory, fromFileName((base / "beta").string()));
  EXPECT_EQ(swatches[1].colour, right->identityColour());
  EXPECT_NE(swatches[0].colour, swatches[1].colour);

  // A tree offers the directory under its cursor.
  ASSERT_TRUE(left->setPresentation(Presentation::Tree));
  ASSERT_TRUE(test::settled(*left));
  EXPECT_EQ(frame->panelSwatches()[0].directory, left->focusedDirectory());
}

TEST_F(OperationFrameTest, PanelsFollowADirectoryMovedFromUnderThem) {
  const fs::path base(toFileName(home()));
  for (const char* left : {"moving", "moved", "moving2"}) fs::remove_all(base / left);
  fs::create_directories(base / "moving" / "sub" / "deep");
  fs::create_directories(base / "moving2");
  auto path = [&](const fs::path& p) { return fromFileName((base / p).string()); };
  open();
  frame->switchLayout(6, panels().activeIndex());
  ASSERT_EQ(panels().panelCount(), 4);
  ASSERT_TRUE(allSettled());
  struct Place {
    const char* what;
    fs::path shown;
    fs::path after;
  };
  const Place places[] = {
      {"standing in it", "moving", "moved"},
      {"standing below it", "moving/sub/deep", "moved/sub/deep"},
      {"a name that only begins alike", "moving2", "moving2"},
  };
  for (int index = 0; index < 3; ++index)
    ASSERT_TRUE(test::showDirectory(*panels().panelAt(index), path(places[index].shown)));
  Panel* tree = panels().panelAt(3);
  ASSERT_TRUE(test::showDirectory(*tree, path("moving")));
  ASSERT_TRUE(tree->setPresentation(Presentation::Tree));
  ASSERT_TRUE(test::settled(*tree));
  const wxString treeShown = tree->modelPath();

  // A copy's pairs: the old path is still there, so nobody moves.
  fs::create_directories(base / "moved");
  frame->followMovedDirectories({{path("moving"), path("moved")}});
  ASSERT_TRUE(allSettled());
  for (int index = 0; index < 3; ++index)
    EXPECT_EQ(panels().panelAt(index)->modelPath(), path(places[index].shown)) << "copy";

  fs::remove(base / "moved");
  fs::rename(base / "moving", base / "moved");
  frame->followMovedDirectories({{path("moving"), path("moved")}});
  ASSERT_TRUE(allSettled());
  for (int index = 0; index < 3; ++index)
    EXPECT_EQ(panels().panelAt(index)->modelPath(), path(places[index].after))
        << places[index].what;
  EXPECT_EQ(tree->modelPath(), treeShown) << "a tree stays where it is";
}

// Asks the frame's overwrite question and, once it is on screen and holds the focus, runs
// drive with the dialog. A dialog still open after the time-out is closed and the test fails.
CopyAnswer askDriven(MainFrame* frame, const CopyCollision& collision, bool* all,
                     const std::function<void(ConfirmDialog&)>& drive,
                     OperationProgressDialog* progress = nullptr) {
  auto openDialog = [] {
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<ConfirmDialog*>(window); dialog && dialog->IsModal())
        return dialog;
    return static_cast<ConfirmDialog*>(nullptr);
  };
  bool timedOut = false;
  wxTimer watchdog;
  watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (ConfirmDialog* dialog = openDialog()) {
      timedOut = true;
      dialog->EndModal(wxID_CANCEL);
    }
  });
  watchdog.StartOnce(15000);
  wxTheApp->CallAfter([&] {
    ConfirmDialog* dialog = nullptr;
    test::waitFor([&] {
      dialog = openDialog();
      wxWindow* focus = wxWindow::FindFocus();
      return dialog && dialog->IsActive() && focus && wxGetTopLevelParent(focus) == dialog;
    });
    if (dialog) drive(*dialog);
  });
  const CopyAnswer answer = frame->askOverwrite(collision, all, progress);
  EXPECT_FALSE(timedOut) << "the question was not answered";
  return answer;
}

void typeKeys(std::initializer_list<int> codes) {
  wxUIActionSimulator sim;
  for (int code : codes) sim.Char(code);
}

std::string localMinute(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

TEST_F(OperationFrameTest, TheOverwriteQuestionShowsBothFilesAndTurnsButtonsIntoAnswers) {
  open();
  CopyCollision collision;
  collision.source = "/home/b.txt";
  collision.destination = "/srv/b.txt";
  collision.sourceSize = 512;
  collision.sourceTime = 1'699'999'980LL * 1'000'000'000;
  collision.destinationSize = 0;
  collision.destinationTime = -1'000'000'000;

  wxString message;
  wxWindow* parent = nullptr;
  std::vector<wxString> labels;
  bool all = true;
  EXPECT_EQ(askDriven(frame, collision, &all,
                      [&](ConfirmDialog& d) {
                        parent = d.GetParent();
                        for (wxButton* b : d.buttonList()) labels.push_back(b->GetLabel());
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
  ASSERT_TRUE(test::waitFor([&] { return progress->IsShown() && progress->disablesOthers(); }));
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
  progress->Destroy();
}

}  // namespace
}  // namespace tsl
