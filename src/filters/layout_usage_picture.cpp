/*
 * Paints the layout squares and answers the mouse with a tooltip, both from the usage table last
 * handed in. Painting and hovering each take the measures afresh and pass them to the same
 * geometry functions, so a hovered square is where it was drawn. The table has one entry per slot
 * from construction on, which lets the painting index it by slot without a check.
 */
#include "filters/layout_usage_picture.h"

#include "core/preferences.h"
#include "panel/layout.h"
#include "ui/colours.h"
#include "ui/dialog_metrics.h"
#include "ui/window_helpers.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace tsl {

namespace {

constexpr int kUsageCellUnits = 22;
constexpr int kUsageGapUnits = 12;

wxRect usageWxRect(const UsageRect& r) { return wxRect(r.x, r.y, r.width, r.height); }

wxColour usageSlotColour(int slot) {
  const auto& colours = panelColours();
  // The modulo wraps an index past the end of the palette back into it; the palette must not be
  // empty.
  return toWxColour(colours[static_cast<std::size_t>(slotColourIndex(slot)) % colours.size()]);
}

}  // namespace

LayoutUsage::LayoutUsage(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "panel"),
      usage_(kSlotCount) {
  // wxAutoBufferedPaintDC in the paint handler needs this style, which also stops the system from
  // erasing the background first and causing flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  const UsageRect size = usagePictureSize(measures());
  SetMinSize(wxSize(size.width, size.height));
  Bind(wxEVT_PAINT, &LayoutUsage::onPaint, this);
  Bind(wxEVT_MOTION, &LayoutUsage::onMotion, this);
}

LayoutUsage::~LayoutUsage() = default;

UsageMeasures LayoutUsage::measures() const {
  return {dialogLength(kUsageCellUnits, this), dialogLength(kUsageGapUnits, this),
          frameLineWidth(this)};
}

void LayoutUsage::setUsage(std::vector<std::vector<wxString>> usage) {
  // Resizing first keeps one entry per slot: a shorter table gains empty slots, a longer one loses
  // its tail.
  usage.resize(kSlotCount);
  usage_ = std::move(usage);
  // An empty text, not no tooltip: the toolkit keeps one tooltip object per window.
  SetToolTip(wxString());
  Refresh(true);
}

void LayoutUsage::render(wxDC& dc) {
  const wxWindow* parent = GetParent();
  const wxColour background =
      parent ? parent->GetBackgroundColour() : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  dc.SetBackground(wxBrush(background, wxBRUSHSTYLE_SOLID));
  dc.Clear();

  const wxColour grey = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
  const UsageMeasures m = measures();
  for (int position = 0; position < kLayoutCount; ++position) {
    const UsageRect square = usageSquare(m, position);
    const std::span<const int> slots = layoutSlots(position);
    // Fills first, so that the grey lines always lie on top of them.
    for (const int slot : slots) {
      if (usage_[static_cast<std::size_t>(slot)].empty()) continue;
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(usageSlotColour(slot), wxBRUSHSTYLE_SOLID));
      dc.DrawRectangle(usageWxRect(usageSlotRect(slot, square.x, square.y, m.cell)));
    }
    // The frame comes before the dividers, which set no pen or brush themselves and are drawn with
    // whatever this call leaves selected in dc.
    drawFrame(dc, usageWxRect(square), grey, m.line);
    for (const int slot : slots) {
      for (const UsageRect& divider : usageSlotDividers(m, slot, square.x, square.y))
        dc.DrawRectangle(usageWxRect(divider));
    }
  }
}

void LayoutUsage::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  render(dc);
}

void LayoutUsage::onMotion(wxMouseEvent& event) {
  event.Skip();
  const int position = usageLayoutAt(measures(), event.GetX(), event.GetY());
  if (position < 0) {
    SetToolTip(wxString());
    return;
  }
  // The geometry code takes plain UTF-8 strings, so the names are converted here and the finished
  // text is converted back.
  std::vector<std::vector<std::string>> names(usage_.size());
  for (std::size_t slot = 0; slot < usage_.size(); ++slot) {
    for (const wxString& name : usage_[slot]) names[slot].emplace_back(name.utf8_string());
  }
  SetToolTip(wxString::FromUTF8(usageTipText(position, names)));
}

}  // namespace tsl
