// The "Commands" menu: the windows and dialogs opened on the active panel (viewers, editor,
// search, comparison, filters, terminal) and Preferences.
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/content_panel_keys.h"
#include "app/main_frame.h"
#include "core/preferences.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"

#include <wx/defs.h>

namespace tsl {

namespace {

using C = FrameCommand;
using S = KeyStage;
using M = MenuPlace;
using R = CommandRule;

// Serves both text viewer rows, which differ in their flag: true for F3, false for Shift+F3. The
// flag gives the direction when a content panel repeats its search, and otherwise is compared with
// the preference. With rich text as the default, F3 gives true == true and opens Rich, while
// Shift+F3 opens Plain; with plain text as the default, F3 gives true == false and opens Plain,
// and Shift+F3 opens Rich.
bool view(const CommandCall& call) {
  // On a content panel that found something before, F3 finds the next match and Shift+F3 the
  // previous one.
  if (searchContentPanelAgain(call.frame, call.action.flag)) return true;
  // F3 opens the default text mode, Shift+F3 the other one.
  call.frame.openViewer(call.action.flag == richTextDefault ? TextMode::Rich : TextMode::Plain);
  return true;
}

bool hexView(const CommandCall& call) {
  call.frame.openHexViewer();
  return true;
}

bool edit(const CommandCall& call) {
  call.frame.openEditor();
  return true;
}

// One handler for two rows: the flag is false for Find Files and true for Search in Files, and is
// passed on unchanged.
bool findFiles(const CommandCall& call) {
  call.frame.openFindFiles(call.action.flag);
  return true;
}

// The panel manager can still be null while the window is being built or torn down; the command
// then does nothing and still returns true.
bool compareDirectories(const CommandCall& call) {
  if (PanelManager* panels = call.frame.panels()) panels->compareDirectories();
  return true;
}

bool diff(const CommandCall& call) {
  call.frame.openDiff();
  return true;
}

// Local and global filters share this handler, so the command itself is passed on to tell them
// apart.
bool filters(const CommandCall& call) {
  call.frame.onFilterCommand(call.action.command);
  return true;
}

bool terminal(const CommandCall& call) {
  Panel* panel = call.frame.activePanel();
  // There may be no active panel, and one that shows content gets no terminal; in both cases the
  // command ends without effect.
  if (panel && !isContentPresentation(panel->presentation())) call.frame.openTerminalHere(panel);
  return true;
}

// Returns only after the dialog has closed, since openPreferences shows it modally and then saves
// the session.
bool preferences(const CommandCall& call) {
  call.frame.openPreferences();
  return true;
}

}  // namespace

// Each row joins a command to its key, menu item, rule and handler. Rows may share a key only if
// their modifiers differ, as the three on F3 do, and may share a handler if the flag or the
// command tells them apart. Fields left out keep the defaults of CommandRow, so the two filter
// rows name no key and Preferences names no rule. Designated initializers must follow the order in
// which the struct declares its members, so a new field has to go in at its declared place.
std::vector<CommandRow> launcherCommandRows() {
  constexpr unsigned kShift = kModifierShift, kCtrl = kModifierCtrl, kAlt = kModifierAlt;
  // clang-format off
  return {
      {.command = C::View, .flag = true, .stage = S::Function, .code = WXK_F3,
       .modifiers = bare(0), .menu = M::Commands, .menuId = kIdView, .label = "View…",
       .rule = R::CanView, .handler = view},
      {.command = C::View, .stage = S::Function, .code = WXK_F3, .modifiers = bare(kShift),
       .menu = M::Commands, .menuId = kIdPlainView, .label = "Glance…", .rule = R::CanView,
       .handler = view},
      {.command = C::HexViewer, .stage = S::Function, .code = WXK_F3, .modifiers = exactly(kAlt),
       .menu = M::Commands, .menuId = kIdHexView, .label = "Hex View…", .rule = R::CanEdit,
       .handler = hexView},
      {.command = C::Editor, .stage = S::Function, .code = WXK_F4, .modifiers = bare(0),
       .menu = M::Commands, .menuId = kIdEdit, .label = "Edit…", .rule = R::CanEdit,
       .handler = edit},
      {.command = C::FindFiles, .code = 'F', .modifiers = exactly(kCtrl | kShift),
       .menu = M::Commands, .menuId = kIdFindFiles, .label = "Find Files…",
       .separatorBefore = true, .rule = R::SearchableListing, .handler = findFiles},
      {.command = C::FindFiles, .flag = true, .code = 'S', .modifiers = exactly(kCtrl | kShift),
       .menu = M::Commands, .menuId = kIdSearchInFiles, .label = "Search in Files…",
       .rule = R::SearchableListing, .handler = findFiles},
      {.command = C::CompareDirectories, .stage = S::Function, .code = WXK_F12,
       .modifiers = bare(0), .menu = M::Commands, .menuId = kIdCompareDirectories,
       .label = "Compare Directories", .separatorBefore = true, .rule = R::Listing,
       .handler = compareDirectories},
      {.command = C::Diff, .stage = S::Function, .code = WXK_F12, .modifiers = bare(kShift),
       .menu = M::Commands, .menuId = kIdDiff, .label = "Diff…", .rule = R::Listing,
       .handler = diff},
      {.command = C::LocalFilters, .menu = M::Commands, .menuId = kIdLocalFilters,
       .label = "Local Filters…", .separatorBefore = true, .rule = R::ActivePanel,
       .handler = filters},
      {.command = C::GlobalFilters, .menu = M::Commands, .menuId = kIdGlobalFilters,
       .label = "Global Filters…", .rule = R::ActivePanel, .handler = filters},
      {.command = C::Terminal, .code = 'O', .modifiers = exactly(kCtrl), .menu = M::Commands,
       .menuId = kIdOpenTerminal, .label = "Open Terminal Here", .separatorBefore = true,
       .rule = R::Terminal, .handler = terminal},
      {.command = C::Preferences, .stage = S::Function, .code = WXK_F9, .modifiers = bare(0),
       .menu = M::Commands, .menuId = wxID_PREFERENCES, .label = "Preferences…",
       .separatorBefore = true, .handler = preferences},
  };
  // clang-format on
}

}  // namespace tsl
