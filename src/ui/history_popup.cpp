/*
 * Shows history lines in a scrolling popup and reports the chosen entry, or -1 on dismissal,
 * through a callback. Rows are display positions and order_ maps them to entry indexes, so
 * newest-first display only changes that map; lines_ holds the shortened text by row. Keys, wheel
 * and mouse move highlight_, and applyScrollRule derives top_ from it, except on hovering. Every
 * ending passes through finish, which reports once, so a popup serves a single opening.
 * updateLayout must run before anything that depends on row height or visible rows.
 */
#include "ui/history_popup.h"

#include "core/preferences.h"
#include "core/text.h"
#include "ui/colours.h"
#include "ui/ui_fonts.h"
#include "ui/window_helpers.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>

namespace tsl {

namespace {

constexpr std::int32_t kMaxVisibleRows = 10;
// Equals the smallest limit updateLayout can compute from a parent, 18 - 2, so columns_ does not
// fall below it.
constexpr int kMinColumns = 16;

// Takes 64 bits so that callers can add a step to a row without overflow. The check for no rows
// comes first because std::clamp needs an upper bound not below the lower one.
int clampRow(std::int64_t row, std::int32_t rows) {
  if (rows <= 0) return 0;
  return static_cast<int>(std::clamp<std::int64_t>(row, 0, rows - 1));
}

}  // namespace

// Shortens to the given number of columns, preferring to keep the leading directories and the end.
// "/usr/share/doc/pkg/readme.txt" has its third counted separator at 14; with 24 columns, 6 remain
// for the tail, giving "/usr/share/doc/...me.txt". With 18 columns none remain, so the middle is
// cut instead: 7 characters, three dots and 8 characters, "/usr/sh...adme.txt".
wxString abbreviateHistoryLine(const wxString& entry, int columns) {
  const int length = static_cast<int>(entry.length());
  if (length <= columns) return entry;
  const wxUniChar separator = entry.Find('/') != wxNOT_FOUND ? wxUniChar('/') : wxUniChar('\\');
  // The head keeps the first path components; a leading separator (a root or the first of two
  // network slashes) is not counted.
  int counted = 0;
  int headEnd = -1;
  for (int i = 1; i < length; ++i) {
    if (entry[i] == separator && ++counted == 3) {
      headEnd = i;
      break;
    }
  }
  if (headEnd >= 0) {
    const int room = columns - (headEnd + 4);
    if (room >= 1) {
      return entry.Left(headEnd) + separator + "..." + entry.Right(room);
    }
  }
  const int front = std::max(0, (columns - 3) / 2);
  const int back = std::max(0, columns - 3 - front);
  return entry.Left(front) + "..." + entry.Right(back);
}

void drawScrollIndicator(wxDC& dc, const wxRect& track, const wxRect& thumb, int width, int inset,
                         const wxColour& text, const wxColour& background) {
  int radius = width / 2 - inset;
  // Also catches zero and negative results for a narrow bar; wxDC would read a negative radius as
  // a proportion of the rectangle. Width 9 with inset 1 gives 3.
  if (radius < 2) radius = 1;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(blendColour(text, background, 0.88)));
  dc.DrawRoundedRectangle(track.x + inset, track.y, track.width - 2 * inset, track.height, radius);
  dc.SetBrush(wxBrush(blendColour(text, background, 0.45)));
  dc.DrawRoundedRectangle(thumb, radius);
}

HistoryPopup::HistoryPopup(wxWindow* parent, const std::vector<wxString>& entries,
                           std::int32_t current, std::int32_t highlighted, bool newestTop,
                           const wxColour& accent, ResultCallback onResult)
    : DrivenPopup(parent), entries_(entries), accent_(accent), onResult_(std::move(onResult)) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  const auto n = static_cast<std::int32_t>(entries_.size());
  order_.reserve(entries_.size());
  for (std::int32_t row = 0; row < n; ++row) order_.push_back(newestTop ? n - 1 - row : row);
  // The counterpart of order_: with 5 entries and the newest on top, entry 4 is row 0 and entry 0
  // is row 4.
  const auto rowOfIndex = [&](std::int32_t index) { return newestTop ? n - 1 - index : index; };
  if (n > 0) {
    currentRow_ = current < 0 ? -1 : rowOfIndex(std::min(current, n - 1));
    highlight_ = rowOfIndex(clampRow(highlighted, n));
  }
  // Needs order_ filled, as the lines are built in row order, and sets visibleRows_, which
  // applyScrollRule then reads.
  updateLayout();
  applyScrollRule();

  Bind(wxEVT_PAINT, &HistoryPopup::onPaint, this);
  Bind(wxEVT_CHAR_HOOK, &HistoryPopup::onKey, this);
  Bind(wxEVT_LEFT_DOWN, &HistoryPopup::onMouse, this);
  Bind(wxEVT_MOTION, &HistoryPopup::onMouse, this);
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    dragging_ = false;
    event.Skip();
  });
  Bind(wxEVT_MOUSEWHEEL, &HistoryPopup::onWheel, this);
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent&) {
    updateLayout();
    placeNearAnchor();
    Refresh();
  });
}

// Gives -1 for a row outside the list, which finish reports just like a dismissal.
std::int32_t HistoryPopup::entryOfRow(std::int32_t row) const {
  if (row < 0 || row >= static_cast<std::int32_t>(order_.size())) return -1;
  return order_[static_cast<std::size_t>(row)];
}

void HistoryPopup::popupAt(wxWindow* anchor) {
  if (anchor) anchor_ = wxRect(anchor->GetScreenPosition(), anchor->GetSize());
  placeNearAnchor();
  // Remembered so that a motion event from a pointer at rest under the new popup does not move the
  // highlight.
  lastMouse_ = wxGetMousePosition();
  showPopup();
}

void HistoryPopup::updateLayout() {
  font_ = makeMonoFont(scaledPointSize(FontScope::Panels, basePointSize()));
  {
    wxClientDC dc(this);
    dc.SetFont(font_);
    // At least 1, because the parent's width is divided by it below.
    charWidth_ = std::max(1, dc.GetCharWidth());
    rowHeight_ = dc.GetCharHeight() + FromDIP(6);
  }
  textLeft_ = FromDIP(6);
  listTop_ = FromDIP(4);

  int longest = kMinColumns;
  for (const wxString& entry : entries_) longest = std::max(longest, int(entry.length()));
  int limit = 72;
  if (wxWindow* parent = GetParent()) {
    // Keeps the popup in proportion to its parent, between 16 and 72 columns. A parent 500 pixels
    // wide with 8-pixel characters gives 62 - 2 = 60.
    limit = std::clamp(parent->GetClientSize().x / charWidth_, 18, 74) - 2;
  }
  columns_ = std::min(longest, limit);

  lines_.clear();
  lines_.reserve(order_.size());
  for (std::int32_t index : order_) {
    lines_.push_back(
        displayFileName(abbreviateHistoryLine(entries_[std::size_t(index)], columns_)));
  }

  const auto n = static_cast<std::int32_t>(entries_.size());
  visibleRows_ = std::min(n, kMaxVisibleRows);
  scrollbarWidth_ = visibleRows_ < n ? FromDIP(9) : 0;
  SetSize(wxSize(columns_ * charWidth_ + scrollbarWidth_ + 2 * textLeft_,
                 visibleRows_ * rowHeight_ + 2 * listTop_));
}

void HistoryPopup::placeNearAnchor() {
  // Without a usable anchor rectangle the popup stays where it is.
  if (anchor_.width < 1 || anchor_.height < 1) return;
  const wxRect area =
      workAreaAt(wxPoint(anchor_.x + anchor_.width / 2, anchor_.y + anchor_.height / 2));
  const wxSize size = GetSize();
  int x = anchor_.x + (anchor_.width - size.x) / 2;
  int y = anchor_.y + (anchor_.height - size.y) / 2;
  // The right and bottom limits win when the popup is larger than the area.
  x = std::min(std::max(x, area.x), area.x + area.width - size.x);
  y = std::min(std::max(y, area.y), area.y + area.height - size.y);
  Move(x, y);
}

// Keeps one row visible beyond the highlight on either side, except at the ends of the list. With
// 25 rows, 10 visible and top_ at 0, highlighting row 8 scrolls nothing, while row 9 moves top_ to
// 1 and shows rows 1 to 10. Highlighting the top row itself scrolls up by one. The final clamp
// handles the ends: row 24 asks for 16 and gets 15.
void HistoryPopup::applyScrollRule() {
  const std::int32_t h = highlight_;
  if (top_ < h) {
    if (top_ + visibleRows_ - 2 < h) top_ = h - visibleRows_ + 2;
  } else {
    top_ = h - 1;
  }
  const auto n = static_cast<std::int32_t>(order_.size());
  top_ = std::clamp(top_, 0, std::max(0, n - visibleRows_));
}

void HistoryPopup::moveHighlight(std::int32_t row) {
  if (row == highlight_) return;
  highlight_ = row;
  applyScrollRule();
  Refresh();
}

void HistoryPopup::selectPrevious() {
  if (highlight_ <= 0) return;
  moveHighlight(highlight_ - 1);
}

void HistoryPopup::selectNext() {
  if (highlight_ + 1 >= static_cast<std::int32_t>(order_.size())) return;
  moveHighlight(highlight_ + 1);
}

void HistoryPopup::pageUp() {
  if (order_.empty()) return;
  // A page is the number of visible rows, cut off at the ends: from row 3 with 10 visible rows it
  // goes to row 0.
  moveHighlight(clampRow(std::int64_t(highlight_) - std::max(1, visibleRows_), int(order_.size())));
}

void HistoryPopup::pageDown() {
  if (order_.empty()) return;
  moveHighlight(clampRow(std::int64_t(highlight_) + std::max(1, visibleRows_), int(order_.size())));
}

void HistoryPopup::selectFirst() {
  if (order_.empty()) return;
  moveHighlight(0);
}

void HistoryPopup::selectLast() {
  if (order_.empty()) return;
  moveHighlight(static_cast<std::int32_t>(order_.size()) - 1);
}

void HistoryPopup::choose(bool flag) { finish(entryOfRow(highlight_), flag); }

void HistoryPopup::dismiss() { finish(-1, false); }

void HistoryPopup::finish(std::int32_t index, bool flag) {
  if (finished_) return;
  // Set before hiding and calling back, so a further call to finish arising from either returns at
  // once and the owner hears one result.
  finished_ = true;
  if (IsShown()) hidePopup();
  // A copy: the owner may schedule this popup's destruction from inside the callback.
  ResultCallback callback = onResult_;
  if (callback) callback(index, flag);
}

int HistoryPopup::trackHeight() const { return visibleRows_ * rowHeight_; }

// The thumb follows the highlighted row rather than top_. With 25 rows, 10 visible and a track of
// 200, it is 80 high and has 120 to travel, so row 12 puts it 60 below the track's top. A visible
// scrollbar implies more rows than fit, so n is not zero here.
wxRect HistoryPopup::thumbRect() const {
  if (scrollbarWidth_ <= 0) return wxRect();
  const auto n = static_cast<std::int32_t>(order_.size());
  const int track = trackHeight();
  const int thumbHeight =
      std::min(track, std::max(FromDIP(18), int(std::int64_t(visibleRows_) * track / n)));
  const int p = clampRow(highlight_, n);
  const int thumbTop = int(std::int64_t(p) * (track - thumbHeight) / std::max(1, n - 1)) + listTop_;
  const int trackX = GetClientSize().x - scrollbarWidth_;
  return wxRect(trackX + FromDIP(1), thumbTop, scrollbarWidth_ - FromDIP(2), thumbHeight);
}

void HistoryPopup::dragThumb(int thumbTop) {
  const auto n = static_cast<std::int32_t>(order_.size());
  if (n == 0) return;
  const int track = trackHeight();
  const int thumbHeight = thumbRect().height;
  std::int32_t row = 0;
  // Reverses thumbRect's mapping: an offset of 60 in a span of 120 with 25 rows gives 60 * 24 /
  // 120 = row 12. A thumb as tall as the track leaves no span to divide by, and row 0 is used.
  if (thumbHeight < track) {
    const int span = track - thumbHeight;
    const int offset = std::min(span, std::max(0, thumbTop - listTop_));
    row = clampRow(std::int64_t(offset) * (n - 1) / span, n);
  }
  highlight_ = row;
  applyScrollRule();
  Refresh();
}

void HistoryPopup::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  const wxColour frame = blendColour(text, background, 0.55);
  const wxSize client = GetClientSize();
  dc.SetBackground(wxBrush(background));
  dc.Clear();
  dc.SetFont(font_);
  const int charHeight = dc.GetCharHeight();
  const auto n = static_cast<std::int32_t>(order_.size());

  dc.SetPen(*wxTRANSPARENT_PEN);
  for (std::int32_t i = 0; i < visibleRows_ && top_ + i < n; ++i) {
    const std::int32_t row = top_ + i;
    const int y = i * rowHeight_ + listTop_;
    wxColour rowText = text;
    // The highlight takes precedence over the current entry's narrow mark when both fall on one
    // row.
    if (row == highlight_) {
      dc.SetBrush(wxBrush(accent_));
      dc.DrawRectangle(0, y, client.x - scrollbarWidth_, rowHeight_);
      rowText = contrastingTextColour(accent_);
    } else if (row == currentRow_) {
      dc.SetBrush(wxBrush(accent_));
      dc.DrawRectangle(0, y, FromDIP(3), rowHeight_);
    }
    dc.SetTextForeground(rowText);
    dc.DrawText(lines_[std::size_t(row)], textLeft_, y + (rowHeight_ - charHeight) / 2);
  }

  if (scrollbarWidth_ > 0) {
    const wxRect track(client.x - scrollbarWidth_, listTop_, scrollbarWidth_, trackHeight());
    drawScrollIndicator(dc, track, thumbRect(), scrollbarWidth_, FromDIP(1), text, background);
  }
  drawFrame(dc, wxRect(client), frame, frameLineWidth(this));
}

void HistoryPopup::onKey(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  const bool ctrlShift = event.GetModifiers() == (wxMOD_CONTROL | wxMOD_SHIFT);
  switch (code) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      choose(false);
      return;
    case WXK_ESCAPE:
      finish(-1, false);
      return;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      selectNext();
      return;
    case WXK_UP:
    case WXK_NUMPAD_UP:
      selectPrevious();
      return;
    case WXK_END:
    case WXK_NUMPAD_END:
      selectLast();
      return;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      selectFirst();
      return;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      pageUp();
      return;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      pageDown();
      return;
    case 'N':
      if (ctrlShift) {
        selectNext();
        return;
      }
      break;
    case 'P':
      if (ctrlShift) {
        selectPrevious();
        return;
      }
      break;
    default:
      break;
  }
  event.Skip();
}

void HistoryPopup::onMouse(wxMouseEvent& event) {
  const bool press = event.GetEventType() == wxEVT_LEFT_DOWN;
  const wxPoint pos = event.GetPosition();
  // Motion without a button counts only if the pointer really moved on the screen, so repeated
  // events do not undo a highlight set by keyboard.
  if (!press && !event.ButtonIsDown(wxMOUSE_BTN_ANY)) {
    const wxPoint screen = ClientToScreen(pos);
    if (screen == lastMouse_) return;
    lastMouse_ = screen;
  }
  // Tested before any position, so a drag goes on when the pointer strays from the scrollbar.
  // Releasing the left button ends it.
  if (dragging_) {
    if (!press && event.ButtonIsDown(wxMOUSE_BTN_ANY)) dragThumb(pos.y - dragOffset_);
    return;
  }
  const auto n = static_cast<std::int32_t>(order_.size());
  if (scrollbarWidth_ > 0 && pos.x >= GetClientSize().x - scrollbarWidth_) {
    if (!press) return;
    const wxRect thumb = thumbRect();
    if (pos.y >= thumb.y && pos.y < thumb.y + thumb.height) {
      dragging_ = true;
      // Where the thumb was gripped; subtracting it during the drag keeps the thumb from jumping
      // to the pointer.
      dragOffset_ = pos.y - thumb.y;
      return;
    }
    const std::int32_t step = pos.y < thumb.y ? -visibleRows_ : visibleRows_;
    highlight_ = clampRow(std::int64_t(highlight_) + step, n);
    applyScrollRule();
    Refresh();
    return;
  }
  // Needed because integer division rounds towards zero: a point just above the list would
  // otherwise count as the first row.
  if (pos.y < listTop_) return;
  const std::int32_t visibleRow = (pos.y - listTop_) / rowHeight_;
  const std::int32_t row = visibleRow + top_;
  if (visibleRow >= visibleRows_ || row >= n) return;
  // Hovering leaves top_ alone. Applying the scroll rule here would move the list under the
  // pointer, since highlighting the top visible row scrolls up by one.
  if (row != highlight_) {
    highlight_ = row;
    Refresh();
  }
  if (press) finish(entryOfRow(row), false);
}

void HistoryPopup::onWheel(wxMouseEvent& event) {
  const auto n = static_cast<std::int32_t>(order_.size());
  if (n == 0) return;
  // One row per event, however large the rotation.
  const int step = event.GetWheelRotation() > 0 ? -1 : 1;
  const std::int32_t row = clampRow(std::int64_t(highlight_) + step, n);
  if (row == highlight_) return;
  highlight_ = row;
  applyScrollRule();
  Refresh();
}

}  // namespace tsl
