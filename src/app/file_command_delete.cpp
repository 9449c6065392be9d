// Delete: F8, Delete, Shift+Delete and the panel menus end here. The command refuses what must
// never be deleted before it asks, asks in the delete confirmation (which counts the selection
// meanwhile and stays open without blocking the window), and hands the answer to a delete job
// owned by the panel it was started from, to the Trash or permanently as the user chose.
#include "app/file_commands.h"
#include "app/main_frame.h"

#include "core/permission_fixer.h"
#include "jobs/delete_job.h"
#include "ops/delete_confirm_dialog.h"
#include "ops/delete_request.h"
#include "ops/operation_progress_dialog.h"
#include "ops/permission_fix_dialog.h"
#include "panel/layout.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "platform/dir_watcher.h"
#include "ui/confirm_dialog.h"

#include <wx/utils.h>

namespace tsl {

namespace {

// Starts the delete job for the confirmation's answer; called only when the confirmation ends.
void launchDelete(MainFrame& frame, DeleteConfirmDialog::Outcome outcome, const wxColour& colour,
                  const wxString& location, wxWeakRef<Panel> panel,
                  std::shared_ptr<PermissionFixer> fixer);

}  // namespace

void FileCommands::openDelete(Panel* panel, bool permanent) {
  if (!panel || OperationRunner::refuseWhileRunning()) {
    if (!panel) wxBell();
    return;
  }
  const MarkedSet set = panel->queries().markedSet();
  if (set.items.empty() || !set.capabilities.remove) {
    wxBell();
    return;
  }
  std::vector<DeleteConfirmDialog::Target> targets = deleteTargets(set);
  if (targets.empty()) {
    wxBell();
    return;
  }
  std::vector<wxString> paths;
  for (const DeleteConfirmDialog::Target& target : targets) paths.push_back(target.path);
  if (const wxString refusal = deleteRefusal(paths); !refusal.empty()) {
    ConfirmDialog::ask(&frame_, refusal, {"OK"}, 0, 0);
    frame_.focusActivePanel();
    return;
  }
  if (deleteDialog_) {
    deleteDialog_->Raise();
    return;
  }

  const wxColour colour = panel->identityColour();
  // The confirmation's count and a permanent delete ask through the same fixer, so an answer
  // for all holds for this command only.
  auto fixer = std::make_shared<PermissionFixer>(
      &frame_, [this, colour](FixKind kind, const std::string& path) {
        wxWeakRef<OperationProgressDialog> progress(frame_.operations().progressDialog());
        if (progress) progress->setWaitingForUser(true);
        wxWindow* parent = deleteDialog_ ? static_cast<wxWindow*>(deleteDialog_.get()) : &frame_;
        FixAnswer answer = FixAnswer::Cancel;
        {
          PermissionFixDialog question(parent, colour, kind, path, "delete");
          answer = question.ask();
        }
        if (progress) progress->setWaitingForUser(false);
        if (deleteDialog_) deleteDialog_->Raise();
        return answer;
      });

  auto* dialog = new DeleteConfirmDialog(&frame_, colour, std::move(targets), permanent, fixer);
  deleteDialog_ = dialog;
  wxWeakRef<Panel> source(panel);
  dialog->onOutcome = [this, colour, location = set.directory, source,
                       fixer](DeleteConfirmDialog::Outcome outcome) {
    deleteDialog_ = nullptr;
    frame_.focusActivePanel();
    // Whatever the answer, the panel may show the sizes the count found.
    if (source) {
      for (const auto& [path, walk] : outcome.walks) {
        const auto totals = outcome.totals.find(path);
        source->measuring().noteDirectoryTotals(
            path, totals == outcome.totals.end() ? DirTotals{} : totals->second, walk);
      }
    }
    if (outcome.action != DeleteConfirmDialog::Nothing)
      launchDelete(frame_, std::move(outcome), colour, location, source, fixer);
  };
  dialog->Show();
}

namespace {

void launchDelete(MainFrame& frame, DeleteConfirmDialog::Outcome outcome, const wxColour& colour,
                  const wxString& location, wxWeakRef<Panel> panel,
                  std::shared_ptr<PermissionFixer> fixer) {
  // Another operation may have started while the confirmation was open.
  if (OperationRunner::refuseWhileRunning()) return;
  Panel* anchor = panel.get();
  if (!anchor) return;
  const bool toTrash = outcome.action == DeleteConfirmDialog::MoveToTrash;

  DeleteJob::Request request;
  request.targets = deleteJobTargets(outcome);
  if (request.targets.empty()) return;
  request.recycle = toTrash;

  OperationLaunch launch;
  launch.anchor = anchor;
  launch.title = toTrash ? "Moving to Trash" : "Deleting files";
  launch.detail = deleteDetail(request.targets.size(), location);
  launch.activity = toTrash ? "moving items to the Trash" : "deleting files";
  launch.withProgress = deleteShowsProgress(request.targets, toTrash);
  launch.colour = colour;
  if (!toTrash && fixer) {
    launch.fixer = fixer;
    request.permissionFixer = std::move(fixer);
  }

  std::vector<wxString> paths;
  for (const DeleteJob::Target& target : request.targets) paths.push_back(target.path);
  if (toTrash) {
    // No watch or measuring thread may hold on to a directory that is about to move.
    DirWatcher::releaseUnder(paths);
    if (PanelManager* panels = frame.panels()) panels->remeasureAffected(paths);
  }

  OperationClosing<DeleteJob> closing;
  closing.affected = paths;
  closing.folder = location;
  closing.fileName = toTrash ? "trash-log.txt" : "delete-log.txt";
  closing.ownSteps = [frame = &frame](const DeleteJob::Result& result, Panel* anchor) {
    // What a delete removed would still be counted in sizes measured before it, also by the
    // panels the layout hides now.
    if (PanelManager* panels = frame->panels()) {
      for (int slot = 0; slot < kSlotCount; ++slot) {
        if (Panel* each = panels->slotPanel(slot)) each->measuring().forgetDirectoryTotals();
      }
    }
    if (!anchor) return;
    for (const auto& [path, records] : result.remainingRecords) {
      const auto totals = result.remainingTotals.find(path);
      anchor->measuring().noteDirectoryTotals(
          path, totals == result.remainingTotals.end() ? DirTotals{} : totals->second, records);
    }
  };
  closing.summary = [toTrash](const DeleteJob::Result& result, bool& incomplete) {
    return deleteSummary(result, toTrash, incomplete);
  };
  frame.operations().run<DeleteJob>(launch, std::move(request), std::move(closing));
}

}  // namespace

}  // namespace tsl
