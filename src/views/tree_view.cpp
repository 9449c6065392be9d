/*
 * Puts the tree model on screen as a scrolled window that paints the visible rows and turns mouse,
 * wheel and key input into calls on the model. The model calls back through the virtual hooks for
 * page size, scrolling and launching jobs, and build jobs deliver their directories into
 * mergeBatch and mergeFetched. Changes on disk take a longer way: they collect as keys in
 * pendingDirs_, scheduleRefresh spaces them out, refreshPending starts one listing job, and
 * relistDone applies its answer. Node indexes mean something only within one generation of the
 * tree, so work that outlives a tree is either dropped or checked against generation().
 */
#include "views/tree_view.h"

#include "core/path_key.h"
#include "core/preferences.h"
#include "core/text.h"
#include "ui/clipboard.h"
#include "ui/colours.h"
#include "ui/icon_provider.h"
#include "ui/key_codes.h"
#include "ui/window_helpers.h"
#include "views/scroll_steps.h"
#include "views/list_look.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>

namespace tsl {

namespace {}  // namespace

// The metrics come before the starting points and the scroll bars, because pageRows() answers 0
// until rowHeight_ is known. The hooks can be used from this body, since virtual calls made here
// already reach the TreeView versions.
TreeView::TreeView(wxWindow* parent, FontScope scope)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxVSCROLL | wxHSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "tree"),
      fontScope_(scope),
      accentColour_(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)),
      refreshTimer_(this) {
  // wxAutoBufferedPaintDC needs this style; it also stops the system from erasing the background
  // before each paint, which would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(listBackground());
  keepScrollBarsBesideContents(this);
  computeMetrics();
  initStartingPoints();

  Bind(wxEVT_PAINT, &TreeView::onPaint, this);
  Bind(wxEVT_SIZE, &TreeView::onSize, this);
  Bind(wxEVT_LEFT_DOWN, &TreeView::onButtonDown, this);
  Bind(wxEVT_RIGHT_DOWN, &TreeView::onButtonDown, this);
  Bind(wxEVT_LEFT_UP, &TreeView::onLeftUp, this);
  Bind(wxEVT_MOTION, &TreeView::onMotion, this);
  Bind(wxEVT_LEFT_DCLICK, &TreeView::onDoubleClick, this);
  Bind(wxEVT_KEY_DOWN, &TreeView::onKeyDown, this);
  Bind(wxEVT_MOUSEWHEEL, &TreeView::onWheel, this);
  // Row colours depend on the focus (see computeFocusLook), so both gaining and losing it repaint
  // everything.
  auto focus = [this](wxFocusEvent& event) {
    event.Skip();
    Refresh();
  };
  Bind(wxEVT_SET_FOCUS, focus);
  Bind(wxEVT_KILL_FOCUS, focus);
  for (const wxEventTypeTag<wxScrollWinEvent>& type :
       {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
        wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
        wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &TreeView::onScroll, this);
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    event.Skip();
    applyFontScale();
  });
  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { refreshPending(); }, refreshTimer_.GetId());
  updateScrollbars();
}

// Sources of new work are silenced first: the timer, the watcher and the listeners, whose
// callbacks may refer to owners that are going too. Only then are the jobs stopped and joined, as
// they deliver into this object.
TreeView::~TreeView() {
  refreshTimer_.Stop();
  watcher_.onChange = nullptr;
  watcher_.clear();
  cursorListener = nullptr;
  statusListener = nullptr;
  titleListener = nullptr;
  // Every job is told to stop first, so the joins below overlap instead of queueing up.
  builds_.giveUpAll();
  fetches_.giveUpAll();
  relists_.giveUpAll();
  builds_.clear();
  fetches_.clear();
  relists_.clear();
}

// --- metrics and scrolling ---

void TreeView::computeMetrics() {
  font_ = makeMonoFont(scaledPointSize(fontScope_, basePointSize()));
  boldFont_ = font_;
  boldFont_.SetNumericWeight(700);
  wxClientDC dc(this);
  dc.SetFont(font_);
  const int cw = dc.GetCharWidth();
  const int ch = dc.GetCharHeight();
  charWidth_ = cw >= 1 ? cw : FromDIP(8);
  rowHeight_ = (ch >= 1 ? ch : FromDIP(12)) + FromDIP(4);
  // The small addition keeps a scale factor that arrives as 1.9999999 from being floored to 1. The
  // result is at least 1, so guides and frames never vanish.
  lineWidth_ =
      std::max(1, static_cast<int>(std::floor(GetDPIScaleFactor() + 1e-6) / kContentScale));
  const int s = static_cast<int>(std::lround(kContentScale * FromDIP(22)));
  // The icon keeps 1 DIP of air above and below. At 96 DPI a character height of 16 gives a row of
  // 20 and room for 18, so a larger wanted size is cut to 18.
  const int room = rowHeight_ - FromDIP(2);
  iconSize_ = s < room ? s : std::max(FromDIP(12), room);
}

// Counts whole rows only: 105 pixels at a row height of 20 give 5. The partly visible row below is
// drawn by paintContents but not counted, so paging and scrolling treat it as hidden.
int TreeView::pageRows() const {
  if (rowHeight_ <= 0) return 0;
  return std::max(0, GetClientSize().GetHeight() / rowHeight_);
}

// Measures by character count, relying on the monospaced font, and looks at every shown row, not
// just those in view. With a character width of 8 and an icon of 16, a five-letter name at depth 1
// needs 4 + 16 + 32 + 40 = 92 pixels. The terms mirror the layout in drawRow, so a change there
// belongs here too.
int TreeView::contentWidth() const {
  int widest = 0;
  const int half = charWidth_ / 2;
  if (!inTree()) {
    for (const auto& point : startingPoints())
      widest = std::max(widest, half + charWidth_ * static_cast<int>(point.second.length()));
    return widest;
  }
  if (showsParentRow()) widest = half + 2 * charWidth_;
  for (int n : rows()) {
    const int d = nodes()[n].depth;
    widest = std::max(widest, half + iconSize_ + (d + 1) * 2 * charWidth_ +
                                  charWidth_ * static_cast<int>(nodeText(n).length()));
  }
  return widest;
}

// Also pulls the horizontal position back into range, as the contents may have shrunk or the
// window grown. With a total of 300 and a client width of 200 the largest position is 100; once
// everything fits, it is 0. The total includes one character of margin on the right.
void TreeView::updateScrollbars() {
  verticalBar_.show(this, firstRow(), pageRows(), rowCount());
  const int client = GetClientSize().GetWidth();
  const int total = charWidth_ + contentWidth();
  setScrollX(std::min(std::max(0, total - client), std::max(0, scrollX())));
  SetScrollbar(wxHORIZONTAL, scrollX(), client, total, true);
}

void TreeView::scrollToX(int x) {
  const int client = GetClientSize().GetWidth();
  x = std::min(std::max(0, charWidth_ + contentWidth() - client), std::max(0, x));
  if (x == scrollX()) return;
  setScrollX(x);
  updateScrollbars();
  Refresh();
}

// Scrolls right just far enough to show the end of the name plus one character, but never past the
// start of the row's indent. When a row is too wide for the window the start wins: with right at
// 300, a client width of 200 and left at 16, the position becomes 16 and not 100.
void TreeView::ensureNodeTextVisible(int row) {
  const int n = nodeAtRow(row);
  if (n < 0) return;
  const int d = nodes()[n].depth;
  const int client = GetClientSize().GetWidth();
  const int right = charWidth_ / 2 + iconSize_ + 2 * charWidth_ * (d + 1) +
                    charWidth_ * (static_cast<int>(nodeText(n).length()) + 1);
  const int left = 2 * charWidth_ * d;
  const int t = client < right - scrollX() ? right - client : scrollX();
  const int x = std::min(t, left);
  if (x != scrollX()) scrollToX(x);
}

// The new row height changes how many rows fit, so the first row is set again to be clamped
// against the new page before the cursor is brought into view.
void TreeView::applyFontScale() {
  computeMetrics();
  setFirstRow(firstRow());
  updateScrollbars();
  ensureRowVisible(cursorRow);
  Refresh();
}

void TreeView::setAccentColour(const wxColour& colour) {
  if (!colour.IsOk()) return;
  // Alpha is compared separately, so a change in transparency alone still repaints.
  if (accentColour_.IsOk() && accentColour_ == colour && accentColour_.Alpha() == colour.Alpha())
    return;
  accentColour_ = colour;
  Refresh();
}

wxString TreeView::title() const {
  if (!inTree()) return wxString::FromUTF8("Directory tree \u2014 select a starting point");
  const wxString where = rootPath().empty() ? rootLabel() : rootPath();
  if (building()) return wxString::FromUTF8("Directory tree (working\u2026) \u2014 ") + where;
  return wxString::FromUTF8("Directory tree \u2014 ") + where;
}

// Only the model's path is used here. A null model leaves the last location in place.
void TreeView::setModel(FileSystemModel* model) {
  if (model) setLocation(model->path());
}

void TreeView::setMeasuredSize(const wxString& path, const DirTotals& totals, bool complete,
                               std::shared_ptr<WalkRecords> records) {
  MarkSelection::setMeasuredSize(path, totals, complete, std::move(records));
  sendStatus();
}

// Translates a cursor that lies outside the current rows into -1, so callers can index with any
// other answer.
int TreeView::cursorIndex() const {
  return cursorRow >= 0 && cursorRow < rowCount() ? cursorRow : -1;
}

// With nothing to copy the clipboard keeps what it had.
void TreeView::copyMarkedText(int form, bool noHomeAbbreviation) {
  const wxString text = treeMarkedText(form, noHomeAbbreviation);
  if (!text.empty()) copyTextToClipboard(text);
}

void TreeView::beep() { wxBell(); }

// --- jobs ---

void TreeView::reapJobs() {
  builds_.reap();
  fetches_.reap();
  relists_.reap();
}

// Listing jobs of a refresh do not count here, only the main build and fetched mount points.
bool TreeView::buildsFinished() const { return builds_.allFinished() && fetches_.allFinished(); }

void TreeView::launchBuild(const wxString& path, std::uint64_t volume) {
  builds_.replace(
      TreeBuildJob::start(this, {path, volume},
                          {[this](std::vector<TreeItem> items) { mergeBatch(std::move(items)); },
                           [this](bool cancelled) { finishBuild(cancelled); }}));
}

void TreeView::retireBuild() {
  reapJobs();
  builds_.park();
  // Mount points being read belong to the tree that goes: their deliveries are dropped.
  fetches_.giveUpAll();
}

// Fetches are kept side by side, unlike builds, where a new one replaces the last. The volume key
// is taken from the mount point itself, not from the tree, because its contents lie on another
// volume. The captured node index stays valid as nodes are never removed within a tree;
// retireBuild drops the deliveries when the tree goes.
void TreeView::launchFetch(int node, const wxString& path) {
  reapJobs();
  fetches_.keep(TreeBuildJob::start(
      this, {path, treeVolumeKey(path)},
      {[this, node](std::vector<TreeItem> items) { mergeFetched(node, std::move(items)); },
       [this, node](bool) { finishFetch(node); }}));
}

// --- watching and refresh ---

void TreeView::updateTreeWatch() {
  watcher_.onChange = [this](const DirWatcher::Change& change) {
    onWatchedDirChanged(change.directory);
  };
  // Nothing is watched while a build runs, so this has to be called again whenever one of these
  // conditions changes.
  if (!liveUpdate || !inTree() || building() || dormant_) {
    watcher_.clear();
    return;
  }
  watcher_.watch(watchedPaths());
}

void TreeView::onWatchedDirChanged(const wxString& directory) {
  if (!inTree()) return;
  // The set merges repeated reports: ten changes in one directory lead to one listing of it.
  pendingDirs_.insert(pathKey(directory));
  MarkSelection::forgetMeasuredSize(directory);
  scheduleRefresh();
}

// The first change after a quiet spell is handled almost at once, later ones wait until
// kRefreshInterval has passed since the last refresh. If the interval were 1000 ms and the last
// refresh 300 ms ago, the timer would be set to 700 ms. At most one refresh is queued or timed by
// this method at once.
void TreeView::scheduleRefresh() {
  // A listing on its way reschedules when it lands.
  if (relists_.current() || refreshQueued_) return;
  const auto now = std::chrono::steady_clock::now();
  const auto since = now - lastRefresh_;
  if (!refreshedOnce_ || since >= kRefreshInterval) {
    refreshQueued_ = true;
    // Deferred to the event loop, so that changes reported together, as by directoriesChanged, are
    // all in the set when it is read.
    CallAfter([this] { refreshPending(); });
    return;
  }
  if (refreshTimer_.IsRunning()) return;
  const auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(kRefreshInterval - since).count();
  // The cast cuts a remainder below one millisecond to 0; the lower bound turns that into a real
  // delay.
  refreshTimer_.StartOnce(static_cast<int>(std::max<long long>(1, wait)));
}

void TreeView::refreshPending() {
  refreshQueued_ = false;
  // The pending directories stay in the set; relistDone schedules them once the running listing
  // has landed.
  if (relists_.current()) return;
  lastRefresh_ = std::chrono::steady_clock::now();
  refreshedOnce_ = true;
  if (!inTree() || pendingDirs_.empty() || TreeModel::checkRootGone()) {
    pendingDirs_.clear();
    return;
  }
  std::set<wxString> keys;
  // Emptying the set before the job starts lets changes that arrive during the listing collect for
  // the next round instead of being lost.
  keys.swap(pendingDirs_);
  std::vector<TreeRelistJob::Directory> directories;
  for (const wxString& key : keys) {
    // Directories that the tree does not show as present, such as one already found gone, are
    // dropped here.
    const int n = findPresentNode(key);
    if (n >= 0) directories.push_back({n, nodes()[n].path});
  }
  if (directories.empty()) return;
  reapJobs();
  // Remembered with the job, so that relistDone can tell an answer about an earlier tree, whose
  // node indexes may now name other directories.
  const std::uint64_t tree = generation();
  relists_.replace(
      TreeRelistJob::start(this, {std::move(directories), volumeKey()},
                           {[this, tree](std::vector<TreeRelistJob::Listing> listings) {
                             relistDone(tree, std::move(listings));
                           }}));
}

void TreeView::relistDone(std::uint64_t tree, std::vector<TreeRelistJob::Listing> listings) {
  // Has to come first: scheduleRefresh at the end returns at once while a listing is still
  // current.
  relists_.retire();
  if (tree == generation() && inTree()) {
    bool changed = false;
    for (const TreeRelistJob::Listing& listing : listings) {
      const int n = listing.node;
      if (n < 0 || n >= static_cast<int>(nodes().size())) continue;
      // An earlier listing in this loop may have removed this node. If /a no longer lists b, then
      // /a/b is gone by the time its own listing is reached.
      if (!nodes()[n].present || nodes()[n].path != listing.path) continue;
      // The call stands left of the || on purpose; the other way round, the first change would
      // short-circuit the remaining listings away.
      changed = applyListing(n, listing.subdirectories) || changed;
    }
    // Done once for the whole delivery rather than per listing.
    afterRefresh(changed);
  }
  // Runs for an outdated answer too, as changes to the present tree may have been waiting behind
  // it.
  if (!pendingDirs_.empty()) scheduleRefresh();
}

// A dormant tree watches nothing, so changes made meanwhile go unseen. On waking, every expanded
// directory is therefore treated as changed; passing the node count as the limit includes those
// beyond kWatchLimit. The flag is set before updateTreeWatch, which reads it.
void TreeView::setDormant(bool dormant) {
  if (dormant == dormant_) return;
  dormant_ = dormant;
  updateTreeWatch();
  if (!dormant_ && inTree() && !building())
    for (const wxString& p : watchedPaths(nodes().size())) onWatchedDirChanged(p);
}

// Takes reports that do not depend on the watcher, so they refresh the tree even when liveUpdate
// is off.
void TreeView::directoriesChanged(std::vector<wxString> paths) {
  for (const wxString& p : paths) onWatchedDirChanged(p);
  updateTreeWatch();
}

// --- painting ---

bool TreeView::computeFocusLook() const {
  if (FindFocus() == this) return true;
  auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(const_cast<TreeView*>(this)));
  // While the whole window is inactive the tree keeps its focused look, so switching to another
  // application does not change the colours. It is lost only when another control of the active
  // window has the focus.
  return top && !top->IsActive();
}

void TreeView::onPaint(wxPaintEvent&) {
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(this);
  paintContents(dc, GetClientSize());
}

void TreeView::paintContents(wxDC& dc, const wxSize& client) {
  dc.SetBackground(wxBrush(listBackground()));
  dc.Clear();
  dc.SetFont(font_);
  const bool focusLook = computeFocusLook();
  const int page = rowHeight_ > 0 ? std::max(0, client.GetHeight() / rowHeight_) : 0;
  // One row more than the page covers the strip at the bottom: at 105 pixels and a row height of
  // 20, five rows fit and the sixth is drawn cut off.
  const int end = std::min(firstRow() + page + 1, rowCount());
  for (int r = firstRow(); r < end; ++r)
    drawRow(dc, r, (r - firstRow()) * rowHeight_, client.GetWidth(), focusLook);
}

// Draws this row's share of the connecting lines; they look continuous because each row draws its
// full height. Column i stands for the ancestor at depth i. For a node at depth 2, column 0 gets a
// through line if its parent has later siblings, and column 1 gets the bend to the node itself.
void TreeView::drawGuides(wxDC& dc, int n, int x0, int y, const wxColour& colour) {
  const int d = nodes()[n].depth;
  if (d < 1) return;
  const int indent = 2 * charWidth_;
  dc.SetPen(wxPen(colour, lineWidth_, wxPENSTYLE_SOLID));
  // chain[k] is the ancestor at depth k; chain[d] is n itself.
  std::vector<int> chain(d + 1, -1);
  for (int a = n, k = d; a >= 0 && k >= 0; a = nodes()[a].parentIndex, --k) chain[k] = a;
  const int mid = y + rowHeight_ / 2;
  for (int i = 0; i < d; ++i) {
    const int j = chain[i + 1];
    const int x = x0 + i * indent + charWidth_ / 2;
    if (i < d - 1) {
      // The line passes through only when the ancestor one level deeper has a sibling further down
      // to connect to.
      if (j >= 0 && !isLastChild(j)) dc.DrawLine(x, y, x, y + rowHeight_);
      continue;
    }
    dc.DrawLine(x, y, x, mid);
    if (!isLastChild(n)) dc.DrawLine(x, mid, x, y + rowHeight_);
    // Without a triangle the horizontal stroke runs half a character further, to where the
    // triangle's centre would be.
    const int e = hasChildren(n) ? 0 : charWidth_ / 2;
    dc.DrawLine(x, mid, x0 + d * indent + e, mid);
  }
}

void TreeView::drawRow(wxDC& dc, int row, int y, int width, bool focusLook) {
  const int n = nodeAtRow(row);
  // Covered nodes lie below a marked directory and carry no mark of their own; the paler text
  // shows that they belong to it.
  const bool covered = n >= 0 && nodeCovered(n);
  const RowStyle style = rowStyle(row, focusLook, accentColour_, wxNullColour);
  wxColour base = listBackground();
  if (style.fill) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(style.background));
    dc.DrawRectangle(0, y, width, rowHeight_);
    base = style.background;
  }
  if (style.frame) drawFrame(dc, wxRect(0, y, width, rowHeight_), style.frameColour, lineWidth_);
  wxColour text = style.text;
  if (covered) text = blendColour(text, base, 0.55);
  dc.SetFont(style.bold ? boldFont_ : font_);
  dc.SetTextForeground(text);
  // Only the contents move with horizontal scrolling; fill and frame always span the window's
  // width.
  const int x0 = charWidth_ / 2 - scrollX();
  auto centred = [&](const wxString& s, int x) {
    const int h = dc.GetTextExtent(s).GetHeight();
    dc.DrawText(s, x, y + (rowHeight_ - h) / 2);
  };
  if (!inTree() || isParentRow(row)) {
    centred(displayFileName(rowText(row)), x0);
    return;
  }
  if (n < 0) return;
  const int d = nodes()[n].depth;
  const int indent = 2 * charWidth_;
  const wxColour guide = style.fill
                             ? blendColour(text, focusLook ? accentColour_ : listBackground(), 0.35)
                             : blendColour(listText(), listBackground(), 0.62);
  drawGuides(dc, n, x0, y, guide);
  if (hasChildren(n)) {
    const int half = std::max(dc.GetCharHeight() / 4, FromDIP(3));
    // A mount point still to be fetched may have its expanded flag set, yet has nothing to show
    // below it, so it is drawn closed. The keyboard handling makes the same distinction.
    const bool open = nodes()[n].expanded && !canFetch(n);
    drawTriangle(dc, open ? kTriangleDown : kTriangleRight, x0 + d * indent + charWidth_ / 2,
                 y + rowHeight_ / 2, half, text);
  }
  // Starts half a character before the end of the expander column: with a character width of 8, 12
  // pixels after the indent. If there is no icon, the name takes this place.
  int tx = x0 + d * indent + indent - charWidth_ / 2;
  const wxBitmap* icon =
      IconProvider::instance().shellIcon(nodes()[n].expanded, iconSize_, kContentScale);
  if (icon && icon->IsOk()) {
    dc.DrawBitmap(*icon, tx, y + (rowHeight_ - iconSize_) / 2, true);
    tx += charWidth_ / 2 + iconSize_;
  }
  centred(displayFileName(nodeText(n)), tx);
}

// --- input ---

void TreeView::onSize(wxSizeEvent& event) {
  event.Skip();
  // A taller window shows more rows, so the old first row may now be too far down; setting it
  // again clamps it.
  setFirstRow(firstRow());
  updateScrollbars();
  Refresh();
}

// Horizontal positions are pixels with a line of four characters, vertical ones are rows with a
// line of one.
void TreeView::onScroll(wxScrollWinEvent& event) {
  if (event.GetOrientation() == wxHORIZONTAL)
    scrollToX(scrollTarget(event, scrollX(), 4 * charWidth_, GetClientSize().GetWidth(),
                           charWidth_ + contentWidth()));
  else
    setFirstRow(scrollTarget(event, firstRow(), 1, pageRows(), rowCount()));
}

void TreeView::onWheel(wxMouseEvent& event) {
  if (event.GetWheelDelta() == 0) {
    event.Skip();
    return;
  }
  if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || event.ShiftDown()) {
    // Each axis has its own rotation counter, so sideways movement does not add to the vertical
    // one.
    const int steps = wheelSteps(event, wheelRotationX_);
    if (steps != 0) scrollToX(scrollX() - steps * charWidth_ * 4);
    return;
  }
  const int steps = wheelSteps(event, wheelRotationY_);
  if (steps == 0) return;
  int lines = event.GetLinesPerAction();
  if (lines <= 0) lines = 3;
  setFirstRow(firstRow() - steps * lines);
}

int TreeView::rowAt(int y) const {
  // Negative positions are tested first because integer division rounds toward zero: -5 / 20 is 0
  // and would hit the first row.
  if (y < 0 || rowHeight_ <= 0) return -1;
  const int r = y / rowHeight_ + firstRow();
  return r < rowCount() ? r : -1;
}

// The sensitive area is the whole indent column, wider than the triangle in it. With a character
// width of 8, no scrolling and depth 1 it runs from 20 up to but not including 36. It has to match
// where drawRow puts the triangle.
bool TreeView::onExpander(int row, int x) const {
  const int n = nodeAtRow(row);
  if (n < 0 || !hasChildren(n)) return false;
  const int d = nodes()[n].depth;
  const int at = x + scrollX();
  return at >= charWidth_ / 2 + 2 * charWidth_ * d &&
         at < charWidth_ / 2 + 2 * charWidth_ * (d + 1);
}

void TreeView::onButtonDown(wxMouseEvent& event) {
  event.Skip();
  SetFocus();
  dragTracker_.reset();
  const wxPoint pos = event.GetPosition();
  const int r = rowAt(pos.y);
  if (r < 0) return;
  if (event.RightDown()) {
    // A right click on a marked row keeps the marks, so the menu applies to all of them; on
    // another row they are kept only in classic mode.
    moveTreeCursor(r, false, isMarked(r) || classicMode());
    // Paints the moved cursor now, before the menu opens over the tree.
    Update();
    if (onContextMenu) onContextMenu(pos);
    return;
  }
  const bool shift = event.ShiftDown();
  const bool alt = event.AltDown();
  int target = r;
  bool pressOnMarked = false;
  if (!shift && !alt && inTree() && !isParentRow(r) && !onExpander(r, pos.x)) {
    if (!path(r).empty()) dragTracker_.arm(r, pos, DragTracker::modifierBits(event), isMarked(r));
    // A marked row keeps cursor and marks until the release, so the marks can be dragged.
    pressOnMarked = isMarked(r);
  }
  if (pressOnMarked) {
  } else if (shift) {
    // The cursor may land on a row other than the one clicked, so the expander test below uses
    // target instead of r.
    target = siblingClickRow(r);
    moveTreeCursor(target, true, false);
  } else if (alt) {
    toggleMarkAt(r);
  } else {
    moveTreeCursor(r, false, classicMode());
  }
  if (inTree() && onExpander(target, pos.x)) toggleExpanded(nodeAtRow(target));
}

void TreeView::onLeftUp(wxMouseEvent& event) {
  event.Skip();
  // Completes a press on a marked row that did not become a drag: only now does it act as a plain
  // click. The index is checked because rows may have gone since the press.
  if (dragTracker_.deferredClick && dragTracker_.index >= 0 && dragTracker_.index < rowCount())
    moveTreeCursor(dragTracker_.index, false, classicMode());
  dragTracker_.reset();
}

void TreeView::onMotion(wxMouseEvent& event) {
  event.Skip();
  // Catches a release that happened outside the window and was never reported here.
  if (dragTracker_.buttonReleased(event)) dragTracker_.reset();
  if (dragTracker_.armed() && dragTracker_.passedThreshold(event)) {
    // Cleared before dragging, so that the release ending the drag is not taken for a deferred
    // click, which would move the cursor and could drop the marks.
    dragTracker_.reset();
    startDrag(this, treeMarkedSet());
  }
}

void TreeView::onDoubleClick(wxMouseEvent& event) {
  const int r = rowAt(event.GetPosition().y);
  if (r < 0) return;
  moveTreeCursor(r, false, false);
  if (inTree()) {
    if (isParentRow(r))
      leaveTree();
    else
      toggleExpanded(nodeAtRow(r));
  } else if (r < static_cast<int>(startingPoints().size())) {
    // A copy, so that the arguments do not refer into the list of starting points while startBuild
    // changes the model's state.
    const auto point = startingPoints()[r];
    startBuild(point.first, point.second, true);
  }
}

// Shortcuts come first, then cursor movement common to both modes, then keys whose meaning depends
// on the row. Keys that nothing here uses are skipped at the end, so others can handle them.
void TreeView::onKeyDown(wxKeyEvent& event) {
  const int raw = event.GetKeyCode();
  const bool ctrl = event.ControlDown();
  const bool shift = event.ShiftDown();
  const bool alt = event.AltDown();
  if (ctrl && !shift && (raw == 'E' || raw == 'F' || raw == 'U')) {
    copyMarkedText(raw == 'E' ? 0 : raw == 'F' ? 1 : 2, alt);
    return;
  }
  if (raw == WXK_ESCAPE && inTree() && building()) {
    cancelBuild();
    return;
  }
  const int code = mainKeyCode(raw);
  const bool arrow = code == WXK_UP || code == WXK_DOWN || code == WXK_LEFT || code == WXK_RIGHT;
  // In an empty tree the arrow keys are swallowed; the rest are passed on.
  if (rowCount() == 0) {
    if (!arrow) event.Skip();
    return;
  }
  const int page = pageRows();
  // A page step keeps one row of overlap: 20 rows move by 19. Pages of one or two rows, or none,
  // move by 1.
  const int step = page >= 3 ? page - 1 : 1;
  // Shift extends the marks itself, so keeping them applies only without it.
  const bool keep = !shift && (classicMode() || alt);
  switch (code) {
    case WXK_SPACE:
    case WXK_INSERT:
    case WXK_NUMPAD0:
      toggleCursorMark();
      return;
    case WXK_HOME:
      moveTreeCursor(siblingTarget(shift, 0), shift, keep);
      return;
    case WXK_END:
      moveTreeCursor(siblingTarget(shift, rowCount() - 1), shift, keep);
      return;
    case WXK_UP:
      moveTreeCursor(shift ? siblingStepRow(false) : cursorRow - 1, shift, keep);
      return;
    case WXK_DOWN:
      moveTreeCursor(shift ? siblingStepRow(true) : cursorRow + 1, shift, keep);
      return;
    case WXK_PAGEUP:
      moveTreeCursor(siblingTarget(shift, cursorRow - step), shift, keep);
      return;
    case WXK_PAGEDOWN:
      moveTreeCursor(siblingTarget(shift, cursorRow + step), shift, keep);
      return;
    default:
      break;
  }
  const bool enter = code == WXK_RETURN || code == WXK_NUMPAD_ENTER;
  if (!inTree()) {
    if ((enter || code == WXK_RIGHT) && cursorRow >= 0 &&
        cursorRow < static_cast<int>(startingPoints().size())) {
      const auto point = startingPoints()[cursorRow];
      startBuild(point.first, point.second, true);
      return;
    }
  } else if (isParentRow(cursorRow)) {
    if (enter || code == WXK_LEFT || code == WXK_RIGHT) {
      leaveTree();
      return;
    }
  } else if (const int n = nodeAtRow(cursorRow); n >= 0) {
    if (enter) {
      if (hasChildren(n)) toggleExpanded(n);
      return;
    }
    if (code == WXK_LEFT) {
      // Left first collapses an open directory; on one that is closed, has no children or is still
      // to be fetched it steps up instead.
      if (hasChildren(n) && nodes()[n].expanded && !canFetch(n))
        toggleExpanded(n);
      else
        stepUpFrom(n);
      return;
    }
    if (code == WXK_RIGHT) {
      if (!hasChildren(n)) return;
      // For an open directory the next row is its first child, so Right steps into it; otherwise
      // it opens the directory, which for a mount point can mean fetching it.
      if (nodes()[n].expanded && !canFetch(n))
        moveTreeCursor(cursorRow + 1, false, false);
      else
        toggleExpanded(n);
      return;
    }
  }
  event.Skip();
}

}  // namespace tsl
