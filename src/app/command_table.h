// The main window's commands, one row each: the key that runs it, the menu item that shows it,
// when it is enabled and what runs it. Each subsystem contributes its rows, handlers and all,
// from one file (panel_commands.cpp, file_commands.cpp, launcher_commands.cpp,
// help_commands.cpp). The key table, the menu bar, each panel's own menu and the function-key
// bar's chips are all read from these rows, and all ask the row's rule whether it can run.
#pragma once

#include "app/key_table.h"
#include "ui/command_rule.h"
#include "ui/function_bar.h"

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tsl {

class MainFrame;
class Panel;

// Sets of modifier combinations, one bit per combination of Shift 1, Ctrl 2, Alt 4 and Meta 8.
using ModifierSet = std::uint16_t;
inline constexpr unsigned kModifierShift = 1, kModifierCtrl = 2, kModifierAlt = 4,
                          kModifierMeta = 8;
inline constexpr ModifierSet kAllCombinations = 0xffff;

// Exactly these modifiers, Meta not held.
constexpr ModifierSet bare(unsigned modifiers) { return ModifierSet(1u << modifiers); }
// Exactly these among Ctrl, Shift and Alt, with or without Meta.
constexpr ModifierSet exactly(unsigned modifiers) {
  return bare(modifiers) | bare(modifiers | kModifierMeta);
}
// Without Ctrl and without Alt.
inline constexpr ModifierSet kNoCtrlNoAlt = exactly(0) | exactly(kModifierShift);
// At most one of Shift, Ctrl and Alt.
inline constexpr ModifierSet kOneAtMost =
    exactly(0) | exactly(kModifierShift) | exactly(kModifierCtrl) | exactly(kModifierAlt);
// Ctrl without Shift, Alt either way.
inline constexpr ModifierSet kCtrlNoShift =
    exactly(kModifierCtrl) | exactly(kModifierCtrl | kModifierAlt);

// The key hook tries the stages in this order; within a stage no two rows share a key.
enum class KeyStage : std::uint8_t { Panel, Enter, Function, Other };

// Where a command's menu item stands. PanelViews and PanelTail are the parts of the "&Panel"
// menu made again with every layout, after its panel items.
enum class MenuPlace : std::uint8_t { None, Commands, Layout, Panel, PanelViews, PanelTail, Help };

// A command as it runs: the window, the action of its key or menu item, and the panel a
// panel's own menu runs it for. Without that panel the command finds its panel itself, from
// the active one and the modifiers the action carries.
struct CommandCall {
  MainFrame& frame;
  const FrameKeyAction& action;
  Panel* panel = nullptr;
};
// Runs the command; false when it did not apply and its key goes on to the focused control.
using CommandHandler = bool (*)(const CommandCall& call);

struct CommandRow {
  FrameCommand command = FrameCommand::None;
  int arg = 0;
  bool flag = false;

  // The key: the code it has, or else the character it types, and the modifier combinations
  // it is taken with. No key when both are 0.
  KeyStage stage = KeyStage::Other;
  int code = 0;
  char32_t typed = 0;
  ModifierSet modifiers = 0;
  bool activeOnly = false;        // only with the focus in the window and no popup open
  bool carriesModifiers = false;  // the action keeps Shift, Ctrl and Alt to choose a panel

  // The menu item; menuId 0 takes a free id.
  MenuPlace menu = MenuPlace::None;
  int menuId = 0;
  std::string label = {};
  const char* keyText = nullptr;  // shown after the label; null: the key's own name
  bool separatorBefore = false;
  bool radio = false;

  // When its menu items and chips are enabled: the rule asked of the panel it acts on, and
  // whether a chip also waits for the running file operation (the command itself refuses
  // then, with a beep). Unbound menu items have no update handler and stay enabled.
  CommandRule rule = CommandRule::Unbound;
  bool idle = false;
  CommandHandler handler = nullptr;
};

// Every command row: the subsystems' rows in turn, each in its menu order.
const std::vector<CommandRow>& commandTable();

// The subsystems' rows.
std::vector<CommandRow> launcherCommandRows();
std::vector<CommandRow> panelCommandRows();
std::vector<CommandRow> fileCommandRows();
std::vector<CommandRow> helpCommandRows();
// The handler of the keys that are taken and do nothing, so no control sees them.
bool swallowKey(const CommandCall& call);

// The modifier combination of a key press, as ModifierSet counts them.
unsigned modifierCombination(const KeyChord& key);
bool rowTakesKey(const CommandRow& row, const KeyChord& key, bool windowActiveNoPopup);
FrameKeyAction actionOfRow(const CommandRow& row, const KeyChord& key = {});

// The row whose menu item has this id; null for none.
const CommandRow* commandOfMenuId(int id);
// The first row of the command with that key code; null for none.
const CommandRow* commandOfKey(FrameCommand command, int code);
// "Ctrl+Shift+F" for the row's key, with the first modifier combination it takes or the one
// given; empty without a key.
wxString keyName(const CommandRow& row);
wxString keyName(const CommandRow& row, unsigned combination);
// The item's text: the label, and a tab and the key text when there is one.
wxString menuItemText(const CommandRow& row);

// The operations each panel's own menu offers, in their stored order.
enum class PanelOperation : int {
  MakeDirectory = 0,
  NewFile = 1,
  Copy = 2,
  Link = 3,
  Move = 4,
  Rename = 5,
  Delete = 6,
  Attributes = 7,
};

// One item of a panel's menu: its label and the command whose key it names; that command's row
// runs it for the item's panel and its rule enables it. The key shows on the active panel's
// menu, or, for a command that takes its panel by modifier, on the menu of the panel that
// modifier sends it to.
struct PanelOperationRow {
  PanelOperation operation = PanelOperation::Copy;
  const char* label = "";
  FrameCommand command = FrameCommand::None;
  int code = 0;
  // The swatch shows the panel the operation writes to rather than the item's own.
  bool showsTarget = false;
};

// Every panel operation item, in menu order.
const std::vector<PanelOperationRow>& panelOperationTable();
const PanelOperationRow* panelOperationRow(PanelOperation operation);

// The command row that runs the item.
const CommandRow* commandOfOperation(const PanelOperationRow& row);

// A chip of the function-key bar and the commands its clicks run: without modifiers, with
// Shift and with Alt (None where the chip names none, and for the Enter chip, whose key goes
// on to the panel). The chip's enable rules are those of the rows its key reaches.
struct FunctionBarCommands {
  FunctionBarRow chip = {};
  FrameKeyAction plain = {};
  FrameKeyAction shifted = {};
  FrameKeyAction alted = {};
};
const std::vector<FunctionBarCommands>& functionBarTable();
std::vector<FunctionBarRow> functionBarRows();

}  // namespace tsl
