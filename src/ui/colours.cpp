#include "ui/colours.h"

#include <wx/window.h>

#include <algorithm>
#include <cmath>

namespace tsl {

wxColour toWxColour(Rgb colour) { return wxColour(colour.r, colour.g, colour.b, colour.a); }

wxColour toWxColour(const std::optional<Rgb>& colour) {
  return colour ? toWxColour(*colour) : wxColour();
}

std::optional<Rgb> toRgb(const wxColour& colour) {
  if (!colour.IsOk()) return std::nullopt;
  return Rgb{colour.Red(), colour.Green(), colour.Blue(), colour.Alpha()};
}

namespace {

unsigned char mixChannel(unsigned char from, unsigned char to, double t) {
  const double value = from + (static_cast<double>(to) - from) * t;
  return static_cast<unsigned char>(std::clamp(std::trunc(value), 0.0, 255.0));
}

double linearChannel(unsigned char channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

constexpr double kCursorContrast = 3.0;

}  // namespace

bool isDarkBackground(const wxColour& colour) {
  return 0.299 * colour.Red() + 0.587 * colour.Green() + 0.114 * colour.Blue() < 128.0;
}

double relativeLuminance(const wxColour& colour) {
  return 0.2126 * linearChannel(colour.Red()) + 0.7152 * linearChannel(colour.Green()) +
         0.0722 * linearChannel(colour.Blue());
}

double contrastRatio(const wxColour& a, const wxColour& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

constexpr double kCursorApart = 1.4;

// The least change of fill, toward white or toward black, that stands out from the background
// by the cursor contrast; of the two, the one the row's text reads best on.
wxColour cursorShade(const wxColour& fill, bool focused, const wxColour& listBackground,
                     const wxColour& listText) {
  if (contrastRatio(fill, listBackground) >= kCursorContrast) return fill;
  wxColour best = fill;
  double bestTextContrast = -1;
  for (const wxColour& end : {wxColour(255, 255, 255), wxColour(0, 0, 0)}) {
    if (contrastRatio(end, listBackground) < kCursorContrast) continue;
    for (int step = 1; step <= 100; ++step) {
      const wxColour shade = blendColour(fill, end, step / 100.0);
      if (contrastRatio(shade, listBackground) < kCursorContrast) continue;
      const wxColour text = focused ? contrastingTextColour(shade) : listText;
      const double textContrast = contrastRatio(text, shade);
      if (textContrast > bestTextContrast) {
        best = shade;
        bestTextContrast = textContrast;
      }
      break;
    }
  }
  return best;
}

}  // namespace

namespace {

wxColour computeCursorRowFill(bool focused, const wxColour& listBackground,
                              const wxColour& listText) {
  static const wxColour grey(64, 64, 64);
  const wxColour unfocused =
      cursorShade(blendColour(grey, listBackground, 0.5), false, listBackground, listText);
  if (!focused) return unfocused;
  const wxColour fill = cursorShade(grey, true, listBackground, listText);
  if (contrastRatio(fill, unfocused) >= kCursorApart) return fill;
  // Both greys were pushed to the same contrast with the background (as on a dark list): the
  // focused one goes further from the background, so the list with the keyboard is told from
  // the other at a glance.
  const wxColour away =
      relativeLuminance(listBackground) < 0.18 ? wxColour(255, 255, 255) : wxColour(0, 0, 0);
  for (int step = 1; step <= 100; ++step) {
    const wxColour shade = blendColour(fill, away, step / 100.0);
    if (contrastRatio(shade, unfocused) >= kCursorApart &&
        contrastRatio(shade, listBackground) >= kCursorContrast)
      return shade;
  }
  return away;
}

}  // namespace

// Every paint of a list asks for its cursor's fill, and finding it walks two hundred shades:
// the last answer is kept per thread, since the colours asked with seldom change.
wxColour cursorRowFill(bool focused, const wxColour& listBackground, const wxColour& listText) {
  struct Last {
    bool focused = false;
    std::optional<Rgb> background, text;
    wxColour fill;
  };
  thread_local Last last;
  const std::optional<Rgb> background = toRgb(listBackground), text = toRgb(listText);
  if (!last.fill.IsOk() || last.focused != focused || last.background != background ||
      last.text != text) {
    last = Last{focused, background, text, computeCursorRowFill(focused, listBackground, listText)};
  }
  return last.fill;
}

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

wxColour highlightFill(const wxColour& background) {
  return blendColour(background, accentColour(), 0.55);
}

wxColour readableTextOn(const wxColour& fill) {
  const wxColour black(0, 0, 0, wxALPHA_OPAQUE);
  const wxColour white(255, 255, 255, wxALPHA_OPAQUE);
  return contrastRatio(black, fill) >= contrastRatio(white, fill) ? black : white;
}

int frameLineWidth(const wxWindow* window) {
  if (!window) return 1;
  const double scale = std::floor(window->GetDPIScaleFactor() + 0.000001);
  const double content = window->GetContentScaleFactor();
  const double width = content > 0 ? scale / content : scale;
  return std::max(1, static_cast<int>(width));
}

}  // namespace tsl
