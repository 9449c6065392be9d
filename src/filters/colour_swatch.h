// A small clickable box that shows one colour; a click lets the user pick another in the colour
// dialog, and the owner hears of a confirmed pick through its callback.
#pragma once

#include <wx/colour.h>
#include <wx/window.h>

#include <functional>

namespace tsl {

class ColourSwatch : public wxWindow {
 public:
  ColourSwatch(wxWindow* parent, const wxColour& colour, const wxSize& size);
  ~ColourSwatch() override;

  const wxColour& colour() const { return colour_; }
  // Shows colour unless it is invalid or already shown; never calls onChange.
  void setColour(const wxColour& colour);

  // Called after the user confirmed a colour in the dialog, once the swatch shows it.
  std::function<void()> onChange;

 private:
  void onPaint(wxPaintEvent& event);
  void onLeftUp(wxMouseEvent& event);

  wxColour colour_;
};

}  // namespace tsl
