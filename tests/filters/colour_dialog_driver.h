// Driving the modal colour dialog as the user, however it was opened: a timer finds the dialog
// once it is modal and active and runs the test's steps inside its modal loop.
#pragma once

#include "filters/colour_dialog.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace tsl::test {

inline ColourDialog* openColourDialog() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<ColourDialog*>(window);
    if (dialog && dialog->IsModal()) return dialog;
  }
  return nullptr;
}

class ColourDialogDriver {
 public:
  explicit ColourDialogDriver(std::function<void(ColourDialog&)> drive) : drive_(std::move(drive)) {
    poll_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      ColourDialog* dialog = openColourDialog();
      if (!dialog || !dialog->IsActive()) return;
      poll_.Stop();
      started_ = true;
      drive_(*dialog);
      done_ = true;
    });
    poll_.Start(20);
    // A dialog the steps left open is cancelled, so that a failing test ends.
    watchdog_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (ColourDialog* dialog = openColourDialog()) {
        timedOut_ = true;
        dialog->EndModal(wxID_CANCEL);
      }
    });
    watchdog_.StartOnce(30000);
  }
  ~ColourDialogDriver() { EXPECT_FALSE(timedOut_) << "the colour dialog did not end"; }

  bool done() const { return done_; }
  bool started() const { return started_; }

 private:
  std::function<void(ColourDialog&)> drive_;
  wxTimer poll_;
  wxTimer watchdog_;
  bool started_ = false;
  bool done_ = false;
  bool timedOut_ = false;
};

// The wheel pixel at hue (degrees) and saturation, as the marker formula places it, kept inside
// the window (the rim's far edge lies one pixel beyond it).
inline wxPoint wheelPixel(const ColourDialog::Wheel* wheel, double hue, double saturation) {
  const wxSize client = wheel->GetClientSize();
  const int side = std::min(client.x, client.y);
  const auto [x, y] = wheelMarkerPoint(hue, saturation, side);
  const auto inside = [&](double at) {
    return std::clamp(static_cast<int>(std::lround(at)), 0, side - 1);
  };
  return wxPoint(inside(x), inside(y));
}

// What a press at pixel picks at the given brightness (slider position over 255).
inline wxColour colourAtWheelPixel(const ColourDialog::Wheel* wheel, wxPoint pixel, int slider) {
  const wxSize client = wheel->GetClientSize();
  const double rr = std::min(client.x, client.y) / 2.0;
  const auto [hue, saturation] = wheelHueSaturation(pixel.x - rr, pixel.y - rr, rr);
  return colourFromHsv(hue, saturation, slider / 255.0);
}

inline void clickWheelAt(ColourDialog::Wheel* wheel, wxPoint pixel) {
  wxUIActionSimulator sim;
  sim.MouseMove(wheel->ClientToScreen(pixel));
  pumpEvents();
  sim.MouseClick();
  pumpEvents();
}

}  // namespace tsl::test
