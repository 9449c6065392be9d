#include "app/command_ids.h"
#include "app/command_table.h"
#include "panel/layout.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <set>
#include <string>
#include <vector>

namespace tsl {
namespace {

using C = FrameCommand;

std::string describe(const CommandRow& row) {
  return "command " + std::to_string(int(row.command)) + " arg " + std::to_string(row.arg) +
         " key " + keyName(row).utf8_string() + " typed " + std::to_string(int(row.typed));
}

bool hasKey(const CommandRow& row) { return row.code != 0 || row.typed != 0; }

KeyChord chordOf(const CommandRow& row, unsigned combination) {
  KeyChord key;
  key.code = row.typed ? 0 : row.code;
  key.typed = wxUniChar(row.typed);
  key.shift = combination & 1;
  key.ctrl = combination & 2;
  key.alt = combination & 4;
  key.meta = combination & 8;
  return key;
}

// No row is shadowed by a row of an earlier stage: each of its keys reaches it. The layout keys
// are shadowed on purpose while the window is active (the panel stage switches at once), so a
// row is tried in the window state it is meant for.
TEST(CommandTable, EveryKeyResolvesToItsOwnRow) {
  for (const CommandRow& row : commandTable()) {
    if (!hasKey(row)) continue;
    ASSERT_NE(row.modifiers, 0) << describe(row);
    for (unsigned combination = 0; combination < 16; ++combination) {
      if (!((row.modifiers >> combination) & 1)) continue;
      const KeyChord key = chordOf(row, combination);
      const FrameKeyAction action = resolveFrameKey(key, row.activeOnly);
      EXPECT_EQ(action.command, row.command) << describe(row) << " modifiers " << combination;
      EXPECT_EQ(action.arg, row.arg) << describe(row) << " modifiers " << combination;
      EXPECT_EQ(action.flag, row.flag) << describe(row) << " modifiers " << combination;
      EXPECT_EQ(action.row, &row) << describe(row) << " modifiers " << combination;
      if (row.carriesModifiers) {
        EXPECT_EQ(action.shift, key.shift);
        EXPECT_EQ(action.ctrl, key.ctrl);
        EXPECT_EQ(action.alt, key.alt);
      }
    }
  }
}

TEST(CommandTable, NoTwoRowsShareAKeyInOneStage) {
  const std::vector<CommandRow>& rows = commandTable();
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = i + 1; j < rows.size(); ++j) {
      const CommandRow& a = rows[i];
      const CommandRow& b = rows[j];
      if (!hasKey(a) || !hasKey(b) || a.stage != b.stage) continue;
      const bool sameKey = a.typed || b.typed ? a.typed == b.typed : a.code == b.code;
      EXPECT_FALSE(sameKey && (a.modifiers & b.modifiers)) << describe(a) << " and " << describe(b);
    }
  }
}

TEST(CommandTable, MenuRowsHaveLabelsAndIdsOfTheirOwn) {
  std::set<int> ids;
  for (const CommandRow& row : commandTable()) {
    if (row.menu == MenuPlace::None) continue;
    EXPECT_FALSE(row.label.empty()) << describe(row);
    EXPECT_TRUE(ids.insert(row.menuId).second) << "id " << row.menuId << " twice";
    EXPECT_EQ(commandOfMenuId(row.menuId), &row);
  }
  EXPECT_EQ(commandOfMenuId(kIdPanelOperationFirst), nullptr);
}

// The menus as the user sees them: every item's text, in order, "-" for a separator.
TEST(CommandTable, MenusShowTheirItemsInOrder) {
  const auto menu = [](MenuPlace place) {
    std::vector<std::string> items;
    for (const CommandRow& row : commandTable()) {
      if (row.menu != place) continue;
      if (row.separatorBefore) items.push_back("-");
      items.push_back(menuItemText(row).utf8_string());
    }
    return items;
  };
  EXPECT_EQ(menu(MenuPlace::Commands),
            (std::vector<std::string>{
                "View…\tF3", "Glance…\tShift+F3", "Hex View…\tAlt+F3", "Edit…\tF4", "-",
                "Find Files…\tCtrl+Shift+F", "Search in Files…\tCtrl+Shift+S", "-",
                "Compare Directories\tF12", "Diff…\tShift+F12", "-", "Local Filters…",
                "Global Filters…", "-", "Open Terminal Here\tCtrl+O", "-", "Preferences…\tF9"}));
  std::vector<std::string> layouts;
  for (int kind = 0; kind < kLayoutCount; ++kind) {
    layouts.push_back(std::string(layoutName(kind)) + "\tCtrl+Shift+" + std::to_string(kind + 1));
  }
  layouts.insert(layouts.end(), {"-", "Reset Splitters\tCtrl+Shift+9"});
  EXPECT_EQ(menu(MenuPlace::Layout), layouts);
  EXPECT_EQ(menu(MenuPlace::Panel),
            (std::vector<std::string>{"Next Panel\tTab", "Previous Panel\tShift+Tab"}));
  EXPECT_EQ(menu(MenuPlace::PanelViews),
            (std::vector<std::string>{"-", "File List\tAlt+F", "Icon List\tAlt+I", "Tree\tAlt+T",
                                      "View\tAlt+R", "Glance\tAlt+G", "Hex\tAlt+X"}));
  EXPECT_EQ(menu(MenuPlace::PanelTail),
            (std::vector<std::string>{"-", "Drives\tCtrl+D", "Refresh\tCtrl+R"}));
  EXPECT_EQ(menu(MenuPlace::Help),
            (std::vector<std::string>{"Tessaline Help\tF1", "-", "About Tessaline"}));
  for (int id : {kIdLayoutFirst, kIdLayoutLast, kIdPresentationFirst}) {
    EXPECT_TRUE(commandOfMenuId(id)->radio) << id;
  }
  EXPECT_EQ(commandOfMenuId(wxID_PREFERENCES)->command, C::Preferences);
}

// A click on a chip delivers its key with the click's modifiers: that key must reach the
// command the chip names, and the command must be one of the table's.
TEST(CommandTable, FunctionBarChipsNameCommandsTheirKeysReach) {
  const auto inTable = [](const FrameKeyAction& action) {
    for (const CommandRow& row : commandTable()) {
      if (row.command == action.command && row.arg == action.arg && row.flag == action.flag) {
        return true;
      }
    }
    return false;
  };
  std::vector<std::string> captions;
  for (const FunctionBarCommands& row : functionBarTable()) {
    captions.push_back(row.chip.caption);
    const std::pair<const FrameKeyAction*, const char*> variants[] = {
        {&row.plain, ""}, {&row.shifted, "s"}, {&row.alted, "a"}};
    for (const auto& [action, modifiers] : variants) {
      if (!action->handled()) continue;
      KeyChord key;
      key.code = row.chip.keyCode;
      key.shift = *modifiers == 's';
      key.alt = *modifiers == 'a';
      const FrameKeyAction reached = resolveFrameKey(key, true);
      EXPECT_EQ(reached.command, action->command) << row.chip.caption << modifiers;
      EXPECT_EQ(reached.arg, action->arg) << row.chip.caption << modifiers;
      EXPECT_EQ(reached.flag, action->flag) << row.chip.caption << modifiers;
      EXPECT_TRUE(inTable(*action)) << row.chip.caption << modifiers;
    }
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
                                                "F9", "\u23CE", "F11", "F12"}));
  // The Enter chip names no command: a plain Enter goes on to the panel.
  EXPECT_FALSE(functionBarTable()[9].plain.handled());
  KeyChord enter;
  enter.code = WXK_RETURN;
  EXPECT_FALSE(resolveFrameKey(enter, true).handled());
}

TEST(CommandTable, EnableRules) {
  using R = CommandRule;
  CommandFacts none;
  CommandFacts idle;
  idle.windowActive = true;
  CommandFacts content = idle;
  content.panel = content.content = content.terminalDirectory = content.canView = true;
  CommandFacts remote = idle;
  remote.panel = remote.listing = true;
  CommandFacts local = remote;
  local.searchesFiles = local.terminalDirectory = true;
  struct Case {
    R rule;
    const CommandFacts& facts;
    bool enabled;
  };
  const Case cases[] = {
      {R::Unbound, none, true},
      {R::Navigation, none, false},
      {R::Navigation, idle, true},
      {R::ActivePanel, idle, false},
      {R::ActivePanel, remote, true},
      {R::Listing, content, false},
      {R::Listing, remote, true},
      {R::SearchableListing, remote, false},
      {R::SearchableListing, local, true},
      {R::CanView, content, true},
      {R::CanEdit, content, false},
      {R::Terminal, content, false},
      {R::Terminal, remote, false},
      {R::Terminal, local, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commandEnabled(c.rule, c.facts), c.enabled) << int(c.rule);
  }
  CommandFacts popupOpen = local;
  popupOpen.windowActive = false;
  EXPECT_FALSE(commandEnabled(R::Listing, popupOpen));
}

}  // namespace
}  // namespace tsl

namespace tsl {
namespace {

// Each menu item is bound to the rule of its command; the layout items and Reset Splitters act
// whenever they can and have none.
TEST(CommandTable, MenuItemsCarryTheirCommandsRules) {
  using R = CommandRule;
  const std::pair<int, R> items[] = {
      {kIdView, R::CanView},
      {kIdPlainView, R::CanView},
      {kIdHexView, R::CanEdit},
      {kIdEdit, R::CanEdit},
      {kIdFindFiles, R::SearchableListing},
      {kIdSearchInFiles, R::SearchableListing},
      {kIdCompareDirectories, R::Listing},
      {kIdDiff, R::Listing},
      {kIdLocalFilters, R::ActivePanel},
      {kIdGlobalFilters, R::ActivePanel},
      {kIdOpenTerminal, R::Terminal},
      {kIdNextPanel, R::Navigation},
      {kIdPreviousPanel, R::Navigation},
      {kIdPresentationFirst, R::Navigation},
      {kIdPresentationFirst + 5, R::Navigation},
      {kIdDrives, R::ActivePanel},
      {kIdRefresh, R::Listing},
      {kIdLayoutFirst, R::Unbound},
      {kIdLayoutLast, R::Unbound},
      {kIdResetSplitters, R::Unbound},
  };
  for (const auto& [id, rule] : items) {
    const CommandRow* row = commandOfMenuId(id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_EQ(row->rule, rule) << id;
  }
}

// The items of each panel's own menu, in order, each naming a command the key table has.
TEST(CommandTable, PanelOperationItemsNameCommandsWithKeys) {
  std::vector<std::string> labels;
  for (const PanelOperationRow& row : panelOperationTable()) {
    labels.push_back(row.label);
    EXPECT_NE(commandOfKey(row.command, row.code), nullptr) << row.label;
    EXPECT_EQ(panelOperationRow(row.operation), &row);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"New File…", "Copy…", "Link…", "Move…", "Rename…",
                                              "Make Directory…", "Delete…", "Attributes…"}));
}

// The rules of each panel's own menu items, asked of the item's panel.
TEST(CommandTable, PanelOperationRules) {
  using P = CommandRule;
  CommandFacts inactive;
  inactive.panel = inactive.fileListing = inactive.canCopy = inactive.canRemove = true;
  inactive.cursorEntry = inactive.actionable = true;
  CommandFacts gone = inactive;
  gone.windowActive = true;
  gone.panel = false;
  // A folder whose listing holds only the parent row.
  CommandFacts empty;
  empty.windowActive = empty.panel = empty.fileListing = true;
  // A file inside an archive: it can be copied out but not removed.
  CommandFacts archive = empty;
  archive.canCopy = archive.cursorEntry = archive.actionable = true;
  CommandFacts folder = archive;
  folder.canRemove = true;
  // A content presentation over a file.
  CommandFacts content = folder;
  content.fileListing = content.cursorEntry = false;
  struct Case {
    P rule;
    const CommandFacts& facts;
    bool enabled;
  };
  const Case cases[] = {
      {P::FileListing, inactive, false}, {P::CanCopy, gone, false},
      {P::FileListing, empty, true},     {P::FileListing, content, false},
      {P::CanCopy, empty, false},        {P::CanCopy, archive, true},
      {P::CanMove, archive, false},      {P::CanMove, folder, true},
      {P::CursorEntry, empty, false},    {P::CursorEntry, folder, true},
      {P::CursorEntry, content, false},  {P::CanDelete, archive, false},
      {P::CanDelete, folder, true},      {P::Actionable, empty, false},
      {P::Actionable, archive, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commandEnabled(c.rule, c.facts), c.enabled) << int(c.rule);
  }
}

}  // namespace
}  // namespace tsl

namespace tsl {
namespace {

// Every key, menu item, panel menu item and chip runs its command through its row, so a row
// without a handler would take its key and do nothing.
TEST(CommandTable, EveryRowHasAHandler) {
  for (const CommandRow& row : commandTable()) {
    EXPECT_NE(row.handler, nullptr) << describe(row);
  }
  for (const PanelOperationRow& item : panelOperationTable()) {
    const CommandRow* row = commandOfOperation(item);
    ASSERT_NE(row, nullptr) << item.label;
    EXPECT_NE(row->handler, nullptr) << item.label;
  }
}

// A chip is enabled by the rule of the row its key press reaches, for each combination of
// modifiers it shows with, asked of the same panel facts a menu item reads. Rules that need
// the window's own facts (a searchable source, a terminal folder) would be answered
// differently by the bar, which reads only the panels.
TEST(CommandTable, ChipsAskTheRulesOfTheRowsTheirKeysReach) {
  int checked = 0;
  for (const FunctionBarRow& chip : functionBarRows()) {
    for (unsigned combination = 0; combination < chip.enable.size(); ++combination) {
      const std::string where = std::string(chip.caption) + " with " + std::to_string(combination);
      if (!((chip.shownWith >> combination) & 1)) {
        EXPECT_EQ(chip.enable[combination].rule, CommandRule::Unbound) << where;
        continue;
      }
      KeyChord key;
      key.code = chip.keyCode;
      key.shift = combination & kModifierShift;
      key.ctrl = combination & kModifierCtrl;
      key.alt = combination & kModifierAlt;
      const CommandRow* row = resolveFrameKey(key, true).row;
      ASSERT_NE(row, nullptr) << where;
      EXPECT_NE(row->handler, nullptr) << where;
      EXPECT_EQ(chip.enable[combination].rule, row->rule) << where;
      EXPECT_EQ(chip.enable[combination].idle, row->idle) << where;
      EXPECT_NE(row->rule, CommandRule::SearchableListing) << where;
      EXPECT_NE(row->rule, CommandRule::Terminal) << where;
      ++checked;
    }
  }
  EXPECT_GT(checked, 20);
}

// A panel's menu item and the chip of the same key run one row, so they ask one rule: Delete
// in a panel's menu and F8 are both CanDelete, Copy and F5 both CanCopy.
TEST(CommandTable, PanelMenuItemsAndChipsOfOneKeyShareTheirRule) {
  const std::pair<PanelOperation, CommandRule> items[] = {
      {PanelOperation::NewFile, CommandRule::FileListing},
      {PanelOperation::Copy, CommandRule::CanCopy},
      {PanelOperation::Link, CommandRule::CursorEntry},
      {PanelOperation::Move, CommandRule::CanMove},
      {PanelOperation::Rename, CommandRule::CursorEntry},
      {PanelOperation::MakeDirectory, CommandRule::FileListing},
      {PanelOperation::Delete, CommandRule::CanDelete},
      {PanelOperation::Attributes, CommandRule::Actionable},
  };
  for (const auto& [operation, rule] : items) {
    const PanelOperationRow* item = panelOperationRow(operation);
    ASSERT_NE(item, nullptr);
    const CommandRow* row = commandOfOperation(*item);
    ASSERT_NE(row, nullptr) << item->label;
    EXPECT_EQ(row->rule, rule) << item->label;
    bool chipFound = false;
    for (const FunctionBarRow& chip : functionBarRows()) {
      if (chip.keyCode != row->code) continue;
      for (unsigned combination = 0; combination < 8; ++combination) {
        if (!((row->modifiers >> combination) & 1) || !((chip.shownWith >> combination) & 1)) {
          continue;
        }
        chipFound = true;
        EXPECT_EQ(chip.enable[combination].rule, rule) << item->label << " " << combination;
      }
    }
    EXPECT_TRUE(chipFound) << item->label;
  }
}

}  // namespace
}  // namespace tsl
