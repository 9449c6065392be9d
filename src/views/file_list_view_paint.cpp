// Painting of the detailed list: only the rows in view, through the buffered paint context.
#include "views/file_list_view.h"
#include "views/list_look.h"

#include "core/preferences.h"
#include "core/text.h"
#include "ui/colours.h"
#include "ui/icon_provider.h"
#include "ui/window_helpers.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

namespace tsl {

namespace {

int padOf(int charWidth) { return static_cast<int>(charWidth * 1.75 + 0.5); }

// Enough for the texts of many pages, of sizes and times above all, and little memory.
constexpr std::size_t kRememberedExtents = 4096;

// The text as it fits into available pixels, with its extent: each measure lays the text out
// again, so the caller takes the size from here rather than measuring once more. whole is the
// text's own extent.
wxString shortened(wxDC& dc, const wxString& text, wxSize whole, int available, wxSize& extent) {
  extent = whole;
  if (extent.GetWidth() <= available) return text;
  wxString cut = wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, available, wxELLIPSIZE_FLAGS_NONE);
  extent = dc.GetTextExtent(cut);
  return cut;
}

}  // namespace

// The provider answers at once with the type's generic icon and repaints the listening window
// when the file's own picture or thumbnail arrives, so painting never waits for a file.
const wxBitmap* FileListView::rowIcon(int row) const {
  if (!model_ || row < 0 || row >= count()) return nullptr;
  const FileEntry& e = model_->entry(row);
  const std::int64_t modified = e.modified == kUnknownTime ? 0 : e.modified;
  const wxBitmap* icon =
      IconProvider::instance().iconFor(model_->fullPath(row), e.extension, e.isDirectory, modified,
                                       e.size, iconSize_, kContentScale, listThumbnails);
  return icon && icon->IsOk() ? icon : nullptr;
}

int FileListView::iconOffset(int row) const {
  return rowIcon(row) ? iconSize_ + charWidth_ / 2 : 0;
}

const wxFont& FileListView::columnFont(const ListColumn& column, bool bold) const {
  if (column.fixedWidth) return bold ? monoBoldFont_ : monoFont_;
  return bold ? uiBoldFont_ : uiFont_;
}

bool FileListView::nameCutShort(int row) const {
  if (columns_.empty()) return false;
  const ListColumn& column = columns_.front();
  const wxString text = cellText(row, 0);
  if (text.empty()) return false;
  const int available = column.width - padOf(charWidth_) - iconOffset(row);
  if (available < 1) return true;
  wxClientDC dc(const_cast<FileListView*>(this));
  dc.SetFont(columnFont(column, false));
  return dc.GetTextExtent(text).GetWidth() > available;
}

void FileListView::onPaint(wxPaintEvent&) {
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(this);
  paintContents(dc, GetClientSize());
}

void FileListView::paintContents(wxDC& dc, const wxSize& client) {
  dc.SetBackground(wxBrush(listBackground()));
  dc.Clear();
  paintFocusLook();
  const int page =
      rowHeight_ > 0 ? std::max(0, (client.GetHeight() - headerHeight_) / rowHeight_) : 0;
  const int end = std::min(topRow_ + page + 1, count());
  for (int row = topRow_; row < end; ++row)
    drawRow(dc, row, (row - topRow_) * rowHeight_ + headerHeight_, client.GetWidth());
  drawHeader(dc, client.GetWidth());
}

void FileListView::drawRow(wxDC& dc, int row, int y, int clientWidth) {
  const wxColour rowColour = model_ ? toWxColour(model_->rowColour(row)) : wxColour();
  const RowStyle style = rowStyle(row, focusLook_, accentColour, rowColour);
  if (style.fill) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(style.background));
    dc.DrawRectangle(0, y, clientWidth, rowHeight_);
  }
  dc.SetTextForeground(style.text);
  if (style.frame)
    drawFrame(dc, wxRect(0, y, clientWidth, rowHeight_), style.frameColour, lineWidth_);

  const FileEntry& e = entryAt(row);
  const int pad = padOf(charWidth_);
  for (size_t i = 0; i < columns_.size(); ++i) {
    const ListColumn& column = columns_[i];
    // Columns scrolled out of sight cost nothing.
    if (column.x + column.width - scrollX_ <= 0 || column.x - scrollX_ >= clientWidth) continue;
    const wxFont& font = columnFont(column, style.bold);
    dc.SetFont(font);
    int offset = 0;
    if (column.kind == ListColumn::kName) {
      if (const wxBitmap* icon = rowIcon(row)) {
        dc.DrawBitmap(*icon, column.x + pad / 2 - scrollX_, y + (rowHeight_ - iconSize_) / 2, true);
        offset = iconSize_ + charWidth_ / 2;
      }
      if (e.isLink && e.isBrokenLink && !e.linkTarget.empty() && !rowColour.IsOk()) {
        drawLinkPill(dc, e, column, y, offset);
        continue;
      }
    }
    drawCellText(dc, font, cellText(row, static_cast<int>(i)), column, y, column.cellAlign, offset);
  }
}

std::size_t FileListView::fontSlot(const wxFont& font) const {
  return &font == &monoFont_ ? 0 : &font == &uiFont_ ? 1 : &font == &monoBoldFont_ ? 2 : 3;
}

bool FileListView::surelyFits(wxDC& dc, const wxFont& font, const wxString& text, int available,
                              int& height) {
  for (const wxUniChar c : text)
    if (c.GetValue() < 0x20 || c.GetValue() > 0x7e) return false;
  AsciiMetrics& metrics = asciiMetrics_[fontSlot(font)];
  if (metrics.widest == 0) {
    wxString all;
    for (char c = 0x20; c < 0x7f; ++c) all += c;
    wxArrayInt ends;
    metrics.widest = -1;  // unless measured: every text is measured then
    if (dc.GetPartialTextExtents(all, ends) && ends.size() == all.length()) {
      int previous = 0;
      for (const int end : ends) {
        metrics.widest = std::max(metrics.widest, end - previous);
        previous = end;
      }
      metrics.height = textExtent(dc, font, all).GetHeight();
    }
  }
  if (metrics.widest <= 0) return false;
  // A quarter more than the widest advance per character, and one more besides: kerning moves
  // characters by far less.
  const auto length = static_cast<std::int64_t>(text.length());
  if ((length + length / 4 + 1) * metrics.widest > available) return false;
  height = metrics.height;
  return true;
}

wxSize FileListView::textExtent(wxDC& dc, const wxFont& font, const wxString& text) {
  auto& extents = textExtents_[fontSlot(font)];
  if (const auto known = extents.find(text); known != extents.end()) return known->second;
  if (extents.size() >= kRememberedExtents) extents.clear();
  const wxSize extent = dc.GetTextExtent(text);
  extents.emplace(text, extent);
  return extent;
}

void FileListView::drawCellText(wxDC& dc, const wxFont& font, const wxString& text,
                                const ListColumn& column, int y, int align, int offset) {
  if (text.empty()) return;
  const int pad = padOf(charWidth_);
  const int available = column.width - offset - pad;
  if (available <= 0) return;
  const int left = column.x + pad / 2 + offset - scrollX_;
  wxDCClipper clip(dc, wxRect(left, y, available, rowHeight_));
  // Text drawn from the left needs no width unless it may be too wide.
  int height = 0;
  const bool fromLeft = (align & (wxALIGN_CENTER_HORIZONTAL | wxALIGN_RIGHT)) == 0;
  const wxSize whole = fromLeft && surelyFits(dc, font, text, available, height)
                           ? wxSize(available, height)
                           : textExtent(dc, font, text);
  wxSize extent;
  const wxString shown = shortened(dc, text, whole, available, extent);
  int x = left;
  if (align & wxALIGN_CENTER_HORIZONTAL)
    x += (available - extent.GetWidth()) / 2;
  else if (align & wxALIGN_RIGHT)
    x += available - extent.GetWidth();
  dc.DrawText(shown, x, y + (rowHeight_ - extent.GetHeight()) / 2);
}

// A broken link shows where it pointed on a red pill, so it stands out in a long listing.
void FileListView::drawLinkPill(wxDC& dc, const FileEntry& e, const ListColumn& column, int y,
                                int offset) {
  const int pad = padOf(charWidth_);
  const int available = column.width - offset - pad;
  if (available <= 0) return;
  const int left = column.x + pad / 2 + offset - scrollX_;
  wxDCClipper clip(dc, wxRect(left, y, available, rowHeight_));
  wxSize nameExtent;
  const wxString name = displayFileName(e.name) + wxString::FromUTF8(" \u2192 ");
  const wxString namePart = shortened(dc, name, dc.GetTextExtent(name), available, nameExtent);
  const int nameWidth = nameExtent.GetWidth();
  const int textY = y + (rowHeight_ - nameExtent.GetHeight()) / 2;
  dc.DrawText(namePart, left, textY);
  const int remaining = available - nameWidth;
  if (remaining <= 0) return;
  wxSize targetExtent;
  const wxString shownTarget = displayFileName(e.linkTarget);
  const wxString target =
      shortened(dc, shownTarget, dc.GetTextExtent(shownTarget), remaining, targetExtent);
  const int targetWidth = targetExtent.GetWidth();
  if (target.empty() || targetWidth <= 0) return;
  const wxColour base = listBackground();
  const double brightness = 0.299 * base.Red() + 0.587 * base.Green() + 0.114 * base.Blue();
  const bool darkList = brightness < 128;
  const wxColour pill = darkList ? wxColour(255, 107, 107) : wxColour(192, 0, 0);
  const wxColour pillText = darkList ? *wxBLACK : *wxWHITE;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(pill));
  dc.DrawRectangle(left + nameWidth, y, targetWidth, rowHeight_);
  const wxColour previous = dc.GetTextForeground();
  dc.SetTextForeground(pillText);
  dc.DrawText(target, left + nameWidth, textY);
  dc.SetTextForeground(previous);
}

void FileListView::drawHeader(wxDC& dc, int clientWidth) {
  const wxColour text = listText();
  const wxColour background = listBackground();
  dc.SetTextForeground(blendColour(text, background, 0.25));
  dc.SetFont(uiFont_);
  for (const ListColumn& column : columns_) {
    wxString title = wxString::FromUTF8(column.title);
    const bool sorted = (column.kind == ListColumn::kName && sortKey_.key == 0) ||
                        (column.kind == ListColumn::kSize && sortKey_.key == 2) ||
                        (column.kind == ListColumn::kModified && sortKey_.key == 3);
    if (sorted) title += wxString::FromUTF8(sortKey_.ascending ? " \u25B2" : " \u25BC");
    drawCellText(dc, uiFont_, title, column, 0, column.headerAlign, 0);
  }
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(blendColour(text, background, 0.7)));
  dc.DrawRectangle(0, headerHeight_ - lineWidth_, clientWidth, lineWidth_);
}

}  // namespace tsl
