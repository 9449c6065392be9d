#include "viewers/painted_part.h"

#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tsl {

PicturePlanes planesOf(const wxImage& picture) {
  PicturePlanes planes;
  if (!picture.IsOk()) return planes;
  planes.rgb = picture.GetData();
  planes.alpha = picture.HasAlpha() ? picture.GetAlpha() : nullptr;
  planes.width = picture.GetWidth();
  planes.height = picture.GetHeight();
  planes.masked = picture.HasMask();
  if (planes.masked) {
    planes.mask[0] = picture.GetMaskRed();
    planes.mask[1] = picture.GetMaskGreen();
    planes.mask[2] = picture.GetMaskBlue();
  }
  return planes;
}

void PaintedPart::Release::operator()(_cairo_surface* surface) const {
  cairo_surface_destroy(surface);
}

PaintedPart PaintedPart::copyOf(const PicturePlanes& planes, const wxRect& part,
                                const CancelToken& cancel) {
  return made(planes, part, part.GetSize(), cancel);
}

PaintedPart PaintedPart::sampleOf(const PicturePlanes& planes, const wxRect& part,
                                  const wxSize& size, const CancelToken& cancel) {
  return made(planes, part, size, cancel);
}

namespace {

// One row of opaque pixels, the source pixels given by columns or, without them, side by side.
void opaqueRow(const unsigned char* rgb, const int* columns, std::uint32_t* to, int width) {
  std::uint32_t* const end = to + width;
  if (!columns) {
    for (; to != end; ++to, rgb += 3)
      *to = 0xFF000000u | std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
    return;
  }
  for (; to != end; ++to, ++columns) {
    const unsigned char* p = rgb + static_cast<std::size_t>(*columns) * 3;
    *to = 0xFF000000u | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
}

// One row of pixels with an alpha (or none, when alpha is null) and maybe a mask colour.
void transparentRow(const unsigned char* rgb, const unsigned char* alpha, const int* columns,
                    const PicturePlanes& planes, std::uint32_t* to, int width) {
  for (int x = 0; x < width; ++x) {
    const std::size_t at = columns ? static_cast<std::size_t>(columns[x]) : x;
    const unsigned char* p = rgb + at * 3;
    std::uint32_t r = p[0], g = p[1], b = p[2];
    std::uint32_t a = alpha ? alpha[at] : 255;
    if (planes.masked && r == planes.mask[0] && g == planes.mask[1] && b == planes.mask[2]) a = 0;
    if (a != 255) {
      // Cairo's pixels carry their colour multiplied by their alpha.
      r = (r * a + 127) / 255;
      g = (g * a + 127) / 255;
      b = (b * a + 127) / 255;
    }
    to[x] = a << 24 | r << 16 | g << 8 | b;
  }
}

}  // namespace

PaintedPart PaintedPart::made(const PicturePlanes& planes, const wxRect& part, const wxSize& size,
                              const CancelToken& cancel) {
  PaintedPart out;
  if (!planes.rgb || size.x <= 0 || size.y <= 0 || part.IsEmpty() ||
      !wxRect(0, 0, planes.width, planes.height).Contains(part))
    return out;
  const bool transparent = planes.alpha || planes.masked;
  const cairo_format_t format = transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  const int stride = cairo_format_stride_for_width(format, size.x);
  if (stride <= 0) return out;
  auto* data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(stride) * size.y));
  if (!data) return out;
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(data, format, size.x, size.y, stride);
  static const cairo_user_data_key_t kData{};
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &kData, data, std::free) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    std::free(data);
    return out;
  }
  out.surface_.reset(surface);

  // Sampled, the source column of each output column, and of each row as it comes: the middle
  // of the stretch of source pixels it stands for.
  const bool copy = size == part.GetSize();
  std::vector<int> columns(copy ? 0 : static_cast<std::size_t>(size.x));
  for (int x = 0; x < static_cast<int>(columns.size()); ++x)
    columns[x] = static_cast<int>((std::int64_t{2} * x + 1) * part.width / (2 * size.x));
  const std::size_t width = static_cast<std::size_t>(planes.width);
  for (int y = 0; y < size.y; ++y) {
    if (cancel.cancelled()) return PaintedPart();
    const int sourceY =
        copy ? part.y + y
             : part.y + static_cast<int>((std::int64_t{2} * y + 1) * part.height / (2 * size.y));
    const std::size_t start = width * static_cast<std::size_t>(sourceY) + part.x;
    auto* to = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(stride) * y);
    const int* picked = copy ? nullptr : columns.data();
    if (transparent) {
      transparentRow(planes.rgb + start * 3, planes.alpha ? planes.alpha + start : nullptr, picked,
                     planes, to, size.x);
    } else {
      opaqueRow(planes.rgb + start * 3, picked, to, size.x);
    }
  }
  cairo_surface_mark_dirty(surface);
  out.size_ = size;
  return out;
}

void PaintedPart::draw(wxDC& dc, double x, double y, double w, double h) const {
  if (!surface_ || w <= 0 || h <= 0) return;
  // The window's DC paints through cairo; a DC of another kind gets a context made for it.
  std::unique_ptr<wxGraphicsContext> made;
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  if (!gc) {
    made.reset(wxGraphicsContext::CreateFromUnknownDC(dc));
    gc = made.get();
  }
  if (!gc || !gc->GetRenderer() || gc->GetRenderer()->GetName() != "cairo") return;
  auto* cr = static_cast<cairo_t*>(gc->GetNativeContext());
  if (!cr) return;
  const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-9; };
  const bool exact = whole(x) && whole(y) && std::lround(w) == size_.x && std::lround(h) == size_.y;
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, w / size_.x, h / size_.y);
  cairo_set_source_surface(cr, surface_.get(), 0, 0);
  // Enlarged, the best filter costs over 100 ms for a window of a picture shown at seven times
  // its pixels; a bilinear one a few.
  cairo_pattern_set_filter(cairo_get_source(cr), exact                        ? CAIRO_FILTER_NEAREST
                                                 : w > size_.x || h > size_.y ? CAIRO_FILTER_GOOD
                                                                              : CAIRO_FILTER_BEST);
  // The edge pixels stretch to the rectangle's edge rather than fading into it.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace tsl
