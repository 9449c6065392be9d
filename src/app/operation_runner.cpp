#include "app/operation_runner.h"

#include "app/key_hand_over.h"
#include "app/main_frame.h"
#include "core/format.h"
#include "core/format_size.h"
#include "core/format_time.h"
#include "core/operation_log.h"
#include "core/operation_state.h"
#include "core/permission_fixer.h"
#include "core/text.h"
#include "panel/panel.h"
#include "ui/confirm_dialog.h"

#include <wx/utils.h>

#include <fmt/format.h>

#include <exception>
#include <string>

namespace tsl {

bool OperationRunner::refuseWhileRunning() {
  if (OperationState::runningCount.load() <= 0) return false;
  wxBell();
  return true;
}

std::shared_ptr<OperationLog> OperationRunner::makeLog(const OperationLaunch& launch) {
  auto log = std::make_shared<OperationLog>(launch.title, launch.detail);
  if (launch.fixer) launch.fixer->attachLog(log.get());
  return log;
}

std::shared_ptr<const OperationRunner::Run> OperationRunner::begin(
    const OperationLaunch& launch, std::shared_ptr<OperationLog> log) {
  beginOperation(launch.activity);
  auto run = std::make_shared<Run>();
  run->runner = this;
  run->frame = &frame_;
  run->title = launch.title;
  run->log = std::move(log);
  run->anchor = launch.anchor;
  if (launch.withProgress) {
    run->progress = new OperationProgressDialog(&frame_, launch.title, launch.colour);
    // The keys typed after the key that started the run are its progress box's, shown or
    // not yet; a run over before the box shows hands them back to the main window.
    const KeyHandOver::Opening opening(&frame_);
    // An Esc typed before the box shows cancels at once: the run may be over before the box
    // would show and take it.
    if (KeyHandOver* keys = KeyHandOver::current())
      keys->expect(run->progress.get(), KeyHandOver::IfGone::GiveBack, [box = run->progress] {
        if (box) box->requestCancel();
      });
  }
  progressDialog_ = run->progress.get();
  return run;
}

ProgressCallback OperationRunner::progressTo(const std::shared_ptr<const Run>& run) const {
  if (!run->progress) return {};
  return [run](JobProgress::Snapshot snapshot) {
    OperationProgressDialog* progress = run->progress.get();
    if (!progress) return;
    progress->update(snapshot);
    progress->setProblemCount(run->log ? run->log->problemCount() : 0);
  };
}

CollisionQuestion OperationRunner::collisionsTo(const std::shared_ptr<const Run>& run) {
  return [run](const CopyCollision& collision, bool* applyToAll) {
    if (!run->frame) {
      if (applyToAll) *applyToAll = false;
      return CopyAnswer::Skip;
    }
    return run->runner->askOverwrite(collision, applyToAll, run->progress.get());
  };
}

void OperationRunner::start(const std::shared_ptr<const Run>& run, PanelJobs::Factory factory) {
  // A job that never starts never delivers the result that would close the run, so the run is
  // closed here: otherwise the gate would stay shut, the panel busy and the progress dialog up
  // for good.
  std::string failure = "its panel is gone";
  bool started = false;
  if (Panel* anchor = run->anchor.get()) {
    const bool idleBefore = !anchor->jobs().busy();
    try {
      anchor->jobs().run({run->title, std::move(factory)});
      started = idleBefore && anchor->jobs().busy();
      if (!started) failure = "the job could not be made";
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "the job could not be made";
    }
  }
  if (!started) {
    if (OperationProgressDialog* progress = run->progress.get()) progress->Destroy();
    endOperation();
    frame_.focusActivePanel();
    if (run->log) {
      run->log->markIncomplete();
    } else {
      wxBell();
    }
    showResult(*run, fromUtf8(fmt::format("It could not be started: {}.", failure)), {}, {});
    return;
  }
  OperationProgressDialog* progress = run->progress.get();
  if (!progress) return;
  // The hooks find the job through the panel, so a job that ended or a panel that went is
  // simply not reached. The dialog is the hooks' only owner, and it lives on the GUI thread.
  wxWeakRef<Panel> anchor = run->anchor.get();
  wxWeakRef<OperationProgressDialog> box(progress);
  progress->onCancel = [anchor, box, frame = &frame_] {
    if (anchor && anchor->jobs().running()) anchor->jobs().running()->cancel();
    // The box stays until the operation has stopped; the keys typed after the one that
    // cancelled are for the main window, as they would be were the box gone at once.
    if (KeyHandOver* keys = KeyHandOver::current(); keys && box) keys->passOn(box.get(), frame);
  };
  progress->onPause = [anchor](bool paused) {
    if (anchor && anchor->jobs().running()) anchor->jobs().running()->setPaused(paused);
  };
  progress->start();
}

void OperationRunner::deliverResult(const Run& run, const Closing& closing) {
  if (run.frame) run.runner->close(run, closing);
}

void OperationRunner::close(const Run& run, const Closing& closing) {
  if (OperationProgressDialog* progress = run.progress.get()) progress->Destroy();
  endOperation();
  // Released, not deleted: this very delivery is still running inside the job's handle.
  if (Panel* anchor = run.anchor.get()) anchor->jobs().finish();
  if (closing.ownSteps) closing.ownSteps(run.anchor.get());
  frame_.refreshAfterOperation(closing.affected);
  frame_.focusActivePanel();
  // Made only now, after the panels caught up, so that it may still mark the log incomplete.
  wxString summary;
  if (closing.summary) {
    bool incomplete = false;
    summary = closing.summary(incomplete);
    if (incomplete && run.log) run.log->markIncomplete();
  }
  logDebug("operation finished: {}: {}", toUtf8(run.title), toUtf8(summary));
  showResult(run, summary, closing.folder, closing.fileName);
}

void OperationRunner::showResult(const Run& run, const wxString& summary, const wxString& folder,
                                 const wxString& fileName) {
  if (!run.log) return;
  run.log->setSummary(summary);
  frame_.showOperationLog(*run.log, run.title, folder, fileName);
}

CopyAnswer OperationRunner::askOverwrite(const CopyCollision& collision, bool* applyToAll,
                                         OperationProgressDialog* progress) {
  // The dialog could go while the question is open (its panel closing): hold it weakly.
  wxWeakRef<OperationProgressDialog> held(progress);
  if (held) held->setWaitingForUser(true);
  const wxString message = fromUtf8(fmt::format(
      "{} already exists.\n\nExisting: {}, {}\nNew: {}, {}",
      displayFileName(fromFileName(collision.destination)),
      formatByteSize(collision.destinationSize), formatFileTime(collision.destinationTime),
      formatByteSize(collision.sourceSize), formatFileTime(collision.sourceTime)));
  const int answer = ConfirmDialog::ask(
      &frame_, message, {"Overwrite", "Overwrite All", "Skip", "Skip All", "Cancel"}, 0, 4);
  if (held) held->setWaitingForUser(false);
  if (applyToAll) *applyToAll = answer == 1 || answer == 3;
  switch (answer) {
    case 0:
    case 1:
      return CopyAnswer::Overwrite;
    case 4:
      return CopyAnswer::Cancel;
    default:
      return CopyAnswer::Skip;
  }
}

}  // namespace tsl
