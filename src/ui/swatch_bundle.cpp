#include "ui/swatch_bundle.h"

#include <wx/image.h>

#include <algorithm>
#include <cmath>

namespace tsl {

SwatchBundleImpl::SwatchBundleImpl(const wxColour& fill, const wxColour& border, int size)
    : fill(fill), border(border), size(std::max(1, size)) {}

wxSize SwatchBundleImpl::GetDefaultSize() const { return wxSize(size, size); }

wxSize SwatchBundleImpl::GetPreferredBitmapSizeAtScale(double scale) const {
  const int side = std::max(1, static_cast<int>(std::lround(size * scale)));
  return wxSize(side, side);
}

wxBitmap SwatchBundleImpl::GetBitmap(const wxSize& asked) {
  const wxSize wanted(std::max(1, asked.GetWidth()), std::max(1, asked.GetHeight()));
  if (last.IsOk() && last.GetSize() == wanted) return last;
  const int w = wanted.GetWidth(), h = wanted.GetHeight();
  wxImage image(w, h, false);
  image.InitAlpha();
  if (!fill.IsOk()) {
    std::fill_n(image.GetAlpha(), static_cast<std::size_t>(w) * h, wxIMAGE_ALPHA_TRANSPARENT);
  } else {
    const int t = std::max(1, static_cast<int>(static_cast<double>(h) / size + 0.000001));
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool edge = x < t || y < t || x >= w - t || y >= h - t;
        const wxColour& colour = edge && border.IsOk() ? border : fill;
        *rgb++ = colour.Red();
        *rgb++ = colour.Green();
        *rgb++ = colour.Blue();
      }
    std::fill_n(image.GetAlpha(), static_cast<std::size_t>(w) * h, wxIMAGE_ALPHA_OPAQUE);
  }
  last = wxBitmap(image);
  return last;
}

wxBitmapBundle SwatchBundleImpl::make(const wxColour& fill, const wxColour& border, int size) {
  return wxBitmapBundle::FromImpl(new SwatchBundleImpl(fill, border, size));
}

}  // namespace tsl
