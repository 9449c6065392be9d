// Attributes: F11 and the panel menus change the permission bits of the marked entries (or the
// cursor entry), and with recursion of everything inside marked directories. The dialog starts
// from the entries' own bits; a confirmed change goes to a permissions job owned by the panel,
// which never follows a symbolic link.
#include "app/main_frame.h"

#include "core/format_size.h"
#include "core/operation_log.h"
#include "core/operation_state.h"
#include "core/permission_fixer.h"
#include "core/text.h"
#include "jobs/permissions_job.h"
#include "ops/attributes_dialog.h"
#include "ops/attributes_request.h"
#include "ops/operation_progress_dialog.h"
#include "ops/permission_fix_dialog.h"
#include "panel/panel.h"
#include "panel/panel_jobs.h"
#include "panel/panel_manager.h"
#include "ui/presentation.h"

#include <wx/utils.h>

#include <fmt/format.h>

namespace tsl {

void MainFrame::openPermissions(Panel* panel) {
  if (!panel || isContentPresentation(panel->presentation())) {
    wxBell();
    return;
  }
  if (refuseWhileOperationRuns()) return;
  const MarkedSet set = panel->markedSet();
  // Archive members and other entries without a place on disk have no permissions to change.
  const std::vector<wxString> paths =
      set.kind == MarkedSet::kArchive ? std::vector<wxString>() : set.paths();
  if (paths.empty()) {
    wxBell();
    return;
  }
  const Panel::LastAttributes& last = panel->lastAttributes;
  const bool recursive = last.kind == 1 && last.recursive && last.paths == paths;
  panel->measureMarkedDirectories();
  const AttributesStart start = attributesStart(set, permissionBitsOf);

  std::uint32_t setBits = 0;
  std::uint32_t clearBits = 0;
  bool recurse = false;
  {
    AttributesDialog dialog(this, panel->identityColour(), static_cast<int>(paths.size()),
                            start.reference, start.mixed, set.hasDirectory(), recursive);
    if (dialog.ShowModal() != wxID_OK) {
      focusActivePanel();
      return;
    }
    if (!dialog.hasChanges()) {
      focusActivePanel();
      return;
    }
    setBits = dialog.setBits;
    clearBits = dialog.clearBits;
    recurse = dialog.isRecursive();
  }

  // The listing may have moved on while the dialog was open: only entries the dialog was
  // asked about go to the job, now with the walks measured meanwhile.
  const MarkedSet current = panel->markedSet();
  PermissionsJob::Request request;
  request.targets = permissionsTargets(current, paths);
  if (request.targets.empty()) {
    wxBell();
    focusActivePanel();
    return;
  }
  request.change.changeMode = true;
  request.change.modeAdd = setBits;
  request.change.modeRemove = clearBits;
  request.recursive = recurse;

  const wxString title = "Setting attributes";
  const auto count = static_cast<std::int64_t>(request.targets.size());
  const wxString location = current.directory;
  const wxString detail = fromUtf8(fmt::format("{} item{} in {}", formatCount(count),
                                               count == 1 ? "" : "s", displayFileName(location)));
  auto log = std::make_shared<OperationLog>(title, detail);
  request.log = log;

  // One entry changed by itself is over at once; anything that may take a while shows progress.
  const bool withProgress = count >= 2 || (recurse && request.targets.front().isDirectory);

  const wxColour colour = panel->identityColour();
  auto fixer = std::make_shared<PermissionFixer>(
      this, [this, colour](FixKind kind, const std::string& path) {
        if (OperationProgressDialog* progress = progressDialog()) progress->setWaitingForUser(true);
        PermissionFixDialog question(this, colour, kind, path, "change");
        const FixAnswer answer = question.ask();
        if (OperationProgressDialog* progress = progressDialog())
          progress->setWaitingForUser(false);
        return answer;
      });
  request.permissionFixer = fixer;
  fixer->attachLog(log.get());

  std::vector<wxString> affected;
  for (const PermissionsJob::Target& target : request.targets) affected.push_back(target.path);

  const OperationRun run =
      beginOperationRun(panel, title, log, "changing attributes", withProgress, colour);

  auto outcome = std::make_shared<PermissionsJob::Result>();
  OperationClose close;
  close.affected = affected;
  close.folder = location;
  close.fileName = "attributes-log.txt";
  close.ownSteps = [this, run, outcome, paths, recurse] {
    // The job changed what the measured walks hold: every panel measures again, and the
    // anchor keeps the walks the job brought up to date.
    if (panelManager_) {
      for (int index = 0; index < panelManager_->panelCount(); ++index) {
        if (Panel* each = panelManager_->panelAt(index)) each->forgetDirectoryTotals();
      }
    }
    Panel* anchor = run.anchor();
    if (!anchor) return;
    for (const auto& [path, walk] : outcome->updatedRecords) {
      const auto totals = outcome->updatedTotals.find(path);
      anchor->noteDirectoryTotals(
          path, totals == outcome->updatedTotals.end() ? DirTotals{} : totals->second, walk);
    }
    anchor->lastAttributes = Panel::LastAttributes{1, paths, recurse};
  };
  close.summary = [outcome, log] {
    bool incomplete = false;
    const wxString summary = attributesSummary(*outcome, incomplete);
    if (incomplete) log->markIncomplete();
    return summary;
  };

  PermissionsJob::Callbacks callbacks;
  callbacks.onProgress = operationProgress(run);
  callbacks.onResult = [this, run, close, outcome](PermissionsJob::Result result) {
    *outcome = std::move(result);
    closeOperationRun(run, close);
  };

  startOperationJob(
      run, runningJobFactory<PermissionsJob>(
               [panel, request = std::move(request), callbacks = std::move(callbacks)]() mutable {
                 return PermissionsJob::start(panel, std::move(request), std::move(callbacks));
               }));
}

}  // namespace tsl
