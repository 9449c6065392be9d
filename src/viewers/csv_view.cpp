/*
 * Draws a parsed table as a scrolling grid and turns keys, clicks, wheel and scrollbar events into
 * a new cursor cell or scroll position. Font metrics come first, column positions are computed
 * from them, and painting, hit testing and scrolling all read those same numbers. Column positions
 * are kept in content pixels, without gutter or scroll offset, while vertical scrolling counts
 * whole rows. Handlers change the cursor or call the two scroll setters, which clamp, update the
 * scrollbars and ask for a repaint. Cell text is cut to the characters that fit before it is
 * drawn.
 */
#include "viewers/csv_view.h"

#include "core/format_size.h"
#include "core/text.h"
#include "ui/clipboard.h"
#include "ui/colours.h"
#include "ui/ui_fonts.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tsl {

namespace {

// A column shows at most this many characters; longer values end in an ellipsis.
constexpr std::int64_t kWidestColumnChars = 48;

const wchar_t kPilcrow = L'\u00B6';

// The weights add up to 1, so the sum stays on the 0 to 255 scale and 128 is its middle. Pure
// green gives about 150 and counts as light, pure blue about 29 and counts as dark.
bool isDark(const wxColour& colour) {
  return 0.299 * colour.Red() + 0.587 * colour.Green() + 0.114 * colour.Blue() < 128;
}

// The part of a cell that can show in n characters: a cell may hold megabytes, and turning it
// whole into a toolkit string on every paint would cost a frame each time. Twice as many code
// points as wanted leave room for line breaks of two bytes that show as one character, so the
// display text still has more than n characters whenever the cell does.
std::string_view shownPart(const std::string& cell, int n) {
  // For n = 3 this is 8 code points: even if they are four CR LF pairs they fold to four
  // characters, one more than fits, so fitText still sees that it must add the ellipsis.
  const std::size_t wanted = 2 * static_cast<std::size_t>(std::max(n, 0)) + 2;
  std::size_t points = 0;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are not counted. The cut therefore
    // falls on the first byte of a code point and never splits one.
    if ((static_cast<unsigned char>(cell[i]) & 0xC0) == 0x80) continue;
    if (points++ == wanted) return std::string_view(cell).substr(0, i);
  }
  // The result is a view into the cell's own storage, so the string passed in must outlive it.
  return cell;
}

// Cuts the raw bytes first, then folds line breaks, then fits. Fitting has to come last because
// folding shortens the text: a CR LF pair takes two code points but shows as one character.
wxString fittedCell(const std::string& cell, int n) {
  if (n <= 0) return {};
  const std::string_view part = shownPart(cell, n);
  return fitText(csvCellDisplayText(std::string(part)), n);
}

}  // namespace

wxString csvCellDisplayText(const std::string& cell) {
  wxString text = fromUtf8(cell);
  if (text.find_first_of(L"\r\n\t") == wxString::npos) return text;
  // The pair must go before its single characters, or one CR LF would turn into two pilcrows.
  text.Replace(L"\r\n", wxString(kPilcrow));
  text.Replace(L"\n", wxString(kPilcrow));
  text.Replace(L"\r", wxString(kPilcrow));
  text.Replace(L"\t", L" ");
  return text;
}

wxString fitText(const wxString& text, int n) {
  if (n <= 0) return {};
  if (text.length() <= static_cast<std::size_t>(n)) return text;
  // There is no room for a letter beside the ellipsis. For larger n the ellipsis takes the last
  // place: "abcdef" with n = 4 becomes "abc" and the ellipsis, four characters in all.
  if (n == 1) return wxString(L'\u2026');
  return text.Left(static_cast<std::size_t>(n) - 1) + wxString(L'\u2026');
}

CsvView::CsvView(wxWindow* parent, CsvTable table, FontScope scope, const Colours& colours)
    : table_(std::move(table)),
      scope_(scope),
      background_(colours.background),
      text_(colours.text),
      accent_(colours.accent) {
  // The base window is default-constructed, so this is set before Create makes the native window.
  // The style leaves the background to onPaint, which fills the whole client area, and
  // wxAutoBufferedPaintDC requires it.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // wxWANTS_CHARS lets the arrow keys reach onKeyDown instead of moving the focus in a dialog. The
  // full repaint on resize is needed because the status band and its right-aligned summary move
  // with the window's size.
  Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
         wxVSCROLL | wxHSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "panel");
  SetBackgroundColour(background_);
  const bool dark = isDark(background_);
  // The secondary colours are blended from the text and background passed in, so they follow the
  // caller's colours. Stripe, grid line and band use a different fraction on a dark background
  // than on a light one.
  stripe_ = blendColour(text_, background_, dark ? 0.94 : 0.96);
  gridLine_ = blendColour(text_, background_, dark ? 0.78 : 0.84);
  band_ = blendColour(text_, background_, dark ? 0.84 : 0.90);
  muted_ = blendColour(text_, background_, 0.45);
  // The theme's highlight leaves white letters on a mid blue in the light theme, below 4.5:1.
  highlight_ = highlightFill(background_);
  // This order matters: measuring needs the created window, and the column layout needs the
  // character width and margin measured here.
  updateMetrics();
  layoutColumns();

  Bind(wxEVT_PAINT, &CsvView::onPaint, this);
  Bind(wxEVT_SIZE, &CsvView::onSize, this);
  Bind(wxEVT_KEY_DOWN, &CsvView::onKeyDown, this);
  Bind(wxEVT_MOUSEWHEEL, &CsvView::onMouseWheel, this);
  Bind(wxEVT_LEFT_DOWN, &CsvView::onLeftDown, this);
  Bind(wxEVT_SET_FOCUS, &CsvView::onFocus, this);
  Bind(wxEVT_KILL_FOCUS, &CsvView::onFocus, this);
  Bind(wxEVT_DPI_CHANGED, &CsvView::onDpiChanged, this);
  // All eight scroll events share one handler, which tells them apart by type. The two thumb
  // events are the ones that carry a position of their own.
  Bind(wxEVT_SCROLLWIN_TOP, &CsvView::onScroll, this);
  Bind(wxEVT_SCROLLWIN_BOTTOM, &CsvView::onScroll, this);
  Bind(wxEVT_SCROLLWIN_LINEUP, &CsvView::onScroll, this);
  Bind(wxEVT_SCROLLWIN_LINEDOWN, &CsvView::onScroll, this);
  Bind(wxEVT_SCROLLWIN_PAGEUP, &CsvView::onScroll, this);
  Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CsvView::onScroll, this);
  Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CsvView::onScroll, this);
  Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CsvView::onScroll, this);
  updateScrollbars();
}

CsvView::~CsvView() = default;

wxSize CsvView::preferredSize() const {
  // The two extra lines are the header and status bands: 12 rows ask for 14 lines, 3 rows for the
  // minimum of 10, and 1000 rows for the maximum of 26.
  const std::int64_t lines = std::clamp<std::int64_t>(rowCount() + 2, 10, 26);
  return wxSize(gutterWidth_ + totalWidth() + FromDIP(2), rowHeight_ * static_cast<int>(lines));
}

// Counts whole rows only: a client height of 100 with rows of 16 leaves 68 pixels between the
// bands, so 4 rows. The result is at least 1 even when nothing fits, so that a page step always
// moves.
std::int64_t CsvView::visibleRows() const {
  if (rowHeight_ < 1) return 1;
  const int height = GetClientSize().GetHeight();
  return std::max(1, std::max(0, height - 2 * rowHeight_) / rowHeight_);
}

// The added 1 skips the header band, so the top row starts one row height down. An unknown column
// gives an empty rectangle; the row is not checked against the table.
wxRect CsvView::cellRect(std::int64_t row, std::int64_t column) const {
  if (column < 0 || column >= columnCount()) return {};
  const auto c = static_cast<std::size_t>(column);
  return wxRect(columnX_[c] + gutterWidth_ - offsetX_,
                static_cast<int>(row - topRow_ + 1) * rowHeight_, columnWidths_[c], rowHeight_);
}

// With 100 rows and 4 visible, the last page starts at row 96. A table that fits entirely cannot
// scroll.
std::int64_t CsvView::largestTopRow() const {
  return std::max<std::int64_t>(0, rowCount() - visibleRows());
}

// The last column's right edge plus its separator, without the gutter. The early return also keeps
// back() off an empty vector.
int CsvView::totalWidth() const {
  if (columnX_.empty()) return 0;
  return columnX_.back() + columnWidths_.back() + FromDIP(1);
}

// The gutter covers part of the client width, so it adds to the distance to scroll: 900 pixels of
// columns, a gutter of 40 and a client width of 500 allow an offset up to 440.
int CsvView::largestOffset() const {
  return std::max(0, totalWidth() + gutterWidth_ - GetClientSize().GetWidth());
}

void CsvView::updateMetrics() {
  font_ = makeMonoFont(scaledPointSize(scope_, basePointSize()));
  wxClientDC dc(this);
  dc.SetFont(font_);
  // Measuring 64 digits and rounding to the nearest pixel evens out fractional advances: 500
  // pixels for the run gives (500 + 32) / 64 = 8 per character.
  const int measured = dc.GetTextExtent(wxString(64, L'0')).GetWidth();
  charWidth_ = measured > 0 ? (measured + 32) / 64 : FromDIP(8);
  // The lower bound also keeps the divisions by charWidth_ elsewhere away from zero.
  charWidth_ = std::max(charWidth_, FromDIP(4));
  const int charHeight = dc.GetCharHeight();
  rowHeight_ = (charHeight > 0 ? charHeight : FromDIP(12)) + FromDIP(4);
  margin_ = FromDIP(5);
  // The row count is the largest number the gutter shows, so its formatted length fits every row.
  // Half of the extra 8 DIP lies to the right of the numbers.
  gutterWidth_ = charWidth_ * static_cast<int>(formatCount(rowCount()).length()) + FromDIP(8);
}

void CsvView::layoutColumns() {
  const std::size_t count = table_.columns.size();
  columnWidths_.resize(count);
  columnX_.resize(count);
  const int separator = FromDIP(1);
  int x = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // With a margin of 5, characters of 8 and a separator of 1, columns of 3 and 60 characters
    // become 34 and 394 pixels wide (60 is capped at 48) and start at 0 and 35. An empty column
    // still gets one character.
    const std::int64_t chars = std::min<std::int64_t>(
        std::max<std::int64_t>(table_.columns[i].width, 1), kWidestColumnChars);
    columnWidths_[i] = 2 * margin_ + static_cast<int>(chars) * charWidth_;
    columnX_[i] = x;
    x += columnWidths_[i] + separator;
  }
}

// Example: columns at 0, 35 and 86, widths 34, 50 and 60, gutter 40, offset 35, client width 90.
// Column 0 ends at 34 and is passed over, column 1 ends at 85 and is first; column 2 would start
// at 91 on screen, so the run is [1, 2). Without columns both results are 0.
void CsvView::visibleColumns(int clientWidth, std::int64_t& first, std::int64_t& end) const {
  const int shift = gutterWidth_ - offsetX_;
  // Right edge x + shift + width beyond the gutter, that is x + width > offset.
  std::size_t lo = 0;
  std::size_t hi = columnX_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (columnX_[mid] + columnWidths_[mid] > offsetX_)
      hi = mid;
    else
      lo = mid + 1;
  }
  first = static_cast<std::int64_t>(lo);
  // Left edge x + shift reaching the client width ends the run.
  const auto stop = std::lower_bound(columnX_.begin() + static_cast<std::ptrdiff_t>(lo),
                                     columnX_.end(), clientWidth - shift);
  end = stop - columnX_.begin();
}

wxString CsvView::statusText() const {
  const std::int64_t columns = columnCount();
  const std::int64_t rows = rowCount();
  wxString text = wxString::Format(L"%lld column%s \u00B7 ", static_cast<long long>(columns),
                                   columns == 1 ? "" : "s");
  text += formatCount(rows) + (rows == 1 ? " row" : " rows");
  // Only these three delimiters are named; any other adds nothing to the text.
  switch (table_.delimiter) {
    case '\t':
      text += L" \u00B7 tabs";
      break;
    case '|':
      text += L" \u00B7 pipes";
      break;
    case ';':
      text += L" \u00B7 semicolons";
      break;
    default:
      break;
  }
  if (!table_.hasHeader) text += L" \u00B7 no header row";
  if (table_.shortRows > 0)
    text += L" \u00B7 " + formatCount(table_.shortRows) +
            (table_.shortRows == 1 ? " short row" : " short rows");
  if (table_.truncated) text += L" \u00B7 first " + formatCount(rows) + " rows only";
  if (table_.columnsCut)
    text += wxString::Format(L" \u00B7 first %lld columns only", static_cast<long long>(columns));
  return text;
}

// Nothing is clipped, so the order of drawing does the hiding: body cells go first, then the
// gutter covers those scrolled under it, then the header and status bands go on top. Moving the
// body later would let cells show over the row numbers.
void CsvView::onPaint(wxPaintEvent&) {
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(this);
  const wxSize client = GetClientSize();
  const int width = client.GetWidth();
  const int height = client.GetHeight();
  const int rowHeight = rowHeight_;
  dc.SetBackground(wxBrush(background_));
  dc.Clear();
  dc.SetFont(font_);
  dc.SetPen(*wxTRANSPARENT_PEN);
  const int textOffset = (rowHeight - dc.GetCharHeight()) / 2;
  // The top edge of the status band; in a window too low for both bands it stays at the bottom of
  // the header.
  const int bodyBottom = std::max(0, height - 2 * rowHeight) + rowHeight;
  const std::int64_t firstRow = topRow_;
  // One row more than fits whole, so that a partly visible last row is drawn; the status band then
  // covers what sticks out below.
  const std::int64_t endRow = std::min(topRow_ + visibleRows() + 1, rowCount());
  const int shift = gutterWidth_ - offsetX_;
  std::int64_t firstColumn = 0;
  std::int64_t endColumn = 0;
  visibleColumns(width, firstColumn, endColumn);
  paintedFirst_ = firstColumn;
  paintedEnd_ = endColumn;
  paintedCells_ = 0;
  const wxColour highlightText = readableTextOn(highlight_);

  // The body, row by row.
  for (std::int64_t r = firstRow; r < endRow; ++r) {
    const int y = static_cast<int>(r - topRow_ + 1) * rowHeight;
    // Striping goes by the row's index in the table, not its place on screen, so a row keeps its
    // shade while scrolling.
    if (r % 2 == 1) {
      dc.SetBrush(wxBrush(stripe_));
      dc.DrawRectangle(0, y, width, rowHeight);
    }
    for (std::int64_t c = firstColumn; c < endColumn; ++c) {
      const int x = columnX_[static_cast<std::size_t>(c)] + shift;
      const int w = columnWidths_[static_cast<std::size_t>(c)];
      const bool cursor = focused_ && r == cursorRow_ && c == cursorColumn_;
      if (cursor) {
        dc.SetBrush(wxBrush(highlight_));
        dc.DrawRectangle(x, y, w, rowHeight);
        dc.SetTextForeground(highlightText);
      } else {
        dc.SetTextForeground(text_);
      }
      // Counted before the empty check, so blank cells are included.
      ++paintedCells_;
      // Undoes the sum in layoutColumns to get the character count back: a width of 34 less two
      // margins of 5 is 24, which is 3 characters of 8.
      const wxString shown = fittedCell(table_.cell(r, c), (w - 2 * margin_) / charWidth_);
      if (shown.empty()) continue;
      int textX = x + margin_;
      // Numbers are aligned right by character count alone, which works because the font is
      // fixed-width.
      if (table_.columns[static_cast<std::size_t>(c)].numeric)
        textX = x + w - static_cast<int>(shown.length()) * charWidth_ - margin_;
      dc.DrawText(shown, textX, y + textOffset);
    }
  }

  // Column separators, each at its column's right edge.
  const double dpiScale = GetDPIScaleFactor();
  const double contentScale = GetContentScaleFactor();
  // The line is the whole part of the DPI scale, converted to logical units by the content scale
  // and at least 1. The tiny addend keeps a scale stored as slightly under 2 from being floored to
  // 1.
  const int lineWidth = std::max(
      1, static_cast<int>(std::floor(dpiScale + 0.000001) / (contentScale > 0 ? contentScale : 1)));
  dc.SetPen(wxPen(gridLine_, lineWidth));
  for (std::int64_t c = firstColumn; c <= endColumn && c < columnCount(); ++c) {
    const int edge =
        columnX_[static_cast<std::size_t>(c)] + shift + columnWidths_[static_cast<std::size_t>(c)];
    // Edges under the gutter or beyond the right side are left out.
    if (edge > gutterWidth_ && edge < width) dc.DrawLine(edge, 0, edge, bodyBottom);
  }

  // The gutter with the row numbers.
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(background_));
  // Repaints the background over stripes and cell text that reach under the gutter, before the
  // numbers are drawn on it.
  dc.DrawRectangle(0, rowHeight, gutterWidth_, std::max(0, height - 2 * rowHeight));
  dc.SetTextForeground(muted_);
  const int numberRight = gutterWidth_ - FromDIP(8) / 2;
  for (std::int64_t r = firstRow; r < endRow; ++r) {
    const wxString number = formatCount(r + 1);
    dc.DrawText(number, numberRight - static_cast<int>(number.length()) * charWidth_,
                static_cast<int>(r - topRow_ + 1) * rowHeight + textOffset);
  }
  dc.SetPen(wxPen(gridLine_, lineWidth));
  dc.DrawLine(gutterWidth_, 0, gutterWidth_, bodyBottom);

  // The header band; a column partly under the gutter keeps its title in view.
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(band_));
  dc.DrawRectangle(0, 0, width, rowHeight);
  dc.SetTextForeground(text_);
  for (std::int64_t c = firstColumn; c < endColumn; ++c) {
    const int x = columnX_[static_cast<std::size_t>(c)] + shift;
    const int w = columnWidths_[static_cast<std::size_t>(c)];
    if (x + w <= gutterWidth_) continue;
    const wxString title = fitText(fromUtf8(table_.columns[static_cast<std::size_t>(c)].name),
                                   (w - 2 * margin_) / charWidth_);
    if (!title.empty()) dc.DrawText(title, std::max(x, gutterWidth_) + margin_, textOffset);
  }
  dc.DrawRectangle(0, 0, gutterWidth_, rowHeight);
  dc.SetPen(wxPen(gridLine_, lineWidth));
  dc.DrawLine(0, rowHeight - FromDIP(1), width, rowHeight - FromDIP(1));

  // The status band: the summary on the right, the cursor cell's whole text on the left.
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(band_));
  dc.DrawRectangle(0, height - rowHeight, width, rowHeight);
  dc.SetPen(wxPen(gridLine_, lineWidth));
  dc.DrawLine(0, height - rowHeight, width, height - rowHeight);
  const wxString summary = statusText();
  const int summaryWidth = static_cast<int>(summary.length()) * charWidth_;
  dc.SetTextForeground(muted_);
  // When the window is narrower than the summary, the text starts at the margin and runs off the
  // right side, so its beginning stays readable.
  dc.DrawText(summary, std::max(margin_, width - summaryWidth - margin_),
              height - rowHeight + textOffset);
  // The cursor text gets what the summary leaves, less three margins: left, right and the gap
  // between them. If that is nothing or negative, fittedCell returns an empty string and nothing
  // is drawn.
  if (rowCount() > 0 && focused_) {
    const wxString cursorText = fittedCell(table_.cell(cursorRow_, cursorColumn_),
                                           (width - summaryWidth - 3 * margin_) / charWidth_);
    dc.SetTextForeground(accent_);
    if (!cursorText.empty()) dc.DrawText(cursorText, margin_, height - rowHeight + textOffset);
  }
}

// The vertical bar counts rows, the horizontal one pixels. With the gutter taken off the page
// size, the furthest horizontal position equals largestOffset().
void CsvView::updateScrollbars() {
  const wxSize client = GetClientSize();
  SetScrollbar(wxVERTICAL, static_cast<int>(topRow_), static_cast<int>(visibleRows()),
               static_cast<int>(rowCount()));
  SetScrollbar(wxHORIZONTAL, offsetX_, std::max(0, client.GetWidth() - gutterWidth_), totalWidth());
}

// Accepts any value and clamps it. An unchanged offset returns without a repaint, so callers that
// also changed something else must call Refresh themselves.
void CsvView::setScrollX(int x) {
  x = std::clamp(x, 0, largestOffset());
  if (x == offsetX_) return;
  offsetX_ = x;
  updateScrollbars();
  Refresh();
}

void CsvView::setTopRow(std::int64_t row) {
  row = std::clamp<std::int64_t>(row, 0, largestTopRow());
  if (row == topRow_) return;
  topRow_ = row;
  updateScrollbars();
  Refresh();
}

// Scrolls by the least needed: with the top at 5 and 10 rows shown, a cursor at row 20 moves the
// top to 11, making it the last whole row.
void CsvView::ensureCursorVisible() {
  const std::int64_t shown = visibleRows();
  std::int64_t top = topRow_;
  if (cursorRow_ < top)
    top = cursorRow_;
  else if (cursorRow_ >= top + shown)
    top = cursorRow_ - shown + 1;
  setTopRow(top);

  if (cursorColumn_ < 0 || cursorColumn_ >= columnCount()) return;
  const int x = columnX_[static_cast<std::size_t>(cursorColumn_)];
  const int w = columnWidths_[static_cast<std::size_t>(cursorColumn_)];
  const int width = GetClientSize().GetWidth();
  if (x >= offsetX_ && x + w <= offsetX_ + width - gutterWidth_) return;
  // A column cut off on the right is aligned to the right edge, one that starts left of the view
  // to the gutter. For x = 400, width 80, gutter 40 and client width 300 the offset becomes 220,
  // and the 260 pixels in view end at 480, the column's edge.
  setScrollX(x >= offsetX_ ? x + w + gutterWidth_ - width : x);
}

// Copies the stored text rather than the displayed one, so line breaks, tabs and long values come
// through whole. A row is joined with the table's own delimiter.
void CsvView::copyToClipboard(bool wholeRow) {
  if (rowCount() == 0) return;
  if (!wholeRow) {
    copyTextToClipboard(fromUtf8(table_.cell(cursorRow_, cursorColumn_)));
    return;
  }
  std::string line;
  for (std::int64_t c = 0; c < columnCount(); ++c) {
    if (c > 0) line += table_.delimiter;
    line += table_.cell(cursorRow_, c);
  }
  copyTextToClipboard(fromUtf8(line));
}

void CsvView::relayout() {
  updateMetrics();
  layoutColumns();
  // Column widths have just changed, so the old offset may lie past the new limit; this must
  // follow the layout that largestOffset() reads.
  offsetX_ = std::clamp(offsetX_, 0, largestOffset());
  updateScrollbars();
  Refresh();
}

void CsvView::onSize(wxSizeEvent& event) {
  updateScrollbars();
  Refresh();
  event.Skip();
}

void CsvView::onKeyDown(wxKeyEvent& event) {
  int key = event.GetKeyCode();
  // Keypad keys are folded into their main-block twins first, so the switch below needs one case
  // for each action.
  switch (key) {
    case WXK_NUMPAD_HOME:
      key = WXK_HOME;
      break;
    case WXK_NUMPAD_LEFT:
      key = WXK_LEFT;
      break;
    case WXK_NUMPAD_UP:
      key = WXK_UP;
      break;
    case WXK_NUMPAD_RIGHT:
      key = WXK_RIGHT;
      break;
    case WXK_NUMPAD_DOWN:
      key = WXK_DOWN;
      break;
    case WXK_NUMPAD_PAGEUP:
      key = WXK_PAGEUP;
      break;
    case WXK_NUMPAD_PAGEDOWN:
      key = WXK_PAGEDOWN;
      break;
    case WXK_NUMPAD_END:
      key = WXK_END;
      break;
    case WXK_NUMPAD_INSERT:
      key = WXK_INSERT;
      break;
    case WXK_NUMPAD_DELETE:
      key = WXK_DELETE;
      break;
    default:
      break;
  }
  const bool ctrl = event.ControlDown();
  const bool alt = event.AltDown();
  // Exactly one of Ctrl and Alt must be held; both together do not copy. Shift widens the copy to
  // the whole row.
  if ((key == 'C' || key == 'c') && ctrl != alt) {
    copyToClipboard(event.ShiftDown());
    return;
  }
  const std::int64_t rows = rowCount();
  const std::int64_t columns = columnCount();
  const bool empty = rows == 0 || columns == 0;
  const auto clampRow = [&](std::int64_t row) {
    // The inner maximum keeps the upper bound from falling to -1 on an empty table, since
    // std::clamp is undefined when the bounds are reversed.
    return std::clamp<std::int64_t>(row, 0, std::max<std::int64_t>(rows - 1, 0));
  };
  const auto clampColumn = [&](std::int64_t column) {
    return std::clamp<std::int64_t>(column, 0, std::max<std::int64_t>(columns - 1, 0));
  };
  switch (key) {
    case WXK_END:
      if (columns > 0) cursorColumn_ = columns - 1;
      if (ctrl && rows > 0) cursorRow_ = rows - 1;
      break;
    case WXK_HOME:
      cursorColumn_ = 0;
      if (ctrl) cursorRow_ = 0;
      break;
    case WXK_LEFT:
    case WXK_RIGHT:
      if (empty) return;
      cursorColumn_ = clampColumn(cursorColumn_ + (key == WXK_LEFT ? -1 : 1));
      cursorRow_ = clampRow(cursorRow_);
      break;
    case WXK_UP:
    case WXK_DOWN:
      if (empty) return;
      cursorRow_ = clampRow(cursorRow_ + (key == WXK_UP ? -1 : 1));
      cursorColumn_ = clampColumn(cursorColumn_);
      break;
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
      if (empty) return;
      cursorRow_ = clampRow(cursorRow_ + (key == WXK_PAGEUP ? -visibleRows() : visibleRows()));
      cursorColumn_ = clampColumn(cursorColumn_);
      break;
    default:
      // Keys not handled here are passed on, so the surrounding window can still act on them.
      event.Skip();
      return;
  }
  ensureCursorVisible();
  // The call above repaints only if it scrolled, and a cursor moving within the view must be
  // redrawn too.
  Refresh();
}

void CsvView::onMouseWheel(wxMouseEvent& event) {
  const int delta = event.GetWheelDelta();
  if (delta == 0) return;
  // Fine-grained wheels send parts of a step, which are saved up: with a delta of 120, three turns
  // of 50 add up to 150, which makes one step and leaves 30. Division truncates toward zero, so
  // the other direction behaves alike.
  wheelRemainder_ += event.GetWheelRotation();
  const int steps = wheelRemainder_ / delta;
  wheelRemainder_ -= steps * delta;
  if (steps == 0) return;
  if (event.ShiftDown())
    setScrollX(offsetX_ - steps * 4 * charWidth_);
  else
    setTopRow(topRow_ - static_cast<std::int64_t>(steps) * event.GetLinesPerAction());
}

void CsvView::onLeftDown(wxMouseEvent& event) {
  // Taken before the position checks, so a click on a band or an empty area also gives the view
  // the focus.
  SetFocus();
  const int height = GetClientSize().GetHeight();
  const wxPoint at = event.GetPosition();
  // In a window too low for a body this equals the header's bottom, and the test below then
  // rejects every click.
  const int statusTop = height - 2 * rowHeight_ <= 0 ? rowHeight_ : height - rowHeight_;
  if (at.y < rowHeight_ || at.y >= statusTop) return;
  const std::int64_t row = topRow_ + (at.y - rowHeight_) / rowHeight_;
  // Back to the content pixels of columnX_: a click at 100 with an offset of 35 and a gutter of 40
  // gives 95.
  const int x = at.x + offsetX_ - gutterWidth_;
  // The last column starting at or before x; a click on the separator after it hits nothing.
  const auto after = std::upper_bound(columnX_.begin(), columnX_.end(), x);
  if (after == columnX_.begin()) return;
  const std::size_t column = static_cast<std::size_t>(after - columnX_.begin()) - 1;
  // A column 34 wide at 0 is hit from 0 to 33; 34 is its separator.
  if (x > columnX_[column] + columnWidths_[column] - 1) return;
  if (row < 0 || row >= rowCount()) return;
  cursorRow_ = row;
  cursorColumn_ = static_cast<std::int64_t>(column);
  ensureCursorVisible();
  Refresh();
}

void CsvView::onFocus(wxFocusEvent& event) {
  focused_ = event.GetEventType() == wxEVT_SET_FOCUS;
  Refresh();
  event.Skip();
}

void CsvView::onDpiChanged(wxDPIChangedEvent& event) {
  relayout();
  event.Skip();
}

void CsvView::onScroll(wxScrollWinEvent& event) {
  const wxEventType type = event.GetEventType();
  const bool vertical = event.GetOrientation() == wxVERTICAL;
  const std::int64_t rows = visibleRows();
  // A horizontal page keeps two characters of the previous view for orientation and is never less
  // than one character.
  const int page = std::max(charWidth_, GetClientSize().GetWidth() - 2 * charWidth_ - gutterWidth_);
  std::int64_t to = vertical ? topRow_ : offsetX_;
  if (type == wxEVT_SCROLLWIN_TOP)
    to = 0;
  else if (type == wxEVT_SCROLLWIN_BOTTOM)
    to = vertical ? rowCount() : totalWidth();
  else if (type == wxEVT_SCROLLWIN_LINEUP)
    to -= vertical ? 1 : charWidth_;
  else if (type == wxEVT_SCROLLWIN_LINEDOWN)
    to += vertical ? 1 : charWidth_;
  else if (type == wxEVT_SCROLLWIN_PAGEUP)
    to -= vertical ? rows : page;
  else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
    to += vertical ? rows : page;
  else
    to = event.GetPosition();
  // Targets may overshoot, such as the row count for the bottom, because the setters clamp them.
  // The horizontal one is clamped here as well, while still 64 bits wide, so that narrowing it to
  // int cannot change its value.
  if (vertical)
    setTopRow(to);
  else
    setScrollX(static_cast<int>(std::clamp<std::int64_t>(to, 0, largestOffset())));
}

}  // namespace tsl
