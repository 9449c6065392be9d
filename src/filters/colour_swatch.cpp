/*
 * Paints one colour as a rounded box with a thin frame and turns a left click into a modal colour
 * pick. Painting reads the stored colour, so both ways of changing it store first and then ask for
 * a repaint; only the confirmed pick also calls the owner's callback.
 */
#include "filters/colour_swatch.h"

#include "filters/colour_dialog.h"
#include "ui/colours.h"
#include "ui/dialog_metrics.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace tsl {
namespace {

constexpr int kSwatchCornerRadius = 3;

}  // namespace

ColourSwatch::ColourSwatch(wxWindow* parent, const wxColour& colour, const wxSize& size)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, size, wxBORDER_NONE, "panel"), colour_(colour) {
  SetMinSize(size);
  // wxAutoBufferedPaintDC needs this style, which leaves onPaint to cover the whole client area.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetCursor(wxCursor(wxCURSOR_HAND));
  Bind(wxEVT_PAINT, &ColourSwatch::onPaint, this);
  Bind(wxEVT_LEFT_UP, &ColourSwatch::onLeftUp, this);
}

ColourSwatch::~ColourSwatch() = default;

void ColourSwatch::setColour(const wxColour& colour) {
  if (!colour.IsOk() || colour == colour_) return;
  colour_ = colour;
  Refresh();
}

void ColourSwatch::onLeftUp(wxMouseEvent& event) {
  event.Skip();
  wxColour chosen = colour_;
  if (!ColourDialog::pick(this, chosen)) return;
  // Stored and announced even when unchanged: the user confirmed it.
  colour_ = chosen;
  Refresh();
  if (onChange) onChange();
}

void ColourSwatch::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxColour background =
      GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
  dc.SetBackground(wxBrush(background));
  dc.Clear();
  const wxSize size = GetClientSize();
  const int b = frameLineWidth(this);
  const int radius = dialogLength(kSwatchCornerRadius, this);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(
      wxBrush(blendColour(background, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT), 0.45)));
  // The frame is a filled shape that the colour then covers except for a rim of b: with b = 1, a
  // 40 x 20 box leaves 38 x 18.
  dc.DrawRoundedRectangle(0, 0, size.x, size.y, radius);
  dc.SetBrush(wxBrush(colour_));
  dc.DrawRoundedRectangle(b, b, size.x - 2 * b, size.y - 2 * b, radius - b);
}

}  // namespace tsl
