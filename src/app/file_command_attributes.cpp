// Attributes: F11 and the panel menus change the permission bits of the marked entries (or the
// cursor entry), and with recursion of everything inside marked directories. The dialog starts
// from the entries' own bits; a confirmed change goes to a permissions job owned by the panel,
// which never follows a symbolic link.
#include "app/file_commands.h"
#include "app/main_frame.h"

#include "core/format_size.h"
#include "core/permission_fixer.h"
#include "core/text.h"
#include "jobs/permissions_job.h"
#include "ops/attributes_dialog.h"
#include "ops/attributes_request.h"
#include "ops/operation_progress_dialog.h"
#include "ops/permission_fix_dialog.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "ui/presentation.h"

#include <wx/utils.h>

#include <fmt/format.h>

namespace tsl {

void FileCommands::openPermissions(Panel* panel) {
  if (!panel || isContentPresentation(panel->presentation())) {
    wxBell();
    return;
  }
  if (OperationRunner::refuseWhileRunning()) return;
  const MarkedSet set = panel->queries().markedSet();
  // Archive members and other entries without a place on disk have no permissions to change.
  const std::vector<wxString> paths =
      set.kind == MarkedSet::kArchive ? std::vector<wxString>() : set.paths();
  if (paths.empty()) {
    wxBell();
    return;
  }
  const Panel::LastAttributes& last = panel->lastAttributes;
  const bool recursive = last.kind == 1 && last.recursive && last.paths == paths;
  panel->measuring().measureMarkedDirectories();
  const AttributesStart start = attributesStart(set, permissionBitsOf);

  std::uint32_t setBits = 0;
  std::uint32_t clearBits = 0;
  bool recurse = false;
  {
    AttributesDialog dialog(&frame_, panel->identityColour(), static_cast<int>(paths.size()),
                            start.reference, start.mixed, set.hasDirectory(), recursive);
    if (dialog.ShowModal() != wxID_OK) {
      frame_.focusActivePanel();
      return;
    }
    if (!dialog.hasChanges()) {
      frame_.focusActivePanel();
      return;
    }
    setBits = dialog.setBits;
    clearBits = dialog.clearBits;
    recurse = dialog.isRecursive();
  }

  // The listing may have moved on while the dialog was open: only entries the dialog was
  // asked about go to the job, now with the walks measured meanwhile.
  const MarkedSet current = panel->queries().markedSet();
  PermissionsJob::Request request;
  request.targets = permissionsTargets(current, paths);
  if (request.targets.empty()) {
    wxBell();
    frame_.focusActivePanel();
    return;
  }
  request.change.changeMode = true;
  request.change.modeAdd = setBits;
  request.change.modeRemove = clearBits;
  request.recursive = recurse;

  const auto count = static_cast<std::int64_t>(request.targets.size());
  const wxString location = current.directory;
  const wxColour colour = panel->identityColour();
  auto fixer = std::make_shared<PermissionFixer>(
      &frame_, [this, colour](FixKind kind, const std::string& path) {
        if (OperationProgressDialog* progress = frame_.operations().progressDialog())
          progress->setWaitingForUser(true);
        PermissionFixDialog question(&frame_, colour, kind, path, "change");
        const FixAnswer answer = question.ask();
        if (OperationProgressDialog* progress = frame_.operations().progressDialog())
          progress->setWaitingForUser(false);
        return answer;
      });
  request.permissionFixer = fixer;

  OperationLaunch launch;
  launch.anchor = panel;
  launch.title = "Setting attributes";
  launch.detail = fromUtf8(fmt::format("{} item{} in {}", formatCount(count), count == 1 ? "" : "s",
                                       displayFileName(location)));
  launch.activity = "changing attributes";
  // One entry changed by itself is over at once; anything that may take a while shows progress.
  launch.withProgress = count >= 2 || (recurse && request.targets.front().isDirectory);
  launch.colour = colour;
  launch.fixer = fixer;

  OperationClosing<PermissionsJob> closing;
  for (const PermissionsJob::Target& target : request.targets)
    closing.affected.push_back(target.path);
  closing.folder = location;
  closing.fileName = "attributes-log.txt";
  closing.ownSteps = [this, paths, recurse](const PermissionsJob::Result& result, Panel* anchor) {
    // The job changed what the measured walks hold: every panel measures again, and the
    // anchor keeps the walks the job brought up to date.
    if (PanelManager* panels = frame_.panels()) {
      for (int index = 0; index < panels->panelCount(); ++index) {
        if (Panel* each = panels->panelAt(index)) each->measuring().forgetDirectoryTotals();
      }
    }
    if (!anchor) return;
    for (const auto& [path, walk] : result.updatedRecords) {
      const auto totals = result.updatedTotals.find(path);
      anchor->measuring().noteDirectoryTotals(
          path, totals == result.updatedTotals.end() ? DirTotals{} : totals->second, walk);
    }
    anchor->lastAttributes = Panel::LastAttributes{1, paths, recurse};
  };
  closing.summary = [](const PermissionsJob::Result& result, bool& incomplete) {
    return attributesSummary(result, incomplete);
  };
  frame_.operations().run<PermissionsJob>(launch, std::move(request), std::move(closing));
}

}  // namespace tsl
