#include "app/command_table.h"

#include "app/command_ids.h"
#include "panel/layout.h"

#include <wx/defs.h>

#include <iterator>
#include <string>

namespace tsl {

namespace {

using C = FrameCommand;
using S = KeyStage;
using M = MenuPlace;
using R = CommandRule;

constexpr unsigned kShift = kModifierShift, kCtrl = kModifierCtrl, kAlt = kModifierAlt,
                   kMeta = kModifierMeta;
constexpr ModifierSet kAllCombinations = 0xffff;

// Exactly these modifiers, Meta not held.
constexpr ModifierSet bare(unsigned modifiers) { return ModifierSet(1u << modifiers); }
// Exactly these among Ctrl, Shift and Alt, with or without Meta.
constexpr ModifierSet exactly(unsigned modifiers) {
  return bare(modifiers) | bare(modifiers | kMeta);
}
// Without Ctrl and without Alt.
constexpr ModifierSet kNoCtrlNoAlt = exactly(0) | exactly(kShift);
// At most one of Shift, Ctrl and Alt.
constexpr ModifierSet kOneAtMost = exactly(0) | exactly(kShift) | exactly(kCtrl) | exactly(kAlt);
// Ctrl without Shift, Alt either way.
constexpr ModifierSet kCtrlNoShift = exactly(kCtrl) | exactly(kCtrl | kAlt);

// The presentation letters, in code order, with their "&Panel" menu labels.
struct PresentationKey {
  const char* label;
  char letter;
};
constexpr PresentationKey kPresentationKeys[] = {
    {"File List", 'F'}, {"Icon List", 'I'}, {"Tree", 'T'},
    {"View", 'R'},      {"Glance", 'G'},    {"Hex", 'X'},
};

std::vector<CommandRow> makeCommandTable() {
  // clang-format off
  std::vector<CommandRow> rows = {
      // The "Commands" menu.
      {.command = C::View, .flag = true, .stage = S::Function, .code = WXK_F3,
       .modifiers = bare(0), .menu = M::Commands, .menuId = kIdView, .label = "View…",
       .rule = R::CanView},
      {.command = C::View, .stage = S::Function, .code = WXK_F3, .modifiers = bare(kShift),
       .menu = M::Commands, .menuId = kIdPlainView, .label = "Plain View…", .rule = R::CanView},
      {.command = C::HexViewer, .stage = S::Function, .code = WXK_F3, .modifiers = exactly(kAlt),
       .menu = M::Commands, .menuId = kIdHexView, .label = "Hex View…", .rule = R::CanEdit},
      {.command = C::Editor, .stage = S::Function, .code = WXK_F4, .modifiers = bare(0),
       .menu = M::Commands, .menuId = kIdEdit, .label = "Edit…", .rule = R::CanEdit},
      {.command = C::FindFiles, .code = 'F', .modifiers = exactly(kCtrl | kShift),
       .menu = M::Commands, .menuId = kIdFindFiles, .label = "Find Files…",
       .separatorBefore = true, .rule = R::SearchableListing},
      {.command = C::FindFiles, .flag = true, .code = 'S', .modifiers = exactly(kCtrl | kShift),
       .menu = M::Commands, .menuId = kIdSearchInFiles, .label = "Search in Files…",
       .rule = R::SearchableListing},
      {.command = C::CompareDirectories, .stage = S::Function, .code = WXK_F12,
       .modifiers = bare(0), .menu = M::Commands, .menuId = kIdCompareDirectories,
       .label = "Compare Directories", .separatorBefore = true, .rule = R::Listing},
      {.command = C::Diff, .stage = S::Function, .code = WXK_F12, .modifiers = bare(kShift),
       .menu = M::Commands, .menuId = kIdDiff, .label = "Diff…", .rule = R::Listing},
      {.command = C::LocalFilters, .menu = M::Commands, .menuId = kIdLocalFilters,
       .label = "Local Filters…", .separatorBefore = true, .rule = R::ActivePanel},
      {.command = C::GlobalFilters, .menu = M::Commands, .menuId = kIdGlobalFilters,
       .label = "Global Filters…", .rule = R::ActivePanel},
      {.command = C::Terminal, .code = 'O', .modifiers = exactly(kCtrl), .menu = M::Commands,
       .menuId = kIdOpenTerminal, .label = "Open Terminal Here", .separatorBefore = true,
       .rule = R::Terminal},
      {.command = C::Preferences, .stage = S::Function, .code = WXK_F9, .modifiers = bare(0),
       .menu = M::Commands, .menuId = wxID_PREFERENCES, .label = "Preferences…",
       .separatorBefore = true},

      // The "&Panel" menu's first items.
      {.command = C::NextPanel, .stage = S::Panel, .code = WXK_TAB, .modifiers = bare(0),
       .menu = M::Panel, .menuId = kIdNextPanel, .label = "Next Panel", .rule = R::Navigation},
      {.command = C::PreviousPanel, .stage = S::Panel, .code = WXK_TAB,
       .modifiers = bare(kShift), .menu = M::Panel, .menuId = kIdPreviousPanel,
       .label = "Previous Panel", .rule = R::Navigation},

      // "&Help".
      {.command = C::Help, .stage = S::Function, .code = WXK_F1, .modifiers = bare(0),
       .menu = M::Help, .menuId = wxID_HELP, .label = "Tessaline Help"},
      {.command = C::About, .stage = S::Function, .code = WXK_F1, .modifiers = exactly(kShift),
       .menu = M::Help, .menuId = wxID_ABOUT, .label = "About Tessaline", .keyText = "",
       .separatorBefore = true},
  };

  // "Layout": a radio item per layout, then Reset Splitters. Their keys reach the layouts
  // through the items' own command, which refuses them while a popup is open.
  for (int kind = 0; kind < kLayoutCount; ++kind) {
    rows.push_back({.command = C::LayoutMenuCommand, .arg = kIdLayoutFirst + kind,
                    .code = '1' + kind, .modifiers = exactly(kCtrl | kShift),
                    .menu = M::Layout, .menuId = kIdLayoutFirst + kind,
                    .label = std::string(layoutName(kind)), .radio = true});
  }
  rows.push_back({.command = C::LayoutMenuCommand, .arg = kIdResetSplitters, .code = '9',
                  .modifiers = exactly(kCtrl | kShift), .menu = M::Layout,
                  .menuId = kIdResetSplitters, .label = "Reset Splitters",
                  .separatorBefore = true});

  // The presentations of the active panel, and the rest of the "&Panel" menu.
  for (int code = 0; code < 6; ++code) {
    const PresentationKey& key = kPresentationKeys[code];
    rows.push_back({.command = C::SetPresentation, .arg = code, .stage = S::Panel,
                    .code = key.letter, .modifiers = exactly(kAlt), .activeOnly = true,
                    .menu = M::PanelViews, .menuId = kIdPresentationFirst + code,
                    .label = key.label, .separatorBefore = code == 0, .radio = true,
                    .rule = R::Navigation});
  }
  rows.push_back({.command = C::ShowDrives, .code = 'D', .modifiers = exactly(kAlt),
                  .menu = M::PanelTail, .menuId = kIdDrives, .label = "Drives",
                  .keyText = "Ctrl+D", .separatorBefore = true, .rule = R::ActivePanel});
  rows.push_back({.command = C::Refresh, .code = 'R', .modifiers = exactly(kCtrl),
                  .menu = M::PanelTail, .menuId = kIdRefresh, .label = "Refresh",
                  .rule = R::Listing});

  // Keys without a menu item. The panel keys first: Tab moves wherever the focus is inside
  // the window, the others need it in the window with no popup open.
  rows.push_back({.command = C::CycleTab, .arg = 1, .stage = S::Panel, .code = WXK_TAB,
                  .modifiers = exactly(kCtrl)});
  rows.push_back({.command = C::CycleTab, .arg = -1, .stage = S::Panel, .code = WXK_TAB,
                  .modifiers = exactly(kCtrl | kShift)});
  for (int index = 0; index < 4; ++index) {
    rows.push_back({.command = C::FocusPanel, .arg = index, .stage = S::Panel,
                    .code = '1' + index, .modifiers = exactly(kAlt), .activeOnly = true});
  }
  for (int kind = 0; kind < kLayoutCount; ++kind) {
    rows.push_back({.command = C::SwitchLayout, .arg = kind, .stage = S::Panel,
                    .code = '1' + kind, .modifiers = exactly(kCtrl | kShift),
                    .activeOnly = true});
  }

  // Enter with modifiers; the keypad's Enter is the same key. Plain Enter goes on.
  for (int enter : {WXK_RETURN, WXK_NUMPAD_ENTER}) {
    const CommandRow enterRows[] = {
        {.command = C::FindEntryBeside, .modifiers = exactly(kCtrl)},
        {.command = C::OpenAlternate, .modifiers = exactly(kShift)},
        {.command = C::OpenBeside, .arg = 1, .modifiers = exactly(kCtrl | kShift)},
        {.command = C::OpenBeside, .arg = 2, .modifiers = exactly(kShift | kAlt)},
        {.command = C::Swallow,
         .modifiers = exactly(kAlt) | exactly(kCtrl | kAlt) | exactly(kCtrl | kShift | kAlt)},
    };
    for (CommandRow row : enterRows) {
      row.stage = S::Enter;
      row.code = enter;
      rows.push_back(row);
    }
  }

  // The function keys. The swallowing rows keep keys the main window reserves from the
  // focused control.
  const CommandRow functionRows[] = {
      {.command = C::Rename, .code = WXK_F2, .modifiers = bare(0)},
      {.command = C::NewFile, .code = WXK_F2, .modifiers = exactly(kShift)},
      {.command = C::Swallow, .code = WXK_F2,
       .modifiers = ModifierSet(kAllCombinations & ~(bare(0) | exactly(kShift)))},
      {.command = C::CopyOrMove, .code = WXK_F5, .modifiers = bare(0)},
      {.command = C::CopyOrMove, .arg = 1, .code = WXK_F5, .modifiers = kCtrlNoShift},
      {.command = C::CopyOrMove, .arg = 2, .code = WXK_F5, .modifiers = exactly(kAlt)},
      {.command = C::CreateLink, .code = WXK_F5, .modifiers = exactly(kShift)},
      {.command = C::Swallow, .code = WXK_F5, .modifiers = bare(kMeta)},
      {.command = C::CopyOrMove, .flag = true, .code = WXK_F6, .modifiers = bare(0)},
      {.command = C::CopyOrMove, .arg = 1, .flag = true, .code = WXK_F6,
       .modifiers = kCtrlNoShift},
      {.command = C::CopyOrMove, .arg = 2, .flag = true, .code = WXK_F6,
       .modifiers = exactly(kAlt)},
      {.command = C::Rename, .code = WXK_F6, .modifiers = exactly(kShift)},
      {.command = C::Swallow, .code = WXK_F6, .modifiers = bare(kMeta)},
      {.command = C::MakeDirectoryIn, .code = WXK_F7, .modifiers = kOneAtMost,
       .carriesModifiers = true},
      {.command = C::Swallow, .code = WXK_F7, .modifiers = ModifierSet(~kOneAtMost)},
      {.command = C::DeleteIn, .code = WXK_F8, .modifiers = kOneAtMost,
       .carriesModifiers = true},
      {.command = C::Swallow, .code = WXK_F8, .modifiers = ModifierSet(~kOneAtMost)},
      {.command = C::PermissionsIn, .code = WXK_F11, .modifiers = kOneAtMost,
       .carriesModifiers = true},
      {.command = C::Swallow, .code = WXK_F11, .modifiers = ModifierSet(~kOneAtMost)},
      {.command = C::Delete, .code = WXK_DELETE, .modifiers = bare(0)},
      {.command = C::Delete, .flag = true, .code = WXK_DELETE, .modifiers = bare(kShift)},
      {.command = C::Swallow, .code = WXK_DELETE,
       .modifiers = ModifierSet(kAllCombinations & ~(bare(0) | bare(kShift)))},
      {.command = C::Escape, .code = WXK_ESCAPE, .modifiers = bare(0)},
      {.command = C::Slash, .code = '/', .modifiers = bare(0)},
  };
  for (CommandRow row : functionRows) {
    row.stage = S::Function;
    rows.push_back(row);
  }

  // The other command keys.
  const CommandRow otherRows[] = {
      {.command = C::GoToRoot, .code = '/', .modifiers = exactly(kCtrl)},
      {.command = C::Home, .code = 'H', .modifiers = exactly(kCtrl)},
      {.command = C::ChangeDirectory, .code = 'L', .modifiers = exactly(kCtrl)},
      {.command = C::HistoryForward, .code = 'N', .modifiers = exactly(kCtrl)},
      {.command = C::HistoryBack, .code = 'P', .modifiers = exactly(kCtrl)},
      {.command = C::Temporary, .code = 'T', .modifiers = exactly(kCtrl)},
      {.command = C::LeaveLevel, .code = '[', .modifiers = exactly(kCtrl)},
      {.command = C::ChangeDirectory, .arg = 1, .code = 'L', .modifiers = exactly(kCtrl | kShift)},
      {.command = C::HistoryPopup, .flag = true, .code = 'N',
       .modifiers = exactly(kCtrl | kShift)},
      {.command = C::HistoryPopup, .code = 'P', .modifiers = exactly(kCtrl | kShift)},
      {.command = C::ChangeDirectory, .code = 'L', .modifiers = exactly(kAlt)},
      {.command = C::GoToParent, .code = WXK_BACK, .modifiers = bare(0)},
      {.command = C::InvertMarks, .code = WXK_NUMPAD_MULTIPLY, .modifiers = kNoCtrlNoAlt},
      {.command = C::InvertMarks, .typed = '*', .modifiers = kNoCtrlNoAlt},
      {.command = C::SelectPopup, .flag = true, .code = WXK_NUMPAD_ADD,
       .modifiers = kNoCtrlNoAlt},
      {.command = C::SelectPopup, .flag = true, .typed = '+', .modifiers = kNoCtrlNoAlt},
      {.command = C::SelectPopup, .code = WXK_NUMPAD_SUBTRACT, .modifiers = kNoCtrlNoAlt},
      {.command = C::SelectPopup, .typed = '-', .modifiers = kNoCtrlNoAlt},
  };
  // clang-format on
  rows.insert(rows.end(), std::begin(otherRows), std::end(otherRows));

  int nextId = kIdCommandFirst;
  for (CommandRow& row : rows) {
    if (row.menu != M::None && row.menuId == 0) row.menuId = nextId++;
  }
  return rows;
}

using Row = FunctionBarRow;
using Fact = FunctionBarRow::Fact;
using Target = FunctionBarRow::Target;

constexpr unsigned kNone = Row::combos({0});
constexpr unsigned kNoneShift = Row::combos({0, 1});
constexpr unsigned kNoneShiftAlt = Row::combos({0, 1, 4});
constexpr unsigned kSingles = Row::combos({0, 1, 2, 4});
constexpr unsigned kFileClasses = Row::kListing | Row::kTree;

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
  return {
      {{.caption = "F1", .keyCode = WXK_F1, .shownWith = kNoneShift, .classes = Row::kAnyClass,
        .label = "Help", .shiftLabel = "About…", .rule = {Fact::Always}},
       run(C::Help), run(C::About)},
      {{.caption = "F2", .keyCode = WXK_F2, .shownWith = kNoneShift, .classes = kFileClasses,
        .label = "Rename…", .shiftLabel = "New File…", .rule = {Fact::CursorEntry},
        .shiftRule = {Fact::Always}},
       run(C::Rename), run(C::NewFile)},
      {{.caption = "F3", .keyCode = WXK_F3, .shownWith = kNoneShiftAlt, .classes = kFileClasses,
        .label = "View", .shiftLabel = "Glance", .altLabel = "Hex View",
        .followsTextMode = true, .rule = {Fact::CanView}, .altRule = {Fact::CanEdit}},
       run(C::View, 0, true), run(C::View), run(C::HexViewer)},
      {{.caption = "F4", .keyCode = WXK_F4, .shownWith = kNone, .classes = Row::kListing,
        .label = "Edit…", .rule = {Fact::CanEdit}},
       run(C::Editor)},
      {{.caption = "F5", .keyCode = WXK_F5, .shownWith = kSingles, .classes = kFileClasses,
        .target = Target::Copy, .label = "Copy…", .shiftLabel = "Link…",
        .rule = {Fact::CanCopy, true}, .shiftRule = {Fact::CursorEntry}},
       run(C::CopyOrMove), run(C::CreateLink)},
      {{.caption = "F6", .keyCode = WXK_F6, .shownWith = kSingles, .classes = kFileClasses,
        .target = Target::Copy, .label = "Move…", .shiftLabel = "Rename…",
        .rule = {Fact::CanMove, true}, .shiftRule = {Fact::CursorEntry}},
       run(C::CopyOrMove, 0, true), run(C::Rename)},
      {{.caption = "F7", .keyCode = WXK_F7, .shownWith = kSingles, .classes = kFileClasses,
        .classOfTarget = true, .target = Target::Operation, .label = "MkDir…",
        .rule = {Fact::Always}},
       run(C::MakeDirectoryIn)},
      {{.caption = "F8", .keyCode = WXK_F8, .shownWith = kSingles, .classes = kFileClasses,
        .classOfTarget = true, .target = Target::Operation, .label = "Delete…",
        .rule = {Fact::TargetCanRemove, true}},
       run(C::DeleteIn)},
      {{.caption = "F9", .keyCode = WXK_F9, .shownWith = kNone, .classes = Row::kAnyClass,
        .label = "Prefs…", .rule = {Fact::Always}},
       run(C::Preferences)},
      {{.caption = "\u23CE", .keyCode = WXK_RETURN, .target = Target::Enter}, {}},
      {{.caption = "F11", .keyCode = WXK_F11, .shownWith = kSingles, .classes = kFileClasses,
        .classOfTarget = true, .target = Target::Operation, .label = "Attrs…",
        .rule = {Fact::TargetHasActionable, true}},
       run(C::PermissionsIn)},
      {{.caption = "F12", .keyCode = WXK_F12, .shownWith = kNoneShift, .classes = Row::kListing,
        .label = "Compare", .shiftLabel = "Diff", .rule = {Fact::CanCompare},
        .shiftRule = {Fact::CanDiff}},
       run(C::CompareDirectories), run(C::Diff)},
  };
  // clang-format on
}

}  // namespace

const std::vector<CommandRow>& commandTable() {
  static const std::vector<CommandRow> rows = makeCommandTable();
  return rows;
}

unsigned modifierCombination(const KeyChord& key) {
  return (key.shift ? kShift : 0) | (key.ctrl ? kCtrl : 0) | (key.alt ? kAlt : 0) |
         (key.meta ? kMeta : 0);
}

bool rowTakesKey(const CommandRow& row, const KeyChord& key, bool windowActiveNoPopup) {
  if (row.typed != 0) {
    if (key.typed != wxUniChar(row.typed)) return false;
  } else if (row.code == 0 || key.code != row.code) {
    return false;
  }
  if (row.activeOnly && !windowActiveNoPopup) return false;
  return (row.modifiers >> modifierCombination(key)) & 1;
}

FrameKeyAction actionOfRow(const CommandRow& row, const KeyChord& key) {
  FrameKeyAction action = run(row.command, row.arg, row.flag);
  if (row.carriesModifiers) {
    action.shift = key.shift;
    action.ctrl = key.ctrl;
    action.alt = key.alt;
  }
  return action;
}

const CommandRow* commandOfMenuId(int id) {
  for (const CommandRow& row : commandTable()) {
    if (row.menu != MenuPlace::None && row.menuId == id) return &row;
  }
  return nullptr;
}

const CommandRow* commandOfKey(FrameCommand command, int code) {
  for (const CommandRow& row : commandTable()) {
    if (row.command == command && row.code == code && row.typed == 0) return &row;
  }
  return nullptr;
}

wxString keyName(const CommandRow& row) {
  if (row.modifiers == 0) return {};
  // The first combination the row takes, which is one without Meta, names it.
  unsigned combination = 0;
  while (!((row.modifiers >> combination) & 1)) ++combination;
  return keyName(row, combination);
}

wxString keyName(const CommandRow& row, unsigned combination) {
  if (row.code == 0 && row.typed == 0) return {};
  wxString name;
  if (combination & kCtrl) name += "Ctrl+";
  if (combination & kShift) name += "Shift+";
  if (combination & kAlt) name += "Alt+";
  if (row.typed != 0) return name + wxString(wxUniChar(row.typed));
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
  const wxString key = row.keyText ? wxString::FromUTF8(row.keyText) : keyName(row);
  return key.empty() ? label : label + "\t" + key;
}

bool commandEnabled(CommandRule rule, const CommandFacts& facts) {
  if (rule == CommandRule::Unbound) return true;
  if (!facts.windowActive) return false;
  if (rule == CommandRule::Navigation) return true;
  if (!facts.panel) return false;
  switch (rule) {
    case CommandRule::Unbound:
    case CommandRule::Navigation:
    case CommandRule::ActivePanel:
      return true;
    case CommandRule::Listing:
      return facts.listing;
    case CommandRule::SearchableListing:
      return facts.listing && facts.searchesFiles;
    case CommandRule::CanView:
      return facts.canView;
    case CommandRule::CanEdit:
      return facts.canEdit;
    case CommandRule::Terminal:
      return !facts.content && facts.terminalDirectory;
  }
  return false;
}

const std::vector<PanelOperationRow>& panelOperationTable() {
  using O = PanelOperation;
  using P = PanelOperationRule;
  // clang-format off
  static const std::vector<PanelOperationRow> rows = {
      {O::NewFile, "New File…", C::NewFile, WXK_F2, P::FileListing},
      {O::Copy, "Copy…", C::CopyOrMove, WXK_F5, P::CanCopy, true},
      {O::Link, "Link…", C::CreateLink, WXK_F5, P::CursorEntry},
      {O::Move, "Move…", C::CopyOrMove, WXK_F6, P::CanMove, true},
      {O::Rename, "Rename…", C::Rename, WXK_F6, P::CursorEntry},
      {O::MakeDirectory, "Make Directory…", C::MakeDirectoryIn, WXK_F7, P::FileListing},
      {O::Delete, "Delete…", C::DeleteIn, WXK_F8, P::CanDelete},
      {O::Attributes, "Attributes…", C::PermissionsIn, WXK_F11, P::Actionable},
  };
  // clang-format on
  return rows;
}

const PanelOperationRow* panelOperationRow(PanelOperation operation) {
  for (const PanelOperationRow& row : panelOperationTable()) {
    if (row.operation == operation) return &row;
  }
  return nullptr;
}

bool panelOperationEnabled(PanelOperationRule rule, const PanelOperationFacts& facts) {
  if (!facts.windowActive || !facts.panel) return false;
  switch (rule) {
    case PanelOperationRule::FileListing:
      return facts.fileListing;
    case PanelOperationRule::CanCopy:
      return facts.canCopy;
    case PanelOperationRule::CanMove:
      return facts.canCopy && facts.canRemove;
    case PanelOperationRule::CursorEntry:
      return facts.cursorEntry;
    case PanelOperationRule::CanDelete:
      return facts.canDelete;
    case PanelOperationRule::Actionable:
      return facts.actionable;
  }
  return false;
}

const std::vector<FunctionBarCommands>& functionBarTable() {
  static const std::vector<FunctionBarCommands> rows = makeFunctionBarTable();
  return rows;
}

std::vector<FunctionBarRow> functionBarRows() {
  std::vector<FunctionBarRow> chips;
  for (const FunctionBarCommands& row : functionBarTable()) chips.push_back(row.chip);
  return chips;
}

}  // namespace tsl
