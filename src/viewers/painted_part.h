// A part of a picture in the form the screen is painted from: cairo's 32-bit pixels, multiplied
// by their alpha. Made straight from a picture's planes, on any thread, in one pass; painting it
// is then a copy. The toolkit's own way from a picture to the screen copies the pixels three
// times (a part cut out, a bitmap made of it, the bitmap made a surface when first drawn), each
// into fresh memory, which held the GUI thread for tens of milliseconds for a window's worth.
#pragma once

#include "core/cancel_token.h"

#include <wx/gdicmn.h>

#include <memory>

class wxDC;
class wxImage;
struct _cairo_surface;

namespace tsl {

// A picture's pixels as a worker reads them: rgb three bytes a pixel, row after row; alpha one
// byte a pixel, or none; where masked, the pixels of the mask colour are transparent. The planes
// must stay alive and unchanged while anything made of them is being made.
struct PicturePlanes {
  const unsigned char* rgb = nullptr;
  const unsigned char* alpha = nullptr;
  int width = 0;
  int height = 0;
  bool masked = false;
  unsigned char mask[3] = {0, 0, 0};
};

// The planes of picture, which holds them. The thread that owns picture only: an image's
// reference count is not thread-safe.
PicturePlanes planesOf(const wxImage& picture);

class PaintedPart {
 public:
  PaintedPart() = default;
  PaintedPart(PaintedPart&&) noexcept = default;
  PaintedPart& operator=(PaintedPart&&) noexcept = default;

  // The rectangle part of planes (within them), a pixel for a pixel; nothing when memory is
  // short or once cancel is raised (read before every row).
  static PaintedPart copyOf(const PicturePlanes& planes, const wxRect& part,
                            const CancelToken& cancel = {});
  // The rectangle part of planes at size, the nearest pixel for each: as cheap as a copy of that
  // size.
  static PaintedPart sampleOf(const PicturePlanes& planes, const wxRect& part, const wxSize& size,
                              const CancelToken& cancel = {});

  bool ok() const { return surface_ != nullptr; }
  wxSize size() const { return size_; }

  // Paints the pixels into the rectangle at (x, y) of w × h in dc's logical coordinates,
  // smoothed when that is not one pixel for each. GUI thread only.
  void draw(wxDC& dc, double x, double y, double w, double h) const;

 private:
  struct Release {
    void operator()(_cairo_surface* surface) const;
  };
  static PaintedPart made(const PicturePlanes& planes, const wxRect& part, const wxSize& size,
                          const CancelToken& cancel);

  std::unique_ptr<_cairo_surface, Release> surface_;
  wxSize size_;
};

}  // namespace tsl
