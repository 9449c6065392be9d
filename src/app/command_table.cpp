/*
 * Joins the command rows of four subsystems into one table and answers the lookups made on it: by
 * key press, by menu id, and by command and key code. Two smaller tables build on it. The panel
 * operations name a command and a key code and find their row through commandOfKey, while the
 * function bar resolves its chips' keys once, when first asked for, and copies the enable rules of
 * the rows they reach. The tables are built on first use and never change afterwards, so pointers
 * to their rows stay good for the rest of the run.
 */
#include "app/command_table.h"

#include "app/command_ids.h"

#include <wx/defs.h>

#include <string>

namespace tsl {

namespace {

using C = FrameCommand;

std::vector<CommandRow> makeCommandTable() {
  std::vector<CommandRow> rows;
  for (auto subsystem : {launcherCommandRows, panelCommandRows, fileCommandRows, helpCommandRows}) {
    std::vector<CommandRow> own = subsystem();
    rows.insert(rows.end(), own.begin(), own.end());
  }
  // Ids handed out here start at 6800, above the other ids in command_ids.h, and follow row order:
  // the first row with a menu place and no id gets 6800, the next 6801. A row added earlier shifts
  // those after it, so such an id must not be stored or written out as a number elsewhere.
  int nextId = kIdCommandFirst;
  for (CommandRow& row : rows) {
    if (row.menu != MenuPlace::None && row.menuId == 0) row.menuId = nextId++;
  }
  return rows;
}

using Row = FunctionBarRow;
using Target = FunctionBarRow::Target;

// The numbers are modifier combinations, not single modifiers: 0 is none held, 1 Shift, 2 Ctrl, 4
// Alt. Ctrl+Shift would be 3, which none of these sets contains.
constexpr unsigned kNone = Row::combos({0});
constexpr unsigned kNoneShift = Row::combos({0, 1});
constexpr unsigned kNoneShiftAlt = Row::combos({0, 1, 4});
constexpr unsigned kSingles = Row::combos({0, 1, 2, 4});
constexpr unsigned kFileClasses = Row::kListing | Row::kTree;

// Sets no row and no modifiers; actionOfRow adds those for an action that comes from a table row.
FrameKeyAction run(FrameCommand command, int arg = 0, bool flag = false) {
  FrameKeyAction action;
  action.command = command;
  action.arg = arg;
  action.flag = flag;
  return action;
}

std::vector<FunctionBarCommands> makeFunctionBarTable() {
  // One row per chip position; there is never an F10 chip.
  // clang-format off
  std::vector<FunctionBarCommands> rows = {
      {{.caption = "F1", .keyCode = WXK_F1, .shownWith = kNoneShift, .classes = Row::kAnyClass,
        .label = "Help", .shiftLabel = "About…"},
       run(C::Help), run(C::About)},
      {{.caption = "F2", .keyCode = WXK_F2, .shownWith = kNoneShift, .classes = kFileClasses,
        .label = "Rename…", .shiftLabel = "New File…"},
       run(C::Rename), run(C::NewFile)},
      {{.caption = "F3", .keyCode = WXK_F3, .shownWith = kNoneShiftAlt, .classes = kFileClasses,
        .label = "View", .shiftLabel = "Glance", .altLabel = "Hex View",
        .followsTextMode = true},
       run(C::View, 0, true), run(C::View), run(C::HexViewer)},
      {{.caption = "F4", .keyCode = WXK_F4, .shownWith = kNone, .classes = Row::kListing,
        .label = "Edit…"},
       run(C::Editor)},
      {{.caption = "F5", .keyCode = WXK_F5, .shownWith = kSingles, .classes = kFileClasses,
        .target = Target::Copy, .label = "Copy…", .shiftLabel = "Link…"},
       run(C::CopyOrMove), run(C::CreateLink)},
      {{.caption = "F6", .keyCode = WXK_F6, .shownWith = kSingles, .classes = kFileClasses,
        .target = Target::Copy, .label = "Move…", .shiftLabel = "Rename…"},
       run(C::CopyOrMove, 0, true), run(C::Rename)},
      {{.caption = "F7", .keyCode = WXK_F7, .shownWith = kSingles, .classes = kFileClasses,
        .classOfTarget = true, .target = Target::Operation, .label = "MkDir…"},
       run(C::MakeDirectoryIn)},
      {{.caption = "F8", .keyCode = WXK_F8, .shownWith = kSingles, .classes = kFileClasses,
        .classOfTarget = true, .target = Target::Operation, .label = "Delete…"},
       run(C::DeleteIn)},
      {{.caption = "F9", .keyCode = WXK_F9, .shownWith = kNone, .classes = Row::kAnyClass,
        .label = "Prefs…"},
       run(C::Preferences)},
      {{.caption = "\u23CE", .keyCode = WXK_RETURN, .target = Target::Enter}, {}},
      {{.caption = "F11", .keyCode = WXK_F11, .shownWith = kSingles, .classes = kFileClasses,
        .classOfTarget = true, .target = Target::Operation, .label = "Attrs…"},
       run(C::PermissionsIn)},
      {{.caption = "F12", .keyCode = WXK_F12, .shownWith = kNoneShift, .classes = Row::kListing,
        .label = "Compare", .shiftLabel = "Diff"},
       run(C::CompareDirectories), run(C::Diff)},
  };
  // clang-format on
  // A click delivers the chip's key with the modifiers held, so the chip is enabled when the
  // command that key press reaches can run.
  for (FunctionBarCommands& row : rows) {
    // The index into enable is the modifier combination itself: 4 gives a chord with Alt alone.
    // For a chip shown with kSingles, 0, 1, 2 and 4 are resolved and 3 is skipped. Where the key
    // reaches no row, the entry keeps its default.
    for (unsigned combination = 0; combination < row.chip.enable.size(); ++combination) {
      if (!((row.chip.shownWith >> combination) & 1)) continue;
      KeyChord key;
      key.code = row.chip.keyCode;
      key.shift = combination & kModifierShift;
      key.ctrl = combination & kModifierCtrl;
      key.alt = combination & kModifierAlt;
      if (const CommandRow* reached = resolveFrameKey(key, true).row) {
        row.chip.enable[combination] = {reached->rule, reached->idle};
      }
    }
  }
  return rows;
}

}  // namespace

// The subsystem row functions run inside this initialisation, so they must not call commandTable()
// themselves: entering a static's initialiser again on the same thread is undefined behaviour.
const std::vector<CommandRow>& commandTable() {
  static const std::vector<CommandRow> rows = makeCommandTable();
  return rows;
}

// The result runs from 0 to 15 and serves as a bit position in the 16-bit ModifierSet. Ctrl+Alt
// gives 2 | 4 = 6.
unsigned modifierCombination(const KeyChord& key) {
  return (key.shift ? kModifierShift : 0) | (key.ctrl ? kModifierCtrl : 0) |
         (key.alt ? kModifierAlt : 0) | (key.meta ? kModifierMeta : 0);
}

// A typed character takes precedence, and the row's code is then ignored. The modifiers are still
// checked, so a row for a character that needs Shift on some keyboards must accept Shift too. A
// row with neither code nor character matches nothing, not even a key whose code is 0.
bool rowTakesKey(const CommandRow& row, const KeyChord& key, bool windowActiveNoPopup) {
  if (row.typed != 0) {
    if (key.typed != wxUniChar(row.typed)) return false;
  } else if (row.code == 0 || key.code != row.code) {
    return false;
  }
  if (row.activeOnly && !windowActiveNoPopup) return false;
  // For exactly(kModifierCtrl) bits 2 and 10 are set, so Ctrl (2) and Ctrl+Meta (2 | 8 = 10)
  // match, and Ctrl+Shift (3) does not.
  return (row.modifiers >> modifierCombination(key)) & 1;
}

FrameKeyAction actionOfRow(const CommandRow& row, const KeyChord& key) {
  FrameKeyAction action = run(row.command, row.arg, row.flag);
  // The action points at the caller's row rather than a copy, so the row must outlive it; rows
  // from commandTable() do.
  action.row = &row;
  if (row.carriesModifiers) {
    action.shift = key.shift;
    action.ctrl = key.ctrl;
    action.alt = key.alt;
  }
  return action;
}

const CommandRow* commandOfMenuId(int id) {
  for (const CommandRow& row : commandTable()) {
    // The menu place is checked as well because rows without a menu item are given no id and may
    // still hold 0.
    if (row.menu != MenuPlace::None && row.menuId == id) return &row;
  }
  return nullptr;
}

// The code is needed beside the command because one command can stand on several keys: CopyOrMove
// is Copy on F5 and Move on F6. Rows matched by a typed character are passed over, and modifiers
// play no part in the choice.
const CommandRow* commandOfKey(FrameCommand command, int code) {
  for (const CommandRow& row : commandTable()) {
    if (row.command == command && row.code == code && row.typed == 0) return &row;
  }
  return nullptr;
}

wxString keyName(const CommandRow& row) {
  // Without this return the loop below would find no set bit to stop at. For kCtrlNoShift it stops
  // at 2, so the name starts with "Ctrl+".
  if (row.modifiers == 0) return {};
  // The first combination the row takes, which is one without Meta, names it.
  unsigned combination = 0;
  while (!((row.modifiers >> combination) & 1)) ++combination;
  return keyName(row, combination);
}

// Meta is left out of the name, so combinations 2 and 10 read the same.
wxString keyName(const CommandRow& row, unsigned combination) {
  if (row.code == 0 && row.typed == 0) return {};
  wxString name;
  if (combination & kModifierCtrl) name += "Ctrl+";
  if (combination & kModifierShift) name += "Shift+";
  if (combination & kModifierAlt) name += "Alt+";
  if (row.typed != 0) return name + wxString(wxUniChar(row.typed));
  // The function key codes are consecutive, so WXK_F5 - WXK_F1 + 1 gives 5 and the name "F5".
  if (row.code >= WXK_F1 && row.code <= WXK_F24) {
    return name + wxString::Format("F%d", row.code - WXK_F1 + 1);
  }
  switch (row.code) {
    case WXK_TAB:
      return name + "Tab";
    case WXK_RETURN:
      return name + "Enter";
    case WXK_ESCAPE:
      return name + "Esc";
    case WXK_DELETE:
      return name + "Delete";
    case WXK_BACK:
      return name + "Backspace";
    default:
      return name + wxString(wxUniChar(row.code));
  }
}

wxString menuItemText(const CommandRow& row) {
  const wxString label = wxString::FromUTF8(row.label);
  // The row's own text replaces the derived name entirely, modifiers included.
  const wxString key = row.keyText ? wxString::FromUTF8(row.keyText) : keyName(row);
  return key.empty() ? label : label + "\t" + key;
}

bool swallowKey(const CommandCall&) { return true; }

// Menu order differs from the enum's stored values: MakeDirectory is 0 but stands sixth. Look rows
// up with panelOperationRow, never by using the value as an index.
const std::vector<PanelOperationRow>& panelOperationTable() {
  using O = PanelOperation;
  static const std::vector<PanelOperationRow> rows = {
      {O::NewFile, "New File…", C::NewFile, WXK_F2},
      {O::Copy, "Copy…", C::CopyOrMove, WXK_F5, true},
      {O::Link, "Link…", C::CreateLink, WXK_F5},
      {O::Move, "Move…", C::CopyOrMove, WXK_F6, true},
      {O::Rename, "Rename…", C::Rename, WXK_F6},
      {O::MakeDirectory, "Make Directory…", C::MakeDirectoryIn, WXK_F7},
      {O::Delete, "Delete…", C::DeleteIn, WXK_F8},
      {O::Attributes, "Attributes…", C::PermissionsIn, WXK_F11},
  };
  return rows;
}

const PanelOperationRow* panelOperationRow(PanelOperation operation) {
  for (const PanelOperationRow& row : panelOperationTable()) {
    if (row.operation == operation) return &row;
  }
  return nullptr;
}

// Null when no command row has this pair of command and code, so a key moved in a subsystem's rows
// has to be moved in panelOperationTable too.
const CommandRow* commandOfOperation(const PanelOperationRow& row) {
  return commandOfKey(row.command, row.code);
}

const std::vector<FunctionBarCommands>& functionBarTable() {
  static const std::vector<FunctionBarCommands> rows = makeFunctionBarTable();
  return rows;
}

// Returns copies in chip order, so a caller may change them without touching the shared table.
std::vector<FunctionBarRow> functionBarRows() {
  std::vector<FunctionBarRow> chips;
  for (const FunctionBarCommands& row : functionBarTable()) chips.push_back(row.chip);
  return chips;
}

}  // namespace tsl
