// The context menu of a panel's entries: the program's own commands for them, each labelled
// with the key that does the same, and under them the applications the desktop offers for the
// entries ("Open With").
#include "app/file_commands.h"
#include "app/main_frame.h"

#include "core/operation_state.h"
#include "core/preferences.h"
#include "core/text.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "platform/shell_context_menu.h"
#include "ui/clipboard.h"
#include "ui/confirm_dialog.h"

#include <wx/control.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <fmt/format.h>

#include <functional>
#include <map>
#include <vector>

namespace tsl {

namespace {

// A name as a menu shows it: no mnemonic from '&', and no tab, which would start the
// accelerator column.
wxString menuText(const wxString& text) {
  wxString shown = wxControl::EscapeMnemonics(text);
  shown.Replace("\t", " ");
  return shown;
}

// The ids of one menu's items, given back when the menu is gone: the toolkit's pool of fresh
// ids is finite, and a menu per right click would use it up in a long session.
class MenuIds {
 public:
  MenuIds() = default;
  ~MenuIds() {
    for (int id : ids_) wxWindow::UnreserveControlId(id);
  }
  MenuIds(const MenuIds&) = delete;
  MenuIds& operator=(const MenuIds&) = delete;

  int fresh() {
    const int id = wxWindow::NewControlId();
    if (id != wxID_NONE) ids_.push_back(id);
    return id;
  }

 private:
  std::vector<int> ids_;
};

// One item of that menu under a fresh id: "label<tab>accelerator", its action kept in actions
// by the id when it is enabled.
void appendMenuItem(wxMenu& menu, int id, const wxString& label, const wxString& accelerator,
                    bool enabled, std::function<void()> action,
                    std::map<int, std::function<void()>>& actions) {
  wxMenuItem* item = menu.Append(id, accelerator.empty() ? label : label + "\t" + accelerator);
  item->Enable(enabled);
  if (enabled && action) actions.emplace(id, std::move(action));
}

}  // namespace

void FileCommands::showContextMenu(Panel* panel, wxWindow* window, wxPoint position) {
  PanelManager* panels = frame_.panels();
  if (!panel || !window || !panels) return;
  const std::vector<wxString> paths = panel->queries().selectedPaths();
  const ContentRef focused = panel->queries().cursorContent();

  MenuIds ids;  // outlives the menu
  wxMenu menu;
  std::map<int, std::function<void()>> actions;
  wxString header;
  if (paths.size() >= 2) {
    header = fromUtf8(fmt::format("{} items", paths.size()));
  } else if (focused.valid && !focused.name.empty()) {
    header = displayFileName(focused.name);
  }
  if (!header.empty()) {
    menu.Append(ids.fresh(), menuText(header))->Enable(false);
    menu.AppendSeparator();
  }

  wxWeakRef<Panel> target(panel);
  auto onPanel = [target](std::function<void(Panel*)> command) {
    return [target, command = std::move(command)] {
      if (target) command(target.get());
    };
  };
  auto ownCommand = [this, &onPanel](void (FileCommands::*command)(Panel*)) {
    return onPanel([this, command](Panel* panel) { (this->*command)(panel); });
  };
  auto add = [&](const char* label, const char* accelerator, bool enabled,
                 std::function<void()> action) {
    appendMenuItem(menu, ids.fresh(), fromUtf8(label), fromUtf8(accelerator), enabled,
                   std::move(action), actions);
  };

  const bool openable =
      focused.valid && (focused.isParent || focused.isDirectory ||
                        !panel->source().opensFilesOnlyInside() || enterOpensInternally);
  add("Open", "Enter", openable, [target] {
    if (target) target->openCursorEntry();
  });
  if (panel->hasAlternateOpen()) {
    add(enterOpensInternally ? "Open with Registered Application" : "Open with Internal Viewer",
        "Shift+Enter", true, [target] {
          if (target) target->openCursorAlternate();
        });
  }
  menu.AppendSeparator();

  // View and Edit act on the active panel, as F3 and F4 do.
  add("View", "F3", panel->queries().canViewCursorEntry(),
      [this] { frame_.openViewer(richTextDefault ? TextMode::Rich : TextMode::Plain); });
  if (panel->presentation() == Presentation::List || panel->presentation() == Presentation::Icons) {
    add("Edit", "F4", panel->queries().canEditCursorEntry(), [this] { frame_.openEditor(); });
  }
  menu.AppendSeparator();

  // The destination and the enabled states are those of the moment the menu opens.
  const bool idle = !operationRunning();
  wxWeakRef<Panel> destination(panels->panelBesideActive(0));
  auto copyTo = [this, target, destination](bool move) {
    return [this, target, destination, move] {
      if (target) copyOrMove(target.get(), destination.get(), move);
    };
  };
  add("Copy\u2026", "F5", idle && panel->queries().canCopy(), copyTo(false));
  add("Move\u2026", "F6", idle && panel->queries().canCopy() && panel->queries().canRemoveEntries(),
      copyTo(true));
  add("Rename\u2026", "Shift+F6", panel->queries().hasCursorEntry(),
      ownCommand(&FileCommands::renameEntry));
  add("Link\u2026", "Shift+F5", panel->queries().hasCursorEntry(),
      ownCommand(&FileCommands::createLink));
  add("Make Directory\u2026", "F7", true, ownCommand(&FileCommands::makeDirectory));
  add("New File\u2026", "Shift+F2", true, ownCommand(&FileCommands::newFile));
  menu.AppendSeparator();

  add("Delete\u2026", "F8", idle && panel->queries().canDelete(), [this, target] {
    if (target) openDelete(target.get(), !deleteToTrash);
  });
  menu.AppendSeparator();

  const wxString names = panel->queries().selectionText(0);
  const wxString fullPaths = panel->queries().selectionText(1);
  add("Copy Name", "Ctrl+E", !names.empty(), [names] { copyTextToClipboard(names); });
  add("Copy Full Path", "Ctrl+F", !fullPaths.empty(),
      [fullPaths] { copyTextToClipboard(fullPaths); });
  add("Open Terminal Here", "Ctrl+O", !frame_.terminalDirectory(panel).empty(),
      onPanel([this](Panel* panel) { frame_.openTerminalHere(panel); }));
  menu.AppendSeparator();

  add("Attributes\u2026", "F11", idle && panel->queries().hasActionableEntries(),
      ownCommand(&FileCommands::openPermissions));

  // The desktop's applications for the entries, in a sub-menu of their own below the
  // program's items, with ids that no item of the program uses.
  std::unique_ptr<ShellContextMenu> shell = ShellContextMenu::build(paths);
  if (shell) {
    auto* openWith = new wxMenu;
    for (const ShellContextMenu::Application& app : shell->applications()) {
      openWith->Append(app.id, menuText(app.name));
    }
    shell->itemsAppended(static_cast<unsigned>(shell->applications().size()));
    if (menu.GetMenuItemCount() > 0) menu.AppendSeparator();
    menu.AppendSubMenu(openWith, "Open With");
  }

  // The choice runs once the menu has closed, so a dialog it opens is not stacked on the
  // menu's pointer grab; the desktop's objects are still alive then.
  int chosen = wxID_NONE;
  menu.Bind(wxEVT_MENU, [&chosen](wxCommandEvent& event) { chosen = event.GetId(); });
  window->PopupMenu(&menu, position);
  if (chosen == wxID_NONE) return;

  if (shell && shell->ownsCommand(chosen)) {
    wxString error;
    if (!shell->invoke(chosen, &error)) {
      wxString name;
      for (const ShellContextMenu::Application& app : shell->applications()) {
        if (app.id == chosen) name = app.name;
      }
      ConfirmDialog::ask(&frame_,
                         fromUtf8(fmt::format("{} could not be started.\n\n{}", name.utf8_string(),
                                              error.utf8_string())),
                         {"OK"}, 0, 0);
    }
    return;
  }
  if (auto found = actions.find(chosen); found != actions.end()) found->second();
}

}  // namespace tsl
