// The hex view's mark: drawn with the mouse over character cells of the rows, worked out into
// bytes by the area (address, hex digits, characters) its ends fall in, and copied as an
// address range or as hex values.
#include "textview/hex_row_reader.h"
#include "textview/hex_view.h"
#include "ui/clipboard.h"
#include "ui/confirm_dialog.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tsl {

namespace {

// Hex values take three characters a byte, built in memory before the clipboard gets them: a
// mark over a whole large file would ask for gigabytes. Larger ranges are refused.
constexpr std::int64_t kMaxHexCopyBytes = 16 * 1024 * 1024;

// Rounds towards minus infinity, where C++ division cuts towards zero. With a line height of 20, a
// point at y = -5 gives -1; plain division would give 0 and hold a drag above the window on the
// top row.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

// A click without a drag leaves both ends in one cell, which counts as no mark; markedRange then
// falls back on the cursor's byte.
bool HexView::markEmpty() const { return markAnchor_.row == -1 || markAnchor_ == markEnd_; }

std::pair<HexView::MarkCell, HexView::MarkCell> HexView::orderedMark() const {
  const bool anchorFirst =
      markAnchor_.row < markEnd_.row ||
      (markAnchor_.row == markEnd_.row && markAnchor_.column <= markEnd_.column);
  return anchorFirst ? std::pair(markAnchor_, markEnd_) : std::pair(markEnd_, markAnchor_);
}

// The column may equal columns(), one past the last cell, because a mark stops short of its end
// column. With no rows the row is 0, not the -1 that stands for no mark.
HexView::MarkCell HexView::cellAt(const wxPoint& point) const {
  MarkCell cell;
  // Floor, so that a drag above the window reaches the rows above it.
  cell.row = std::clamp<std::int64_t>(topRow_ + floorDiv(point.y, std::max(lineHeight_, 1)), 0,
                                      std::max<std::int64_t>(rows_, 1) - 1);
  const double column = std::floor((point.x - margin_ + scrollX_) / charWidth_);
  cell.column = static_cast<std::int32_t>(std::clamp<double>(column, 0, columns()));
  return cell;
}

// Takes any column and gives a byte from 0 to 15. Counted from hexStart(), each byte has three
// columns, with one extra after byte 7: column 22 is byte 7, column 25 is (25 - 1) / 3 = 8. The
// address counts as byte 0, the space before the characters as byte 15.
int HexView::byteOfColumn(std::int64_t column) const {
  const std::int64_t t = column - hexStart();
  if (t < 0) return 0;
  if (t <= 48) {
    if (t == 24) return 7;
    return static_cast<int>(t > 24 ? (t - 1) / 3 : t / 3);
  }
  if (t <= 50) return 15;
  // Characters take one column each, again with a gap after the eighth: 7 and the gap at 8 give
  // byte 7, 9 gives byte 8.
  const std::int64_t o = t - 51;
  if (o < 8) return static_cast<int>(o);
  if (o == 8) return 7;
  return static_cast<int>(std::min<std::int64_t>(o - 1, 15));
}

// The range stops before its second column, and equal columns mean that nothing in the row is
// marked. The paint uses it too, cut to the row's length.
std::pair<int, int> HexView::markedColumnsInRow(std::int64_t row) const {
  if (markEmpty()) return {0, 0};
  const auto [first, last] = orderedMark();
  if (row < first.row || row > last.row) return {0, 0};
  int lo = row == first.row ? first.column : 0;
  int hi = row == last.row ? last.column : columns();
  if (lo > hi) std::swap(lo, hi);
  return {lo, hi};
}

std::pair<int, int> HexView::markedBytesInRow(std::int64_t row) const {
  const auto [lo, hi] = markedColumnsInRow(row);
  if (lo >= hi) return {0, 0};
  const int a = byteOfColumn(lo);
  const int b = byteOfColumn(hi - 1);
  // Unlike the columns, the bytes include both ends. They are sorted because a mark can run from
  // the hex digits into the characters: from byte 10's digits to byte 3's character gives 3 to 10.
  return {std::min(a, b), std::max(a, b)};
}

bool HexView::markedRange(std::int64_t& first, std::int64_t& last) {
  if (size_ <= 0) return false;
  if (markEmpty()) {
    if (cursor_ < 0) return false;
    first = last = std::min(cursor_, size_ - 1);
    return true;
  }
  const auto [from, to] = orderedMark();
  first = from.row * 16 + markedBytesInRow(from.row).first;
  last = to.row * 16 + markedBytesInRow(to.row).second;
  // The last row may be short: in a source of 20 bytes, a mark to the end of row 1 gives 31, cut
  // to 19.
  first = std::clamp<std::int64_t>(first, 0, size_ - 1);
  last = std::clamp<std::int64_t>(last, first, size_ - 1);
  return true;
}

wxString HexView::addressRangeText(std::int64_t first, std::int64_t last) const {
  const int digits = wideAddresses_ ? 16 : 8;
  std::string text = fmt::format("0x{:0{}x}", first, digits);
  if (last != first) text += fmt::format(" - 0x{:0{}x}", last, digits);
  return wxString::FromAscii(text.data(), text.size());
}

void HexView::copyMarkedRange() {
  std::int64_t first = 0;
  std::int64_t last = 0;
  if (!markedRange(first, last)) return;
  const int answer = ConfirmDialog::ask(
      this, "Copy marked range as:", {"Address range", "Hex values", "Cancel"}, 1, 2);
  if (answer == 0) {
    copyTextToClipboard(addressRangeText(first, last));
  } else if (answer == 1) {
    // Both ends are included, hence the + 1. The limit counts bytes of the source, not characters
    // of the text.
    if (last - first + 1 > kMaxHexCopyBytes) {
      ConfirmDialog::ask(this,
                         wxString::FromUTF8(fmt::format(
                             "The marked range of {} bytes is too large to copy as hex values "
                             "(at most {} bytes, 16 MiB). Copy its address range instead.",
                             last - first + 1, kMaxHexCopyBytes)),
                         {"OK"}, 0, 0);
      return;
    }
    // Reading may wait for the file system: the text reaches the clipboard once it is read.
    if (!rowReader_) return;
    rowReader_->copyHexValues(
        first, last, [this](std::shared_ptr<const std::string> text, bool lost) {
          if (lost) {
            loseSource(true);
            return;
          }
          copyTextToClipboard(wxString::FromAscii(text->data(), text->size()));
        });
  }
}

void HexView::onLeftDown(wxMouseEvent& event) {
  SetFocus();
  if (rows_ == 0 || size_ == 0) return;
  const wxPoint point = event.GetPosition();
  // Putting both ends in one cell drops the earlier mark and anchors a new one. The capture below
  // keeps the moves coming when the drag leaves the window.
  markAnchor_ = markEnd_ = cellAt(point);
  if (!HasCapture()) CaptureMouse();
  const std::int64_t row =
      std::clamp<std::int64_t>(topRow_ + floorDiv(point.y, std::max(lineHeight_, 1)), 0, rows_ - 1);
  const auto column =
      static_cast<std::int64_t>(std::floor((point.x - margin_ + scrollX_) / charWidth_));
  // A click beyond the end of a short last row goes to the last byte.
  const std::int64_t offset = std::min(row * 16 + byteOfColumn(column), size_ - 1);
  if (offset >= 0) {
    cursor_ = offset;
    cursorLength_ = 1;
  }
  Refresh();
}

void HexView::onMotion(wxMouseEvent& event) {
  if (markAnchor_.row == -1 || !event.LeftIsDown()) return;
  const MarkCell cell = cellAt(event.GetPosition());
  if (cell == markEnd_) return;
  markEnd_ = cell;
  if (!markEmpty()) {
    const auto [first, last] = orderedMark();
    int lo = first.column;
    int hi = first.row == last.row ? last.column : columns();
    if (lo > hi) std::swap(lo, hi);
    // The cursor follows the first byte of the mark, so a search begun afterwards starts there.
    const int byte = std::min(byteOfColumn(lo), byteOfColumn(hi - 1));
    cursor_ = std::min(first.row * 16 + byte, std::max<std::int64_t>(size_ - 1, 0));
    cursorLength_ = 1;
  }
  Refresh();
}

void HexView::onLeftUp(wxMouseEvent& event) {
  event.Skip();
  if (HasCapture()) ReleaseMouse();
}

}  // namespace tsl
