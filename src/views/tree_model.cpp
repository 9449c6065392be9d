/*
 * Keeps a directory tree for a view, or the list of starting points while no tree is open. Nodes
 * sit in one array that only grows until it is cleared as a whole, with parents before their
 * children, so an index stays good and one pass in index order can work downwards. Batches from a
 * build or a fetch append nodes; then the rows are flattened again, the cursor is put back on its
 * node and the view is told. Marks belong to nodes and are mirrored into the row marks of the
 * shared selection code. A path still to be revealed waits in pendingSelect_ between batches.
 */
#include "views/tree_model.h"

#include "core/format_size.h"
#include "core/path_key.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/text.h"
#include "model/name_mask.h"
#include "model/path_relations.h"
#include "platform/file_status.h"

#include <fmt/format.h>
#include <wx/filename.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <algorithm>
#include <string>
#include <unordered_set>

namespace tsl {

namespace {

struct CollapsePattern {
  // A pattern with a slash is tested against the whole path key, any other against the bare
  // directory name.
  bool hasSlash = false;
  NameMatcher matcher;
};

// Compiled once per change of the pattern list, not per node.
const std::vector<CollapsePattern>& collapsePatterns() {
  static std::vector<CollapsePattern> cache;
  static int builtFor = -1;
  if (builtFor != autoCollapseDirsChanges()) {
    cache.clear();
    for (const wxString& pattern : autoCollapseDirs()) {
      if (pattern.empty()) continue;
      bool ok = false;
      // A pattern that does not compile is left out, so one bad entry does not disable the rest of
      // the list.
      NameMatcher m = makeNameMatcher(pattern, false, false, ok);
      if (ok && m) cache.push_back({pattern.Contains("/"), std::move(m)});
    }
    builtFor = autoCollapseDirsChanges();
  }
  return cache;
}

std::string lowerUtf8(const wxString& name) { return toFileName(name.Lower()); }

}  // namespace

// Both arguments must be path keys. The test for a slash right after the parent keeps "/usr/lib64"
// from counting as below "/usr/lib", and the length test keeps the parent itself out, with or
// without a slash at its end. The root needs its own case because its key already ends in the
// slash.
bool isStrictlyUnder(const wxString& childKey, const wxString& parentKey) {
  if (parentKey.empty()) return false;
  if (parentKey == "/") return childKey != "/" && childKey.StartsWith("/");
  return childKey.length() > parentKey.length() + 1 && childKey.StartsWith(parentKey) &&
         childKey[parentKey.length()] == '/';
}

// Picks the deepest point that is the location or contains it: for "/home/a", the point "/home"
// beats "/". A tie goes to the later entry, so a volume wins over a fixed directory with the same
// path, because fillStartingPoints adds the volumes last. Returns -1 when no point matches.
int pickStartingPointIndex(const std::vector<std::pair<wxString, wxString>>& points,
                           const wxString& location) {
  if (location.empty()) return -1;
  const wxString key = pathKey(location);
  int best = -1;
  size_t bestLength = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const wxString pointKey = pathKey(points[i].first);
    if (pointKey.empty()) continue;
    if (key != pointKey && !isStrictlyUnder(key, pointKey)) continue;
    if (best < 0 || pointKey.length() >= bestLength) {
      best = static_cast<int>(i);
      bestLength = pointKey.length();
    }
  }
  return best;
}

wxString lastComponent(const wxString& path) {
  const wxString key = pathKey(path);
  const int slash = key.Find('/', true);
  if (slash == wxNOT_FOUND) return key;
  const wxString last = key.Mid(slash + 1);
  // A key that ends in its slash, as the root's does, has nothing after it; the path itself then
  // serves as the label.
  return last.empty() ? path : last;
}

bool isAutoCollapsed(const wxString& name, const wxString& path) {
  for (const CollapsePattern& p : collapsePatterns())
    if (p.matcher(p.hasSlash ? pathKey(path) : name)) return true;
  return false;
}

// --- hooks with real defaults ---

wxString TreeModel::homeDirectory() const { return wxGetHomeDir(); }

bool TreeModel::directoryExists(const wxString& path) const { return tsl::isDirectory(path, 1); }

void TreeModel::sendStatus() const {
  if (statusListener) statusListener(treeStatusText());
}

void TreeModel::raiseCursor() const {
  // The listener takes an unsigned row, so the -1 of an empty list has to be stopped here.
  if (cursorListener && cursorRow >= 0 && cursorRow < rowCount())
    cursorListener(static_cast<size_t>(cursorRow));
}

void TreeModel::raiseTitle() const {
  if (titleListener) titleListener();
}

// --- rows and nodes ---

int TreeModel::rowCount() const {
  if (!inTree()) return static_cast<int>(startingPointList_.size());
  return static_cast<int>(rows_.size()) + headerOffset();
}

// Gives -1 for whatever has no node: the starting points, the ".." row, which falls below index 0
// once the header is taken off, and rows past the end. Callers rely on this instead of testing for
// each case.
int TreeModel::nodeAtRow(int row) const {
  if (!inTree()) return -1;
  const int i = row - headerOffset();
  if (i < 0 || i >= static_cast<int>(rows_.size())) return -1;
  return rows_[i];
}

// A node hidden in a folded branch has no row of its own, so the walk goes up and answers with the
// row of its nearest ancestor that has one. The result is therefore not proof that the node itself
// is on screen. It is -1 when no ancestor has a row either.
int TreeModel::rowOfNode(int node) const {
  for (int n = node; n >= 0 && n < static_cast<int>(nodes_.size()); n = nodes_[n].parentIndex) {
    if (n < static_cast<int>(rowIndex_.size()) && rowIndex_[n] >= 0)
      return rowIndex_[n] + headerOffset();
  }
  return -1;
}

// True for a mount point whose contents have not been asked for. The code that starts a fetch sets
// fetched first, so opening the node twice does not read it twice.
bool TreeModel::canFetch(int n) const {
  return n >= 0 && n < static_cast<int>(nodes_.size()) && nodes_[n].otherVolume &&
         !nodes_[n].fetched && nodes_[n].present;
}

// An unread mount point counts as having children, otherwise the user would get no way to open it.
// Children that have disappeared do not count.
bool TreeModel::hasChildren(int n) const {
  if (n < 0 || n >= static_cast<int>(children_.size())) return false;
  if (canFetch(n)) return true;
  for (int c : children_[n])
    if (nodes_[c].present) return true;
  return false;
}

bool TreeModel::isLastChild(int n) const {
  if (n < 0 || n >= static_cast<int>(nodes_.size())) return true;
  const int p = nodes_[n].parentIndex;
  if (p < 0) return true;
  // Only present siblings are drawn, so a gone later sibling leaves no line behind.
  const std::vector<int>& siblings = children_[p];
  for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
    if (!nodes_[*it].present) continue;
    return *it == n;
  }
  return true;
}

wxString TreeModel::nodeText(int n) const {
  if (n < 0 || n >= static_cast<int>(nodes_.size())) return {};
  // The root is drawn with the label its build was started with, while name() returns the node's
  // own name.
  return n == 0 ? rootLabel_ : nodes_[n].name;
}

wxString TreeModel::rowText(int row) const {
  if (!inTree()) {
    if (row < 0 || row >= static_cast<int>(startingPointList_.size())) return {};
    return startingPointList_[row].second;
  }
  if (isParentRow(row)) return "..";
  return nodeText(nodeAtRow(row));
}

// The key is worked out on first use and kept in the node, because selectPending and
// findPresentNode compare it across the whole tree. It needs no refresh, since a node's path is
// set before the node is appended and stays as it is.
wxString TreeModel::nodeKey(int n) {
  if (n < 0 || n >= static_cast<int>(nodes_.size())) return {};
  TreeNode& node = nodes_[n];
  if (node.key.empty() && !node.path.empty()) node.key = pathKey(node.path);
  return node.key;
}

bool TreeModel::isParentRow(int row) const { return inTree() && showParentRow_ && row == 0; }

const wxString& TreeModel::name(int row) const {
  // The result is a reference, so rows without a node need strings that outlive the call. A
  // reference into nodes_ holds only until the next node is appended or the tree is cleared.
  static const wxString kNone;
  static const wxString kParent("..");
  if (!inTree()) {
    if (row < 0 || row >= static_cast<int>(startingPointList_.size())) return kNone;
    return startingPointList_[row].second;
  }
  if (isParentRow(row)) return kParent;
  const int n = nodeAtRow(row);
  return n >= 0 ? nodes_[n].name : kNone;
}

wxString TreeModel::path(int row) const {
  // Starting points answer with an empty path here; cursorPath is what gives theirs.
  if (!inTree()) return {};
  const int n = nodeAtRow(row);
  return n >= 0 ? nodes_[n].path : wxString();
}

void TreeModel::setCursor(int row) {
  cursorRow = row;
  if (inTree()) cursorNode_ = nodeAtRow(row);
}

void TreeModel::marksChanged(bool userMarked, bool cursorMoved) {
  if (userMarked) notifyMarksChanged();
  viewChanged();
  if (cursorMoved) raiseCursor();
  sendStatus();
}

// --- starting points ---

void TreeModel::initStartingPoints() {
  fillStartingPoints();
  resetStartingPointMarks();
  scrollChanged();
}

void TreeModel::fillStartingPoints() {
  startingPointList_.clear();
  const wxString home = homeDirectory();
  // Each entry pairs a path with the text shown for it. The home and the fixed directories are
  // listed only if they exist; the volumes are taken as reported.
  if (!home.empty() && directoryExists(home)) startingPointList_.emplace_back(home, "$HOME");
  for (const char* fixed : {"/tmp", "/usr/local"})
    if (directoryExists(fixed)) startingPointList_.emplace_back(fixed, fixed);
  for (const VolumeEntry& v : volumes()) startingPointList_.emplace_back(v.path, v.label);
  const int n = static_cast<int>(startingPointList_.size());
  if (cursorRow < 0 && n > 0) cursorRow = 0;
  // A shorter list pulls the cursor back to its last entry, and an empty one leaves it at -1.
  cursorRow = std::min(cursorRow, n - 1);
}

void TreeModel::pickStartingPoint() {
  if (lastLocation_.empty()) return;
  const int found = pickStartingPointIndex(startingPointList_, lastLocation_);
  if (found < 0) return;
  cursorRow = found;
  ensureRowVisible(cursorRow);
}

// Sizes the row marks to the list and brings the cursor into range. System mode then marks the
// cursor row, while classic mode starts with nothing marked. An empty list ends with the cursor at
// -1 and no anchor set.
void TreeModel::resetStartingPointMarks() {
  if (inTree()) return;
  const int n = rowCount();
  marks.assign(n, false);
  totalsValid = false;
  if (cursorRow < 0 || cursorRow >= n) {
    cursorRow = n > 0 ? 0 : -1;
    if (cursorRow < 0) return;
  }
  if (!classicMode()) selectOnly(cursorRow);
  setTreeAnchor(cursorRow);
  ensureRowVisible(cursorRow);
}

void TreeModel::setLocation(const wxString& location) {
  lastLocation_ = location;
  // While a tree is open the location is only remembered; leaveTree uses it later to choose the
  // starting point under the cursor.
  if (inTree()) return;
  if (!lastLocation_.empty()) pickStartingPoint();
  resetStartingPointMarks();
  viewChanged();
  raiseCursor();
  sendStatus();
}

void TreeModel::reloadStartingPoints() {
  if (!inTree()) {
    fillStartingPoints();
    pickStartingPoint();
    resetStartingPointMarks();
  }
  scrollChanged();
  viewChanged();
}

// --- building ---

void TreeModel::showTree(const wxString& path) {
  if (path.empty()) return;
  // startBuild leaves pendingSelect_ alone, so a path from an earlier reveal must be dropped here
  // or it would pull the cursor about in the new tree.
  pendingSelect_.clear();
  startBuild(path, lastComponent(path), false);
}

void TreeModel::showTreeAt(const wxString& root, const wxString& selectPath) {
  if (root.empty() || selectPath.empty()) return;
  startBuild(root, lastComponent(root), false);
  pendingSelect_ = selectPath;
  // With no nodes yet this returns at once and mergeBatch tries again for each batch. It has an
  // effect here only if launchBuild has already delivered items.
  selectPending();
}

// Drops everything that refers to nodes by index before the new build is launched, because the old
// indices mean nothing in the new array. The previous build is retired before the next one starts.
// pendingSelect_ is left to the callers: showTree empties it beforehand, showTreeAt and revealPath
// set it afterwards.
void TreeModel::startBuild(const wxString& path, const wxString& label, bool withParentRow) {
  mode_ = Mode::tree;
  showParentRow_ = withParentRow;
  rootLabel_ = label.empty() ? path : label;
  rootPath_ = path;
  nodes_.clear();
  children_.clear();
  rows_.clear();
  rowIndex_.clear();
  buildMap_.clear();
  fetchMaps_.clear();
  revealFetches_.clear();
  cursorRow = 0;
  cursorNode_ = -1;
  firstRow_ = 0;
  scrollX_ = 0;
  building_ = true;
  ++generation_;
  volumeKey_ = treeVolumeKey(path);
  stopWatching();
  nodeMarks_.clear();
  coveredNodes_.clear();
  marks.clear();
  totalsValid = false;
  measuredSizes.clear();
  anchorNode_ = -1;
  cursorMarkNode_ = -1;
  explicitMarkCount_ = 0;
  retireBuild();
  launchBuild(path, volumeKey_);
  scrollChanged();
  viewChanged();
  raiseTitle();
}

// Keeps children_ the same length as nodes_, one list for each node. A node must be appended after
// its parent; branchOf, reconcileMarks and treeCountMatching depend on that order.
void TreeModel::appendNode(TreeNode node) {
  const int index = static_cast<int>(nodes_.size());
  const int parent = node.parentIndex;
  nodes_.push_back(std::move(node));
  children_.emplace_back();
  if (parent >= 0 && parent < index) children_[parent].push_back(index);
}

// Items name their parent by its number within the build, which need not be its index in nodes_,
// so buildMap_ translates. If items 0 to 4 became nodes 0 to 4 and a fetch then added nodes 5 to
// 7, build item 5 becomes node 8 and buildMap_[5] holds 8. The map carries over from one batch to
// the next.
void TreeModel::mergeBatch(std::vector<TreeItem> items) {
  const bool first = nodes_.empty();
  for (TreeItem& item : items) {
    int parent = -1;
    if (item.parentIndex >= 0) {
      if (item.parentIndex >= static_cast<int>(buildMap_.size()) ||
          buildMap_[item.parentIndex] < 0) {
        // A dropped item still takes its place in the map, or the numbers of all later items would
        // shift. The -1 also makes its own descendants drop out.
        buildMap_.push_back(-1);
        continue;
      }
      parent = buildMap_[item.parentIndex];
    } else if (!nodes_.empty()) {
      buildMap_.push_back(-1);  // a second root would break the tree's shape
      continue;
    }
    TreeNode node;
    // Decided before the moves below empty item.name and item.path. The root has no parent and
    // stays open whatever the patterns say.
    node.expanded = !(autoCollapseGit && parent >= 0 && isAutoCollapsed(item.name, item.path));
    node.name = std::move(item.name);
    node.path = std::move(item.path);
    node.parentIndex = parent;
    node.depth = parent >= 0 ? nodes_[parent].depth + 1 : 0;
    node.otherVolume = item.otherVolume;
    buildMap_.push_back(static_cast<int>(nodes_.size()));
    appendNode(std::move(node));
  }
  if (first && !nodes_.empty()) cursorNode_ = 0;
  const int oldCursor = cursorRow;
  // New rows may land above the cursor. The rows are rebuilt first because keepCursorNode looks up
  // the cursor node's new row in rowIndex_.
  rebuildRows();
  keepCursorNode();
  if (first && !rows_.empty()) {
    marks.assign(rowCount(), false);
    totalsValid = false;
    if (!classicMode()) {
      selectOnly(cursorRow);
      // Recorded as the automatic mark, so that countsAsExplicit does not take it for a choice of
      // the user's.
      cursorMarkNode_ = nodeAtRow(cursorRow);
    }
    setTreeAnchor(cursorRow);
    syncNodeMarksFromRows(true);
  }
  scrollChanged();
  const int page = pageRows();
  // While the tree grows, rows inserted above push the cursor down. If that leaves it fewer than
  // 10 rows above the bottom edge, or up to a page below it, the view centres on it again. With a
  // page of 20, first row 0 and the cursor now on row 15, left is 4 and the first row becomes 5. A
  // cursor farther below is left where it is.
  if (building_ && pendingSelect_.empty() && page >= 1 && cursorRow > oldCursor) {
    const int left = firstRow_ + page - 1 - cursorRow;
    if (left >= -page && left < 10) {
      const int top = std::clamp(cursorRow - page / 2, 0, largestFirstRow());
      if (top != firstRow_) {
        firstRow_ = top;
        scrollChanged();
      }
    }
  }
  viewChanged();
  if (first && cursorRow >= 0 && cursorRow < rowCount()) {
    raiseCursor();
    sendStatus();
  }
  if (!pendingSelect_.empty()) selectPending();
}

void TreeModel::mergeFetched(int node, std::vector<TreeItem> items) {
  if (node < 0 || node >= static_cast<int>(nodes_.size())) return;
  // Each fetch has its own map, kept across its batches, because its items are numbered from 0
  // independently of the build and of other fetches.
  std::vector<int>& map = fetchMaps_[node];
  bool added = false;
  for (TreeItem& item : items) {
    if (item.parentIndex < 0) {
      map.push_back(node);  // the mount point itself is already in the tree
      continue;
    }
    if (item.parentIndex >= static_cast<int>(map.size()) || map[item.parentIndex] < 0) {
      map.push_back(-1);
      continue;
    }
    const int parent = map[item.parentIndex];
    TreeNode fresh;
    fresh.expanded = !(autoCollapseGit && isAutoCollapsed(item.name, item.path));
    fresh.name = std::move(item.name);
    fresh.path = std::move(item.path);
    fresh.parentIndex = parent;
    fresh.depth = nodes_[parent].depth + 1;
    fresh.otherVolume = item.otherVolume;
    map.push_back(static_cast<int>(nodes_.size()));
    appendNode(std::move(fresh));
    added = true;
  }
  // Without new nodes the rows are unchanged and need no rebuilding; the redraw alone is enough.
  if (!added) {
    viewChanged();
    return;
  }
  rebuildRows();
  keepCursorNode();
  scrollChanged();
  viewChanged();
  if (!pendingSelect_.empty()) selectPending();
}

void TreeModel::finishFetch(int node) {
  // Only fetches that selectPending started are listed in revealFetches_. One that the user opened
  // ends here without touching the pending path.
  if (revealFetches_.erase(node) == 0 || pendingSelect_.empty()) return;
  // This may start another fetch if the path crosses a further mount point; revealFetches_ is then
  // not empty and the path goes on waiting.
  selectPending();
  // Read to the end without finding it: the folder is not there, so nothing waits any longer.
  if (!building_ && revealFetches_.empty()) pendingSelect_.clear();
}

void TreeModel::finishBuild(bool cancelled) {
  (void)cancelled;
  building_ = false;
  if (!pendingSelect_.empty()) {
    selectPending();
    // A reveal that is still reading a mounted file system keeps its path; finishFetch drops it
    // when that reading ends. Otherwise the whole tree is known and waiting longer would bring
    // nothing.
    if (revealFetches_.empty()) pendingSelect_.clear();
  }
  raiseTitle();
  watchChanged();
  viewChanged();
}

void TreeModel::cancelBuild() {
  // The nodes read so far are kept and remain usable as a partial tree.
  retireBuild();
  building_ = false;
  raiseTitle();
  watchChanged();
  viewChanged();
}

void TreeModel::leaveTree() {
  retireBuild();
  ++generation_;
  stopWatching();
  building_ = false;
  // The mode has to change before the starting points are filled and marked below, since
  // resetStartingPointMarks returns early while a tree is open.
  mode_ = Mode::startingPoints;
  nodes_.clear();
  children_.clear();
  rows_.clear();
  rowIndex_.clear();
  buildMap_.clear();
  fetchMaps_.clear();
  revealFetches_.clear();
  cursorNode_ = -1;
  firstRow_ = 0;
  scrollX_ = 0;
  // With no row chosen, fillStartingPoints goes to the first entry, and pickStartingPoint then
  // moves to the one that contains the last location, if there is one.
  cursorRow = -1;
  fillStartingPoints();
  pickStartingPoint();
  resetStartingPointMarks();
  scrollChanged();
  viewChanged();
  raiseTitle();
  raiseCursor();
  sendStatus();
}

void TreeModel::showStartingPoints() {
  if (inTree()) leaveTree();
}

// When the root directory has gone, for instance after its volume was unmounted, the starting
// points take over. True means that the nodes are cleared, so a caller must not go on using node
// indices it holds.
bool TreeModel::checkRootGone() {
  if (inTree() && !rootPath_.empty() && !directoryExists(rootPath_)) {
    leaveTree();
    return true;
  }
  return false;
}

// --- rows ---

void TreeModel::rebuildRows() {
  rows_.clear();
  rowIndex_.assign(nodes_.size(), -1);
  if (!nodes_.empty()) {
    // Walks the tree depth first with its own stack. Children are pushed last to first so that the
    // first is taken next: a root 0 with children 1 and 2, where 1 has the child 3, gives the rows
    // 0, 1, 3, 2. A gone or folded node pushes no children, which leaves out its whole branch.
    std::vector<int> stack{0};
    while (!stack.empty()) {
      const int n = stack.back();
      stack.pop_back();
      if (!nodes_[n].present) continue;
      rowIndex_[n] = static_cast<int>(rows_.size());
      rows_.push_back(n);
      if (nodes_[n].expanded)
        for (auto it = children_[n].rbegin(); it != children_[n].rend(); ++it) stack.push_back(*it);
    }
  }
  // Row numbers have just shifted, so the row marks must be derived from the node marks again
  // before anything reads them.
  reconcileMarks();
  watchChanged();
}

// Turns the remembered node back into a row after the rows changed; rebuildRows must have run. A
// cursor without a node, as on the ".." row, goes to row 0, which is where that row is.
void TreeModel::keepCursorNode() {
  const int h = headerOffset();
  if (cursorNode_ < 0 || rows_.empty()) {
    cursorRow = 0;
    return;
  }
  if (cursorNode_ < static_cast<int>(rowIndex_.size()) && rowIndex_[cursorNode_] >= 0) {
    cursorRow = rowIndex_[cursorNode_] + h;
    return;
  }
  // The cursor's node has lost its row, so the cursor keeps its row number as far as the rows
  // reach and adopts the node found there. With no header and 6 rows left, a cursor on row 9 lands
  // on row 5. The automatic mark then has to move along.
  const int p = std::clamp(cursorRow - h, 0, static_cast<int>(rows_.size()) - 1);
  cursorRow = h + p;
  cursorNode_ = rows_[p];
  followCursorMark();
}

void TreeModel::afterRowsChanged() {
  scrollChanged();
  ensureRowVisible(cursorRow);
  viewChanged();
}

int TreeModel::largestFirstRow() const { return std::max(0, rowCount() - pageRows()); }

void TreeModel::setFirstRow(int row) {
  row = std::clamp(row, 0, largestFirstRow());
  if (row == firstRow_) return;
  firstRow_ = row;
  scrollChanged();
  viewChanged();
}

// Scrolls by the least amount that shows the row. With a page of 10 and first row 0, row 12 gives
// 12 - 10 + 1 = 3 and becomes the last row shown. A view without room for a whole row is left
// alone.
void TreeModel::ensureRowVisible(int row) {
  const int page = pageRows();
  if (page < 1 || row < 0) return;
  int top = firstRow_;
  if (row < top)
    top = std::min(largestFirstRow(), row);
  else if (row >= top + page)
    top = std::min(largestFirstRow(), row - page + 1);
  if (top != firstRow_) {
    firstRow_ = top;
    scrollChanged();
    viewChanged();
  }
  ensureNodeTextVisible(row);
}

// Moves the cursor to the pending path or, while that has not been read, to its deepest ancestor
// known so far. For "/a/b/c" the cursor may stop at "/a", then "/a/b", as batches arrive. Only an
// exact match clears pendingSelect_, so each later batch carries on from there.
void TreeModel::selectPending() {
  if (pendingSelect_.empty() || !inTree() || nodes_.empty()) return;
  const wxString k = pathKey(pendingSelect_);
  int exact = -1;
  int best = -1;
  size_t bestLength = 0;
  for (int n = 0; n < static_cast<int>(nodes_.size()); ++n) {
    const wxString key = nodeKey(n);
    if (key == k) {
      exact = n;
      break;
    }
    if (isStrictlyUnder(k, key) && (best < 0 || key.length() > bestLength)) {
      best = n;
      bestLength = key.length();
    }
  }
  const int target = exact >= 0 ? exact : best;
  if (target < 0) return;
  if (exact < 0 && canFetch(target)) {
    // The folder lies on a file system mounted below the tree's root that the build did not
    // enter: read it as opening it would, and the selection goes on down as its contents come.
    nodes_[target].fetched = true;
    nodes_[target].expanded = true;
    revealFetches_.insert(target);
    launchFetch(target, nodes_[target].path);
  }
  for (int p = nodes_[target].parentIndex; p >= 0; p = nodes_[p].parentIndex)
    nodes_[p].expanded = true;
  rebuildRows();
  // Set after the rebuild, so that keepCursorNode finds the target among the new rows. Its
  // ancestors were opened above, since a node in a folded branch would have no row.
  cursorNode_ = target;
  keepCursorNode();
  const int page = pageRows();
  const int top = std::clamp(cursorRow - page / 2, 0, std::max(0, rowCount() - page));
  if (top != firstRow_) {
    firstRow_ = top;
    scrollChanged();
    viewChanged();
  }
  ensureNodeTextVisible(cursorRow);
  viewChanged();
  raiseCursor();
  sendStatus();
  if (exact >= 0) pendingSelect_.clear();
}

// A path inside the open tree is selected in place. Otherwise a new tree with a ".." row is built
// from the deepest volume that contains the path, and the path waits until its node arrives. If no
// volume contains it, nothing changes.
void TreeModel::revealPath(const wxString& path) {
  if (path.empty()) return;
  const wxString k = pathKey(path);
  if (inTree() && !nodes_.empty()) {
    const wxString rootKey = nodeKey(0);
    if (k == rootKey || isStrictlyUnder(k, rootKey)) {
      pendingSelect_ = path;
      selectPending();
      return;
    }
  }
  // chosen points into this list, so the list must live until the label and the root have been
  // copied out.
  const std::vector<VolumeEntry> all = volumes();
  const VolumeEntry* chosen = nullptr;
  size_t chosenLength = 0;
  for (const VolumeEntry& v : all) {
    const wxString vk = pathKey(v.path);
    if (k != vk && !isStrictlyUnder(k, vk)) continue;
    if (!chosen || vk.length() >= chosenLength) {
      chosen = &v;
      chosenLength = vk.length();
    }
  }
  if (!chosen) return;
  const wxString title = chosen->label.empty() ? lastComponent(chosen->path) : chosen->label;
  const wxString root = chosen->path;
  startBuild(root, title, true);
  pendingSelect_ = path;
  selectPending();
}

// --- expansion ---

int TreeModel::referenceNode() const {
  // On the ".." row, or with the cursor outside the rows, commands act on the root. Callers check
  // beforehand that nodes_ is not empty, because index 0 is used without a test.
  const int i = cursorRow - headerOffset();
  if (i >= 0 && i < static_cast<int>(rows_.size())) return rows_[i];
  return 0;
}

void TreeModel::setExpansion(const std::function<bool(int)>& pick, bool expanded) {
  if (!inTree() || nodes_.empty()) return;
  // Nodes without children are passed over, so a bulk expansion does not open an unread mount
  // point.
  for (int n = 0; n < static_cast<int>(nodes_.size()); ++n)
    if (!children_[n].empty() && pick(n)) nodes_[n].expanded = expanded;
  rebuildRows();
  keepCursorNode();
  afterRowsChanged();
}

std::vector<bool> TreeModel::branchOf(int node) const {
  std::vector<bool> inBranch(nodes_.size(), false);
  inBranch[node] = true;
  // Parents come before their children, so one pass in index order finds the subtree.
  for (size_t n = node + 1; n < nodes_.size(); ++n)
    if (nodes_[n].parentIndex >= 0 && inBranch[nodes_[n].parentIndex]) inBranch[n] = true;
  return inBranch;
}

void TreeModel::expandBranch() {
  if (!inTree() || nodes_.empty()) return;
  const std::vector<bool> inBranch = branchOf(referenceNode());
  setExpansion([&](int n) { return inBranch[n]; }, true);
}

void TreeModel::collapseBranch() {
  if (!inTree() || nodes_.empty()) return;
  const std::vector<bool> inBranch = branchOf(referenceNode());
  // Folds the nodes inside the branch as well as its top, so opening the top again shows just its
  // direct children.
  setExpansion([&](int n) { return inBranch[n]; }, false);
}

void TreeModel::expandLevel() {
  if (!inTree() || nodes_.empty()) return;
  const int d = nodes_[referenceNode()].depth;
  setExpansion([&](int n) { return nodes_[n].depth == d; }, true);
}

void TreeModel::collapseLevel() {
  if (!inTree() || nodes_.empty()) return;
  const int d = nodes_[referenceNode()].depth;
  setExpansion([&](int n) { return nodes_[n].depth == d; }, false);
}

void TreeModel::expandThroughLevel() {
  if (!inTree() || nodes_.empty()) return;
  const int d = nodes_[referenceNode()].depth;
  // From a cursor at depth 2 this opens depths 0, 1 and 2, which brings the directories of depth 3
  // into view.
  setExpansion([&](int n) { return nodes_[n].depth <= d; }, true);
}

void TreeModel::collapseFromLevel() {
  if (!inTree() || nodes_.empty()) return;
  const int d = nodes_[referenceNode()].depth;
  // Deeper nodes are folded too, although they vanish with their parents, so that they are still
  // closed when a parent is opened again.
  setExpansion([&](int n) { return nodes_[n].depth >= d; }, false);
}

void TreeModel::toggleExpanded(int node) {
  if (node < 0 || node >= static_cast<int>(nodes_.size())) return;
  if (canFetch(node)) {
    // The contents of another file system are read only when the user opens it.
    nodes_[node].fetched = true;
    nodes_[node].expanded = true;
    launchFetch(node, nodes_[node].path);
    // No rows change yet; mergeFetched adds them as the contents arrive, and the node is already
    // marked as open for them.
    viewChanged();
    return;
  }
  if (children_[node].empty()) return;
  nodes_[node].expanded = !nodes_[node].expanded;
  rebuildRows();
  keepCursorNode();
  afterRowsChanged();
}

void TreeModel::applyAutoCollapse() {
  if (!inTree() || !autoCollapseGit || nodes_.size() < 2) return;
  bool changed = false;
  // Starts after the root, which stays open. Directories are only folded here: one that no longer
  // matches a pattern is not opened again.
  for (size_t n = 1; n < nodes_.size(); ++n) {
    TreeNode& node = nodes_[n];
    if (node.present && node.expanded && isAutoCollapsed(node.name, node.path)) {
      node.expanded = false;
      changed = true;
    }
  }
  if (!changed) return;
  rebuildRows();
  keepCursorNode();
  afterRowsChanged();
}

// Steps outwards by one level: from a node to its parent, from the root to the ".." row if the
// tree has one, and from the ".." row back to the starting points.
void TreeModel::goToParent() {
  if (!inTree()) return;
  if (cursorRow == 0 && showParentRow_) {
    leaveTree();
    return;
  }
  const int n = nodeAtRow(cursorRow);
  if (n < 0) return;
  if (nodes_[n].parentIndex < 0) {
    if (showParentRow_) moveTreeCursor(0, false, classicMode());
    return;
  }
  stepUpFrom(n);
}

void TreeModel::stepUpFrom(int node) {
  if (!inTree() || node < 0 || node >= static_cast<int>(nodes_.size())) return;
  for (int p = nodes_[node].parentIndex; p >= 0; p = nodes_[p].parentIndex) {
    // An ancestor without a row is passed over for the next one up, so the cursor lands on
    // something visible.
    if (p < static_cast<int>(rowIndex_.size()) && rowIndex_[p] >= 0) {
      moveTreeCursor(rowIndex_[p] + headerOffset(), false, classicMode());
      return;
    }
  }
}

std::vector<std::pair<wxString, wxString>> TreeModel::directoryNodes() const {
  std::vector<std::pair<wxString, wxString>> result;
  // Goes through the nodes, not the rows, so directories in folded branches are included.
  for (const TreeNode& n : nodes_)
    if (n.present && !n.path.empty()) result.emplace_back(n.name, n.path);
  return result;
}

wxString TreeModel::cursorPath() const {
  if (inTree()) {
    const int n = nodeAtRow(cursorRow);
    return n >= 0 ? nodes_[n].path : wxString();
  }
  if (cursorRow >= 0 && cursorRow < static_cast<int>(startingPointList_.size()))
    return startingPointList_[cursorRow].first;
  return {};
}

// Tells whether the path belongs under this root, not whether a node for it has been read yet.
bool TreeModel::containsPath(const wxString& path) const {
  if (!inTree() || nodes_.empty() || path.empty()) return false;
  const wxString k = pathKey(path);
  const wxString rootKey = pathKey(nodes_[0].path);
  return k == rootKey || isStrictlyUnder(k, rootKey);
}

// --- the cursor and the marks ---

void TreeModel::moveTreeCursor(int row, bool extend, bool keepMarks) {
  const int n = rowCount();
  if (n == 0) return;
  const int oldRow = cursorRow;
  const int oldNode = cursorNode_;
  const int r = std::clamp(row, 0, n - 1);
  setCursor(r);
  if (extend) {
    cursorMarkNode_ = -1;
    extendTo(r);
    // In system mode a range replaces the selection, so marks on nodes without a row are cleared
    // too. Classic mode keeps those.
    syncNodeMarksFromRows(!classicMode());
    notifyMarksChanged();
  } else if (keepMarks) {
    if (classicMode())
      setTreeAnchor(r);
    else
      reconcileMarks();  // a lone mark on the cursor's own node covers its children only there
  } else {
    selectOnly(r);
    cursorMarkNode_ = classicMode() ? -1 : nodeAtRow(r);
    syncNodeMarksFromRows(true);
    // The anchor takes a copy of the node marks, so it must be set after they have been brought up
    // to date.
    setTreeAnchor(r);
  }
  ensureRowVisible(r);
  viewChanged();
  if (cursorRow != oldRow || cursorNode_ != oldNode) raiseCursor();
  sendStatus();
}

void TreeModel::resizeNodeBits() {
  // Batches make nodes_ longer without touching these arrays. This has to run before they are
  // indexed by node; the added nodes start unmarked.
  nodeMarks_.resize(nodes_.size(), false);
  coveredNodes_.resize(nodes_.size(), false);
  anchorNodeMarks_.resize(nodes_.size(), false);
}

// The anchor is kept as a row for the shared selection code and also as a node with a copy of the
// node marks. Rows shift when a branch folds, and restoreAnchorRows then derives the row form from
// the node form again.
void TreeModel::setTreeAnchor(int row) {
  setAnchor(row);
  anchorNode_ = nodeAtRow(row);
  anchorNodeMarks_ = nodeMarks_;
  anchorNodeMarks_.resize(nodes_.size(), false);
}

// Copies the row marks, which the shared selection code has just changed, back to the nodes. Nodes
// in folded branches have no row and keep their marks unless reset clears them all first. The
// closing reconcileMarks then writes the settled state back to the rows.
void TreeModel::syncNodeMarksFromRows(bool reset) {
  if (!inTree()) return;
  resizeNodeBits();
  if (reset) std::fill(nodeMarks_.begin(), nodeMarks_.end(), false);
  const int h = headerOffset();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const size_t r = i + h;
    if (r < marks.size()) nodeMarks_[rows_[i]] = marks[r];
  }
  reconcileMarks();
}

// In system mode the automatic mark has to stay with the cursor when the cursor is put on another
// node. Marks the user made are not moved: cursorMarkNode_ is -1 then. On a row without a node the
// automatic mark simply ends.
void TreeModel::followCursorMark() {
  if (classicMode() || cursorMarkNode_ < 0) return;
  resizeNodeBits();
  if (cursorMarkNode_ < static_cast<int>(nodeMarks_.size())) nodeMarks_[cursorMarkNode_] = false;
  const int c = nodeAtRow(cursorRow);
  if (c >= 0) {
    cursorMarkNode_ = c;
    nodeMarks_[c] = true;
  } else {
    cursorMarkNode_ = -1;
  }
  reconcileMarks();
}

// Tells a mark the user made from the automatic one on the cursor's node. It reads nodeMarks_
// without a range check, so resizeNodeBits must have run since nodes were last added.
bool TreeModel::countsAsExplicit(int n) const {
  return nodeMarks_[n] && n != cursorMarkNode_ && nodes_[n].present && !nodes_[n].path.empty();
}

// Restores the rule that a marked directory covers everything below it: covered nodes lose their
// own marks, so no directory is selected twice. With "/a" and "/a/b" both marked, "/a/b" becomes
// covered and only "/a" stays marked. The row marks are then rebuilt from the node marks, which
// are the ones that count, and the cached totals are dropped.
void TreeModel::reconcileMarks() {
  if (!inTree()) {
    marks.assign(rowCount(), false);
    totalsValid = false;
    explicitMarkCount_ = 0;
    return;
  }
  resizeNodeBits();
  const int c = nodeAtRow(cursorRow);
  int explicitMarks = 0;
  for (size_t n = 0; n < nodes_.size(); ++n)
    if (countsAsExplicit(static_cast<int>(n))) ++explicitMarks;
  const bool single = explicitMarks == 1;
  const bool classic = classicMode();
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const int q = nodes_[i].parentIndex;
    bool covered = false;
    if (q >= 0) {
      // In system mode a single mark on the cursor's own node does not cover its children, which
      // can therefore still be marked themselves. In the other case the parent's state is passed
      // on: a covered parent has just lost its mark in this same pass, and its covered flag is
      // already up to date.
      if (countsAsExplicit(q) && (classic || !single || q != c))
        covered = true;
      else
        covered = coveredNodes_[q];
    }
    coveredNodes_[i] = covered;
    if (covered) {
      nodeMarks_[i] = false;
      if (cursorMarkNode_ == static_cast<int>(i)) cursorMarkNode_ = -1;
    }
  }
  // Counted again because the pass above may have removed marks: two nested marks count as 2
  // before it and as 1 after it.
  explicitMarkCount_ = 0;
  for (size_t n = 0; n < nodes_.size(); ++n)
    if (countsAsExplicit(static_cast<int>(n))) ++explicitMarkCount_;
  marks.assign(rowCount(), false);
  const int h = headerOffset();
  for (size_t i = 0; i < rows_.size(); ++i) marks[i + h] = nodeMarks_[rows_[i]];
  totalsValid = false;
}

// Clears the automatic mark in the node marks and in the row marks. If it stayed in the row marks,
// the next syncNodeMarksFromRows would copy it back as a mark of the user's.
void TreeModel::dropCursorMark() {
  if (cursorMarkNode_ >= 0 && cursorMarkNode_ < static_cast<int>(nodes_.size())) {
    resizeNodeBits();
    nodeMarks_[cursorMarkNode_] = false;
    const int r = rowOfNode(cursorMarkNode_);
    if (r >= 0 && r < static_cast<int>(marks.size())) marks[r] = false;
    totalsValid = false;
  }
  cursorMarkNode_ = -1;
}

void TreeModel::toggleCursorMark() {
  if (!inTree() || cursorRow < 0) return;
  const int c = nodeAtRow(cursorRow);
  // A covered directory is already selected through an ancestor, and reconcileMarks would take a
  // mark of its own away again, so the user gets a beep instead.
  if (nodeCovered(c)) {
    beep();
    return;
  }
  // An automatic mark on another node goes away; one on the cursor's own node is left for
  // toggleMark to work on. From here on the marks are the user's.
  if (c != cursorMarkNode_) dropCursorMark();
  cursorMarkNode_ = -1;
  toggleMark(cursorRow);
  syncNodeMarksFromRows(false);
  bool moved = false;
  if (classicMode()) {
    if (cursorRow < rowCount() - 1) {
      setCursor(cursorRow + 1);
      ensureRowVisible(cursorRow);
      moved = true;
    }
    setTreeAnchor(cursorRow);
  }
  notifyMarksChanged();
  viewChanged();
  if (moved) raiseCursor();
  sendStatus();
}

// The same steps as toggleCursorMark for a given row, except that the cursor goes to that row in
// both modes and does not move on to the next one.
void TreeModel::toggleMarkAt(int row) {
  if (inTree() && nodeCovered(nodeAtRow(row))) {
    beep();
    return;
  }
  if (row < 0 || row >= rowCount()) return;
  if (nodeAtRow(row) != cursorMarkNode_) dropCursorMark();
  cursorMarkNode_ = -1;
  const int old = cursorRow;
  setCursor(row);
  toggleMark(row);
  syncNodeMarksFromRows(false);
  setTreeAnchor(row);
  notifyMarksChanged();
  ensureRowVisible(row);
  viewChanged();
  if (cursorRow != old) raiseCursor();
  sendStatus();
}

// Folds siblings so that a range of rows from one to the other holds the siblings and not their
// contents. Returns true only if something was folded; row numbers held by the caller are out of
// date then and must be looked up again by node.
bool TreeModel::collapseSiblingsBetween(int a, int b) {
  const int count = static_cast<int>(nodes_.size());
  if (a < 0 || b < 0 || a >= count || b >= count) return false;
  const int pa = nodes_[a].parentIndex;
  const int pb = nodes_[b].parentIndex;
  if (pa < 0 || pb < 0 || pa != pb) return false;
  const std::vector<int>& list = children_[pa];
  const auto i = std::find(list.begin(), list.end(), a) - list.begin();
  const auto j = std::find(list.begin(), list.end(), b) - list.begin();
  if (i == static_cast<long>(list.size()) || j == static_cast<long>(list.size()) || i == j)
    return false;
  bool changed = false;
  // The lower sibling is left as it is, since its contents lie beyond the range. Among A, B, C and
  // D, going from B to D folds B and C.
  for (auto k = std::min(i, j); k < std::max(i, j); ++k) {
    TreeNode& node = nodes_[list[k]];
    if (node.expanded) {
      node.expanded = false;
      changed = true;
    }
  }
  if (!changed) return false;
  rebuildRows();
  keepCursorNode();
  restoreAnchorRows();
  return true;
}

// Gives the shared selection code its anchor row and anchor marks again after rows have shifted,
// from the copies that setTreeAnchor made by node. Without this, extending a range would start
// from whatever row now has the old number.
void TreeModel::restoreAnchorRows() {
  if (anchorNode_ < 0) return;
  const int r = rowOfNode(anchorNode_);
  if (r >= 0) anchorRow = r;
  anchorMarks.assign(rowCount(), false);
  const int h = headerOffset();
  for (size_t i = 0; i < rows_.size(); ++i)
    if (size_t(rows_[i]) < anchorNodeMarks_.size() && i + h < anchorMarks.size())
      anchorMarks[i + h] = anchorNodeMarks_[rows_[i]];
}

// Finds the row of the next or previous sibling, folding the upper of the two so that the step
// does not go through its contents. Without such a sibling it is a plain step of one row, which
// may lie outside the rows and is left to the caller to clamp.
int TreeModel::siblingStepRow(bool down) {
  const int s = down ? 1 : -1;
  const int b = nodeAtRow(cursorRow);
  if (b >= 0 && nodes_[b].parentIndex >= 0) {
    const std::vector<int>& list = children_[nodes_[b].parentIndex];
    const auto i = std::find(list.begin(), list.end(), b) - list.begin();
    const auto next = i + s;
    if (i < static_cast<long>(list.size()) && next >= 0 && next < static_cast<long>(list.size())) {
      const int sibling = list[next];
      collapseSiblingsBetween(b, sibling);
      const int r = rowOfNode(sibling);
      return r >= 0 ? r : cursorRow + s;
    }
  }
  return cursorRow + s;
}

int TreeModel::siblingTarget(bool extend, int row) {
  if (!extend) return row;
  row = std::clamp(row, 0, std::max(0, rowCount() - 1));
  if (inTree()) {
    // Both rows are turned into nodes before the fold, because the fold shifts the row numbers.
    const int f = nodeAtRow(row);
    const int e = nodeAtRow(cursorRow);
    if (collapseSiblingsBetween(e, f) && f >= 0) {
      const int r = rowOfNode(f);
      if (r >= 0) return r;
    }
  }
  return row;
}

// Climbs from the clicked node to the ancestor that is a sibling of the anchor, so a range runs
// between siblings. With the anchor on "/a", a click on "/c/x/y" ends at the row of "/c". If no
// ancestor shares the anchor's parent, the clicked row is returned as it came.
int TreeModel::siblingClickRow(int row) {
  int l = nodeAtRow(row);
  const int m = anchorNode_;
  if (l < 0 || m < 0 || m >= static_cast<int>(nodes_.size())) return row;
  const int mp = nodes_[m].parentIndex;
  for (; l >= 0; l = nodes_[l].parentIndex) {
    if (nodes_[l].parentIndex == mp) {
      collapseSiblingsBetween(m, l);
      const int r = rowOfNode(l);
      return r >= 0 ? r : row;
    }
  }
  return row;
}

// Counts only the topmost matches, in keeping with the rule that a marked directory covers what is
// below it. For a mask that matches "build", the directories "/build" and "/build/x/build" count
// as 1. The inside flag passes down through directories that do not match.
int TreeModel::treeCountMatching(const NameMatcher& matcher) const {
  if (!matcher) return 0;
  int matched = 0;
  std::vector<bool> inside(nodes_.size(), false);
  for (size_t n = 0; n < nodes_.size(); ++n) {
    const TreeNode& node = nodes_[n];
    const bool parentInside = node.parentIndex >= 0 && inside[node.parentIndex];
    if (node.present && !node.path.empty() && matcher(node.name)) {
      if (!parentInside) ++matched;
      inside[n] = true;
    } else {
      inside[n] = parentInside;
    }
  }
  return matched;
}

// Works on the nodes, so directories in folded branches are marked or unmarked as well. The
// automatic mark goes first, or it would end up among the user's marks; reconcileMarks then clears
// matches that lie below other marks.
void TreeModel::treeMarkMatching(const NameMatcher& matcher, bool mark) {
  if (!matcher) return;
  dropCursorMark();
  resizeNodeBits();
  for (size_t n = 0; n < nodes_.size(); ++n) {
    const TreeNode& node = nodes_[n];
    if (node.present && !node.path.empty() && matcher(node.name)) nodeMarks_[n] = mark;
  }
  reconcileMarks();
  notifyMarksChanged();
  viewChanged();
  sendStatus();
}

void TreeModel::treeInvertMarks() {
  dropCursorMark();
  resizeNodeBits();
  // Folded nodes are flipped too; reconcileMarks afterwards clears the marks that end up below
  // another one.
  for (size_t n = 0; n < nodes_.size(); ++n)
    if (nodes_[n].present && !nodes_[n].path.empty()) nodeMarks_[n] = !nodeMarks_[n];
  reconcileMarks();
  notifyMarksChanged();
  viewChanged();
  sendStatus();
}

bool TreeModel::treeClearMarks() {
  // The automatic mark alone is nothing to clear, so the answer is false and the state stays
  // untouched, as it does while a build is running.
  if (building_ || !inTree() || explicitMarkCount_ == 0) return false;
  nodeMarks_.assign(nodes_.size(), false);
  cursorMarkNode_ = -1;
  // System mode expects the cursor row to be selected, so the automatic mark is set again once the
  // user's marks are gone.
  if (!classicMode()) {
    const int c = nodeAtRow(cursorRow);
    if (c >= 0) {
      nodeMarks_[c] = true;
      cursorMarkNode_ = c;
    }
  }
  reconcileMarks();
  if (cursorRow >= 0) setTreeAnchor(cursorRow);
  marksChanged(true, false);
  return true;
}

void TreeModel::treeApplySelectionMode() {
  resyncMarks();
  // Going to system mode also clears marks in folded branches, while classic mode keeps them.
  syncNodeMarksFromRows(!classicMode());
  viewChanged();
  sendStatus();
}

void TreeModel::treeSetCursorIndex(int row) {
  if (row >= 0 && row < rowCount()) moveTreeCursor(row, false, false);
}

wxString TreeModel::treeStatusText() const {
  auto cursorText = [&]() -> wxString {
    if (inTree()) return path(cursorRow);
    if (cursorRow >= 0 && cursorRow < static_cast<int>(startingPointList_.size()))
      return startingPointList_[cursorRow].first;
    return {};
  };
  // With no marks of the user's own, the status is the path under the cursor.
  if (explicitMarkCount_ < 1) return cursorText();
  std::int64_t counted = 0;
  std::int64_t bytes = 0;
  bool known = true;
  for (size_t n = 0; n < nodes_.size() && n < nodeMarks_.size(); ++n) {
    const TreeNode& node = nodes_[n];
    if (!nodeMarks_[n] || static_cast<int>(n) == cursorMarkNode_ || !node.present ||
        node.path.empty())
      continue;
    ++counted;
    auto it = measuredSizes.find(node.path);
    // A directory without a measurement adds no bytes and turns the sum into a lower bound, shown
    // by a plus sign. Two marked directories, one measured in full at 500 bytes and one not
    // measured, give "2 selected, 500+ bytes".
    if (it == measuredSizes.end()) {
      known = false;
      continue;
    }
    bytes += it->second.totals.bytes;
    known = known && it->second.complete;
  }
  // explicitMarkCount_ can outlast the nodes it was counted from, as after leaveTree, so an empty
  // result falls back to the cursor as well.
  if (counted == 0) return cursorText();
  return fromUtf8(fmt::format("{} selected, {}{} bytes", counted, toUtf8(formatCount(bytes)),
                              known ? "" : "+"));
}

wxString TreeModel::cursorLabel() const {
  if (!inTree()) {
    if (cursorRow >= 0 && cursorRow < static_cast<int>(startingPointList_.size()))
      return startingPointList_[cursorRow].second;
    return {};
  }
  if (isParentRow(cursorRow)) return "..";
  return nodeText(nodeAtRow(cursorRow));
}

CursorEntry TreeModel::treeCursorEntry() const {
  CursorEntry entry;
  // This entry is valid but carries no path; isParent sets it apart from a real directory.
  if (isParentRow(cursorRow)) {
    entry.valid = true;
    entry.isDirectory = true;
    entry.isParent = true;
    entry.name = "..";
    return entry;
  }
  const wxString p = cursorPath();
  if (cursorRow < 0 || cursorRow >= rowCount() || p.empty()) return entry;
  entry.valid = true;
  entry.isDirectory = true;
  entry.name = cursorLabel();
  entry.path = p;
  return entry;
}

bool TreeModel::treeHasActionTarget() const {
  if (!inTree()) return false;
  if (explicitMarkCount_ > 0) return true;
  const int c = nodeAtRow(cursorRow);
  return c >= 0 && !nodes_[c].path.empty();
}

// Collects what an operation acts on: the directories the user marked or, failing that, the one
// under the cursor, with fromCursor set. The automatic mark is left out of the first search
// because the fallback covers it. Thanks to reconcileMarks no path in the set lies below another
// marked one.
MarkedSet TreeModel::treeMarkedSet() const {
  MarkedSet set;
  set.kind = MarkedSet::kTree;
  if (!inTree()) return set;
  std::vector<wxString> paths;
  for (size_t n = 0; n < nodes_.size() && n < nodeMarks_.size(); ++n) {
    const TreeNode& node = nodes_[n];
    if (nodeMarks_[n] && static_cast<int>(n) != cursorMarkNode_ && node.present &&
        !node.path.empty())
      paths.push_back(node.path);
  }
  if (paths.empty()) {
    const int c = nodeAtRow(cursorRow);
    if (c >= 0 && !nodes_[c].path.empty()) {
      paths.push_back(nodes_[c].path);
      set.fromCursor = true;
    }
  }
  if (paths.empty()) return set;
  set.directory = commonParent(paths);
  const std::int64_t now = wxGetLocalTimeMillis().GetValue();
  for (const wxString& p : paths) {
    MarkedItem item;
    item.name = wxFileName(p).GetFullName();
    // The root directory has no last component, so its path serves as the name.
    if (item.name.empty()) item.name = p;
    item.displayName = relativePath(set.directory, p);
    item.path = p;
    item.isDirectory = true;
    item.modified = kUnknownTime;
    if (auto it = measuredSizes.find(p); it != measuredSizes.end()) {
      const MeasuredSize& m = it->second;
      // Negative totals are raised to 0 first, because converting them to unsigned would give huge
      // numbers.
      item.measuredFiles = static_cast<std::uint64_t>(std::max<std::int64_t>(m.totals.files, 0));
      item.measuredDirectories =
          static_cast<std::uint64_t>(std::max<std::int64_t>(m.totals.directories, 0));
      item.measuredBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(m.totals.bytes, 0));
      item.sizeKnown = m.complete;
      // Only a recent measurement with its records is passed on: at an age of 60000 ms it still
      // goes along, at 60001 ms it does not. The item gets its own copy, so later changes to
      // measuredSizes do not reach an operation that holds it.
      if (optimizeWorkload && m.records && m.measuredAt != 0 &&
          now - m.measuredAt <= kMeasurementReuseMs)
        item.measurement = std::make_shared<const DirectoryMeasurement>(m);
    }
    set.items.push_back(std::move(item));
  }
  return set;
}

// Takes the row under the cursor, whatever is marked. Form 0 gives the label, form 2 the parent
// directory and any other form the whole path.
wxString TreeModel::treeMarkedText(int form, bool noHomeAbbreviation) const {
  const wxString p = inTree() ? path(cursorRow) : cursorPath();
  if (p.empty()) return {};
  if (form == 0) return fileNameAsText(cursorLabel());
  const int mode = form == 2 ? kDisplayParentDirectory : kDisplayWholePath;
  return fileNameAsText(displayPath(p, mode, noHomeAbbreviation));
}

// --- refresh ---

std::vector<wxString> TreeModel::watchedPaths(size_t limit) const {
  std::vector<wxString> result;
  // Index order puts the root first, so the limit cuts off nodes that were added later. A node
  // counts as open by its own flag, even when a folded ancestor hides it.
  for (size_t i = 0; i < nodes_.size() && result.size() < limit; ++i) {
    const TreeNode& n = nodes_[i];
    // A mount point not opened yet shows nothing of its contents to keep current.
    if (n.present && n.expanded && !n.path.empty() && !canFetch(static_cast<int>(i)))
      result.push_back(n.path);
  }
  return result;
}

// Nodes that have gone stay in the array, and a directory that comes back gets a new node with the
// same key, so the present flag decides which one is meant.
int TreeModel::findPresentNode(const wxString& key) {
  for (int n = 0; n < static_cast<int>(nodes_.size()); ++n)
    if (nodes_[n].present && nodeKey(n) == key) return n;
  return -1;
}

// Brings the children of one node in line with a fresh listing and returns whether anything
// changed. Nodes that disappear are flagged, not erased, because erasing would shift the indices
// stored everywhere else. The rows are not rebuilt here; afterRefresh does that, so several
// listings can be applied first.
bool TreeModel::applyListing(int n, const std::vector<Subdirectory>& listing) {
  // An unopened mount point gets its contents, whole, when the user opens it.
  if (n < 0 || n >= static_cast<int>(nodes_.size()) || canFetch(n)) return false;
  std::unordered_set<std::string> listed;
  listed.reserve(listing.size());
  for (const Subdirectory& s : listing) listed.insert(lowerUtf8(s.name));
  std::unordered_set<std::string> kept;
  std::vector<int> stay;
  bool changed = false;
  resizeNodeBits();
  for (int c : children_[n]) {
    if (!nodes_[c].present) {
      stay.push_back(c);  // already gone: keeps its place, stays hidden
      continue;
    }
    std::string form = lowerUtf8(nodes_[c].name);
    if (listed.count(form)) {
      kept.insert(std::move(form));
      stay.push_back(c);
      continue;
    }
    // Gone with everything below it, marks and measured sizes included.
    std::vector<int> stack{c};
    while (!stack.empty()) {
      const int g = stack.back();
      stack.pop_back();
      nodes_[g].present = false;
      nodeMarks_[g] = false;
      if (g == cursorMarkNode_) cursorMarkNode_ = -1;
      if (g == anchorNode_) anchorNode_ = -1;
      measuredSizes.erase(nodes_[g].path);
      for (int k : children_[g]) stack.push_back(k);
    }
    totalsValid = false;
    changed = true;
  }
  // Must be stored before new nodes are added, since appendNode puts them into this same list.
  children_[n] = std::move(stay);
  bool added = false;
  for (const Subdirectory& s : listing) {
    if (kept.count(lowerUtf8(s.name))) continue;
    TreeNode fresh;
    fresh.name = s.name;
    fresh.path = s.path;
    fresh.parentIndex = n;
    fresh.depth = nodes_[n].depth + 1;
    // A new directory starts folded, so watchedPaths leaves it out for as long as it stays so.
    fresh.expanded = false;
    fresh.otherVolume = s.otherVolume;
    appendNode(std::move(fresh));
    added = true;
  }
  if (added) {
    // New nodes have the highest indices but belong among the others by name. The order of
    // children_ decides what is drawn; nodes_ itself is not sorted, as that would break stored
    // indices.
    std::stable_sort(children_[n].begin(), children_[n].end(),
                     [this](int a, int b) { return nodes_[a].name.CmpNoCase(nodes_[b].name) < 0; });
    changed = true;
  }
  resizeNodeBits();
  return changed;
}

// Call it once after a round of applyListing, with whether any of them returned true. The rows
// come first, then the cursor, then the redraw, each needing the one before. A new directory may
// be the one a reveal is waiting for, hence the last step.
void TreeModel::afterRefresh(bool changed) {
  if (!changed) return;
  rebuildRows();
  keepCursorNode();
  afterRowsChanged();
  raiseCursor();
  sendStatus();
  selectPending();
}

}  // namespace tsl
