// The modal colour picker: a hue and saturation wheel with a brightness slider beside it, the
// red, green and blue channels as numbers, and a preview. All three ways of editing stay in step.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dialog.h>

#include <functional>
#include <utility>

class wxPanel;
class wxSlider;
class wxSpinCtrl;

namespace tsl {

struct Hsv {
  double hue = 0;         // degrees, 0 <= hue < 360
  double saturation = 0;  // 0..1
  double value = 0;       // 0..1
};

Hsv colourToHsv(const wxColour& colour);
// Opaque; a negative hue counts from 360.
wxColour colourFromHsv(double hue, double saturation, double value);

// Hue (degrees, clockwise on the screen from the right) and saturation (distance over radius,
// capped at 1) of the point (dx, dy) from the centre of a wheel of that radius.
std::pair<double, double> wheelHueSaturation(double dx, double dy, double radius);
// Where the marker of hue and saturation sits on a wheel whose square has side side.
std::pair<double, double> wheelMarkerPoint(double hue, double saturation, int side);

class ColourDialog : public wxDialog {
 public:
  class Wheel : public wxWindow {
   public:
    Wheel(wxWindow* parent, int diameter);
    ~Wheel() override;

    wxBitmap renderImage(int side) const;
    // Forces the next paint to render the image anew.
    void dropImage() { image_ = wxBitmap(); }
    // Whether a rendered image is held, for the owner's tests.
    bool holdsImage() const { return image_.IsOk(); }

    double hue = 0;
    double saturation = 0;
    double value = 1.0;

   private:
    void onPaint(wxPaintEvent& event);
    void onMouse(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onDpiChanged(wxDPIChangedEvent& event);

    wxBitmap image_;

   public:
    // Called after the user moved the marker.
    std::function<void()> onChange;
  };

  // Opens the dialog on colour; on OK stores the chosen colour there and returns true, otherwise
  // leaves it alone and returns false. The title says what the colour is for.
  static bool pick(wxWindow* parent, wxColour& colour, const wxString& title = "Colour");

  ~ColourDialog() override;

  // Shows c in every control; their events meanwhile change nothing.
  void setColour(const wxColour& c);
  const wxColour& colour() const { return current_; }

  // The controls, for the owner's tests and the screenshots.
  Wheel* wheel() const { return wheel_; }
  wxSlider* slider() const { return slider_; }
  wxSpinCtrl* redField() const { return red_; }
  wxSpinCtrl* greenField() const { return green_; }
  wxSpinCtrl* blueField() const { return blue_; }
  wxPanel* preview() const { return preview_; }

 private:
  ColourDialog(wxWindow* parent, const wxColour& initial, const wxString& title);

  void onWheelOrSlider();
  void onChannelChanged(wxCommandEvent& event);
  // Brings the wheel, the slider and the preview in step with the current colour.
  void showInWheelSliderPreview();

  Wheel* wheel_ = nullptr;
  wxSlider* slider_ = nullptr;
  wxSpinCtrl* red_ = nullptr;
  wxSpinCtrl* green_ = nullptr;
  wxSpinCtrl* blue_ = nullptr;
  wxPanel* preview_ = nullptr;
  bool updating_ = false;
  wxColour current_;
};

}  // namespace tsl
