// The launchers of the separate windows and dialogs that work on the active panel's cursor.
// Each does nothing when the panel offers nothing to open.
#include "app/main_frame.h"

#include "archive/archive_model.h"
#include "core/format.h"
#include "core/operation_log.h"
#include "core/text.h"
#include "model/file_system_model.h"
#include "ops/find_files_dialog.h"
#include "ops/operation_log_window.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "platform/launch.h"
#include "ui/confirm_dialog.h"
#include "viewerwindows/diff_window.h"
#include "viewerwindows/editor_window.h"
#include "viewerwindows/hex_viewer_window.h"
#include "viewerwindows/viewer_window.h"

#include <wx/utils.h>
#include <wx/weakref.h>

#include <fmt/format.h>

#include <optional>

namespace tsl {

namespace {

// What the launchers read of a panel: its cursor entry, never the parent row.
ContentRef cursorTarget(const Panel* panel) {
  if (!panel) return {};
  ContentRef item = panel->queries().cursorContent();
  if (item.isParent) return {};
  return item;
}

// The folder a panel shows as the system knows it; empty where it has none (the drive list).
wxString currentDirectoryOf(const Panel* panel) {
  return panel ? panel->queries().currentDirectory() : wxString();
}

bool showsFileList(const Panel* panel) {
  return panel && (panel->presentation() == Presentation::List ||
                   panel->presentation() == Presentation::Icons);
}

}  // namespace

void MainFrame::openViewer(TextMode mode) {
  Panel* panel = activePanel();
  const ContentRef target = cursorTarget(panel);
  if (!target.valid || (target.localPath.empty() && !target.isArchiveMember())) return;
  ViewerWindow* window = windows_.open<ViewerWindow>(target);
  if (!window) return;
  // A folder or link chosen in the view opens in the panel the view was opened from.
  wxWeakRef<Panel> from(panel);
  window->openPathCallback = [this, from](const wxString& path, bool intoDirectory) {
    return from && panelManager_ && panelManager_->showPathInPanel(from.get(), path, intoDirectory);
  };
  window->show(target, mode);
}

void MainFrame::openHexViewer() {
  const ContentRef target = cursorTarget(activePanel());
  if (!target.valid || target.isDirectory) return;
  if (target.localPath.empty() && !target.isArchiveMember()) return;
  if (HexViewerWindow* window = windows_.open<HexViewerWindow>(target)) window->view(target);
}

void MainFrame::openEditor() {
  const ContentRef target = cursorTarget(activePanel());
  if (!target.valid || target.isDirectory) return;
  if (target.localPath.empty()) {
    // F4 is lit on a member, as on any file: a key that did nothing would leave the user
    // guessing, so the user learns why and what to do instead.
    if (target.isArchiveMember()) {
      const wxString text = fromUtf8(fmt::format(
          "{} is inside the archive {}, and the editor edits files on disk only.\n\nUse F3 to "
          "view it, or copy it out of the archive and edit the copy.",
          toUtf8(displayFileName(target.name)),
          toUtf8(displayFileName(target.archive.location.leafName()))));
      logDebug("editor: an archive member is not opened: {}", toUtf8(text));
      ConfirmDialog::ask(this, text, {"OK"}, 0, 0);
    }
    return;
  }
  bool created = false;
  EditorWindow* window = windows_.open<EditorWindow>(target, &created);
  if (!window) return;
  window->edit(target);
  // A new window whose file could not be loaded never showed: it goes, not to linger hidden
  // (one whose file is still read goes by itself if that fails).
  if (created && !window->IsShown() && !window->isLoading()) window->Close(true);
}

void MainFrame::openDiff() {
  Panel* own = activePanel();
  Panel* other = panelManager_ ? panelManager_->counterpartPanel() : nullptr;
  if (!own || !other) return;
  const auto diffWindow = [this] { return windows_.open<DiffWindow>(); };
  Panel* archive = own->archives().model() ? own : other->archives().model() ? other : nullptr;
  if (archive) {
    // The archive's listing is compared with the folder of the other side.
    Panel* folder = archive == own ? other : own;
    const wxString diskDirectory = currentDirectoryOf(folder);
    const ArchiveFileSystemModel* model = archive->archives().model();
    if (archive->modelPath().empty() || model->location().archivePath.empty() ||
        diskDirectory.empty())
      return;
    DiffJob::ArchiveSide side;
    side.location = model->location();
    side.directory = model->currentDir();
    side.hardLinkTargets = model->hardLinks();
    side.membersComplete = model->membersComplete();
    if (side.membersComplete) side.members = model->itemsUnder(side.directory);
    const wxString name = side.location.leafName();
    if (DiffWindow* window = diffWindow())
      window->showArchiveDiff(std::move(side), diskDirectory, archive == own, name,
                              "Compare: " + name);
    return;
  }
  const ContentRef left = cursorTarget(own);
  const ContentRef right = cursorTarget(other);
  const bool sameEntry = left.valid && right.valid && left.isDirectory == right.isDirectory &&
                         !left.localPath.empty() && !right.localPath.empty() &&
                         left.name == right.name;
  if (!sameEntry && (own->modelPath().empty() || other->modelPath().empty())) return;
  DiffWindow* window = diffWindow();
  if (!window) return;
  if (sameEntry)
    window->showDiff(left.localPath, right.localPath, left.isDirectory, left.name,
                     (left.isDirectory ? "Compare: " : "Diff: ") + left.name);
  else
    window->showDiff(own->modelPath(), other->modelPath(), true, wxString(), "Compare Directories");
}

void MainFrame::openFindFiles(bool searchInFiles) {
  Panel* found = activePanel();
  if (!showsFileList(found) || !found->source().searchesFiles()) return;
  const wxString start = found->modelPath();
  if (start.empty()) return;
  // The panel may go while the dialog is up (a layout with fewer panels chosen from a timer
  // or another window); the search then has nowhere to go.
  wxWeakRef<Panel> panel(found);
  const auto mode =
      searchInFiles ? FindFilesDialog::Mode::SearchInFiles : FindFilesDialog::Mode::FindFiles;
  FindFilesDialog*& kept = findDialogs_[static_cast<std::size_t>(mode)];
  if (kept && !kept->looksCurrent()) {
    kept->Destroy();
    kept = nullptr;
  }
  if (kept)
    kept->reopen(start);
  else
    kept = new FindFilesDialog(this, start, mode);
  FindFilesDialog& dialog = *kept;
  const bool confirmed = dialog.ShowModal() == wxID_OK;
  if (!panel) return;
  if (confirmed) {
    // Moved out: the kept dialog holds no matcher of an old search.
    SearchCriteria criteria = std::move(dialog.criteria);
    panel->search().start(start, std::move(criteria));
  }
  panel->focusView();
}

wxString MainFrame::terminalDirectory(Panel* panel) const {
  if (!panel) return {};
  const ContentRef target = cursorTarget(panel);
  if (target.valid && target.isDirectory && !target.localPath.empty()) return target.localPath;
  return currentDirectoryOf(panel);
}

void MainFrame::openTerminalHere(Panel* panel) {
  if (!panel) return;
  const wxString directory = terminalDirectory(panel);
  if (directory.empty()) {
    wxBell();
    return;
  }
  const wxString reason = openTerminalIn(directory, terminalCommand);
  if (reason.empty()) return;
  ConfirmDialog::ask(this,
                     fromUtf8(fmt::format("Could not open a terminal in {}\n\n{}",
                                          displayFileName(directory), reason)),
                     {"OK"}, 0, 0);
}

void MainFrame::showOperationLog(const OperationLog& log, const wxString& title,
                                 const wxString& directory, const wxString& name) {
  if (!log.hasContent()) return;
  if (OperationLogWindow* window = windows_.open<OperationLogWindow>())
    window->setLog(log, title, directory, name);
}

}  // namespace tsl
