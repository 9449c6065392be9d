// The main window's commands, one row each: the key that runs it, the menu item that shows it
// and when that item is enabled. The key table, the menu bar and the update handlers are all
// read from these rows, and the function-key bar's chips name commands of the same table, so a
// new command is a row here and its case in MainFrame::runKeyCommand.
#pragma once

#include "app/key_table.h"
#include "ui/function_bar.h"

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tsl {

// Sets of modifier combinations, one bit per combination of Shift 1, Ctrl 2, Alt 4 and Meta 8.
using ModifierSet = std::uint16_t;
inline constexpr unsigned kModifierShift = 1, kModifierCtrl = 2, kModifierAlt = 4,
                          kModifierMeta = 8;

// The key hook tries the stages in this order; within a stage no two rows share a key.
enum class KeyStage : std::uint8_t { Panel, Enter, Function, Other };

// Where a command's menu item stands. PanelViews and PanelTail are the parts of the "&Panel"
// menu made again with every layout, after its panel items.
enum class MenuPlace : std::uint8_t { None, Commands, Layout, Panel, PanelViews, PanelTail, Help };

// When a menu item is enabled. Unbound items have no update handler and stay enabled; every
// other rule needs the focus in the window and no keyboard popup open, and all but Navigation
// need an active panel.
enum class CommandRule : std::uint8_t {
  Unbound,
  Navigation,
  ActivePanel,
  Listing,            // the active panel shows the list or icons presentation
  SearchableListing,  // ... of a source whose files can be searched
  CanView,
  CanEdit,
  Terminal,  // no content presentation, and a folder to start the terminal in
};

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
  CommandRule rule = CommandRule::Unbound;
};

// Every command row, in menu order.
const std::vector<CommandRow>& commandTable();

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

// What the enable rules look at, read from the window when an item is updated.
struct CommandFacts {
  bool windowActive = false;  // the focus is in the window and no keyboard popup is open
  bool panel = false;         // there is an active panel
  bool listing = false;
  bool searchesFiles = false;
  bool content = false;  // a view, plain view or hex presentation
  bool canView = false;
  bool canEdit = false;
  bool terminalDirectory = false;
};
bool commandEnabled(CommandRule rule, const CommandFacts& facts);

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

// When a panel's operation item is enabled; every rule also needs the focus in the window, no
// keyboard popup open and the item's panel.
enum class PanelOperationRule : std::uint8_t {
  FileListing,  // the panel shows the list, icons or tree presentation
  CanCopy,
  CanMove,
  CursorEntry,  // the cursor is on an entry with a path
  CanDelete,
  Actionable,
};

// One item of a panel's menu: its label, the command whose key it names, and its rule. The key
// shows on the active panel's menu, or, for a command that takes its panel by modifier, on the
// menu of the panel that modifier sends it to.
struct PanelOperationRow {
  PanelOperation operation = PanelOperation::Copy;
  const char* label = "";
  FrameCommand command = FrameCommand::None;
  int code = 0;
  PanelOperationRule rule = PanelOperationRule::FileListing;
  // The swatch shows the panel the operation writes to rather than the item's own.
  bool showsTarget = false;
};

// Every panel operation item, in menu order.
const std::vector<PanelOperationRow>& panelOperationTable();
const PanelOperationRow* panelOperationRow(PanelOperation operation);

// What the panel operation rules look at, read from the item's panel.
struct PanelOperationFacts {
  bool windowActive = false;  // the focus is in the window and no keyboard popup is open
  bool panel = false;         // the item's panel exists
  bool fileListing = false;
  bool canCopy = false;
  bool canRemove = false;
  bool cursorEntry = false;
  bool canDelete = false;
  bool actionable = false;
};
bool panelOperationEnabled(PanelOperationRule rule, const PanelOperationFacts& facts);

// A chip of the function-key bar and the commands its clicks run: without modifiers, with
// Shift and with Alt (None where the chip names none, and for the Enter chip, whose key goes
// on to the panel).
struct FunctionBarCommands {
  FunctionBarRow chip = {};
  FrameKeyAction plain = {};
  FrameKeyAction shifted = {};
  FrameKeyAction alted = {};
};
const std::vector<FunctionBarCommands>& functionBarTable();
std::vector<FunctionBarRow> functionBarRows();

}  // namespace tsl
