// Link and rename of the entry under a panel's cursor: Shift+F5 makes a hard or symbolic link
// to it, F2 and Shift+F6 rename it. Both ask in their dialog and act at once on the GUI thread;
// neither starts a job. A rename never replaces another entry without the user's say: the
// system is asked not to replace, and a name taken after the dialog closed is asked about.
#include "app/file_commands.h"
#include "app/main_frame.h"

#include "core/paths.h"
#include "core/text.h"
#include "model/local_dir_reader.h"
#include "ops/link_dialog.h"
#include "ops/rename_dialog.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "platform/dir_watcher.h"
#include "platform/links.h"
#include "ui/confirm_dialog.h"
#include "ui/presentation.h"
#include "ui/window_helpers.h"

#include <fmt/format.h>
#include <wx/utils.h>
#include <wx/weakref.h>

namespace tsl {

namespace {

// The cursor entry a link or rename acts on; empty when there is none to act on. Only panels
// whose entries are files of this machine qualify: an archive member or a remote file has no
// path the system could link or rename.
wxString linkRenameSource(const Panel* panel) {
  if (!panel || isContentPresentation(panel->presentation())) return {};
  if (!panel->source().filesOnDisk()) return {};
  if (!panel->queries().hasCursorEntry()) return {};
  return panel->queries().cursorContent().localPath;
}

wxString linkRenameMessage(const char* pattern, const wxString& path, const wxString& reason) {
  return wxString::FromUTF8(fmt::format(fmt::runtime(pattern),
                                        std::string(displayFileName(path).utf8_str()),
                                        std::string(reason.utf8_str())));
}

}  // namespace

void FileCommands::createLink(Panel* panel) {
  const wxString source = linkRenameSource(panel);
  if (source.empty()) {
    refuseAction();
    return;
  }
  const wxWeakRef<Panel> acting(panel);
  wxString linkPath;
  bool symbolic = false;
  bool directory = false;
  {
    LinkDialog dialog(&frame_, panel->identityColour(), source);
    dialog.setPanelSwatches(frame_.panelSwatches());
    if (dialog.ShowModal() != wxID_OK) {
      frame_.focusActivePanel();
      return;
    }
    linkPath = dialog.targetPath;
    symbolic = dialog.symbolic;
    directory = dialog.targetIsDirectory;
  }
  const FsResult result = makeLink(toFileName(source), toFileName(linkPath), symbolic, directory);
  if (result.ok) {
    frame_.refreshAfterOperation({parentDirectory(linkPath)});
    if (acting) acting->revealEntry(linkPath);
  } else {
    ConfirmDialog::ask(&frame_,
                       linkRenameMessage("Could not create {}\n\n{}", linkPath,
                                         linkFailureReason(result, symbolic)),
                       {"OK"}, 0, 0);
  }
  frame_.focusActivePanel();
}

void FileCommands::renameEntry(Panel* panel) {
  const wxString source = linkRenameSource(panel);
  if (source.empty()) {
    refuseAction();
    return;
  }
  const wxWeakRef<Panel> acting(panel);
  wxString target;
  bool replaceAgreed = false;
  {
    RenameDialog dialog(&frame_, panel->identityColour(), source);
    if (dialog.ShowModal() != wxID_OK) {
      frame_.focusActivePanel();
      return;
    }
    target = dialog.targetPath;
    replaceAgreed = dialog.replaceAgreed;
  }
  if (target == source) {
    frame_.focusActivePanel();
    return;
  }

  // No watch or measuring thread may hold on to a directory that is about to move.
  DirWatcher::releaseUnder({source});
  if (PanelManager* panels = frame_.panels()) panels->remeasureAffected({source});

  const std::string from = toFileName(source);
  const std::string to = toFileName(target);
  FsResult result = renameWithoutReplacing(from, to);
  if (result.alreadyExists) {
    // The entry itself under another spelling (a file system that ignores case) is no other
    // entry; anything else is replaced only with the user's agreement, asked again when the
    // name was taken after the dialog closed.
    bool replace = replaceAgreed || sameDirectoryEntry(from, to);
    if (!replace) {
      replace = ConfirmDialog::ask(&frame_, replaceQuestion(lastPathComponent(target)),
                                   {"Replace", "Cancel"}, 1, 1) == 0;
    }
    if (!replace) {
      frame_.refreshAfterOperation({source});
      frame_.focusActivePanel();
      return;
    }
    result = movePath(from, to);
  }

  if (result.ok) {
    frame_.followMovedDirectories({{source, target}});
    frame_.refreshAfterOperation({parentDirectory(source), parentDirectory(target)});
    if (acting) acting->revealEntry(target);
  } else {
    frame_.refreshAfterOperation({source});
    ConfirmDialog::ask(
        &frame_,
        linkRenameMessage("Could not rename {}\n\n{}", source, renameFailureReason(result)), {"OK"},
        0, 0);
  }
  frame_.focusActivePanel();
}

}  // namespace tsl
