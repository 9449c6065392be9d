/*
 * Shows a row of letters as switches and keeps their states as the bits of one integer, bit i for
 * cell i. Clicks and typed letters are both turned into a cell index and meet in toggleCell, which
 * flips the bit, repaints and then reports. updateMetrics sets the cell width that painting and
 * hit testing share, so it has to run again whenever the font or the resolution changes.
 */
#include "ui/perm_toggle_field.h"

#include "ui/colours.h"
#include "ui/dialog_metrics.h"
#include "ui/ui_fonts.h"
#include "ui/window_helpers.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <cwctype>

namespace tsl {

PermToggleField::PermToggleField(wxWindow* parent, const wxString& cells,
                                 std::function<void(int, bool)> callback)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "panel"),
      letters_(cells),
      onToggle(std::move(callback)) {
  SetBackgroundColour(parent->GetBackgroundColour());
  // The font has to be set before updateMetrics, which measures it.
  SetFont(makeMonoFont(0));
  updateMetrics();
  Bind(wxEVT_PAINT, &PermToggleField::onPaint, this);
  Bind(wxEVT_CHAR, &PermToggleField::onChar, this);
  Bind(wxEVT_LEFT_DOWN, &PermToggleField::onLeftDown, this);
  // The frame's colour shows the focus, so both focus events repaint; they are skipped on so that
  // the toolkit's own handling still runs.
  const auto focusChanged = [this](wxFocusEvent& event) {
    event.Skip();
    Refresh();
  };
  Bind(wxEVT_SET_FOCUS, focusChanged);
  Bind(wxEVT_KILL_FOCUS, focusChanged);
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    updateMetrics();
    InvalidateBestSize();
    Refresh();
    event.Skip();
  });
}

void PermToggleField::updateMetrics() {
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  // At least 1, because onLeftDown divides by it. If "W" is 8 pixels wide and a unit is one pixel,
  // a cell takes 12, and "rwx" asks for 36 plus 8 for the margins, 44 in all.
  cellWidth_ = std::max(1, dc.GetTextExtent("W").GetWidth() + dialogLength(4, this));
  SetMinSize(wxSize(cellWidth_ * static_cast<int>(letters_.length()) + dialogLength(8, this),
                    GetCharHeight() + dialogLength(8, this)));
}

void PermToggleField::setState(int bits) {
  if (bits == state_) return;
  state_ = bits;
  Refresh();
}

void PermToggleField::toggleCell(int index) {
  // Cells from 31 on cannot be switched: the shift below stays clear of the sign bit of a 32-bit
  // int.
  if (index < 0 || index >= static_cast<int>(letters_.length()) || index >= 31) return;
  state_ ^= 1 << index;
  Refresh();
  // Reported after the change, so getState already gives the new bits inside the callback.
  // Switching cell 1 in state 5 makes it 7 and reports 1 and true.
  if (onToggle) onToggle(index, (state_ >> index) & 1);
}

void PermToggleField::onLeftDown(wxMouseEvent& event) {
  SetFocus();
  // With cells of 12 and a margin of 4, a click at 30 gives 26 / 12 = 2, the third cell. A click
  // in the right margin gives an index past the last letter, which toggleCell ignores.
  toggleCell((event.GetX() - dialogLength(4, this)) / cellWidth_);
}

void PermToggleField::onChar(wxKeyEvent& event) {
  const wxChar typed = event.GetUnicodeKey();
  if (typed != WXK_NONE) {
    const wint_t lower = std::towlower(static_cast<wint_t>(typed));
    // Case does not matter, and of equal letters only the first can be reached by typing.
    for (std::size_t i = 0; i < letters_.length(); ++i)
      if (std::towlower(static_cast<wint_t>(letters_[i].GetValue())) == lower) {
        toggleCell(static_cast<int>(i));
        return;
      }
  }
  event.Skip();
}

void PermToggleField::onPaint(wxPaintEvent&) {
  // The buffered paint DC needs this style; it is set at the first paint and left alone
  // afterwards.
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(this);
  render(dc);
}

void PermToggleField::render(wxDC& dc) {
  const wxSize client = GetClientSize();
  const int w = client.GetWidth(), h = client.GetHeight();
  const wxColour bg = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  const wxColour faded = blendColour(text, bg, 0.62);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(bg));
  dc.DrawRectangle(0, 0, w, h);

  const bool focused = wxWindow::FindFocus() == this;
  drawFrame(dc, wxRect(0, 0, w, h), focused ? accentColour() : blendColour(text, bg, 0.5),
            frameLineWidth(this));

  const wxFont font = GetFont();
  const wxFont bold = font.Bold();
  dc.SetFont(font);
  // Measured in the regular font and used for bold letters too, so that a letter keeps its height
  // in the row when it is switched.
  const int charH = dc.GetCharHeight();
  for (std::size_t i = 0; i < letters_.length(); ++i) {
    const bool on = i < 31 && ((state_ >> i) & 1);
    dc.SetFont(on ? bold : font);
    dc.SetTextForeground(on ? text : faded);
    dc.DrawText(wxString(letters_[i]), cellWidth_ * static_cast<int>(i) + dialogLength(4, this),
                (h - charH) / 2);
  }
}

}  // namespace tsl
