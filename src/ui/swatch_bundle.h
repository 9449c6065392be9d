// A colour swatch as a bitmap bundle: a filled square with a border, sharp at every scale.
#pragma once

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/colour.h>

namespace tsl {

class SwatchBundleImpl : public wxBitmapBundleImpl {
 public:
  // size is the side in device-independent pixels. An invalid fill makes a transparent swatch.
  SwatchBundleImpl(const wxColour& fill, const wxColour& border, int size);

  wxSize GetDefaultSize() const override;
  wxSize GetPreferredBitmapSizeAtScale(double scale) const override;
  // The border is one pixel per whole multiple of the default size, at least one.
  wxBitmap GetBitmap(const wxSize& size) override;

  // A bundle around a new swatch.
  static wxBitmapBundle make(const wxColour& fill, const wxColour& border, int size);

 private:
  wxColour fill_;
  wxColour border_;
  int size_;
  wxBitmap last_;
};

// A swatch that paints nothing: the item keeps its bitmap column without showing a colour.
wxBitmapBundle blankSwatch(int size);

}  // namespace tsl
