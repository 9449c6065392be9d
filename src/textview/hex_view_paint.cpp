// Painting of the hex view: only the rows on screen are formatted, each from the source's bytes
// under the mapped-read guard, so a file cut short underneath the mapping ends the paint
// instead of the process.
#include "platform/sigbus_guard.h"
#include "textview/hex_dump.h"
#include "textview/hex_view.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tsl {

int HexView::formatRow(std::int64_t row, char* line, std::size_t capacity) {
  if (row < 0 || row >= rows_ || sourceLost_) return 0;
  const std::int64_t offset = 16 * row;
  const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size_ - offset, 16));
  unsigned char fetched[16] = {};
  const unsigned char* bytes = fetched;
  if (data_) {
    bytes = data_ + offset;
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      bool available = false;
      fetched[i] = byteAt(offset + static_cast<std::int64_t>(i), available);
    }
  }
  const unsigned flags = (wideAddresses_ ? kHexOffset64 : kHexOffset32) | kHexCharacters;
  std::size_t length = 0;
  if (!runGuardingMappedRead([&] {
        length = hexDumpLine(line, capacity, bytes, n, static_cast<std::uint64_t>(offset), flags);
      })) {
    loseSource(true);
    return -1;
  }
  return static_cast<int>(length);
}

wxString HexView::rowText(std::int64_t row) {
  char line[160];
  const int length = formatRow(row, line, sizeof line);
  return length > 0 ? wxString::FromAscii(line, static_cast<std::size_t>(length)) : wxString();
}

wxRect HexView::cellRect(std::int64_t row, int column) const {
  const int x = pixelOfColumn(column);
  const auto y = static_cast<int>((row - topRow_) * lineHeight_);
  return wxRect(x, y, static_cast<int>(std::lround(charWidth_)), lineHeight_);
}

void HexView::onPaint(wxPaintEvent&) {
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);
  // Cheap (one fstat), and the only moment the view notices: reading the mapping past the new
  // end would fault.
  if (!sourceLost_ && source_ && source_->backingFileShrank()) loseSource(false);

  wxAutoBufferedPaintDC dc(this);
  const wxColour listText = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));
  dc.Clear();
  dc.SetFont(font_);
  dc.SetTextForeground(listText);
  const wxSize client = GetClientSize();
  const auto drawCentred = [&](const wxString& text) {
    const wxSize extent = dc.GetTextExtent(text);
    dc.DrawText(text, (client.GetWidth() - extent.GetWidth()) / 2,
                (client.GetHeight() - extent.GetHeight()) / 2);
  };
  if (!statusText_.empty()) {
    drawCentred(statusText_);
    return;
  }
  if (rows_ == 0) {
    drawCentred("(empty file)");
    return;
  }

  const int textY = (lineHeight_ - dc.GetCharHeight()) / 2;
  const int x0 = margin_ - scrollX_;
  const std::int64_t lastRow = std::min<std::int64_t>(topRow_ + pageRows() + 1, rows_);
  const auto cellX = [&](double column) { return pixelOfColumn(column); };
  const auto cellWidth = [&](double count) {
    return static_cast<int>(std::lround(count * charWidth_));
  };
  char line[160];
  for (std::int64_t r = topRow_; r < lastRow && !sourceLost_; ++r) {
    const int formatted = formatRow(r, line, sizeof line);
    // Like a change seen on disk: a later read of the mapping would fault again.
    if (formatted < 0) break;
    const auto length = static_cast<std::size_t>(formatted);
    const int y = static_cast<int>(r - topRow_) * lineHeight_;
    dc.DrawText(wxString::FromAscii(line, length), x0, y + textY);

    auto [lo, hi] = markedColumnsInRow(r);
    lo = std::min(lo, static_cast<int>(length));
    hi = std::min(hi, static_cast<int>(length));
    if (lo < hi) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(highlight));
      dc.DrawRectangle(cellX(lo), y, cellWidth(hi - lo), lineHeight_);
      dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
      dc.DrawText(wxString::FromAscii(line + lo, static_cast<std::size_t>(hi - lo)), cellX(lo),
                  y + textY);
      dc.SetTextForeground(listText);
    }
  }

  if (sourceLost_ || cursor_ < 0 || cursor_ >= size_ || !markEmpty()) return;
  const std::int64_t end = std::min<std::int64_t>(cursor_ + cursorLength_, size_);
  const std::int64_t shownFirst = std::max(cursor_, topRow_ * 16);
  const std::int64_t shownEnd = std::min(end, lastRow * 16);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(highlight));
  dc.SetFont(boldFont_);
  dc.SetTextForeground(*wxWHITE);
  for (std::int64_t b = shownFirst; b < shownEnd; ++b) {
    bool available = false;
    const std::uint8_t byte = byteAt(b, available);
    if (sourceLost_) break;
    const int i = static_cast<int>(b % 16);
    const int gap = i >= 8 ? 1 : 0;
    const int y = static_cast<int>(b / 16 - topRow_) * lineHeight_;
    static constexpr char kDigits[] = "0123456789abcdef";
    const char hex[2] = {kDigits[byte >> 4], kDigits[byte & 0xF]};
    const char shown = byte >= 0x21 && byte <= 0x7E ? static_cast<char>(byte) : '.';
    const int hexColumn = hexStart() + 3 * i + gap;
    const int charColumn = charStart() + i + gap;
    dc.DrawRectangle(cellX(hexColumn), y, cellWidth(2), lineHeight_);
    dc.DrawText(wxString::FromAscii(hex, 2), cellX(hexColumn), y + textY);
    dc.DrawRectangle(cellX(charColumn), y, cellWidth(1), lineHeight_);
    dc.DrawText(wxString::FromAscii(&shown, 1), cellX(charColumn), y + textY);
  }
  dc.SetFont(font_);
  dc.SetTextForeground(listText);
}

}  // namespace tsl
