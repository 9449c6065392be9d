// Make Directory and New File: asked in a modal dialog and done at once on the GUI thread.
// They start no job and are allowed while a long operation runs.
#include "app/file_commands.h"
#include "app/main_frame.h"
#include "core/permission_mask.h"
#include "core/text.h"
#include "model/local_dir_reader.h"
#include "ops/make_dir_dialog.h"
#include "ops/new_file_dialog.h"
#include "panel/panel.h"
#include "platform/links.h"
#include "ui/confirm_dialog.h"
#include "ui/presentation.h"
#include "ui/window_helpers.h"

#include <fmt/format.h>

#include <string>

namespace tsl {

namespace {

// Where a panel creates entries: the directory under a tree's cursor, the directory a list or
// icons panel stands in (an archive's own folder); none for a content view or for sources
// without a local folder (drive list, network, FTP).
wxString createCommandDirectory(const Panel* panel) {
  if (!panel) return {};
  switch (panel->presentation()) {
    case Presentation::Tree:
      return panel->queries().focusedDirectory();
    case Presentation::List:
    case Presentation::Icons:
      return panel->queries().currentDirectory();
    case Presentation::View:
    case Presentation::PlainView:
    case Presentation::Hex:
      return {};
  }
  return {};
}

wxString createFailureText(const wxString& path, const wxString& reason) {
  return fromUtf8(fmt::format("Could not create {}\n\n{}", displayFileName(path), reason));
}

wxString createReason(const std::string& error) {
  const wxString reason = error.empty() ? wxString() : fromUtf8(error);
  return reason.empty() ? wxString("Unknown error") : reason;
}

}  // namespace

void FileCommands::makeDirectory(Panel* panel) {
  const wxString directory = createCommandDirectory(panel);
  if (directory.empty()) {
    refuseAction();
    return;
  }
  wxString path;
  bool withParents = false;
  int mode = 0755;
  {
    MakeDirDialog dialog(&frame_, panel->identityColour(), directory);
    dialog.setPanelSwatches(frame_.panelSwatches());
    if (dialog.ShowModal() != wxID_OK) {
      frame_.focusActivePanel();
      return;
    }
    path = dialog.targetPath;
    withParents = dialog.createIntermediate;
    mode = dialog.mode;
  }
  // The dialog's nested loop may have outlived the panel (a layout change by mouse).
  wxWeakRef<Panel> acting(panel);

  const MakeDirResult made = createDirectory(path, withParents, mode);
  if (!made.ok) {
    // Levels made before the failing one stay; the panels are not asked to catch up.
    ConfirmDialog::ask(&frame_, createFailureText(made.failedPath, createReason(made.error)),
                       {"OK"}, 0, 0);
    frame_.focusActivePanel();
    return;
  }
  if (!made.permissionsSet) {
    ConfirmDialog::ask(&frame_,
                       fromUtf8(fmt::format("Created {}\n\nIts permissions could not be set to {}.",
                                            displayFileName(made.firstCreated),
                                            formatOctalMode(static_cast<std::uint32_t>(mode)))),
                       {"OK"}, 0, 0);
  }
  frame_.refreshAfterOperation({parentDirectory(made.firstCreated)});
  if (acting) acting->revealEntry(made.firstCreated);
  frame_.focusActivePanel();
}

void FileCommands::newFile(Panel* panel) {
  const wxString directory = createCommandDirectory(panel);
  if (directory.empty()) {
    refuseAction();
    return;
  }
  wxString path;
  {
    NewFileDialog dialog(&frame_, panel->identityColour(), directory);
    dialog.setPanelSwatches(frame_.panelSwatches());
    if (dialog.ShowModal() != wxID_OK) {
      frame_.focusActivePanel();
      return;
    }
    path = dialog.targetPath;
  }
  wxWeakRef<Panel> acting(panel);

  const FsResult made = createNewFile(path);
  if (!made.ok) {
    const wxString reason =
        made.alreadyExists ? wxString("Something is already there.") : createReason(made.error);
    ConfirmDialog::ask(&frame_, createFailureText(path, reason), {"OK"}, 0, 0);
    frame_.focusActivePanel();
    return;
  }
  frame_.refreshAfterOperation({parentDirectory(path)});
  if (acting) acting->revealEntry(path);
  frame_.focusActivePanel();
}

}  // namespace tsl
