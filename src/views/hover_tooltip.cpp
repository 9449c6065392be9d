/*
 * Waits before showing a name in full, then wraps, places and paints it in a popup. arm stores the
 * text and the entry's screen rectangle and starts a one-shot timer; when that fires, showNow
 * creates the popup on first use, has it wrap the text to the display's work area, and only then
 * places it, because its size follows from the wrapped lines. hide drops a waiting text as well as
 * a visible one, with pending_ and shown_ telling the two states apart.
 */
#include "views/hover_tooltip.h"

#include "ui/colours.h"
#include "ui/window_helpers.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/settings.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tsl {

namespace {

bool isBreakAfter(wxUniChar c) {
  switch (c.GetValue()) {
    case ' ':
    case ',':
    case '-':
    case '.':
    case '/':
    case '\\':
    case '_':
      return true;
    default:
      return false;
  }
}

}  // namespace

TooltipWindow::TooltipWindow(wxWindow* parent)
    : wxPopupWindow(parent, wxBORDER_NONE),
      maxWidth_(INT_MAX),
      font_(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
  Bind(wxEVT_PAINT, &TooltipWindow::onPaint, this);
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    event.Skip();
    // Padding and text widths change with the DPI, so the lines are broken anew from the full
    // text.
    setText(fullText_, maxWidth_);
  });
}

void TooltipWindow::setText(const wxString& text, int width) {
  fullText_ = text;
  maxWidth_ = width;
  wxClientDC dc(this);
  dc.SetFont(font_);
  const int pad = FromDIP(6);
  // A space stands in for an empty text, so there is one line to measure and the popup keeps a
  // height.
  const wxString s = fullText_.empty() ? wxString(" ") : fullText_;
  wxArrayInt ext;
  dc.GetPartialTextExtents(s, ext);
  const size_t length = s.length();
  const int limit = std::max(maxWidth_ - 2 * pad, 1);

  lines_.clear();
  size_t start = 0;
  int base = 0;
  // ext holds widths counted from the start of the whole text, so base, the width used up by
  // earlier lines, is subtracted.
  while (start < length) {
    size_t end = start;
    while (end < length && ext[end] - base <= limit) ++end;
    // Takes one character even if it is wider than the limit; otherwise start would not advance
    // and the loop would not end.
    if (end == start) end = start + 1;
    size_t lineEnd = end;
    if (end < length) {
      // Prefer a break after a separator in the second half of the line.
      const size_t lowest = start + (end - start) / 2 + 1;
      // With start 0 and end 20, lowest is 11, so characters 19 down to 10 are tried; without a
      // separator there the line is cut at 20.
      for (size_t g = end; g >= lowest && g > start; --g) {
        if (isBreakAfter(s[g - 1])) {
          lineEnd = g;
          break;
        }
      }
    }
    lines_.push_back(s.Mid(start, lineEnd - start));
    base = ext[lineEnd - 1];
    start = lineEnd;
  }

  int widest = 0;
  for (const wxString& line : lines_) widest = std::max(widest, dc.GetTextExtent(line).GetWidth());
  lineHeight_ = dc.GetCharHeight();
  SetClientSize(widest + 2 * pad, 2 * FromDIP(3) + lineHeight_ * static_cast<int>(lines_.size()));
  Refresh();
}

void TooltipWindow::onPaint(wxPaintEvent&) {
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(this);
  const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT);
  dc.SetBackground(wxBrush(background));
  dc.Clear();
  drawFrame(dc, wxRect(GetClientSize()), blendColour(text, background, 0.55), frameLineWidth(this));
  dc.SetFont(font_);
  dc.SetTextForeground(text);
  for (size_t i = 0; i < lines_.size(); ++i)
    dc.DrawText(lines_[i], FromDIP(6), FromDIP(3) + lineHeight_ * static_cast<int>(i));
}

HoverTooltip::HoverTooltip(wxWindow* ownerWindow) : owner_(ownerWindow) {
  timer_.action = [this] { showNow(); };
}

HoverTooltip::~HoverTooltip() {
  timer_.Stop();
  timer_.action = nullptr;
  if (popup_) popup_->Destroy();
}

void HoverTooltip::arm(const wxString& text, const wxRect& rect) {
  anchor_ = rect;
  if (shown_ && text == shownText_) return;
  // The same text keeps its running delay; only the anchor, stored above, is renewed.
  if (pending_ && text == pendingText_) return;
  if (popup_ && shown_) popup_->Hide();
  shown_ = false;
  shownText_.clear();
  pendingText_ = text;
  pending_ = true;
  timer_.Start(kTooltipDelayMs, wxTIMER_ONE_SHOT);
}

void HoverTooltip::hide() {
  pending_ = false;
  timer_.Stop();
  if (popup_ && shown_) popup_->Hide();
  shown_ = false;
  shownText_.clear();
}

void HoverTooltip::showNow() {
  pending_ = false;
  if (pendingText_.empty() || !owner_) return;
  if (!popup_) popup_ = new TooltipWindow(owner_);
  // Puts the popup near the entry before measuring, as displays can differ in DPI.
  popup_->Move(anchor_.x, anchor_.y + anchor_.height - 1);

  int index = wxDisplay::GetFromPoint(anchor_.GetTopLeft());
  if (index == wxNOT_FOUND) index = 0;
  const wxRect work = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
  popup_->setText(pendingText_, work.width);
  const wxSize size = popup_->GetSize();

  int x = anchor_.x + owner_->FromDIP(8);
  // On a work area 1920 wide from 0, a popup of 400 wanted at 1600 moves to 1519.
  if (x + size.x > work.x + work.width - 1) x = work.x + work.width - 1 - size.x;
  x = std::max(x, work.x);
  const int gap = owner_->FromDIP(2);
  int y = anchor_.y + anchor_.height + gap - 1;
  // Above the entry when it would not fit below.
  if (anchor_.y + anchor_.height + gap + size.y - 1 > work.y + work.height - 1)
    y = anchor_.y - (size.y + gap);
  // Applied last, so the top edge stays on the display even if the popup then covers the entry.
  y = std::max(y, work.y);
  popup_->Move(x, y);
  popup_->Show();
  shownText_ = pendingText_;
  shown_ = true;
}

}  // namespace tsl
