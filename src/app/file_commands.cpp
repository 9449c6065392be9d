// The file operations: rename, new file, copy and move, link, make directory, delete and
// attributes. From a key they act on the active panel, or on the panel the modifiers choose;
// from a panel's own menu, on that panel.
#include "app/command_table.h"
#include "app/main_frame.h"
#include "core/preferences.h"
#include "panel/panel_manager.h"

#include <wx/defs.h>

namespace tsl {

namespace {

using C = FrameCommand;
using R = CommandRule;

// The panel the call is for: the one its menu named, else the active one.
Panel* ownPanel(const CommandCall& call) {
  return call.panel ? call.panel : call.frame.activePanel();
}

// The panel the call is for: the one its menu named, else the one the key's modifiers choose
// (none: the active panel; exactly one of Shift, Ctrl and Alt: the panel beside it in that
// direction). *valid is false for a mix of modifiers.
Panel* destination(const CommandCall& call, bool* valid = nullptr) {
  if (valid) *valid = true;
  if (call.panel) return call.panel;
  PanelManager* panels = call.frame.panels();
  if (!panels) {
    if (valid) *valid = false;
    return nullptr;
  }
  const FrameKeyAction& action = call.action;
  return panels->destinationPanel(action.shift, action.ctrl, action.alt, valid);
}

bool rename(const CommandCall& call) {
  call.frame.fileCommands().renameEntry(ownPanel(call));
  return true;
}

bool newFile(const CommandCall& call) {
  call.frame.fileCommands().newFile(ownPanel(call));
  return true;
}

bool createLink(const CommandCall& call) {
  call.frame.fileCommands().createLink(ownPanel(call));
  return true;
}

bool copyOrMove(const CommandCall& call) {
  PanelManager* panels = call.frame.panels();
  Panel* target = nullptr;
  if (panels) {
    target =
        call.panel ? panels->panelBeside(call.panel) : panels->panelBesideActive(call.action.arg);
  }
  call.frame.fileCommands().copyOrMove(ownPanel(call), target, call.action.flag);
  return true;
}

bool makeDirectory(const CommandCall& call) {
  // With one modifier the folder is made in the panel beside; with more, nowhere.
  call.frame.fileCommands().makeDirectory(destination(call));
  return true;
}

bool deleteIn(const CommandCall& call) {
  bool valid = false;
  Panel* target = destination(call, &valid);
  if (valid) call.frame.fileCommands().openDelete(target, !deleteToTrash);
  return true;
}

bool deleteHere(const CommandCall& call) {
  call.frame.fileCommands().openDelete(ownPanel(call), call.action.flag || !deleteToTrash);
  return true;
}

bool permissions(const CommandCall& call) {
  call.frame.fileCommands().openPermissions(destination(call));
  return true;
}

}  // namespace

std::vector<CommandRow> fileCommandRows() {
  constexpr unsigned kShift = kModifierShift, kMeta = kModifierMeta;
  // The swallowing rows keep keys the main window reserves from the focused control. Copy,
  // move, delete and attributes run a long file operation: their chips wait for the one that
  // runs.
  // clang-format off
  std::vector<CommandRow> rows = {
      {.command = C::Rename, .code = WXK_F2, .modifiers = bare(0), .rule = R::CursorEntry,
       .handler = rename},
      {.command = C::NewFile, .code = WXK_F2, .modifiers = exactly(kShift),
       .rule = R::FileListing, .handler = newFile},
      {.command = C::Swallow, .code = WXK_F2,
       .modifiers = ModifierSet(kAllCombinations & ~(bare(0) | exactly(kShift))),
       .handler = swallowKey},
      {.command = C::CopyOrMove, .code = WXK_F5, .modifiers = bare(0), .rule = R::CanCopy,
       .idle = true, .handler = copyOrMove},
      {.command = C::CopyOrMove, .arg = 1, .code = WXK_F5, .modifiers = kCtrlNoShift,
       .rule = R::CanCopy, .idle = true, .handler = copyOrMove},
      {.command = C::CopyOrMove, .arg = 2, .code = WXK_F5, .modifiers = exactly(kModifierAlt),
       .rule = R::CanCopy, .idle = true, .handler = copyOrMove},
      {.command = C::CreateLink, .code = WXK_F5, .modifiers = exactly(kShift),
       .rule = R::CursorEntry, .handler = createLink},
      {.command = C::Swallow, .code = WXK_F5, .modifiers = bare(kMeta), .handler = swallowKey},
      {.command = C::CopyOrMove, .flag = true, .code = WXK_F6, .modifiers = bare(0),
       .rule = R::CanMove, .idle = true, .handler = copyOrMove},
      {.command = C::CopyOrMove, .arg = 1, .flag = true, .code = WXK_F6,
       .modifiers = kCtrlNoShift, .rule = R::CanMove, .idle = true, .handler = copyOrMove},
      {.command = C::CopyOrMove, .arg = 2, .flag = true, .code = WXK_F6,
       .modifiers = exactly(kModifierAlt), .rule = R::CanMove, .idle = true,
       .handler = copyOrMove},
      {.command = C::Rename, .code = WXK_F6, .modifiers = exactly(kShift),
       .rule = R::CursorEntry, .handler = rename},
      {.command = C::Swallow, .code = WXK_F6, .modifiers = bare(kMeta), .handler = swallowKey},
      {.command = C::MakeDirectoryIn, .code = WXK_F7, .modifiers = kOneAtMost,
       .carriesModifiers = true, .rule = R::FileListing, .handler = makeDirectory},
      {.command = C::Swallow, .code = WXK_F7, .modifiers = ModifierSet(~kOneAtMost),
       .handler = swallowKey},
      {.command = C::DeleteIn, .code = WXK_F8, .modifiers = kOneAtMost,
       .carriesModifiers = true, .rule = R::CanDelete, .idle = true, .handler = deleteIn},
      {.command = C::Swallow, .code = WXK_F8, .modifiers = ModifierSet(~kOneAtMost),
       .handler = swallowKey},
      {.command = C::PermissionsIn, .code = WXK_F11, .modifiers = kOneAtMost,
       .carriesModifiers = true, .rule = R::Actionable, .idle = true, .handler = permissions},
      {.command = C::Swallow, .code = WXK_F11, .modifiers = ModifierSet(~kOneAtMost),
       .handler = swallowKey},
      {.command = C::Delete, .code = WXK_DELETE, .modifiers = bare(0), .handler = deleteHere},
      {.command = C::Delete, .flag = true, .code = WXK_DELETE, .modifiers = bare(kShift),
       .handler = deleteHere},
      {.command = C::Swallow, .code = WXK_DELETE,
       .modifiers = ModifierSet(kAllCombinations & ~(bare(0) | bare(kShift))),
       .handler = swallowKey},
  };
  // clang-format on
  for (CommandRow& row : rows) row.stage = KeyStage::Function;
  return rows;
}

}  // namespace tsl
