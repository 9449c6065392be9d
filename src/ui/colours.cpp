#include "ui/colours.h"

#include <wx/window.h>

#include <algorithm>
#include <cmath>

namespace tsl {

namespace {

unsigned char mixChannel(unsigned char from, unsigned char to, double t) {
  const double value = from + (static_cast<double>(to) - from) * t;
  return static_cast<unsigned char>(std::clamp(std::trunc(value), 0.0, 255.0));
}

}  // namespace

wxColour blendColour(const wxColour& from, const wxColour& to, double t) {
  return wxColour(mixChannel(from.Red(), to.Red(), t), mixChannel(from.Green(), to.Green(), t),
                  mixChannel(from.Blue(), to.Blue(), t), wxALPHA_OPAQUE);
}

wxColour contrastingTextColour(const wxColour& background) {
  const double brightness =
      (background.Red() * 0.299 + background.Green() * 0.587) + background.Blue() * 0.114;
  return brightness > 140 ? wxColour(0, 0, 0, wxALPHA_OPAQUE)
                          : wxColour(255, 255, 255, wxALPHA_OPAQUE);
}

int frameLineWidth(const wxWindow* window) {
  if (!window) return 1;
  const double scale = std::floor(window->GetDPIScaleFactor() + 0.000001);
  const double content = window->GetContentScaleFactor();
  const double width = content > 0 ? scale / content : scale;
  return std::max(1, static_cast<int>(width));
}

}  // namespace tsl
