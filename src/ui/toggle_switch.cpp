/*
 * Shows a two-way choice and turns clicks and keys into changes of one boolean, which selects the
 * thumb's half and the label colours. User input goes through change(), which stores the value,
 * schedules a repaint and then calls onChange, while setValue() stops after the repaint. Painting
 * derives its geometry from the current client size each time, so a resize needs only a Refresh().
 */
#include "ui/toggle_switch.h"

#include "ui/colours.h"
#include "ui/dialog_metrics.h"

#include <wx/dcclient.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/settings.h>

#include <algorithm>

namespace tsl {

// wxWANTS_CHARS lets the arrow keys reach onKeyDown instead of moving the focus within a dialog.
ToggleSwitch::ToggleSwitch(wxWindow* parent, const wxString& off, const wxString& on)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_NONE,
               "panel"),
      offLabel_(off),
      onLabel_(on) {
  Bind(wxEVT_PAINT, &ToggleSwitch::onPaint, this);
  Bind(wxEVT_LEFT_DOWN, &ToggleSwitch::onLeftDown, this);
  Bind(wxEVT_KEY_DOWN, &ToggleSwitch::onKeyDown, this);
  const auto repaint = [this](wxEvent& event) {
    // Skipping lets the toolkit still do its own focus and size handling.
    event.Skip();
    Refresh();
  };
  Bind(wxEVT_SET_FOCUS, repaint);
  Bind(wxEVT_KILL_FOCUS, repaint);
  Bind(wxEVT_SIZE, repaint);
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    event.Skip();
    // wxWidgets caches the best size, so the cached value must be dropped when the DPI changes the
    // text and margins.
    InvalidateBestSize();
    SetMinSize(bestSize());
  });
  SetInitialSize(bestSize());
}

// Both halves get the wider label's width plus a margin on each side. With labels 40 and 60 pixels
// wide and a margin of 18, the width is 2 * 60 + 4 * 18 = 192, so 96 per half.
wxSize ToggleSwitch::bestSize() {
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  const wxSize off = dc.GetTextExtent(offLabel_), on = dc.GetTextExtent(onLabel_);
  const int width = 2 * std::max(off.GetWidth(), on.GetWidth()) + 4 * dialogLength(18, this);
  const int height = std::max(off.GetHeight(), on.GetHeight()) + 2 * dialogLength(7, this);
  return wxSize(width, height);
}

// The cast is needed because wxClientDC takes a non-const window.
wxSize ToggleSwitch::DoGetBestSize() const { return const_cast<ToggleSwitch*>(this)->bestSize(); }

void ToggleSwitch::setValue(bool v) {
  if (v == value_) return;
  value_ = v;
  Refresh();
}

// Does not compare with the old value, so callers that may pass the current one check first. The
// value is stored before the callback, so a handler that calls getValue() reads the new one.
void ToggleSwitch::change(bool v) {
  value_ = v;
  Refresh();
  if (onChange) onChange(v);
}

void ToggleSwitch::onPaint(wxPaintEvent&) {
  wxPaintDC paintDc(this);
  wxGCDC dc(paintDc);
  render(dc);
}

void ToggleSwitch::render(wxGCDC& dc) {
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  if (!gc) return;
  const wxSize client = GetClientSize();
  const double w = client.GetWidth(), h = client.GetHeight();

  const bool dark = wxSystemSettings::GetAppearance().IsDark();
  const wxColour thumbColour = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  // The theme's own highlight text may not read on its highlight (white on Adwaita's light
  // blue): black or white then, whichever reads.
  const wxColour themeText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
  const wxColour chosenText =
      contrastRatio(themeText, thumbColour) >= 4.5 ? themeText : readableTextOn(thumbColour);
  const wxColour track = dark ? wxColour(58, 58, 60) : wxColour(216, 216, 218);
  const wxColour otherText = dark ? wxColour(228, 228, 230) : wxColour(38, 38, 40);

  gc->SetPen(*wxTRANSPARENT_PEN);
  wxGraphicsPath trackPath = gc->CreatePath();
  trackPath.AddRoundedRectangle(0, 0, w, h, h / 2);
  gc->SetBrush(wxBrush(track));
  gc->FillPath(trackPath);

  const double inset = dialogLength(3, this);
  const double half = w / 2;
  // With w = 200 and inset = 3, the thumb is 94 wide and spans 3 to 97 when off, 103 to 197 when
  // on.
  const double x0 = inset + (value_ ? half : 0);
  const double tw = half - 2 * inset, th = h - 2 * inset, top = inset;
  // Half the height is the largest radius at which the two outer corners do not overlap; a very
  // narrow thumb limits it further.
  const double r = std::min(tw, th / 2);
  wxGraphicsPath thumb = gc->CreatePath();
  // Rounded only on the outer side; the side facing the middle stays square.
  if (!value_) {
    thumb.MoveToPoint(x0 + r, top);
    thumb.AddLineToPoint(x0 + tw, top);
    thumb.AddLineToPoint(x0 + tw, top + th);
    thumb.AddLineToPoint(x0 + r, top + th);
    thumb.AddQuadCurveToPoint(x0, top + th, x0, top + th - r);
    thumb.AddLineToPoint(x0, top + r);
    thumb.AddQuadCurveToPoint(x0, top, x0 + r, top);
  } else {
    thumb.MoveToPoint(x0, top);
    thumb.AddLineToPoint(x0 + tw - r, top);
    thumb.AddQuadCurveToPoint(x0 + tw, top, x0 + tw, top + r);
    thumb.AddLineToPoint(x0 + tw, top + th - r);
    thumb.AddQuadCurveToPoint(x0 + tw, top + th, x0 + tw - r, top + th);
    thumb.AddLineToPoint(x0, top + th);
    thumb.AddLineToPoint(x0, top);
  }
  thumb.CloseSubpath();
  gc->SetBrush(wxBrush(thumbColour));
  gc->FillPath(thumb);

  const auto drawLabel = [&](const wxString& text, double start, double width, bool chosen) {
    // The font must be set before measuring, since GetTextExtent uses the context's current font.
    gc->SetFont(GetFont(), chosen ? chosenText : otherText);
    double textW = 0, textH = 0;
    gc->GetTextExtent(text, &textW, &textH);
    gc->DrawText(text, start + (width - textW) / 2, (h - textH) / 2);
  };
  drawLabel(offLabel_, 0, half, !value_);
  drawLabel(onLabel_, half, w - half, value_);
}

void ToggleSwitch::onLeftDown(wxMouseEvent& event) {
  SetFocus();
  // The middle pixel counts as the right half: at width 200, x = 99 selects off and x = 100
  // selects on.
  const bool wanted = event.GetX() >= GetClientSize().GetWidth() / 2;
  if (wanted != value_) change(wanted);
}

void ToggleSwitch::onKeyDown(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_SPACE:
      change(!value_);
      return;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
      // An arrow towards the half already chosen is consumed without calling onChange.
      if (value_) change(false);
      return;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      if (!value_) change(true);
      return;
    default:
      event.Skip();
  }
}

}  // namespace tsl
