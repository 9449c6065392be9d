// Change Directory: Ctrl+L and Alt+L for the active panel, Ctrl+Shift+L for the panel beside
// it and each panel menu's item for that panel. The dialog asks for an existing directory;
// the panel is sent there and nothing on disk changes.
#include "app/file_commands.h"
#include "app/main_frame.h"

#include "core/text.h"
#include "ops/change_dir_dialog.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "platform/dir_reader.h"
#include "ui/presentation.h"
#include "ui/window_helpers.h"

#include <wx/weakref.h>

namespace tsl {

void FileCommands::changeDirectory(Panel* panel) {
  const Presentation presentation = panel ? panel->presentation() : Presentation::View;
  if (presentation != Presentation::List && presentation != Presentation::Icons &&
      presentation != Presentation::Tree) {
    refuseAction();
    return;
  }
  const bool tree = presentation == Presentation::Tree;
  const wxString start =
      tree ? panel->queries().focusedDirectory() : panel->queries().currentDirectory();
  wxString chosen;
  wxWeakRef<Panel> target(panel);
  {
    ChangeDirDialog dialog(&frame_, panel->identityColour(), start);
    dialog.setPanelSwatches(frame_.panelSwatches());
    if (dialog.ShowModal() != wxID_OK) return;
    chosen = dialog.chosenPath;
  }
  // The dialog's modal loop ran everything else the user could still reach; the panel may be
  // gone with a layout change.
  if (!target) return;
  if (tree) {
    // The field checked that the directory exists; whether it can be read shows only now.
    if (!dirOpenError(toFileName(chosen)).empty()) {
      target->reportOpenFailure(chosen, chosen);
    } else {
      target->revealInTree(chosen);
    }
  } else {
    // The listing is read in the background: a directory that cannot be read is reported
    // when the read gives up, and the panel stays where it was.
    const bool started = target->navigateTo(chosen, wxString(), [target, chosen] {
      if (target) target->reportOpenFailure(chosen, chosen);
    });
    if (!started) target->reportOpenFailure(chosen, chosen);
  }
  frame_.focusActivePanel();
}

}  // namespace tsl
