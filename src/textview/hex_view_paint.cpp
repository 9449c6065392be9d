// Painting of the hex view: only the rows on screen are formatted, each from bytes the row
// reader has already copied, so neither a file system that does not answer nor a file cut short
// underneath its mapping reaches the paint.
#include "core/format.h"
#include "textview/hex_dump.h"
#include "textview/hex_row_reader.h"
#include "textview/hex_view.h"
#include "ui/colours.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tsl {

int HexView::formatRow(std::int64_t row, char* line, std::size_t capacity) const {
  if (row < 0 || row >= rows_ || sourceLost_) return 0;
  const std::int64_t offset = 16 * row;
  const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size_ - offset, 16));
  // A row never spans two blocks.
  const auto found = blocks_.find(offset / HexRowReader::kBlockBytes);
  if (found == blocks_.end()) return -1;
  const std::vector<std::uint8_t>& block = *found->second.bytes;
  const auto at = static_cast<std::size_t>(offset % HexRowReader::kBlockBytes);
  if (at + n > block.size()) return -1;
  const unsigned flags = (wideAddresses_ ? kHexOffset64 : kHexOffset32) | kHexCharacters;
  return static_cast<int>(
      hexDumpLine(line, capacity, block.data() + at, n, static_cast<std::uint64_t>(offset), flags));
}

wxString HexView::rowText(std::int64_t row) {
  char line[160];
  const int length = formatRow(row, line, sizeof line);
  if (length < 0) requestBlocks(row, row + 1);
  return length > 0 ? wxString::FromAscii(line, static_cast<std::size_t>(length)) : wxString();
}

wxRect HexView::cellRect(std::int64_t row, int column) const {
  const int x = pixelOfColumn(column);
  const auto y = static_cast<int>((row - topRow_) * lineHeight_);
  return wxRect(x, y, static_cast<int>(std::lround(charWidth_)), lineHeight_);
}

void HexView::onPaint(wxPaintEvent&) {
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);

  wxAutoBufferedPaintDC dc(this);
  const wxColour listText = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  const wxColour listBack = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  // The theme's highlight leaves white letters on a mid blue in the light theme, below 4.5:1.
  const wxColour highlight = highlightFill(listBack);
  const wxColour highlightText = readableTextOn(highlight);
  dc.SetBackground(wxBrush(listBack));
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
  requestBlocks(topRow_, lastRow);
  // One fstat, on the reader's thread after the rows asked for: a shrink seen there loses the
  // source, and a read of the mapping past the new end faults there, never here.
  if (rowReader_) rowReader_->checkShrink();
  // Rows still being read show their addresses and dim dots where the bytes will be.
  const wxColour pendingText = blendColour(listText, listBack, 0.6);
  char line[160];
  for (std::int64_t r = topRow_; r < lastRow && !sourceLost_; ++r) {
    const int y = static_cast<int>(r - topRow_) * lineHeight_;
    const int formatted = formatRow(r, line, sizeof line);
    if (formatted < 0) {
      const std::string text = fmt::format("{:0{}x}:", 16 * r, wideAddresses_ ? 16 : 8);
      dc.DrawText("0x" + wxString::FromAscii(text.data(), text.size()), x0, y + textY);
      dc.SetTextForeground(pendingText);
      const auto bytes = std::min<std::int64_t>(size_ - 16 * r, 16);
      for (int i = 0; i < bytes; ++i)
        dc.DrawText("..", cellX(hexStart() + 3 * i + (i >= 8 ? 1 : 0)), y + textY);
      dc.SetTextForeground(listText);
      continue;
    }
    const auto length = static_cast<std::size_t>(formatted);
    dc.DrawText(wxString::FromAscii(line, length), x0, y + textY);

    auto [lo, hi] = markedColumnsInRow(r);
    lo = std::min(lo, static_cast<int>(length));
    hi = std::min(hi, static_cast<int>(length));
    if (lo < hi) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(highlight));
      dc.DrawRectangle(cellX(lo), y, cellWidth(hi - lo), lineHeight_);
      dc.SetTextForeground(highlightText);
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
  dc.SetTextForeground(highlightText);
  for (std::int64_t b = shownFirst; b < shownEnd; ++b) {
    bool available = false;
    const std::uint8_t byte = cachedByte(b, available);
    // Drawn with the row once its bytes come.
    if (!available) continue;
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
