// Painting of the line pager: the rows on screen only, whatever the number of lines, then the
// status row over them and the find box over everything.
#include "textview/text_pager_view.h"

#include "ui/colours.h"
#include "ui/window_helpers.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>

namespace tsl {

namespace {

const wxColour kFailedFindText(208, 43, 43);

}  // namespace

void TextPagerView::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxColour listBack = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  const wxColour listText = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  // The theme's highlight leaves white letters on a mid blue in the light theme, below 4.5:1.
  const wxColour highlight = highlightFill(listBack);
  const wxColour highlightText = readableTextOn(highlight);
  dc.SetBackground(wxBrush(listBack));
  dc.Clear();
  dc.SetFont(font_);
  dc.SetPen(*wxTRANSPARENT_PEN);
  const wxSize client = GetClientSize();
  const int textOffset = (lineHeight_ - dc.GetCharHeight()) / 2;
  const int x0 = margin_ - left_;

  // Only the columns on screen are handed to the toolkit: laying out a line costs time by its
  // length, and a text without line breaks is one line of millions of characters.
  const int firstColumn =
      std::max(static_cast<int>(std::floor((left_ - margin_) / charWidth_)) - 1, 0);
  const int endColumn =
      static_cast<int>(std::ceil((left_ - margin_ + client.GetWidth()) / charWidth_)) + 1;
  const auto drawColumns = [&](const wxString& text, int from, int to, int y) {
    from = std::max(from, firstColumn);
    to = std::min({to, endColumn, static_cast<int>(text.length())});
    if (from >= to) return;
    dc.DrawText(text.Mid(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)),
                x0 + static_cast<int>(std::lround(from * charWidth_)), y);
  };

  const bool selection = hasSelection();
  const Cell start = selection ? std::min(anchor_, caret_) : Cell{};
  const Cell end = selection ? std::max(anchor_, caret_) : Cell{};
  const int last = std::min(topLine_ + pageRows() + 1, lineCount());
  for (int i = topLine_; i < last; ++i) {
    const wxString& line = lines_[static_cast<std::size_t>(i)];
    const int y = (i - topLine_ + 1) * lineHeight_;
    const int length = static_cast<int>(line.length());
    if (selection && start.line <= i && i <= end.line) {
      int c0 = i == start.line ? start.column : 0;
      const int c1 = i == end.line ? std::min(end.column, length) : length;
      c0 = std::min(c0, length);
      if (c0 < c1) {
        const auto p0 = static_cast<int>(std::lround(c0 * charWidth_));
        const auto p1 = static_cast<int>(std::lround(c1 * charWidth_));
        dc.SetBrush(wxBrush(highlight));
        dc.DrawRectangle(x0 + p0, y, p1 - p0, lineHeight_);
        dc.SetTextForeground(listText);
        drawColumns(line, 0, c0, y + textOffset);
        dc.SetTextForeground(highlightText);
        drawColumns(line, c0, c1, y + textOffset);
        dc.SetTextForeground(listText);
        drawColumns(line, c1, length, y + textOffset);
        continue;
      }
    }
    dc.SetTextForeground(listText);
    drawColumns(line, 0, length, y + textOffset);
  }

  dc.SetBrush(wxBrush(highlight));
  dc.DrawRectangle(0, 0, client.GetWidth(), lineHeight_);
  dc.SetTextForeground(highlightText);
  drawColumns(status_, 0, static_cast<int>(status_.length()), textOffset);

  if (finding_) drawFindBox(dc, client);
}

void TextPagerView::drawFindBox(wxDC& dc, const wxSize& client) {
  const int pad = FromDIP(6);
  const int gap = FromDIP(8);
  const int width = dc.GetTextExtent(findText_).GetWidth() + 2 * pad;
  const wxRect box(client.GetWidth() - width - gap, client.GetHeight() - lineHeight_ - gap, width,
                   lineHeight_);
  const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  const wxColour windowText = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  dc.SetBrush(wxBrush(window));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(box);
  drawFrame(dc, box, windowText, frameLineWidth(this));
  dc.SetTextForeground(found_ ? windowText : kFailedFindText);
  dc.DrawText(findText_, box.x + pad, box.y + (lineHeight_ - dc.GetCharHeight()) / 2);
}

}  // namespace tsl
