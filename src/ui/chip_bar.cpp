#include "ui/chip_bar.h"

#include "ui/colours.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

namespace tsl {

ChipPalette chipPalette(const wxColour& bg, const wxColour& text, FunctionBarMode mode) {
  ChipPalette palette;
  palette.background = bg;
  if (mode == FunctionBarMode::Classic) {
    const wxColour teal(0, 170, 170);
    palette.face = teal;
    palette.faceHover = blendColour(teal, *wxWHITE, 0.18);
    palette.facePressed = blendColour(teal, *wxBLACK, 0.18);
    palette.labelEnabled = *wxBLACK;
    palette.labelDisabled = blendColour(*wxBLACK, teal, 0.45);
  } else {
    palette.face = blendColour(bg, text, 0.12);
    palette.faceHover = blendColour(palette.face, *wxWHITE, 0.30);
    palette.facePressed = blendColour(palette.face, *wxBLACK, 0.18);
    palette.labelEnabled = text;
    palette.labelDisabled = blendColour(text, palette.face, 0.55);
  }
  palette.keyActive = accentColour();
  palette.keyInactive = blendColour(accentColour(), bg, 0.55);
  palette.border = blendColour(bg, text, 0.30);
  return palette;
}

ChipBar::ChipBar(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE,
               "panel") {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  font.SetPointSize(kPointSize);
  SetFont(font);
  updateHeight();
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    updateHeight();
    Refresh();
    event.Skip();
  });
  Bind(wxEVT_PAINT, &ChipBar::onPaint, this);
  for (const auto& type :
       {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
        wxEVT_RIGHT_DCLICK, wxEVT_MOTION, wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW})
    Bind(type, &ChipBar::onMouse, this);
  // No context menu over the strip, and the request does not reach the parent either.
  Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
}

void ChipBar::updateHeight() {
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  height_ = dc.GetCharHeight() + FromDIP(8);
  SetMinSize(wxSize(-1, height_));
}

int ChipBar::labelWidth(int width, int count) {
  if (count <= 0) return 0;
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  return width / count - (dc.GetTextExtent("F12").GetWidth() + 2 * FromDIP(6) + FromDIP(5));
}

int ChipBar::boldTextWidth(const wxString& text) {
  wxClientDC dc(this);
  dc.SetFont(GetFont().Bold());
  return dc.GetTextExtent(text).GetWidth();
}

void ChipBar::onPaint(wxPaintEvent&) {
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(this);
  render(dc);
}

void ChipBar::render(wxDC& dc) {
  const ChipPalette palette =
      chipPalette(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                  wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT), functionBarMode);

  const wxSize client = GetClientSize();
  const int w = client.GetWidth(), h = client.GetHeight();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(palette.background));
  dc.DrawRectangle(0, 0, w, h);

  const wxFont font = GetFont();
  const wxFont bold = font.Bold();
  dc.SetFont(font);
  const int pad = FromDIP(6), gap = FromDIP(5), inset = FromDIP(2);
  const int charH = dc.GetCharHeight();
  const int textY = (h - charH) / 2;
  const int keyW = dc.GetTextExtent("F12").GetWidth();
  const int swatchSize = std::max(FromDIP(8), height_ - FromDIP(12));
  const int lineW = frameLineWidth(this);

  const std::vector<Chip> list = chips();
  const int n = static_cast<int>(list.size());
  for (int i = 0; i < n; ++i) {
    const Chip& chip = list[i];
    const int x0 = w * i / n, x1 = w * (i + 1) / n;
    const int keyX = x0 + pad;
    const int faceX = keyX + keyW + gap;
    wxColour face = palette.face;
    if (chip.enabled && i == pressedIndex_)
      face = palette.facePressed;
    else if (chip.enabled && i == hoverIndex_)
      face = palette.faceHover;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(face));
    dc.DrawRectangle(faceX, inset, x1 - faceX - lineW, h - 2 * inset);

    dc.SetFont(chip.enabled ? bold : font);
    dc.SetTextForeground(chip.active ? palette.keyActive : palette.keyInactive);
    int keyX2 = keyX;
    if (chip.keyRightAligned) keyX2 += std::max(0, keyW - dc.GetTextExtent(chip.key).GetWidth());
    dc.DrawText(chip.key, keyX2, textY);

    if (!chip.active) continue;
    int labelX = faceX + pad;
    if (!chip.label.empty()) {
      // A narrow window shortens the label rather than letting it run into the next chip.
      const int swatchRoom = chip.swatch.IsOk() ? FromDIP(6) + swatchSize : 0;
      const int room = x1 - lineW - pad / 2 - swatchRoom - labelX;
      wxString label = chip.label;
      if (dc.GetTextExtent(label).GetWidth() > room)
        label = room > 0 ? wxControl::Ellipsize(label, dc, wxELLIPSIZE_END, room) : wxString();
      // The ellipsis alone can be wider than the room.
      if (dc.GetTextExtent(label).GetWidth() > room) label.clear();
      dc.SetTextForeground(chip.enabled ? palette.labelEnabled : palette.labelDisabled);
      dc.DrawText(label, labelX, textY);
      labelX += dc.GetTextExtent(label).GetWidth();
    }
    // A swatch that would run into the next chip is left out.
    if (chip.swatch.IsOk() && labelX + FromDIP(6) + swatchSize <= x1 - lineW) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(chip.swatch));
      dc.DrawRectangle(labelX + FromDIP(6), (h - swatchSize) / 2, swatchSize, swatchSize);
    }
  }

  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(palette.border));
  dc.DrawRectangle(0, 0, w, lineW);
}

int ChipBar::chipAt(const wxMouseEvent& event) {
  if (event.GetEventType() == wxEVT_LEAVE_WINDOW) return -1;
  const wxSize client = GetClientSize();
  const int w = client.GetWidth(), h = client.GetHeight();
  const int n = chipCount();
  const int x = event.GetX(), y = event.GetY();
  if (w <= 0 || n <= 0 || x < 0 || x >= w || y < 0 || y >= h) return -1;
  const unsigned index =
      static_cast<unsigned>(x) * static_cast<unsigned>(n) / static_cast<unsigned>(w);
  return index < static_cast<unsigned>(n) ? static_cast<int>(index) : -1;
}

void ChipBar::onMouse(wxMouseEvent& event) {
  event.Skip();
  const int index = chipAt(event);
  const wxEventType type = event.GetEventType();

  if (type == wxEVT_MOTION || type == wxEVT_ENTER_WINDOW || type == wxEVT_LEAVE_WINDOW) {
    // A press that leaves its chip is cancelled for good.
    const int newPressed = index >= 0 && index == pressedIndex_ ? index : -1;
    if (index == hoverIndex_ && newPressed == pressedIndex_) return;
    hoverIndex_ = index;
    pressedIndex_ = newPressed;
    Refresh();
    return;
  }
  if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_LEFT_DCLICK ||
      type == wxEVT_RIGHT_DCLICK) {
    int newPressed = -1;
    if (index >= 0) {
      const std::vector<Chip> list = chips();
      if (index < static_cast<int>(list.size()) && list[index].enabled) newPressed = index;
    }
    if (index == hoverIndex_ && newPressed == pressedIndex_) return;
    hoverIndex_ = index;
    pressedIndex_ = newPressed;
    Refresh();
    return;
  }
  if (type == wxEVT_LEFT_UP || type == wxEVT_RIGHT_UP) {
    const int old = pressedIndex_;
    if (old == -1 && index == hoverIndex_) return;
    hoverIndex_ = index;
    pressedIndex_ = -1;
    Refresh();
    if (old >= 0 && old == index) activateChip(index, event);
  }
}

}  // namespace tsl
