/*
 * Shows a listing as a scrolling grid of icons with names beneath, in ascending name order. Font,
 * icon size and DPI give the cell size, the client width gives the column count, and firstRow_ is
 * the grid row at the top; painting, hit testing and scrolling all work from these values. Entries
 * are numbered row by row, so index / columns_ is the row and index % columns_ the column. Changes
 * to the entries carry marks and cursor over, then lay out, scroll and repaint, and report to the
 * listeners. Marks and cursor are shared with the base class, which also handles presses and
 * cursor moves.
 */
#include "views/icon_grid_view.h"

#include "core/preferences.h"
#include "core/text.h"
#include "model/entry_order.h"
#include "ui/colours.h"
#include "ui/icon_provider.h"
#include "views/scroll_steps.h"
#include "views/list_look.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace tsl {

namespace {

int iconBaseFor(IconSize size) {
  switch (size) {
    case IconSize::Small:
      return 32;
    case IconSize::Normal:
      return 48;
    case IconSize::Large:
      return 64;
    case IconSize::XLarge:
      return 96;
  }
  // Reached only by a value outside the enumerators; it gets the Normal size.
  return 48;
}

}  // namespace

IconGridView::IconGridView(wxWindow* parent, FontScope scope)
    : ListingWindow(parent, wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, scope) {
  // Must run before setScrollBar, whose row counts divide by cellHeight_ and columns_.
  computeMetrics();

  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    event.Skip();
    applyFontScale();
  });
  Bind(wxEVT_PAINT, &IconGridView::onPaint, this);
  Bind(wxEVT_SIZE, &IconGridView::onSize, this);
  Bind(wxEVT_LEFT_DOWN, &IconGridView::onButtonDown, this);
  Bind(wxEVT_RIGHT_DOWN, &IconGridView::onButtonDown, this);
  Bind(wxEVT_LEFT_DCLICK, &IconGridView::onDoubleClick, this);
  Bind(wxEVT_KEY_DOWN, &IconGridView::onKeyDown, this);
  Bind(wxEVT_MOUSEWHEEL, &IconGridView::onWheel, this);
  for (const wxEventTypeTag<wxScrollWinEvent>& type :
       {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
        wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
        wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &IconGridView::onScroll, this);
  setScrollBar();
}

IconGridView::~IconGridView() = default;

// --- geometry ---

void IconGridView::computeMetrics() {
  const int points = scaledPointSize(fontScope, basePointSize());
  font_ = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  font_.SetPointSize(points);
  int charWidth = 1;
  {
    wxClientDC dc(this);
    dc.SetFont(font_);
    lineHeight_ = std::max(dc.GetCharHeight(), 1);
    charWidth = std::max(dc.GetCharWidth(), 1);
  }
  const int base = iconBaseFor(iconSize);
  iconPixels_ =
      static_cast<int>(std::lround(FromDIP(scaledPointSize(fontScope, base)) * kContentScale));
  // Wide enough for nine average characters or the icon with its side padding. With 48 pixel
  // icons, 7 pixel characters and 96 DPI that is max(63, 68) = 68.
  cellWidth_ = std::max(9 * charWidth, iconPixels_ + 2 * FromDIP(10));
  // Space above the icon, icon, gap, one text line, space below: 8 + 48 + 4 + 16 + 6 = 82 at 96
  // DPI with a 16 pixel line. drawCell repeats the first three offsets, so change them together.
  cellHeight_ = FromDIP(8) + iconPixels_ + FromDIP(4) + lineHeight_ + FromDIP(6);
  relayout();
}

void IconGridView::relayout() {
  const int width = GetClientSize().GetWidth();
  // At least one column, even in a window narrower than a cell, because other methods divide by
  // columns_. A width of 500 with cells of 68 gives 7 columns, and the 24 pixels left over make a
  // margin of 12.
  columns_ = std::max(width / cellWidth_, 1);
  leftMargin_ = std::max((width - cellWidth_ * columns_) / 2, 0);
}

int IconGridView::visibleRows() const {
  // Counts complete rows only: a height of 400 with cells of 82 gives 4, though part of a fifth
  // shows. It is 0 when not even one row fits.
  return std::max(GetClientSize().GetHeight() / cellHeight_, 0);
}

// Rounds up, so a partly filled last row counts: 15 entries in 7 columns give 21 / 7 = 3. An empty
// listing gives 0.
int IconGridView::totalRows() const { return (count() - 1 + columns_) / columns_; }

wxRect IconGridView::cellRect(int index) const {
  // Client coordinates relative to the scroll position; rows scrolled off the top get a negative
  // y.
  return wxRect((index % columns_) * cellWidth_ + leftMargin_,
                (index / columns_ - firstRow_) * cellHeight_, cellWidth_, cellHeight_);
}

int IconGridView::hitTest(wxPoint point) const {
  // The margin is ruled out before dividing, since integer division rounds toward zero and would
  // place a point just left of the cells in column 0.
  if (!model_ || point.x < leftMargin_ || point.y < 0) return -1;
  const int column = (point.x - leftMargin_) / cellWidth_;
  // Without this check a point in the right margin would hit the first entry of the next row.
  if (column >= columns_) return -1;
  const int index = (point.y / cellHeight_ + firstRow_) * columns_ + column;
  return index >= 0 && index < count() ? index : -1;
}

void IconGridView::setScrollBar() {
  verticalBar_.show(this, firstRow_, visibleRows(), totalRows());
}

void IconGridView::scrollToRow(int row) {
  const int maxFirst = std::max(totalRows() - visibleRows(), 0);
  const int f = std::clamp(row, 0, maxFirst);
  // Nothing is redrawn when the row stays the same, not even the scroll bar, so callers that
  // changed the row or column count call setScrollBar themselves.
  if (f == firstRow_) return;
  firstRow_ = f;
  hideTooltip();
  setScrollBar();
  Refresh();
}

void IconGridView::keepCursorVisible() {
  const int rows = visibleRows();
  // With no complete row in view there is no position that would satisfy the test below.
  if (rows <= 0 || cursorRow < 0) return;
  const int c = cursorRow / columns_;
  if (c < firstRow_)
    scrollToRow(c);
  else if (c >= firstRow_ + rows)
    scrollToRow(c - rows + 1);
}

void IconGridView::afterChange() {
  relayout();
  // The layout comes first because the column count decides the number of rows. firstRow_ is set
  // directly, as the scroll bar and the repaint are needed here even if it does not move.
  firstRow_ = std::clamp(firstRow_, 0, std::max(totalRows() - visibleRows(), 0));
  hideTooltip();
  dragTracker.reset();
  setScrollBar();
  keepCursorVisible();
  Refresh();
  sendCursor();
  sendStatus();
}

// --- the panel's operations ---

void IconGridView::applyFontScale() {
  // Recomputes the cells and keeps the scroll position where it still fits. Entries and cursor are
  // unchanged, so unlike afterChange it sends no cursor or status.
  computeMetrics();
  firstRow_ = std::clamp(firstRow_, 0, std::max(totalRows() - visibleRows(), 0));
  hideTooltip();
  setScrollBar();
  keepCursorVisible();
  Refresh();
}

void IconGridView::applyPreferences() { applyFontScale(); }

void IconGridView::setModel(FileSystemModel* model) {
  model_ = model;
  if (model_) model_->setSort(0, true);
  reload();
}

void IconGridView::setSortedModel(FileSystemModel* model, const SortKey& sortedBy) {
  model_ = model;
  // The caller's word on the present order saves a sort; a wrong sortedBy would leave the grid in
  // that other order.
  if (model_ && !(sortedBy == SortKey{0, true})) model_->setSort(0, true);
  reload();
}

void IconGridView::reload() {
  resetMarks();
  firstRow_ = 0;
  hideTooltip();
  dragTracker.reset();
  relayout();
  setScrollBar();
  Refresh();
  if (count() > 0) sendCursor();
  sendStatus();
}

void IconGridView::setModelRestoring(FileSystemModel* model, const wxString& cursorName) {
  model_ = model;
  if (model_) model_->setSort(0, true);
  const int n = count();
  // Marks are kept by row position when the count is unchanged. Otherwise the list is cut or
  // padded with unmarked rows and the totals must be counted again.
  if (static_cast<int>(marks.size()) != n) {
    marks.resize(n, false);
    totalsValid = false;
  }
  int target = cursorName.empty() || !model_ ? -1 : model_->rowOfName(cursorName);
  // When the name is gone, the cursor stays at its old index, limited to the last entry: 9 becomes
  // 4 among five entries. For an empty listing this gives -1.
  if (target < 0) target = std::min(std::max(cursorRow, 0), n - 1);
  cursorRow = n < 1 ? -1 : target;
  setAnchor(std::max(cursorRow, 0));
  hideTooltip();
  dragTracker.reset();
  relayout();
  setScrollBar();
  keepCursorVisible();
  Refresh();
  sendStatus();
}

void IconGridView::resort() {
  if (!model_) return;
  const int n = count();
  // Sorting gives row numbers a new meaning, so cursor and marks are noted by name beforehand and
  // looked up again afterwards.
  const wxString cursorName = cursorRow >= 0 && cursorRow < n ? name(cursorRow) : wxString();
  std::set<wxString> markedNames;
  for (int r = 0; r < n && r < static_cast<int>(marks.size()); ++r)
    if (marks[r]) markedNames.insert(name(r));
  model_->setSort(0, true);
  const int rows = count();
  marks.assign(rows, false);
  int candidate = -1;
  for (int r = 0; r < rows; ++r) {
    const wxString& rowName = model_->entry(r).name;
    if (candidate < 0 && !cursorName.empty() && rowName == cursorName) candidate = r;
    if (markedNames.count(rowName)) marks[r] = true;
  }
  totalsValid = false;
  // A cursor whose name was not found goes to the first entry, or to -1 when there are none.
  cursorRow = rows < 1 ? -1 : std::max(candidate, 0);
  setAnchor(rows < 1 || candidate < 1 ? 0 : cursorRow);
  keepCursorVisible();
  Refresh();
  sendCursor();
  sendStatus();
}

void IconGridView::replaceEntries(std::vector<FileEntry> entries, std::uint64_t hash,
                                  std::optional<ListingSort> sortedBy) {
  // An equal hash counts as an unchanged listing, so marks, cursor and scroll position are left
  // alone.
  if (!model_ || hash == listingHash()) return;
  // Must be taken before the model changes, while the rows still belong to the old entries;
  // restoreMarks follows the final sort so that it sees the rows in their new places.
  const MarkSnapshot snapshot = captureMarks();
  if (sortedBy)
    model_->adoptListing(std::move(entries), *sortedBy, hash);
  else
    model_->replaceEntries(std::move(entries));
  // The grid shows names in ascending order whatever the model was sorted by before.
  if (model_->sortKey() != kSortByName || !model_->sortAscending()) model_->setSort(0, true);
  restoreMarks(snapshot);
  afterChange();
}

void IconGridView::applyDelta(std::vector<wxString> removedNames, std::vector<FileEntry> changed) {
  if (!model_ || (removedNames.empty() && changed.empty())) return;
  const MarkSnapshot snapshot = captureMarks();
  model_->applyChanges(removedNames, std::move(changed));
  if (model_->sortKey() != kSortByName || !model_->sortAscending()) model_->setSort(0, true);
  restoreMarks(snapshot);
  afterChange();
}

bool IconGridView::overflowsPage() const { return visibleRows() < totalRows(); }

void IconGridView::rowsRemoved(const std::vector<size_t>& rows) {
  if (rows.empty()) return;
  // The base class brings its marks in line first, as afterChange then reads the cursor. The
  // qualified name is needed, since the plain one would call this method again.
  MarkSelection::rowsRemoved(rows);
  afterChange();
}

// --- the rows as the mark state reads them ---

void IconGridView::cursorChanged() { keepCursorVisible(); }

// --- keys ---

void IconGridView::moveTo(int target, const wxKeyboardState& keys) {
  const bool shift = keys.ShiftDown();
  // Shift takes precedence: with it keepMarks is false even in classic mode or with Alt held. The
  // target is passed on unchecked and may lie before the first or past the last entry.
  const bool keepMarks = !shift && (classicMode() || keys.AltDown());
  moveCursor(target, shift, keepMarks);
}

void IconGridView::onKeyDown(wxKeyEvent& event) {
  hideTooltip();
  const int code = event.GetKeyCode();
  // Tested ahead of the empty check, so these shortcuts are consumed here even without entries.
  if (event.ControlDown() && !event.ShiftDown() && (code == 'E' || code == 'F' || code == 'U')) {
    copyMarkedText(code == 'E' ? 0 : code == 'F' ? 1 : 2, event.AltDown());
    return;
  }
  if (!model_ || count() == 0) {
    // Arrow keys are swallowed in an empty grid; other keys go on to default handling.
    if (!isArrowKey(code)) event.Skip();
    return;
  }
  // One row less than a page, so a row of the old view stays in sight: 4 rows of 7 columns move by
  // 21. The minimum of 1 keeps the keys working in a very low window.
  const int page = std::max((visibleRows() - 1) * columns_, 1);
  switch (code) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      if (onActivate && cursorRow >= 0) onActivate(cursorRow, event.AltDown());
      break;
    case WXK_SPACE:
    case WXK_INSERT:
    case WXK_NUMPAD0:
    case WXK_NUMPAD_INSERT:
      toggleAtCursor();
      break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      moveTo(0, event);
      break;
    case WXK_END:
    case WXK_NUMPAD_END:
      moveTo(count() - 1, event);
      break;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
      // Left and Right step through the entries in order and so cross row ends, while Up and Down
      // move by columns_ and keep the column.
      moveTo(cursorRow - 1, event);
      break;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      moveTo(cursorRow + 1, event);
      break;
    case WXK_UP:
    case WXK_NUMPAD_UP:
      moveTo(cursorRow - columns_, event);
      break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      moveTo(cursorRow + columns_, event);
      break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      moveTo(cursorRow - page, event);
      break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      moveTo(cursorRow + page, event);
      break;
    default:
      event.Skip();
      break;
  }
}

// --- mouse ---

void IconGridView::onButtonDown(wxMouseEvent& event) {
  event.Skip();
  SetFocus();
  hideTooltip();
  // Clears what an earlier press left before pressRow handles the new one.
  dragTracker.reset();
  const int index = hitTest(event.GetPosition());
  if (index >= 0) {
    pressRow(index, event);
    return;
  }
  // A plain left press between the cells lets go of the selection.
  if (event.GetEventType() == wxEVT_LEFT_DOWN && !event.ShiftDown() && !toggleModifier(event))
    dropMarks();
}

void IconGridView::onDoubleClick(wxMouseEvent& event) {
  const int index = hitTest(event.GetPosition());
  if (index >= 0 && onActivate) onActivate(index, event.AltDown());
}

void IconGridView::onWheel(wxMouseEvent& event) {
  // A wheel event without a delta has no step size to count by, so it is passed on.
  if (event.GetWheelDelta() == 0) {
    event.Skip();
    return;
  }
  const int steps = wheelSteps(event, wheelRemainder_);
  // Positive steps scroll toward the top. The result may be out of range, as scrollToRow limits
  // it.
  if (steps != 0) scrollToRow(firstRow_ - steps);
}

void IconGridView::onScroll(wxScrollWinEvent& event) {
  scrollToRow(scrollTarget(event, firstRow_, 1, visibleRows(), totalRows()));
}

void IconGridView::hoverAt(wxPoint point) { setHover(hitTest(point)); }

void IconGridView::setHover(int index) {
  // Moving within one cell changes nothing, so the tooltip's delay is not disturbed.
  if (index == hoverIndex_) return;
  hoverIndex_ = index;
  wxString text;
  if (index >= 0 && nameIsCut(index, &text)) {
    const wxRect cell = cellRect(index);
    const wxPoint screen = ClientToScreen(cell.GetTopLeft());
    tooltip_.arm(text, wxRect(screen.x, screen.y, cellWidth_, cellHeight_));
  } else {
    tooltip_.hide();
  }
}

// Uses the same label, font and available width as drawCell, so the tooltip appears for just those
// names that are drawn shortened; keep both in step. For a valid index the label is handed out
// even when the answer is false.
bool IconGridView::nameIsCut(int index, wxString* text) const {
  if (!model_ || index < 0 || index >= count()) return false;
  const FileEntry& e = model_->entry(index);
  const wxString label = e.isParent ? wxString("..") : displayFileName(e.name);
  if (text) *text = label;
  if (label.empty()) return false;
  if (FromDIP(6) >= cellWidth_) return true;
  wxClientDC dc(const_cast<IconGridView*>(this));
  dc.SetFont(font_);
  return dc.GetTextExtent(label).GetWidth() > cellWidth_ - FromDIP(6);
}

void IconGridView::onSize(wxSizeEvent& event) {
  event.Skip();
  relayout();
  // A new size can lower the largest allowed top row, and this call brings firstRow_ back within
  // it.
  scrollToRow(firstRow_);
  keepCursorVisible();
  setScrollBar();
  Refresh();
}

// --- painting ---

void IconGridView::onPaint(wxPaintEvent&) {
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(this);
  paintContents(dc, GetClientSize());
}

void IconGridView::paintContents(wxDC& dc, const wxSize& client) {
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));
  // Keeps the text from painting a box over the rounded background of a cell.
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.Clear();
  (void)client;
  const int n = count();
  if (n == 0) return;
  // One row beyond the complete ones covers the part of a row at the lower edge.
  const int lastRow = std::min(firstRow_ + visibleRows() + 1, totalRows());
  for (int r = firstRow_; r < lastRow; ++r)
    for (int j = 0; j < columns_ && r * columns_ + j < n; ++j)
      drawCell(dc, r * columns_ + j, j * cellWidth_ + leftMargin_, (r - firstRow_) * cellHeight_);
}

void IconGridView::drawCell(wxDC& dc, int index, int x, int y) {
  paintFocusLook();
  const FileEntry& e = entryAt(index);
  const wxColour rowColour = model_ ? toWxColour(model_->rowColour(index)) : wxColour();
  const RowStyle style = rowStyle(index, focusLook_, accentColour, rowColour);
  const int e2 = FromDIP(2);
  const int radius = FromDIP(6);
  const wxRect shape(x + e2, y + e2, cellWidth_ - 2 * e2, cellHeight_ - 2 * e2);
  if (style.fill) {
    dc.SetBrush(wxBrush(style.background));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRoundedRectangle(shape, radius);
  }
  if (style.frame) {
    const double dpiScale = GetDPI().GetWidth() / 96.0;
    // Whole pixels only: 144 DPI gives 1, and 192 DPI gives 2, or 1 at a content scale of 2. The
    // small addend keeps a scale a hair under a whole number from dropping a step.
    const int width =
        std::max(1, static_cast<int>(std::floor(dpiScale + 0.000001) / GetContentScaleFactor()));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(style.frameColour, width));
    dc.DrawRoundedRectangle(shape, radius);
  }
  const std::int64_t modified = e.modified == kUnknownTime ? 0 : e.modified;
  const wxBitmap* icon =
      IconProvider::instance().iconFor(path(index), e.extension, e.isDirectory, modified, e.size,
                                       iconPixels_, kContentScale, iconThumbnails);
  // Without a usable bitmap the cell still gets its name, and the icon's space stays blank.
  if (icon && icon->IsOk())
    dc.DrawBitmap(*icon, x + (cellWidth_ - iconPixels_) / 2, y + FromDIP(8), true);

  dc.SetFont(font_);
  dc.SetTextForeground(style.text);
  wxString label = e.isParent ? wxString("..") : displayFileName(e.name);
  const int avail = cellWidth_ - FromDIP(6);
  if (dc.GetTextExtent(label).GetWidth() > avail)
    label = wxControl::Ellipsize(label, dc, wxELLIPSIZE_END, avail, wxELLIPSIZE_FLAGS_NONE);
  // Measured again because shortening changed the width that the centring needs.
  const int w = dc.GetTextExtent(label).GetWidth();
  dc.DrawText(label, x + (cellWidth_ - w) / 2, y + FromDIP(8) + iconPixels_ + FromDIP(4));
}

}  // namespace tsl
