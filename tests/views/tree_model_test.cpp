#include "views/tree_model.h"

#include "core/preferences.h"

#include <gtest/gtest.h>
#include <wx/time.h>

#include <set>

namespace tsl {
namespace {

// A model whose surroundings are fixed: which directories exist, the home directory and the
// volumes, and no real build (batches are handed in by the test).
class FakeTree : public TreeModel {
 public:
  std::set<wxString> existing;
  wxString home;
  std::vector<VolumeEntry> volumeList;
  std::vector<wxString> launched;
  std::vector<int> fetched;
  int retired = 0;
  int beeps = 0;

  FakeTree() { initStartingPoints(); }

  std::map<wxString, MeasuredSize>& measuredMap() { return measuredSizes; }

 protected:
  std::vector<VolumeEntry> volumes() const override { return volumeList; }
  wxString homeDirectory() const override { return home; }
  bool directoryExists(const wxString& p) const override { return existing.count(p) > 0; }
  void launchBuild(const wxString& p, std::uint64_t) override { launched.push_back(p); }
  void retireBuild() override { ++retired; }
  void launchFetch(int node, const wxString&) override { fetched.push_back(node); }
  void beep() override { ++beeps; }
};

// Items of one build from (name, parent position) pairs; the root is /r.
std::vector<TreeItem> items(std::initializer_list<std::pair<const char*, int>> list,
                            std::vector<TreeItem>* all = nullptr) {
  std::vector<TreeItem> local;
  std::vector<TreeItem>& seq = all ? *all : local;
  const size_t start = seq.size();
  for (const auto& [name, parent] : list) {
    TreeItem item;
    if (parent < 0) {
      item.name = item.path = "/r";
    } else {
      item.name = name;
      item.path = seq[parent].path + "/" + name;
      item.parentIndex = parent;
      item.depth = seq[parent].depth + 1;
    }
    seq.push_back(item);
  }
  return std::vector<TreeItem>(seq.begin() + static_cast<std::ptrdiff_t>(start), seq.end());
}

std::vector<wxString> shownNames(const TreeModel& t) {
  std::vector<wxString> names;
  for (int n : t.rows()) names.push_back(t.nodes()[n].name);
  return names;
}

class TreeModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    selectionMode = SelectionMode::System;
    autoCollapseGit = true;
  }
  void TearDown() override { selectionMode = SelectionMode::System; }

  // /r with a (x, y), b, c (z): positions 0 r, 1 a, 2 b, 3 c, 4 x, 5 y, 6 z.
  void buildSample(FakeTree& t, bool withParentRow = false) {
    t.startBuild("/r", "r", withParentRow);
    t.mergeBatch(items({{"", -1}, {"a", 0}, {"b", 0}, {"c", 0}, {"x", 1}, {"y", 1}, {"z", 3}}));
    t.finishBuild(false);
  }
};

TEST_F(TreeModelTest, StartingPointsAndThePickedRow) {
  FakeTree t;
  t.home = "/home/me";
  t.existing = {"/home/me"};
  t.volumeList = {{"/", "/"}, {"/data", "Data (/data)"}};
  t.reloadStartingPoints();
  ASSERT_EQ(t.startingPoints().size(), 3u);
  EXPECT_EQ(t.startingPoints()[0].second, "$HOME");
  EXPECT_EQ(t.startingPoints()[2].second, "Data (/data)");
  EXPECT_EQ(t.cursor(), 0);
  EXPECT_EQ(t.rowCount(), 3);

  t.setLocation("/home/me/src");
  EXPECT_EQ(t.cursor(), 0);
  t.setLocation("/data/x");
  EXPECT_EQ(t.cursor(), 2);
  // Whole components only: /datax is not on /data.
  t.setLocation("/datax");
  EXPECT_EQ(t.cursor(), 1);
}

TEST_F(TreeModelTest, PathContainmentIsByWholeComponents) {
  struct Case {
    const char* child;
    const char* parent;
    bool under;
  } cases[] = {
      {"/tmp/x", "/tmp", true},
      {"/tmpdata", "/tmp", false},
      {"/home/anna", "/home/ann", false},
      {"/home/ann/x", "/home/ann", true},
      {"/tmp", "/tmp", false},
      {"/x", "/", true},
      {"/", "/", false},
      {"/Tmp/x", "/tmp", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isStrictlyUnder(c.child, c.parent), c.under) << c.child << " under " << c.parent;

  const std::vector<std::pair<wxString, wxString>> points = {
      {"/home/ann", "$HOME"}, {"/tmp", "/tmp"}, {"/", "/"}, {"/home", "home"}};
  EXPECT_EQ(pickStartingPointIndex(points, "/home/anna/x"), 3);
  EXPECT_EQ(pickStartingPointIndex(points, "/home/ann/x"), 0);
  EXPECT_EQ(pickStartingPointIndex(points, "/tmpdata"), 2);
  EXPECT_EQ(pickStartingPointIndex(points, "/tmp/"), 1);
  EXPECT_EQ(pickStartingPointIndex(points, ""), -1);

  EXPECT_EQ(lastComponent("/"), "/");
  EXPECT_EQ(lastComponent("/data/projects/"), "projects");
}

TEST_F(TreeModelTest, FirstBatchShowsTheRootAndItsChildrenInOrderWithTheCursorOnTheRoot) {
  FakeTree t;
  t.showTree("/data/projects");
  EXPECT_EQ(t.rootLabel(), "projects");
  EXPECT_FALSE(t.showsParentRow());
  EXPECT_TRUE(t.building());
  ASSERT_EQ(t.launched.size(), 1u);
  std::vector<TreeItem> seq;
  TreeItem root;
  root.name = root.path = "/data/projects";
  seq.push_back(root);
  for (const char* n : {"A", "b", "C"}) {
    TreeItem i;
    i.name = n;
    i.path = wxString("/data/projects/") + n;
    i.parentIndex = 0;
    i.depth = 1;
    seq.push_back(i);
  }
  t.mergeBatch(seq);
  EXPECT_EQ(shownNames(t), (std::vector<wxString>{"/data/projects", "A", "b", "C"}));
  EXPECT_EQ(t.cursor(), 0);
  EXPECT_EQ(t.cursorNode(), 0);
  // System mode: the cursor's directory is marked automatically but counts for nothing.
  EXPECT_TRUE(t.isMarked(0));
  EXPECT_EQ(t.explicitMarkCount(), 0);
  EXPECT_EQ(t.treeStatusText(), "/data/projects");
  EXPECT_TRUE(t.treeMarkedSet().fromCursor);
  EXPECT_EQ(t.treeMarkedText(0, false), "projects");

  t.cancelBuild();
  EXPECT_FALSE(t.building());
  EXPECT_EQ(t.rows().size(), 4u);
}

TEST_F(TreeModelTest, BatchesKeepTheCursorOnItsNodeAndAutoCollapseHidesGit) {
  FakeTree t;
  t.startBuild("/r", "r", false);
  std::vector<TreeItem> seq;
  t.mergeBatch(items({{"", -1}, {".git", 0}, {"a", 0}}, &seq));
  t.moveTreeCursor(2, false, false);  // on a
  ASSERT_EQ(t.cursorNode(), 2);
  t.mergeBatch(items({{"objects", 1}, {"a1", 2}}, &seq));
  // .git arrived collapsed, so its child is not shown; a stays under the cursor.
  EXPECT_EQ(shownNames(t), (std::vector<wxString>{"/r", ".git", "a", "a1"}));
  EXPECT_EQ(t.cursorNode(), 2);
  EXPECT_EQ(t.cursor(), 2);

  // A root whose name matches is never collapsed.
  FakeTree u;
  u.startBuild("/w/.git", ".git", false);
  TreeItem r;
  r.name = r.path = "/w/.git";
  TreeItem c;
  c.name = "hooks";
  c.path = "/w/.git/hooks";
  c.parentIndex = 0;
  c.depth = 1;
  u.mergeBatch({r, c});
  EXPECT_EQ(u.rows().size(), 2u);
}

TEST_F(TreeModelTest, ExpansionOperations) {
  FakeTree t;
  buildSample(t);
  ASSERT_EQ(shownNames(t), (std::vector<wxString>{"/r", "a", "x", "y", "b", "c", "z"}));

  t.moveTreeCursor(1, false, false);  // a
  t.toggleExpanded(1);
  EXPECT_EQ(shownNames(t), (std::vector<wxString>{"/r", "a", "b", "c", "z"}));
  t.toggleExpanded(2);  // b has no children: nothing
  EXPECT_EQ(t.rows().size(), 5u);

  // Collapsing the root's level from a child's level collapses every depth-1 node.
  t.collapseLevel();
  EXPECT_EQ(shownNames(t), (std::vector<wxString>{"/r", "a", "b", "c"}));
  t.expandLevel();
  EXPECT_EQ(shownNames(t), (std::vector<wxString>{"/r", "a", "x", "y", "b", "c", "z"}));

  // Collapsing an ancestor of the cursor's node keeps the cursor's row number.
  t.moveTreeCursor(3, false, false);  // y
  t.toggleExpanded(1);
  EXPECT_EQ(t.cursor(), 3);
  EXPECT_EQ(t.nodes()[t.cursorNode()].name, "c");
  t.moveTreeCursor(0, false, false);
  t.collapseBranch();
  EXPECT_EQ(shownNames(t), (std::vector<wxString>{"/r"}));
  t.expandThroughLevel();
  EXPECT_EQ(shownNames(t), (std::vector<wxString>{"/r", "a", "b", "c"}));
  t.moveTreeCursor(3, false, false);  // c
  t.expandBranch();
  EXPECT_EQ(shownNames(t), (std::vector<wxString>{"/r", "a", "b", "c", "z"}));
  t.moveTreeCursor(4, false, false);  // z
  t.collapseFromLevel();              // depth >= 2: nothing with children there
  t.moveTreeCursor(1, false, false);
  t.collapseFromLevel();
  EXPECT_EQ(shownNames(t), (std::vector<wxString>{"/r", "a", "b", "c"}));
}

TEST_F(TreeModelTest, ExpandLevelReachesIntoCollapsedBranches) {
  FakeTree t;
  t.startBuild("/r", "r", false);
  // 0 r, 1 a, 2 d, 3 b (in a), 4 e (in d), 5 c (in b), 6 f (in e)
  t.mergeBatch(items({{"", -1}, {"a", 0}, {"d", 0}, {"b", 1}, {"e", 2}, {"c", 3}, {"f", 4}}));
  t.toggleExpanded(4);
  t.toggleExpanded(2);
  t.toggleExpanded(3);
  ASSERT_EQ(shownNames(t), (std::vector<wxString>{"/r", "a", "b", "d"}));
  t.moveTreeCursor(2, false, false);  // b, depth 2
  t.expandLevel();
  EXPECT_EQ(shownNames(t), (std::vector<wxString>{"/r", "a", "b", "c", "d"}));
  EXPECT_TRUE(t.nodes()[4].expanded);  // e, still hidden under d
  t.moveTreeCursor(4, false, false);   // d
  t.toggleExpanded(2);
  EXPECT_EQ(shownNames(t), (std::vector<wxString>{"/r", "a", "b", "c", "d", "e", "f"}));
}

TEST_F(TreeModelTest, MarksCoverSubtreesAndFeedTheMarkedSet) {
  FakeTree t;
  buildSample(t);
  t.moveTreeCursor(2, false, false);  // x
  t.toggleCursorMark();               // system mode: the automatic mark goes
  EXPECT_EQ(t.explicitMarkCount(), 0);
  t.toggleCursorMark();
  EXPECT_EQ(t.explicitMarkCount(), 1);
  t.moveTreeCursor(1, false, true);  // a, keeping the marks
  t.toggleCursorMark();
  // x is now covered by a: it loses its mark, and Space on it only beeps.
  EXPECT_EQ(t.explicitMarkCount(), 1);
  EXPECT_TRUE(t.nodeCovered(4));
  EXPECT_FALSE(t.nodeMarked(4));
  t.moveTreeCursor(2, false, true);
  t.toggleCursorMark();
  EXPECT_EQ(t.beeps, 1);

  MarkedSet set = t.treeMarkedSet();
  ASSERT_EQ(set.items.size(), 1u);
  EXPECT_EQ(set.items[0].path, "/r/a");
  EXPECT_EQ(set.directory, "/r");
  EXPECT_EQ(set.kind, MarkedSet::kTree);
  EXPECT_FALSE(set.fromCursor);
  EXPECT_EQ(t.treeStatusText(), "1 selected, 0+ bytes");
  t.setMeasuredSize("/r/a", DirTotals{3, 1, 999}, true, nullptr);
  EXPECT_EQ(t.treeStatusText(), "1 selected, 999 bytes");

  // Marking the root takes in the whole tree.
  t.moveTreeCursor(0, false, true);
  t.toggleCursorMark();
  EXPECT_EQ(t.explicitMarkCount(), 1);
  for (int n = 1; n < static_cast<int>(t.nodes().size()); ++n) EXPECT_TRUE(t.nodeCovered(n));
  set = t.treeMarkedSet();
  ASSERT_EQ(set.items.size(), 1u);
  EXPECT_EQ(set.items[0].path, "/r");
  EXPECT_EQ(set.directory, "/");
  EXPECT_TRUE(t.treeClearMarks());
  EXPECT_EQ(t.explicitMarkCount(), 0);
}

TEST_F(TreeModelTest, MaskMatchesCountOnlyTheOutermost) {
  FakeTree t;
  t.startBuild("/r", "r", false);
  t.mergeBatch(items({{"", -1}, {"src", 0}, {"lib", 0}, {"src", 1}, {"src", 2}}));
  t.finishBuild(false);
  const NameMatcher isSrc = [](const wxString& n) { return n == "src"; };
  EXPECT_EQ(t.treeCountMatching(isSrc), 2);
  t.treeMarkMatching(isSrc, true);
  EXPECT_EQ(t.explicitMarkCount(), 2);
  EXPECT_TRUE(t.nodeMarked(1));
  EXPECT_FALSE(t.nodeMarked(3));
  EXPECT_TRUE(t.nodeMarked(4));
  t.treeInvertMarks();
  // The root gets marked and covers everything else.
  EXPECT_EQ(t.explicitMarkCount(), 1);
  EXPECT_TRUE(t.nodeMarked(0));

  t.startBuild("/r", "r", false);
  t.mergeBatch(items({{"", -1}, {"src", 0}}));
  t.treeMarkMatching(isSrc, true);
  EXPECT_FALSE(t.treeClearMarks()) << "no clearing while building";
  t.finishBuild(false);
  EXPECT_TRUE(t.treeClearMarks());
  EXPECT_EQ(t.explicitMarkCount(), 0);
}

TEST_F(TreeModelTest, ShiftStepsStayAmongSiblings) {
  FakeTree t;
  buildSample(t);
  t.moveTreeCursor(1, false, false);  // a, expanded, next sibling b
  const int target = t.siblingStepRow(true);
  t.moveTreeCursor(target, true, false);
  EXPECT_EQ(shownNames(t), (std::vector<wxString>{"/r", "a", "b", "c", "z"}));
  EXPECT_EQ(t.cursorNode(), 2);
  EXPECT_TRUE(t.isMarked(1));
  EXPECT_TRUE(t.isMarked(2));
  EXPECT_EQ(t.explicitMarkCount(), 2);
  // The last child steps one row like a plain move.
  t.moveTreeCursor(4, false, false);  // z
  EXPECT_EQ(t.siblingStepRow(true), 5);
}

TEST_F(TreeModelTest, RevealSelectsTheDeepestDeliveredAncestorThenTheNode) {
  FakeTree t;
  t.volumeList = {{"/", "/"}, {"/r", "R (/r)"}};
  t.startBuild("/r", "r", false);
  std::vector<TreeItem> seq;
  t.mergeBatch(items({{"", -1}, {"a", 0}}, &seq));
  t.revealPath("/r/a/deep");
  EXPECT_EQ(t.cursorNode(), 1);
  EXPECT_EQ(t.pendingSelect(), "/r/a/deep");
  t.mergeBatch(items({{"deep", 1}}, &seq));
  EXPECT_EQ(t.cursorNode(), 2);
  EXPECT_TRUE(t.pendingSelect().empty());

  t.revealPath("/r/a/never");
  EXPECT_EQ(t.cursorNode(), 1);
  t.finishBuild(false);
  EXPECT_TRUE(t.pendingSelect().empty());

  // Outside the tree: a new tree at the volume, with the ".." row and the volume's label.
  t.revealPath("/elsewhere/x");
  EXPECT_EQ(t.rootPath(), "/");
  EXPECT_EQ(t.rootLabel(), "/");
  EXPECT_TRUE(t.showsParentRow());
  EXPECT_EQ(t.pendingSelect(), "/elsewhere/x");
  EXPECT_FALSE(t.containsPath("/elsewhere")) << "nothing delivered yet";
  TreeItem slash;
  slash.name = slash.path = "/";
  t.mergeBatch({slash});
  EXPECT_TRUE(t.containsPath("/elsewhere"));
  EXPECT_FALSE(t.containsPath(""));
}

TEST_F(TreeModelTest, ParentRowLeadsBackToTheStartingPoints) {
  FakeTree t;
  t.volumeList = {{"/", "/"}, {"/r", "R"}};
  t.setLocation("/r/a");
  buildSample(t, true);
  EXPECT_EQ(t.rowCount(), 8);
  EXPECT_TRUE(t.isParentRow(0));
  EXPECT_EQ(t.cursor(), 1);  // the root, below ".."
  t.goToParent();            // on the root: to the ".." row
  EXPECT_EQ(t.cursor(), 0);
  EXPECT_EQ(t.treeCursorEntry().name, "..");
  EXPECT_TRUE(t.treeCursorEntry().isParent);
  t.goToParent();
  EXPECT_FALSE(t.inTree());
  EXPECT_EQ(t.cursor(), 1);  // the starting point holding the last location
  EXPECT_EQ(t.cursorPath(), "/r");
}

TEST_F(TreeModelTest, RelistingAddsCollapsedDirectoriesAndDropsGoneOnesWithTheirMarks) {
  FakeTree t;
  t.startBuild("/r", "r", false);
  t.mergeBatch(items({{"", -1}, {"a", 0}, {"c", 0}, {"Docs", 0}, {"inner", 2}}));
  t.finishBuild(false);
  selectionMode = SelectionMode::Classic;
  t.moveTreeCursor(2, false, true);  // c
  t.toggleCursorMark();
  ASSERT_EQ(t.explicitMarkCount(), 1);
  t.setMeasuredSize("/r/c", DirTotals{1, 1, 10}, true, nullptr);

  const std::vector<Subdirectory> listing = {
      {"a", "/r/a", false}, {"b", "/r/b", false}, {"docs", "/r/docs", false}};
  const int root = t.findPresentNode("/r");
  ASSERT_EQ(root, 0);
  EXPECT_TRUE(t.applyListing(root, listing));
  t.afterRefresh(true);
  // b sits between a and Docs, collapsed; Docs is the same directory as docs; c and its child
  // are gone, and so is their mark.
  EXPECT_EQ(shownNames(t), (std::vector<wxString>{"/r", "a", "b", "Docs"}));
  const int b = t.findPresentNode("/r/b");
  EXPECT_FALSE(t.nodes()[b].expanded);
  EXPECT_FALSE(t.hasChildren(b));
  EXPECT_EQ(t.explicitMarkCount(), 0);
  EXPECT_TRUE(t.treeMarkedSet().fromCursor);
  EXPECT_EQ(t.measured().count("/r/c"), 0u);
  EXPECT_EQ(t.findPresentNode("/r/c/inner"), -1);
  EXPECT_FALSE(t.applyListing(root, listing));
  EXPECT_EQ(t.watchedPaths(), (std::vector<wxString>{"/r", "/r/a", "/r/Docs"}));
  EXPECT_EQ(t.watchedPaths(2).size(), 2u);
}

TEST_F(TreeModelTest, MountPointsAreFetchedWhenOpened) {
  FakeTree t;
  t.startBuild("/r", "r", false);
  std::vector<TreeItem> seq = items({{"", -1}, {"home", 0}});
  seq[1].otherVolume = true;
  t.mergeBatch(seq);
  EXPECT_TRUE(t.hasChildren(1));
  // Until it is opened, a change report about it neither lists it nor watches it.
  EXPECT_FALSE(t.applyListing(1, {{"ann", "/r/home/ann", true}}));
  EXPECT_EQ(t.watchedPaths(), (std::vector<wxString>{"/r"}));
  t.toggleExpanded(1);
  EXPECT_EQ(t.fetched, (std::vector<int>{1}));
  TreeItem mount;
  mount.name = mount.path = "/r/home";
  TreeItem ann;
  ann.name = "ann";
  ann.path = "/r/home/ann";
  ann.parentIndex = 0;
  ann.depth = 1;
  TreeItem deep = ann;
  deep.name = "work";
  deep.path = "/r/home/ann/work";
  deep.parentIndex = 1;
  t.mergeFetched(1, {mount, ann, deep});
  EXPECT_EQ(shownNames(t), (std::vector<wxString>{"/r", "home", "ann", "work"}));
  EXPECT_EQ(t.nodes()[3].depth, 3);
  EXPECT_EQ(t.nodes()[3].parentIndex, 2);
}

TEST_F(TreeModelTest, RecentMeasurementTravelsWithTheMarkedSet) {
  FakeTree t;
  buildSample(t);
  t.moveTreeCursor(1, false, false);
  t.toggleCursorMark();
  t.toggleCursorMark();
  ASSERT_EQ(t.explicitMarkCount(), 1);
  auto records = std::make_shared<WalkRecords>();
  t.setMeasuredSize("/r/a", DirTotals{1, 1, 5}, true, records);
  optimizeWorkload = true;
  const std::int64_t now = wxGetLocalTimeMillis().GetValue();
  t.measuredMap()["/r/a"].measuredAt = now - 30000;
  EXPECT_TRUE(t.treeMarkedSet().items[0].measurement);
  t.measuredMap()["/r/a"].measuredAt = now - 90000;
  const MarkedSet set = t.treeMarkedSet();
  EXPECT_FALSE(set.items[0].measurement);
  EXPECT_EQ(set.items[0].measuredBytes, 5u);
}

}  // namespace
}  // namespace tsl
