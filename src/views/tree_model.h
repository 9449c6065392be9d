// What the directory tree shows, without its window: the starting points, the directories a
// build delivered (as stable node indexes), which of them are expanded and shown as rows, the
// cursor, and the marks kept per directory so that they survive collapsing and expanding.
//
// A marked directory stands for its whole subtree: nothing below it can carry a mark of its
// own. In the system selection mode the cursor's directory is marked automatically; that mark
// is never counted and goes as soon as the user marks anything.
//
// The window (TreeView) supplies what needs a display or a thread through the virtual hooks
// at the end; by default they do nothing, so the model is tested on its own. GUI thread only.
#pragma once

#include "jobs/tree_build_job.h"
#include "platform/volumes.h"
#include "views/listing_view.h"
#include "views/mark_selection.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace tsl {

struct TreeNode {
  wxString name;  // the root's is the root path
  wxString path;
  std::int32_t parentIndex = -1;
  std::int32_t depth = 0;
  bool expanded = true;
  bool present = true;       // false once a refresh found it gone; nodes are never removed
  wxString key;              // pathKey(path), filled on first use
  bool otherVolume = false;  // a mount point whose contents are fetched when expanded
  bool fetched = false;      // those contents were asked for
};

// The child key lies strictly below the parent key (whole components; "/" holds every other
// absolute path). Both are pathKey forms.
bool isStrictlyUnder(const wxString& childKey, const wxString& parentKey);
// The starting point for a location: the longest path containing it by whole components, the
// later of equal ones; -1 when none does.
int pickStartingPointIndex(const std::vector<std::pair<wxString, wxString>>& points,
                           const wxString& location);
// The name given to a tree rooted at path: its last component, or the path for "/".
wxString lastComponent(const wxString& path);
// The directories the tree collapses on arrival, by the autoCollapseDirs patterns.
bool isAutoCollapsed(const wxString& name, const wxString& path);

class TreeModel : public MarkSelection {
 public:
  enum class Mode { startingPoints = 0, tree = 1 };

  // At most this many directories are watched, those nearest to the root first.
  static constexpr size_t kWatchLimit = 512;

  TreeModel() = default;
  ~TreeModel() override = default;

  // Fills the starting points; the window calls it once it can answer its hooks.
  void initStartingPoints();

  // --- reading ---
  Mode mode() const { return mode_; }
  bool inTree() const { return mode_ == Mode::tree; }
  const std::vector<std::pair<wxString, wxString>>& startingPoints() const {
    return startingPointList_;
  }
  const std::vector<TreeNode>& nodes() const { return nodes_; }
  const std::vector<std::vector<int>>& childLists() const { return children_; }
  const std::vector<int>& rows() const { return rows_; }
  int rowCount() const;
  int headerOffset() const { return inTree() && showParentRow_ ? 1 : 0; }
  int nodeAtRow(int row) const;
  int rowOfNode(int node) const;
  int cursorNode() const { return cursorNode_; }
  int firstRow() const { return firstRow_; }
  int scrollX() const { return scrollX_; }
  bool building() const { return building_; }
  bool showsParentRow() const { return showParentRow_; }
  const wxString& rootPath() const { return rootPath_; }
  const wxString& rootLabel() const { return rootLabel_; }
  const wxString& pendingSelect() const { return pendingSelect_; }
  int explicitMarkCount() const { return explicitMarkCount_; }
  int cursorMarkNode() const { return cursorMarkNode_; }
  bool nodeMarked(int n) const { return n >= 0 && size_t(n) < nodeMarks_.size() && nodeMarks_[n]; }
  bool nodeCovered(int n) const {
    return n >= 0 && size_t(n) < coveredNodes_.size() && coveredNodes_[n];
  }
  // Children to show, or a mount point whose contents can still be fetched.
  bool hasChildren(int n) const;
  bool canFetch(int n) const;
  bool isLastChild(int n) const;
  // Node 0 shows the root label, every other node its name.
  wxString nodeText(int n) const;
  wxString rowText(int row) const;
  wxString nodeKey(int n);
  std::uint64_t volumeKey() const { return volumeKey_; }
  // Grows at every new tree or return to the starting points: late answers about an older
  // tree are recognised by it.
  std::uint64_t generation() const { return generation_; }

  // --- the operations of the panel, the keys and the mouse ---
  void showTree(const wxString& path);
  void showTreeAt(const wxString& root, const wxString& selectPath);
  void revealPath(const wxString& path);
  void showStartingPoints();
  void goToParent();
  void stepUpFrom(int node);
  void expandBranch();
  void collapseBranch();
  void expandLevel();
  void collapseLevel();
  void expandThroughLevel();
  void collapseFromLevel();
  void toggleExpanded(int node);
  std::vector<std::pair<wxString, wxString>> directoryNodes() const;
  wxString cursorPath() const;
  bool containsPath(const wxString& path) const;
  void setLocation(const wxString& location);  // setModel's part
  void reloadStartingPoints();
  bool checkRootGone();
  void applyAutoCollapse();
  void startBuild(const wxString& path, const wxString& label, bool withParentRow);
  void leaveTree();
  void cancelBuild();
  void moveTreeCursor(int row, bool extend, bool keepMarks);
  void ensureRowVisible(int row);
  void setFirstRow(int row);  // clamped
  void setScrollX(int x) { scrollX_ = x; }
  int pageRowCount() const { return pageRows(); }
  int largestFirstRow() const;

  // --- deliveries of the build jobs ---
  void mergeBatch(std::vector<TreeItem> items);
  void mergeFetched(int node, std::vector<TreeItem> items);
  void finishFetch(int node);
  void finishBuild(bool cancelled);

  // --- marks (the listing interfaces' answers) ---
  CursorEntry treeCursorEntry() const;
  MarkedSet treeMarkedSet() const;
  bool treeHasActionTarget() const;
  wxString treeStatusText() const;
  wxString treeMarkedText(int form, bool noHomeAbbreviation) const;
  wxString cursorLabel() const;
  int treeCountMatching(const NameMatcher& matcher) const;
  void treeMarkMatching(const NameMatcher& matcher, bool mark);
  void treeInvertMarks();
  bool treeClearMarks();
  void treeApplySelectionMode();
  void treeSetCursorIndex(int row);
  void toggleCursorMark();
  void toggleMarkAt(int row);
  int siblingStepRow(bool down);
  int siblingTarget(bool extend, int row);
  int siblingClickRow(int row);

  // --- refresh after changes on disk ---
  // The expanded directories to watch, in node order, at most kWatchLimit.
  std::vector<wxString> watchedPaths(size_t limit = kWatchLimit) const;
  // The first present node with this key; -1 when none.
  int findPresentNode(const wxString& key);
  // Merges a fresh listing of node n's subdirectories: gone ones leave with their subtrees
  // and their marks, new ones arrive collapsed in name order. True when the tree changed.
  bool applyListing(int n, const std::vector<Subdirectory>& listing);
  // After one or more listings were applied.
  void afterRefresh(bool changed);

  // --- MarkSelection ---
  int count() const override { return rowCount(); }
  bool isParentRow(int row) const override;
  const wxString& name(int row) const override;
  bool isDirectory(int) const override { return true; }
  std::int64_t size(int) const override { return 0; }
  wxString path(int row) const override;
  int cursor() const override { return cursorRow; }
  void setCursor(int row) override;
  FileSystemModel* model() const override { return nullptr; }
  void cursorChanged() override { ensureRowVisible(cursorRow); }
  void marksChanged(bool userMarked, bool cursorMoved) override;

  // Listeners; the window wires the panel's callbacks to them.
  std::function<void(size_t)> cursorListener;
  std::function<void(const wxString&)> statusListener;
  std::function<void()> titleListener;

  // Rows a page shows when there is no window (tests).
  int pageRowsWithoutWindow = 20;

 protected:
  // --- hooks for the window ---
  virtual int pageRows() const { return pageRowsWithoutWindow; }
  virtual void viewChanged() {}    // repaint
  virtual void scrollChanged() {}  // update the scroll bars
  virtual void ensureNodeTextVisible(int row) { (void)row; }
  virtual void beep() {}
  virtual void notifyMarksChanged() {}
  virtual void watchChanged() {}  // the set of watched directories may differ
  virtual void stopWatching() {}
  virtual void launchBuild(const wxString& path, std::uint64_t volume) {
    (void)path;
    (void)volume;
  }
  virtual void retireBuild() {}  // park the running build, if any
  virtual void launchFetch(int node, const wxString& path) {
    (void)node;
    (void)path;
  }
  virtual std::vector<VolumeEntry> volumes() const { return listVolumes(); }
  virtual wxString homeDirectory() const;
  virtual bool directoryExists(const wxString& path) const;

  void sendStatus() const;
  void raiseCursor() const;
  void raiseTitle() const;

  int cursorRow = -1;

 private:
  void fillStartingPoints();
  void pickStartingPoint();
  void resetStartingPointMarks();
  void rebuildRows();
  void keepCursorNode();
  void afterRowsChanged();
  void selectPending();
  int referenceNode() const;
  // Per node: whether it is node or lies below it.
  std::vector<bool> branchOf(int node) const;
  void setExpansion(const std::function<bool(int)>& pick, bool expanded);
  void resizeNodeBits();
  void setTreeAnchor(int row);
  void syncNodeMarksFromRows(bool reset);
  void followCursorMark();
  void reconcileMarks();
  void dropCursorMark();
  bool collapseSiblingsBetween(int a, int b);
  void restoreAnchorRows();
  bool countsAsExplicit(int n) const;
  void appendNode(TreeNode node);

  Mode mode_ = Mode::startingPoints;
  std::vector<std::pair<wxString, wxString>> startingPointList_;
  wxString rootLabel_;
  wxString rootPath_;
  bool showParentRow_ = true;
  std::vector<TreeNode> nodes_;
  std::vector<std::vector<int>> children_;
  std::vector<int> rows_;
  std::vector<int> rowIndex_;  // per node: its position in rows_, -1 when not shown
  int cursorNode_ = -1;
  int firstRow_ = 0;
  int scrollX_ = 0;
  bool building_ = false;
  std::uint64_t volumeKey_ = 0;
  std::uint64_t generation_ = 0;
  wxString pendingSelect_;
  wxString lastLocation_;
  // Build sequence position -> node index, for the main build and each fetched mount point.
  std::vector<int> buildMap_;
  std::map<int, std::vector<int>> fetchMaps_;
  // Mount points being read because the folder to select lies below them: the selection waits
  // for them as it waits for the build.
  std::set<int> revealFetches_;
  std::vector<bool> nodeMarks_;
  std::vector<bool> coveredNodes_;
  int explicitMarkCount_ = 0;
  int anchorNode_ = -1;
  std::vector<bool> anchorNodeMarks_;
  int cursorMarkNode_ = -1;
};

}  // namespace tsl
