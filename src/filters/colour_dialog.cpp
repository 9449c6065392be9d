/*
 * Lets the user choose an opaque colour with a hue and saturation wheel, a brightness slider or
 * three RGB fields, all kept in step. The wheel and the slider are read together as HSV and go
 * through setColour, which refreshes every control. Typed channels set the current colour directly
 * and refresh the rest, leaving the fields untouched. Since setting a control can raise its change
 * event, updating_ marks the program's own updates so that the handlers ignore them. The wheel
 * caches its picture, which depends on brightness and size but not on the marker.
 */
#include "filters/colour_dialog.h"

#include "ui/dialog_metrics.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

namespace tsl {
namespace {

constexpr double kColourPi = 3.14159265358979323846;
constexpr int kColourBorder = 12;
constexpr int kColourWheelDiameter = 220;
constexpr int kColourFieldWidth = 70;
constexpr int kColourMarkerRadius = 5;

// Clamps as well as rounds, because floating-point sums can land slightly outside 0..1. An input
// of 0.5 gives 127.5, which rounds to 128.
int colourChannel(double unit) {
  if (unit > 1) return 255;
  return static_cast<int>(std::lround(std::max(unit, 0.0) * 255));
}

// The field's own text, so that reading it while the user types never rewrites it.
int colourFieldValue(const wxSpinCtrl* field) {
  // Asking the toolkit for the value would reformat the text; what is not a number yet (an
  // emptied field) counts as 0.
  long number = 0;
  if (!field->GetTextValue().Strip(wxString::both).ToLong(&number)) number = 0;
  // A typed 300 counts as 255 and a negative number as 0, while the field keeps showing what was
  // typed.
  return static_cast<int>(std::clamp(number, 0L, 255L));
}

}  // namespace

// The largest channel picks the third of the colour circle, and the difference of the other two
// places the hue within it. For (255, 0, 128) red is largest, (0 - 0.502) / 1 gives about -30
// degrees, and adding 360 makes it about 330.
Hsv colourToHsv(const wxColour& colour) {
  const double r = colour.Red() / 255.0, g = colour.Green() / 255.0, b = colour.Blue() / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  Hsv hsv;
  hsv.value = max;
  hsv.saturation = max == 0 ? 0 : (max - min) / max;
  const double d = max - min;
  // Greys have no hue; returning here also avoids dividing by zero below.
  if (d == 0) return hsv;
  double h = 0;
  if (max == r)
    h = std::fmod((g - b) / d, 6);
  else if (max == g)
    h = (b - r) / d + 2;
  else
    h = (r - g) / d + 4;
  hsv.hue = 60 * h;
  if (hsv.hue < 0) hsv.hue += 360;
  return hsv;
}

// Hue is in degrees, the other two in 0..1. For hue 30 with full saturation and value, h is 0.5, c
// is 1 and x is 0.5, so the result is (255, 128, 0).
wxColour colourFromHsv(double hue, double saturation, double value) {
  const double c = saturation * value;
  // One turn is added, so a hue down to -360 is handled; fmod then brings 360 and above back into
  // range.
  if (hue < 0) hue += 360;
  const double h = std::fmod(hue, 360) / 60;
  const double x = c * (1 - std::fabs(std::fmod(h, 2) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  // Adding m to all three channels lifts the largest to exactly value; with saturation 0 they all
  // equal it, which is grey.
  const double m = value - c;
  return wxColour(colourChannel(r + m), colourChannel(g + m), colourChannel(b + m), 255);
}

// Since y grows downwards on screen, hue runs clockwise from red at the right. A point outside the
// rim keeps its angle with saturation 1, so a drag may leave the circle.
std::pair<double, double> wheelHueSaturation(double dx, double dy, double radius) {
  double hue = std::atan2(dy, dx) * 180 / kColourPi;
  if (hue < 0) hue += 360;
  const double saturation = radius > 0 ? std::min(std::hypot(dx, dy) / radius, 1.0) : 0.0;
  return {hue, saturation};
}

// Inverse of wheelHueSaturation, in coordinates from the top left of the square. With side 220,
// hue 90 and saturation 0.5 the point is (110, 165), below the centre.
std::pair<double, double> wheelMarkerPoint(double hue, double saturation, int side) {
  const double half = side / 2.0;
  const double angle = hue * kColourPi / 180;
  return {half + saturation * half * std::cos(angle), half + saturation * half * std::sin(angle)};
}

// ---------------------------------------------------------------------------------------------

ColourDialog::Wheel::Wheel(wxWindow* parent, int diameter)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(diameter, diameter), wxBORDER_NONE,
               "panel") {
  // wxAutoBufferedPaintDC requires this style, and it stops the system from erasing the background
  // before each paint.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetMinSize(wxSize(diameter, diameter));
  Bind(wxEVT_PAINT, &Wheel::onPaint, this);
  Bind(wxEVT_LEFT_DOWN, &Wheel::onMouse, this);
  Bind(wxEVT_MOTION, &Wheel::onMouse, this);
  Bind(wxEVT_LEFT_UP, &Wheel::onLeftUp, this);
  // wxWidgets demands a handler for this event from windows that capture the mouse. It has nothing
  // to undo, because the other handlers ask HasCapture() each time.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
  Bind(wxEVT_DPI_CHANGED, &Wheel::onDpiChanged, this);
}

ColourDialog::Wheel::~Wheel() {
  // A window must not be destroyed while it still holds the mouse capture.
  if (HasCapture()) ReleaseMouse();
}

wxBitmap ColourDialog::Wheel::renderImage(int side) const {
  const int n = static_cast<int>(std::lround(side * GetContentScaleFactor()));
  if (n <= 0) return wxBitmap();
  wxImage image(n, n, true);
  image.InitAlpha();
  unsigned char* rgb = image.GetData();
  unsigned char* alpha = image.GetAlpha();
  const double h = n / 2.0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // The half pixel measures from the pixel's centre, so the disc is symmetrical within the
      // image.
      const double dx = x - h + 0.5, dy = y - h + 0.5;
      const double dist = std::sqrt(dx * dx + dy * dy);
      const std::size_t at = static_cast<std::size_t>(y) * n + x;
      if (dist > h) {
        alpha[at] = 0;
        continue;
      }
      const auto [hue, saturation] = wheelHueSaturation(dx, dy, h);
      const wxColour colour = colourFromHsv(hue, saturation, value);
      rgb[at * 3] = colour.Red();
      rgb[at * 3 + 1] = colour.Green();
      rgb[at * 3 + 2] = colour.Blue();
      // The rim is smoothed over its last pixel.
      alpha[at] = dist > h - 1 ? static_cast<unsigned char>(std::lround((h - dist) * 255)) : 255;
    }
  }
  return wxBitmap(image, -1, GetDPIScaleFactor());
}

void ColourDialog::Wheel::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxColour background =
      GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
  dc.SetBackground(wxBrush(background));
  dc.Clear();
  const wxSize client = GetClientSize();
  const int side = std::min(client.x, client.y);
  if (side <= 0) return;
  // The image is compared in its own pixels, so that a scaled display does not re-render it
  // on every paint.
  const int pixels = static_cast<int>(std::lround(side * GetContentScaleFactor()));
  // Rendering visits every pixel, so the picture is kept until dropImage() clears it or the size
  // changes. Moving the marker only redraws on top.
  if (!image_.IsOk() || image_.GetWidth() != pixels) image_ = renderImage(side);
  if (image_.IsOk()) dc.DrawBitmap(image_, 0, 0, true);

  // Declared after dc, so it is destroyed first and its drawing reaches the buffer before that is
  // copied to the window.
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
  if (!gc) return;
  const auto [mx, my] = wheelMarkerPoint(hue, saturation, side);
  const double r = dialogLength(kColourMarkerRadius, this);
  const double u = dialogLength(1, this);
  gc->SetBrush(*wxTRANSPARENT_BRUSH);
  gc->SetPen(wxPen(*wxWHITE, dialogLength(2, this)));
  gc->DrawEllipse(mx - r, my - r, 2 * r, 2 * r);
  gc->SetPen(wxPen(*wxBLACK, static_cast<int>(u)));
  // A black ring just outside the white one keeps the marker visible on both light and dark
  // colours.
  gc->DrawEllipse(mx - r - u, my - r - u, 2 * (r + u), 2 * (r + u));
}

void ColourDialog::Wheel::onMouse(wxMouseEvent& event) {
  event.Skip();
  if (!event.LeftIsDown()) return;
  // Capturing keeps the motion events coming when the drag leaves the window; onLeftUp releases
  // it.
  if (!HasCapture()) CaptureMouse();
  const wxSize client = GetClientSize();
  const double rr = std::min(client.x, client.y) / 2.0;
  const wxPoint at = event.GetPosition();
  // Hue and saturation must be stored before onChange runs, because the dialog reads them from
  // here. The brightness is unchanged, so the cached picture stays valid.
  std::tie(hue, saturation) = wheelHueSaturation(at.x - rr, at.y - rr, rr);
  Refresh();
  if (onChange) onChange();
}

void ColourDialog::Wheel::onLeftUp(wxMouseEvent& event) {
  event.Skip();
  if (HasCapture()) ReleaseMouse();
}

void ColourDialog::Wheel::onDpiChanged(wxDPIChangedEvent& event) {
  dropImage();
  Refresh();
  event.Skip();
}

// ---------------------------------------------------------------------------------------------

bool ColourDialog::pick(wxWindow* parent, wxColour& colour, const wxString& title) {
  ColourDialog dialog(parent, colour, title);
  // On cancel the caller's colour is left as it was.
  if (dialog.ShowModal() != wxID_OK) return false;
  colour = dialog.colour();
  return true;
}

ColourDialog::ColourDialog(wxWindow* parent, const wxColour& initial, const wxString& title) {
  // An invalid initial colour has no channels to show, so red stands in for it.
  const wxColour start = initial.IsOk() ? initial : wxColour(255, 0, 0);
  Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
         "dialog");
  wxFont font = GetFont();
  font.SetPointSize(dialogPointSize());
  // Set before the children are created, as they take over their parent's font.
  SetFont(font);
  const auto units = [this](int length) { return dialogLength(length, this); };

  auto* rows = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  rows->Add(row, 0, wxALL, units(kColourBorder));

  wheel_ = new Wheel(this, units(kColourWheelDiameter));
  row->Add(wheel_, 0, wxALIGN_CENTER_VERTICAL);

  slider_ = new wxSlider(this, wxID_ANY, 255, 0, 255, wxDefaultPosition,
                         wxSize(-1, units(kColourWheelDiameter)), wxSL_VERTICAL | wxSL_INVERSE,
                         wxDefaultValidator, "slider");
  row->Add(slider_, 0, wxEXPAND | wxLEFT, units(kColourBorder));

  auto* column = new wxBoxSizer(wxVERTICAL);
  row->Add(column, 0, wxLEFT, units(kColourBorder));
  auto* grid = new wxFlexGridSizer(2, units(4), units(6));
  column->Add(grid, 0);
  const auto addChannel = [&](const char* label) {
    grid->Add(
        new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText"),
        0, wxALIGN_CENTER_VERTICAL);
    auto* field = new wxSpinCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxSP_ARROW_KEYS, 0, 255, 0);
    // GTK puts both step buttons beside the digits; a narrower field would cut one off.
    const int width = std::max(units(kColourFieldWidth), field->GetBestSize().x);
    field->SetMinSize(wxSize(width, -1));
    field->SetSize(wxSize(width, -1));
    grid->Add(field, 0, wxALIGN_CENTER_VERTICAL);
    return field;
  };
  red_ = addChannel("Red");
  green_ = addChannel("Green");
  blue_ = addChannel("Blue");
  column->AddSpacer(units(kColourBorder));
  preview_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(units(110), units(54)),
                         wxBORDER_THEME, "panel");
  column->Add(preview_, 0, wxEXPAND);

  rows->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM,
            units(kColourBorder));

  wheel_->onChange = [this] { onWheelOrSlider(); };
  slider_->Bind(wxEVT_SLIDER, [this](wxCommandEvent& event) {
    event.Skip();
    onWheelOrSlider();
  });
  // Arrow steps and typing are reported by different events, so both lead to the same handler;
  // handling one change twice does no harm.
  for (wxSpinCtrl* field : {red_, green_, blue_}) {
    field->Bind(wxEVT_SPINCTRL, &ColourDialog::onChannelChanged, this);
    field->Bind(wxEVT_TEXT, &ColourDialog::onChannelChanged, this);
  }

  SetSizerAndFit(rows);
  CentreOnParent(wxBOTH);
  // Comes after all controls exist, since it writes to every one of them.
  setColour(start);
  wheel_->SetFocus();
}

ColourDialog::~ColourDialog() = default;

// Shows current_ everywhere except in the RGB fields. Callers set updating_ around it.
void ColourDialog::showInWheelSliderPreview() {
  const Hsv hsv = colourToHsv(current_);
  wheel_->hue = hsv.hue;
  wheel_->saturation = hsv.saturation;
  // The comparison must come before the assignment below. Only a new brightness makes the picture
  // stale; hue and saturation merely move the marker.
  if (hsv.value != wheel_->value) wheel_->dropImage();
  wheel_->value = hsv.value;
  wheel_->Refresh();
  slider_->SetValue(static_cast<int>(std::lround(hsv.value * 255)));
  preview_->SetBackgroundColour(current_);
  preview_->Refresh();
}

void ColourDialog::setColour(const wxColour& c) {
  current_ = c;
  // Without the flag, setting the red field could call onChannelChanged, which would combine the
  // new red with the old green and blue and overwrite current_.
  updating_ = true;
  showInWheelSliderPreview();
  red_->SetValue(c.Red());
  green_->SetValue(c.Green());
  blue_->SetValue(c.Blue());
  updating_ = false;
}

void ColourDialog::onWheelOrSlider() {
  if (updating_) return;
  // Brightness comes from the slider because the wheel has no gesture for it; a position of 128
  // gives about 0.502.
  setColour(colourFromHsv(wheel_->hue, wheel_->saturation, slider_->GetValue() / 255.0));
}

void ColourDialog::onChannelChanged(wxCommandEvent& event) {
  event.Skip();
  if (updating_) return;
  // The typed channels are stored as they are, without a detour through HSV that could round them.
  current_ =
      wxColour(colourFieldValue(red_), colourFieldValue(green_), colourFieldValue(blue_), 255);
  // The fields are left alone: one of them is being typed in.
  updating_ = true;
  showInWheelSliderPreview();
  updating_ = false;
}

}  // namespace tsl
