/*
 * Checks the tab list and the two free helpers cycledTabIndex and tabNameForDirectory as plain
 * data, without a window. The list tests fill a list through add, edit or query it, and compare
 * ids, places or names. Where edits are judged, the calls of onChanged are counted too, so a
 * refused edit must leave the count as well as the tabs alone. The helper tests run tables of
 * inputs and expected results.
 */
#include "panel/panel_tabs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tsl {
namespace {

// The id stays 0 because the list numbers its tabs itself. A filterId of 0 means no filter, so a
// tab with an empty directory as well has no target.
PanelTab tab(const char* name, const char* directory, std::uint64_t filterId = 0) {
  return PanelTab{.id = 0, .name = name, .directory = directory, .filterId = filterId};
}

// The comma depends on text being non-empty, which works because a list refuses tabs without a
// name.
std::string names(const PanelTabList& list) {
  std::string text;
  for (const PanelTab& t : list.tabs) {
    if (!text.empty()) text += ',';
    text += t.name.ToStdString();
  }
  return text;
}

// A list of three tabs that counts its change notices.
struct CountedList {
  CountedList() {
    // The callback holds this, so the object must stay where it was built.
    list.onChanged = [this] { ++changes; };
    list.add(tab("a", "/a"));
    list.add(tab("b", "/b"));
    // The tabs now have ids 1, 2 and 3; this one has a filter as its only target.
    list.add(tab("c", "", 7));
    // The adds above were counted too; from here only the test's own edits count.
    changes = 0;
  }
  PanelTabList list;
  int changes = 0;
};

TEST(PanelTabList, AddRefusesTabsWithoutNameOrTargetAndGivesFreshIds) {
  struct Case {
    PanelTab tab;
    bool stored;
  };
  const std::vector<Case> cases = {
      {tab("", "/x"), false}, {tab("n", ""), false},   {tab("n", "", 0), false},
      {tab("n", "/x"), true}, {tab("n", "", 3), true}, {tab("n", "/x", 3), true},
  };
  for (const Case& c : cases) {
    PanelTabList list;
    int changes = 0;
    list.onChanged = [&] { ++changes; };
    PanelTab carried = c.tab;
    carried.id = 99;  // an id brought along is never kept
    list.add(carried);
    EXPECT_EQ(list.size(), c.stored ? 1u : 0u) << c.tab.name << "|" << c.tab.directory;
    EXPECT_EQ(changes, c.stored ? 1 : 0);
    if (c.stored) {
      EXPECT_EQ(list[0].id, 1u);
    }
  }
}

TEST(PanelTabList, IdsOnlyGrowEvenAfterRemovalsAndReplaceAll) {
  CountedList c;
  // Id 3 goes with the last tab, yet the next tab gets 4: a freed id is not given out again.
  c.list.removeAt(2);
  c.list.add(tab("d", "/d"));
  EXPECT_EQ(c.list[2].id, 4u);
  // A saved session's ids are not trusted.
  c.list.replaceAll({tab("x", "/x"), tab("y", "/y")});
  EXPECT_EQ(c.list[0].id, 5u);
  EXPECT_EQ(c.list[1].id, 6u);
  EXPECT_EQ(c.list.indexOf(6), 1);
  EXPECT_EQ(c.list.indexOf(1), -1);
  EXPECT_EQ(c.list.indexOf(0), -1);
}

TEST(PanelTabList, ReplaceKeepsIdAndPlaceAndRefusesWhatAddRefuses) {
  CountedList c;
  c.list.replaceAt(1, tab("B", "/bb", 2));
  EXPECT_EQ(c.list[1].id, 2u);
  EXPECT_EQ(c.list[1].name, "B");
  EXPECT_EQ(c.list[1].filterId, 2u);
  EXPECT_EQ(c.changes, 1);
  c.list.replaceAt(1, tab("", "/bb"));
  // Place 3 is one past the last of three tabs.
  c.list.replaceAt(3, tab("z", "/z"));
  EXPECT_EQ(c.list[1].name, "B");
  EXPECT_EQ(c.changes, 1);
}

TEST(PanelTabList, MoveCutsTheTargetToTheLastPlace) {
  struct Case {
    std::size_t from;
    std::size_t to;
    const char* order;
    bool changed;
  };
  const std::vector<Case> cases = {
      {0, 2, "b,c,a", true},
      {2, 0, "c,a,b", true},
      {0, 1, "b,a,c", true},
      {1, 99, "a,c,b", true},
      {0, static_cast<std::size_t>(-1), "b,c,a", true},  // a step left of 0, unsigned
      {2, 5, "a,b,c", false},
      {1, 1, "a,b,c", false},
      {3, 0, "a,b,c", false},
  };
  for (const Case& k : cases) {
    CountedList c;
    // Ids start at 1, so 0 can mark the case whose from has no tab and skip the id check below.
    const std::uint64_t movedId = k.from < 3 ? c.list[k.from].id : 0;
    c.list.move(k.from, k.to);
    EXPECT_EQ(names(c.list), k.order) << k.from << "->" << k.to;
    EXPECT_EQ(c.changes, k.changed ? 1 : 0) << k.from << "->" << k.to;
    if (movedId) {
      EXPECT_GE(c.list.indexOf(movedId), 0);
    }
  }
  // With no tabs there is no last place to cut to, and size() - 1 would wrap around.
  PanelTabList empty;
  empty.move(0, 0);
  EXPECT_TRUE(empty.empty());
}

TEST(PanelTabList, FindComparesNameExactlyAndFoldersAsPaths) {
  PanelTabList list;
  list.add(tab("Docs", "/home/u/Docs", 4));
  list.add(tab("Only", "", 4));
  struct Case {
    PanelTab probe;
    std::int64_t index;
  };
  const std::vector<Case> cases = {
      {tab("Docs", "/home/u/Docs", 4), 0},
      {tab("Docs", "/home/u/Docs/", 4), 0},
      {tab("docs", "/home/u/Docs", 4), -1},
      {tab("Docs", "/home/u/docs", 4), -1},  // names differ in case on Linux
      {tab("Docs", "/home/u/Docs", 5), -1},
      {tab("Only", "", 4), 1},
      {tab("Only", "/", 4), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.find(c.probe), c.index) << c.probe.name << "|" << c.probe.directory;
  }
}

TEST(PanelTabList, DroppingAFilterKeepsFolderTabsAndNotifiesOnce) {
  PanelTabList list;
  list.add(tab("both", "/x", 7));
  list.add(tab("only", "", 7));
  list.add(tab("other", "", 8));
  list.add(tab("only2", "", 7));
  int changes = 0;
  list.onChanged = [&] { ++changes; };
  EXPECT_EQ(list.indicesWithFilter(7), (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_TRUE(list.indicesWithFilter(0).empty());
  list.dropFilter(0);
  list.dropFilter(9);
  EXPECT_EQ(changes, 0);
  // Tabs 1 and 3 have no folder and go, while tab 0 keeps its folder and only loses the filter:
  // three tabs touched, one notice.
  list.dropFilter(7);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(names(list), "both,other");
  EXPECT_EQ(list[0].filterId, 0u);
  EXPECT_EQ(list[0].directory, "/x");
}

TEST(PanelTabs, CyclingRunsThroughAllAndWraps) {
  struct Case {
    int active;
    int count;
    int step;
    int expected;
  };
  // An index of -1 is a stop of its own beside the tabs, so three tabs make a ring of four: 2
  // steps forward to -1, and -1 steps back to 2. With no tabs only -1 is left.
  const std::vector<Case> cases = {
      {-1, 0, 1, -1}, {-1, 1, 1, 0},  {0, 1, 1, -1}, {-1, 1, -1, 0}, {-1, 3, -1, 2},
      {2, 3, 1, -1},  {0, 3, -1, -1}, {1, 3, 1, 2},  {1, 3, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cycledTabIndex(c.active, c.count, c.step), c.expected)
        << c.active << " of " << c.count << " step " << c.step;
  }
}

TEST(PanelTabs, ANewTabIsNamedAfterTheFolderItShows) {
  struct Case {
    const char* directory;
    const char* name;
  };
  // The root has no last component and keeps its slash as the name.
  const std::vector<Case> cases = {
      {"/home/u/Downloads", "Downloads"},
      {"/home/u/Downloads/", "Downloads"},
      {"/", "/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tabNameForDirectory(c.directory), c.name) << c.directory;
}

}  // namespace
}  // namespace tsl
