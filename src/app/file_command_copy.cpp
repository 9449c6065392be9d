// Copy and move: F5 and F6, the panel menus, a drag from one panel to another and files
// dropped from outside all end here. The command asks in the copy dialog, refuses an answer
// that cannot be carried out before anything is touched, and hands the rest to a copy job
// owned by the panel it was started from; a copy out of an archive goes to the archive copy
// job instead.
#include "app/file_commands.h"
#include "app/main_frame.h"

#include "archive/archive_model.h"
#include "core/elevation.h"
#include "core/permission_fixer.h"
#include "core/text.h"
#include "jobs/archive_copy_job.h"
#include "jobs/copy_job.h"
#include "model/local_dir_reader.h"
#include "ops/copy_checks.h"
#include "ops/copy_dialog.h"
#include "ops/copy_request.h"
#include "ops/operation_progress_dialog.h"
#include "ops/permission_fix_dialog.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "platform/dir_watcher.h"
#include "ui/confirm_dialog.h"
#include "ui/presentation.h"

#include <wx/utils.h>

#include <algorithm>
#include <set>

namespace tsl {

void FileCommands::copyOrMove(Panel* source, Panel* destination, bool move) {
  if (!source || isContentPresentation(source->presentation())) {
    wxBell();
    return;
  }
  if (OperationRunner::refuseWhileRunning()) return;
  const MarkedSet set = source->queries().markedSet();
  if (set.items.empty()) {
    wxBell();
    return;
  }
  if (set.kind != MarkedSet::kArchive) {
    runCopy(source, destination, move, set);
    return;
  }
  // Archive members can only be copied out, and only where the archive allows it.
  if (move || !set.capabilities.copyOut) {
    wxBell();
    return;
  }
  openArchiveCopy(source, destination, set);
}

void FileCommands::runCopy(Panel* source, Panel* destination, bool move, const MarkedSet& set) {
  Panel* anchor = source ? source : destination;
  if (!anchor) {
    wxBell();
    return;
  }
  const wxString sourceDirectory = source ? source->queries().currentDirectory() : wxString();
  wxString destinationDirectory =
      destination ? destination->queries().destinationDirectory() : wxString();
  if (destinationDirectory.empty()) destinationDirectory = sourceDirectory;
  const bool mayHoldDirectories = set.items.size() == 1 ? set.items.front().isDirectory : true;

  CopyChoice choice;
  std::int32_t collisionPolicy = CopyJob::IfExists::AskEachTime;
  bool preserveHardLinks = true;
  {
    CopyDialog dialog(&frame_, (destination ? destination : anchor)->identityColour(), move, set,
                      CopyDialog::subjectText(set.paths()), destinationDirectory,
                      sourceDirectory.empty() ? destinationDirectory : sourceDirectory,
                      mayHoldDirectories, true);
    dialog.setPanelSwatches(frame_.panelSwatches());
    if (dialog.ShowModal() != wxID_OK) {
      frame_.focusActivePanel();
      return;
    }
    if (source) {
      // A count the dialog broke off would show a wrong size in the panel.
      for (const auto& [path, measured] : dialog.measuredTotals) {
        if (measured.complete)
          source->measuring().noteDirectoryTotals(path, measured.totals, measured.records);
      }
    }
    choice = CopyChoice{dialog.target, dialog.targetIsNewName, dialog.followLinks, move,
                        sourceDirectory};
    collisionPolicy = dialog.collisionPolicy;
    preserveHardLinks = dialog.preserveHardLinks;
  }

  const wxString refusal = copyCheckMessage(set, choice, fileSystemProbe());
  if (!refusal.empty()) {
    ConfirmDialog::ask(&frame_, refusal, {"OK"}, 0, 0);
    frame_.focusActivePanel();
    return;
  }

  const wxColour colour = anchor->identityColour();
  const wxString verb = move ? "move" : "copy";
  auto fixer = std::make_shared<PermissionFixer>(
      &frame_, [this, colour, verb](FixKind kind, const std::string& path) {
        if (OperationProgressDialog* progress = frame_.operations().progressDialog())
          progress->setWaitingForUser(true);
        PermissionFixDialog question(&frame_, colour, kind, path, verb);
        const FixAnswer answer = question.ask();
        if (OperationProgressDialog* progress = frame_.operations().progressDialog())
          progress->setWaitingForUser(false);
        return answer;
      });

  // The panel may have moved on while the dialog was open (an entry gone, the cursor on its
  // neighbour): only entries the dialog was asked about, and that were checked, go to the job.
  MarkedSet current = source ? source->queries().markedSet() : set;
  if (source) {
    std::set<wxString> asked;
    for (const MarkedItem& item : set.items) asked.insert(item.path);
    std::erase_if(current.items,
                  [&asked](const MarkedItem& item) { return !asked.contains(item.path); });
  }
  CopyJob::Request request;
  request.targets = copyTargets(current, choice, fileSystemProbe());
  if (request.targets.empty()) {
    wxBell();
    return;
  }
  request.destinationDir = choice.target;
  request.sourceDir = sourceDirectory;
  request.move = move;
  request.preserveHardLinks = preserveHardLinks;
  request.followLinks = choice.followLinks;
  request.ifExists = collisionPolicy;
  request.permissionFixer = fixer;

  OperationClosing<CopyJob> closing;
  closing.affected = copyAffectedPaths(request.targets, choice.target);
  if (move) {
    std::vector<wxString> sources;
    for (const CopyJob::Target& target : request.targets) sources.push_back(target.path);
    // No watch or measuring thread may hold on to a directory that is about to move.
    DirWatcher::releaseUnder(sources);
    if (PanelManager* panels = frame_.panels()) panels->remeasureAffected(sources);
    closing.ownSteps =
        [this, moved = movedDirectoryPairs(request.targets, choice.target, choice.targetIsNewName)](
            const CopyJob::Result&, Panel*) { frame_.followMovedDirectories(moved); };
  }
  closing.summary = [move](const CopyJob::Result& result, bool& incomplete) {
    return copySummary(result, move, incomplete);
  };
  closing.fileName = move ? "move-log.txt" : "copy-log.txt";

  OperationLaunch launch;
  launch.anchor = anchor;
  launch.title = move ? "Moving files" : "Copying files";
  launch.detail = operationDetail(request.targets.size(), choice.target);
  launch.activity = move ? "moving files" : "copying files";
  launch.colour = colour;
  launch.fixer = fixer;
  frame_.operations().run<CopyJob>(launch, std::move(request), std::move(closing));
}

void FileCommands::openArchiveCopy(Panel* source, Panel* destination, const MarkedSet& set) {
  wxString destinationDirectory =
      destination ? destination->queries().destinationDirectory() : wxString();
  if (destinationDirectory.empty()) destinationDirectory = parentDirectory(set.archivePath);

  ArchiveCopyJob::Request request;
  request.selected = archiveMemberPaths(set);
  if (request.selected.empty()) {
    wxBell();
    return;
  }
  std::int64_t totalBytes = 0;
  for (const MarkedItem& item : set.items) totalBytes += static_cast<std::int64_t>(item.size);
  // A member of unknown size leaves the total unknown rather than short.
  if (std::any_of(set.items.begin(), set.items.end(),
                  [](const MarkedItem& item) { return !item.isDirectory && !item.sizeKnown; }))
    totalBytes = 0;
  const PanelArchives::StringMap hardLinks = source->archives().stringMap();
  const bool links = membersHoldHardLinks(hardLinks, request.selected);
  // A marked folder is asked for with every member its listing shows below it.
  std::int64_t itemsAsked = static_cast<std::int64_t>(request.selected.size());
  if (const ArchiveFileSystemModel* archive =
          source->model() ? source->model()->archiveModel() : nullptr) {
    for (std::size_t i = 0; i < set.items.size() && i < request.selected.size(); ++i) {
      if (set.items[i].isDirectory)
        archive->forEachItemUnder(request.selected[i], [&](const ArchiveItem&) { ++itemsAsked; });
    }
  }

  {
    CopyDialog dialog(&frame_, (destination ? destination : source)->identityColour(), false, set,
                      CopyDialog::subjectText(static_cast<std::int64_t>(set.items.size()),
                                              set.items.front().name),
                      destinationDirectory, source->queries().currentDirectory(), links, false);
    dialog.setPanelSwatches(frame_.panelSwatches());
    if (dialog.ShowModal() != wxID_OK) {
      frame_.focusActivePanel();
      return;
    }
    request.destinationDir = dialog.target;
    request.ifExists = dialog.collisionPolicy;
    request.preserveHardLinks = links && dialog.preserveHardLinks;
  }
  request.location = ArchiveLocation(set.archivePath);
  request.location.members = set.archiveChain;
  request.baseDir = set.directory;
  request.hardLinks = hardLinks;
  request.totalBytes = totalBytes;
  request.itemsAsked = itemsAsked;

  OperationClosing<ArchiveCopyJob> closing;
  closing.affected = {request.destinationDir};
  closing.summary = [](const ArchiveCopyJob::Result& result, bool& incomplete) {
    return archiveCopySummary(result, incomplete);
  };
  closing.fileName = "copy-log.txt";

  OperationLaunch launch;
  launch.anchor = source;
  launch.title = "Copying from archive";
  launch.detail = operationDetail(request.selected.size(), request.destinationDir);
  launch.activity = "copying files";
  launch.colour = source->identityColour();
  frame_.operations().run<ArchiveCopyJob>(launch, std::move(request), std::move(closing));
}

}  // namespace tsl
