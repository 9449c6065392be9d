/*
 * Draws a square colour swatch at whatever pixel size the toolkit asks for, instead of scaling one
 * stored bitmap, so its border stays crisp.
 */
#include "ui/swatch_bundle.h"

#include <wx/image.h>

#include <algorithm>
#include <cmath>

namespace tsl {

SwatchBundleImpl::SwatchBundleImpl(const wxColour& fill, const wxColour& border, int size)
    : fill_(fill), border_(border), size_(std::max(1, size)) {}

wxSize SwatchBundleImpl::GetDefaultSize() const { return wxSize(size_, size_); }

wxSize SwatchBundleImpl::GetPreferredBitmapSizeAtScale(double scale) const {
  const int side = std::max(1, static_cast<int>(std::lround(size_ * scale)));
  return wxSize(side, side);
}

// Keeps just the last bitmap, so repeated requests for one size are not drawn again. Sizes below 1
// are raised to 1.
wxBitmap SwatchBundleImpl::GetBitmap(const wxSize& asked) {
  const wxSize wanted(std::max(1, asked.GetWidth()), std::max(1, asked.GetHeight()));
  if (last_.IsOk() && last_.GetSize() == wanted) return last_;
  const int w = wanted.GetWidth(), h = wanted.GetHeight();
  wxImage image(w, h, false);
  image.InitAlpha();
  if (!fill_.IsOk()) {
    std::fill_n(image.GetAlpha(), static_cast<std::size_t>(w) * h, wxIMAGE_ALPHA_TRANSPARENT);
  } else {
    // With a default size of 16, a height of 32 gives a border of 2, while 24 gives 1.5 and so 1.
    // The small addend keeps a quotient just under a whole number from being cut down.
    const int t = std::max(1, static_cast<int>(static_cast<double>(h) / size_ + 0.000001));
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool edge = x < t || y < t || x >= w - t || y >= h - t;
        const wxColour& colour = edge && border_.IsOk() ? border_ : fill_;
        *rgb++ = colour.Red();
        *rgb++ = colour.Green();
        *rgb++ = colour.Blue();
      }
    std::fill_n(image.GetAlpha(), static_cast<std::size_t>(w) * h, wxIMAGE_ALPHA_OPAQUE);
  }
  last_ = wxBitmap(image);
  return last_;
}

// The bundle takes ownership of the new object, which is reference-counted, so nothing deletes it
// here.
wxBitmapBundle SwatchBundleImpl::make(const wxColour& fill, const wxColour& border, int size) {
  return wxBitmapBundle::FromImpl(new SwatchBundleImpl(fill, border, size));
}

wxBitmapBundle blankSwatch(int size) {
  return SwatchBundleImpl::make(wxColour(), wxColour(), size);
}

}  // namespace tsl
