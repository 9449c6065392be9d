// Keys, mouse and focus of the detailed list. Keys it does not use go on to the panel and the
// main window, which own the function keys and the commands.
#include "views/file_list_view.h"

#include "views/scroll_steps.h"

#include <wx/settings.h>

#include <algorithm>

namespace tsl {

// A repeated call for the same row returns at once, so moving the mouse within a row does not arm
// the tooltip again. The tooltip is armed only when the name does not fit its column, and any
// other row, or -1, hides it.
void FileListView::setHoverRow(int row) {
  if (row == hoverIndex_) return;
  hoverIndex_ = row;
  if (row < 0 || columns_.empty() || !nameCutShort(row)) {
    tooltip_.hide();
    return;
  }
  const ListColumn& column = columns_.front();
  // The cast comes before the division, so both steps drop fractions: a charWidth_ of 8 gives
  // 14.5, then 14, then 7 pixels.
  const int x =
      column.x + static_cast<int>(charWidth_ * 1.75 + 0.5) / 2 + iconOffset(row) - scrollX_;
  const int y = (row - topRow_) * rowHeight_ + headerHeight_;
  const wxPoint screen = ClientToScreen(wxPoint(x, y));
  tooltip_.arm(cellText(row, 0), wxRect(screen.x, screen.y, column.width, rowHeight_));
}

void FileListView::hoverAt(wxPoint pos) {
  // The header is ruled out before dividing, since integer division rounds towards zero and would
  // turn a small negative offset into the top row. With header and rows 16 high and topRow_ 10, y
  // = 50 gives 34 / 16 + 10 = row 12.
  if (pos.y >= headerHeight_ && rowHeight_ > 0 && model_) {
    const int row = (pos.y - headerHeight_) / rowHeight_ + topRow_;
    if (row >= 0) {
      setHoverRow(row < count() ? row : -1);
      return;
    }
  }
  setHoverRow(-1);
}

int FileListView::columnAt(int x) const {
  // Columns are laid out in list coordinates, so the window position is shifted first: x = 30
  // scrolled by 100 looks up 130. A shared edge belongs to the column on its right.
  x += scrollX_;
  for (size_t i = 0; i < columns_.size(); ++i)
    if (x >= columns_[i].x && x < columns_[i].x + columns_[i].width) return static_cast<int>(i);
  return -1;
}

void FileListView::onKeyDown(wxKeyEvent& event) {
  hideTooltip();
  const int code = event.GetKeyCode();
  const bool ctrl = event.ControlDown();
  const bool shift = event.ShiftDown();
  const bool alt = event.AltDown();

  // Tested before the empty-list check, so these three combinations are consumed even without a
  // model.
  if (ctrl && !shift && (code == 'E' || code == 'F' || code == 'U')) {
    copyMarkedText(code == 'E' ? 0 : code == 'F' ? 1 : 2, alt);
    return;
  }
  if (!model_ || count() == 0) {
    if (!isArrowKey(code)) event.Skip();
    return;
  }

  const int rows = visibleRows();
  // A page is one row less than is visible, so one row stays in view as context: 20 rows move by
  // 19, and two or fewer still move by 1.
  const int page = (rows >= 3 ? rows : 2) - 1;
  const bool extend = shift;
  // Shift rules this out in both modes, so extend and keepMarks are never true together.
  const bool keepMarks = classicMode() ? !shift : (alt && !shift);
  switch (code) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
      moveCursor(cursorRow - 1, extend, keepMarks);
      break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      moveCursor(cursorRow + 1, extend, keepMarks);
      break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      moveCursor(cursorRow - page, extend, keepMarks);
      break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      moveCursor(cursorRow + page, extend, keepMarks);
      break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      moveCursor(0, extend, keepMarks);
      break;
    case WXK_END:
    case WXK_NUMPAD_END:
      moveCursor(count() - 1, extend, keepMarks);
      break;
    case WXK_SPACE:
    case WXK_INSERT:
    case WXK_NUMPAD0:
    case WXK_NUMPAD_INSERT:
      toggleAtCursor();
      break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      if (onActivate && cursorRow >= 0) onActivate(cursorRow, alt);
      break;
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_RIGHT:
      // Consumed without effect, so these keys do not travel on to the panel.
      break;
    default:
      event.Skip();
      break;
  }
}

void FileListView::onButtonDown(wxMouseEvent& event) {
  event.Skip();
  SetFocus();
  hideTooltip();
  // Done before any return, so a press on the header or below the last row leaves no earlier drag
  // pending.
  dragTracker.reset();
  const wxPoint pos = event.GetPosition();
  if (pos.y < headerHeight_) {
    if (event.GetEventType() != wxEVT_LEFT_DOWN) return;
    if (const int column = columnAt(pos.x); column >= 0) headerClicked(column);
    return;
  }
  if (!model_ || rowHeight_ <= 0) return;
  const int row = (pos.y - headerHeight_) / rowHeight_ + topRow_;
  if (row < 0 || row >= count()) return;
  pressRow(row, event);
}

void FileListView::onDoubleClick(wxMouseEvent& event) {
  const wxPoint pos = event.GetPosition();
  if (pos.y < headerHeight_) {
    // The second of two quick presses arrives as a double click, so it must sort here too.
    if (const int column = columnAt(pos.x); column >= 0) headerClicked(column);
    return;
  }
  if (!model_ || rowHeight_ <= 0) return;
  const int row = (pos.y - headerHeight_) / rowHeight_ + topRow_;
  if (row >= 0 && row < count() && onActivate) onActivate(row, event.AltDown());
}

void FileListView::onWheel(wxMouseEvent& event) {
  if (event.GetWheelDelta() == 0) {
    event.Skip();
    return;
  }
  if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || event.ShiftDown()) {
    const int steps = wheelSteps(event, wheelRemainderX_);
    // A positive step lowers the offset, by 32 pixels when charWidth_ is 8.
    if (steps != 0) setScrollX(scrollX_ - steps * 4 * charWidth_);
    return;
  }
  const int steps = wheelSteps(event, wheelRemainderY_);
  if (steps == 0) return;
  const int lines = event.GetLinesPerAction() > 0 ? event.GetLinesPerAction() : 3;
  setTopRow(topRow_ - steps * lines);
}

void FileListView::onScroll(wxScrollWinEvent& event) {
  // Horizontal positions are pixels, vertical ones whole rows.
  if (event.GetOrientation() == wxHORIZONTAL)
    setScrollX(
        scrollTarget(event, scrollX_, 4 * charWidth_, GetClientSize().GetWidth(), totalWidth()));
  else
    setTopRow(scrollTarget(event, topRow_, 1, visibleRows(), count()));
}

void FileListView::onSize(wxSizeEvent& event) {
  event.Skip();
  // Columns come first because the stretching one depends on the client width; the scroll bars
  // follow once widths and top row are settled.
  layoutColumns();
  setTopRow(topRow_);
  updateScrollBars();
  Refresh();
}

}  // namespace tsl
