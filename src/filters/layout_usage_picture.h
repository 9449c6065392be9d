// The small picture of the seven panel layouts in which the slots whose panel carries a saved
// filter are filled with that panel's colour; hovering a layout names the carrying tabs. It
// draws whatever it is given and knows nothing of filters.
#pragma once

#include "filters/layout_usage_geometry.h"

#include <wx/window.h>

#include <vector>

class wxDC;
class wxMouseEvent;
class wxPaintEvent;

namespace tsl {

class LayoutUsage : public wxWindow {
 public:
  explicit LayoutUsage(wxWindow* parent);
  ~LayoutUsage() override;

  // usage[slot] names the tabs of that slot's panel that carry the filter. Cut or padded to
  // the eight slots; repaints and clears the tooltip, which belonged to the old usage.
  void setUsage(std::vector<std::vector<wxString>> usage);
  const std::vector<std::vector<wxString>>& usage() const { return usage_; }

  // The measures for this window now: they follow the dialog font and the display scaling.
  UsageMeasures measures() const;
  // Draws the whole picture into dc, background included.
  void render(wxDC& dc);

 private:
  void onPaint(wxPaintEvent& event);
  void onMotion(wxMouseEvent& event);

  std::vector<std::vector<wxString>> usage_;
};

}  // namespace tsl
