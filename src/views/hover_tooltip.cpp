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
      maxWidth(INT_MAX),
      font(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
  Bind(wxEVT_PAINT, &TooltipWindow::onPaint, this);
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    event.Skip();
    setText(fullText, maxWidth);
  });
}

void TooltipWindow::setText(const wxString& text, int width) {
  fullText = text;
  maxWidth = width;
  wxClientDC dc(this);
  dc.SetFont(font);
  const int pad = FromDIP(6);
  const wxString s = fullText.empty() ? wxString(" ") : fullText;
  wxArrayInt ext;
  dc.GetPartialTextExtents(s, ext);
  const size_t length = s.length();
  const int limit = std::max(maxWidth - 2 * pad, 1);

  lines.clear();
  size_t start = 0;
  int base = 0;
  while (start < length) {
    size_t end = start;
    while (end < length && ext[end] - base <= limit) ++end;
    if (end == start) end = start + 1;
    size_t lineEnd = end;
    if (end < length) {
      // Prefer a break after a separator in the second half of the line.
      const size_t lowest = start + (end - start) / 2 + 1;
      for (size_t g = end; g >= lowest && g > start; --g) {
        if (isBreakAfter(s[g - 1])) {
          lineEnd = g;
          break;
        }
      }
    }
    lines.push_back(s.Mid(start, lineEnd - start));
    base = ext[lineEnd - 1];
    start = lineEnd;
  }

  int widest = 0;
  for (const wxString& line : lines) widest = std::max(widest, dc.GetTextExtent(line).GetWidth());
  lineHeight = dc.GetCharHeight();
  SetClientSize(widest + 2 * pad, 2 * FromDIP(3) + lineHeight * static_cast<int>(lines.size()));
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
  dc.SetFont(font);
  dc.SetTextForeground(text);
  for (size_t i = 0; i < lines.size(); ++i)
    dc.DrawText(lines[i], FromDIP(6), FromDIP(3) + lineHeight * static_cast<int>(i));
}

HoverTooltip::HoverTooltip(wxWindow* ownerWindow) : owner(ownerWindow) {
  timer.action = [this] { showNow(); };
}

HoverTooltip::~HoverTooltip() {
  timer.Stop();
  timer.action = nullptr;
  if (popup) popup->Destroy();
}

void HoverTooltip::arm(const wxString& text, const wxRect& rect) {
  anchor = rect;
  if (shown && text == shownText) return;
  if (pending && text == pendingText) return;
  if (popup && shown) popup->Hide();
  shown = false;
  shownText.clear();
  pendingText = text;
  pending = true;
  timer.Start(kTooltipDelayMs, wxTIMER_ONE_SHOT);
}

void HoverTooltip::hide() {
  pending = false;
  timer.Stop();
  if (popup && shown) popup->Hide();
  shown = false;
  shownText.clear();
}

void HoverTooltip::showNow() {
  pending = false;
  if (pendingText.empty() || !owner) return;
  if (!popup) popup = new TooltipWindow(owner);
  popup->Move(anchor.x, anchor.y + anchor.height - 1);

  int index = wxDisplay::GetFromPoint(anchor.GetTopLeft());
  if (index == wxNOT_FOUND) index = 0;
  const wxRect work = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
  popup->setText(pendingText, work.width);
  const wxSize size = popup->GetSize();

  int x = anchor.x + owner->FromDIP(8);
  if (x + size.x > work.x + work.width - 1) x = work.x + work.width - 1 - size.x;
  x = std::max(x, work.x);
  const int gap = owner->FromDIP(2);
  int y = anchor.y + anchor.height + gap - 1;
  // Above the entry when it would not fit below.
  if (anchor.y + anchor.height + gap + size.y - 1 > work.y + work.height - 1)
    y = anchor.y - (size.y + gap);
  y = std::max(y, work.y);
  popup->Move(x, y);
  popup->Show();
  shownText = pendingText;
  shown = true;
}

}  // namespace tsl
