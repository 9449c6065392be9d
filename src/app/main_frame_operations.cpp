// The frame every long file operation runs in: the process-wide gate, the progress dialog and
// the log of each run, the job owned by the anchor panel, the steps that close a run when its
// result arrives, and the small services the operation dialogs and commands share (panel
// swatches, the focus going back to the active panel, panels following a moved directory, the
// overwrite question).
#include "app/main_frame.h"

#include "core/format_size.h"
#include "core/format_time.h"
#include "core/operation_log.h"
#include "core/operation_state.h"
#include "core/path_key.h"
#include "core/text.h"
#include "model/path_relations.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "platform/file_status.h"
#include "ui/confirm_dialog.h"

#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <fmt/format.h>

namespace tsl {

MainFrame::OperationRun MainFrame::beginOperationRun(Panel* anchor, const wxString& title,
                                                     std::shared_ptr<OperationLog> log,
                                                     const char* activity, bool withProgress,
                                                     const wxColour& progressColour) {
  beginOperation(activity);
  auto windows = std::make_shared<OperationRun::Windows>();
  windows->frame = this;
  windows->anchor = anchor;
  if (withProgress) windows->progress = new OperationProgressDialog(this, title, progressColour);
  progressDialog_ = windows->progress.get();
  return {title, std::move(log), std::move(windows)};
}

ProgressCallback MainFrame::operationProgress(const OperationRun& run) const {
  if (!run.progress()) return {};
  return [run](JobProgress::Snapshot snapshot) {
    OperationProgressDialog* progress = run.progress();
    if (!progress) return;
    progress->update(snapshot);
    progress->setProblemCount(run.log ? run.log->problemCount() : 0);
  };
}

CollisionQuestion MainFrame::operationCollisions(const OperationRun& run) {
  return [run](const CopyCollision& collision, bool* applyToAll) {
    MainFrame* frame = run.windows ? run.windows->frame.get() : nullptr;
    if (!frame) {
      if (applyToAll) *applyToAll = false;
      return CopyAnswer::Skip;
    }
    return frame->askOverwrite(collision, applyToAll, run.progress());
  };
}

void MainFrame::startOperationJob(const OperationRun& run, PanelJobs::Factory factory) {
  // A job that never starts never delivers the result that would close the run, so the run is
  // closed here: otherwise the gate would stay shut, the panel busy and the progress dialog up
  // for good.
  std::string failure = "its panel is gone";
  bool started = false;
  if (Panel* anchor = run.anchor()) {
    const bool idleBefore = !anchor->jobs().busy();
    try {
      anchor->jobs().run({run.title, std::move(factory)});
      started = idleBefore && anchor->jobs().busy();
      if (!started) failure = "the job could not be made";
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "the job could not be made";
    }
  }
  if (!started) {
    if (OperationProgressDialog* progress = run.progress()) progress->Destroy();
    endOperation();
    focusActivePanel();
    if (run.log) {
      run.log->markIncomplete();
    } else {
      wxBell();
    }
    showOperationResult(run, fromUtf8(fmt::format("It could not be started: {}.", failure)), {},
                        {});
    return;
  }
  OperationProgressDialog* progress = run.progress();
  if (!progress) return;
  // The hooks find the job through the panel, so a job that ended or a panel that went is
  // simply not reached. The dialog is the hooks' only owner, and it lives on the GUI thread.
  wxWeakRef<Panel> anchor = run.anchor();
  progress->onCancel = [anchor] {
    if (anchor && anchor->jobs().running()) anchor->jobs().running()->cancel();
  };
  progress->onPause = [anchor](bool paused) {
    if (anchor && anchor->jobs().running()) anchor->jobs().running()->setPaused(paused);
  };
  progress->start();
}

void MainFrame::endOperationRun(const OperationRun& run) {
  if (OperationProgressDialog* progress = run.progress()) progress->Destroy();
  endOperation();
  if (Panel* anchor = run.anchor()) anchor->jobs().finish();
}

void MainFrame::refreshAfterOperation(const std::vector<wxString>& affected) {
  if (!panelManager_ || affected.empty()) return;
  panelManager_->updateFreeSpaceAll();
  for (int index = 0; index < panelManager_->panelCount(); ++index) {
    Panel* panel = panelManager_->panelAt(index);
    if (!panel) continue;
    // A panel already on its way elsewhere (one that follows a moved directory) would be sent
    // to the nearest ancestor of the place it is leaving, which no longer exists.
    if (panel->isLoading() && !isDirectory(panel->modelPath(), 1)) continue;
    panel->refreshAfterOperation(affected);
  }
}

void MainFrame::showOperationResult(const OperationRun& run, const wxString& summary,
                                    const wxString& folder, const wxString& fileName) {
  if (!run.log) return;
  run.log->setSummary(summary);
  showOperationLog(*run.log, run.title, folder, fileName);
}

void MainFrame::closeOperationRun(const OperationRun& run, const OperationClose& close) {
  endOperationRun(run);
  if (close.ownSteps) close.ownSteps();
  refreshAfterOperation(close.affected);
  focusActivePanel();
  showOperationResult(run, close.summary ? close.summary() : wxString(), close.folder,
                      close.fileName);
}

bool MainFrame::refuseWhileOperationRuns() {
  if (OperationState::runningCount.load() <= 0) return false;
  wxBell();
  return true;
}

std::vector<HeaderSwatch> MainFrame::panelSwatches() const {
  std::vector<HeaderSwatch> swatches;
  if (!panelManager_) return swatches;
  for (int index = 0; index < panelManager_->panelCount(); ++index) {
    const Panel* panel = panelManager_->panelAt(index);
    if (!panel) continue;
    wxString directory;
    switch (panel->presentation()) {
      case Presentation::Tree:
        directory = panel->focusedDirectory();
        break;
      case Presentation::List:
      case Presentation::Icons:
        directory = panel->currentDirectory();
        break;
      default:
        break;
    }
    swatches.push_back({panel->identityColour(), directory});
  }
  return swatches;
}

void MainFrame::focusActivePanel() {
  CallAfter([this] { focusActivePanelNow(); });
}

void MainFrame::followMovedDirectories(const std::vector<std::pair<wxString, wxString>>& moves) {
  if (!panelManager_) return;
  for (const auto& [from, to] : moves) {
    if (from.empty() || pathExists(from, 0) || !isDirectory(to, 1)) continue;
    for (int index = 0; index < panelManager_->panelCount(); ++index) {
      Panel* panel = panelManager_->panelAt(index);
      if (!panel || !panel->isLocalListing()) continue;
      const wxString shown = panel->modelPath();
      const bool same = samePath(shown, from);
      if (!same && !pathContains(from, shown)) continue;
      wxString place = pathKey(to);
      if (!same) {
        wxStringTokenizer levels(relativePath(from, shown), "/", wxTOKEN_STRTOK);
        while (levels.HasMoreTokens()) {
          if (!place.EndsWith("/")) place += "/";
          place += levels.GetNextToken();
        }
      }
      panel->navigateTo(place);
    }
  }
}

CopyAnswer MainFrame::askOverwrite(const CopyCollision& collision, bool* applyToAll,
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
      this, message, {"Overwrite", "Overwrite All", "Skip", "Skip All", "Cancel"}, 0, 4);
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
