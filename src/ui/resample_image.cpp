/*
 * Scales a wxImage to a given size. resampleImage checks the arguments, turns a mask into alpha
 * and picks the method: bicubic scaling by wxWidgets if either side grows, otherwise reduce.
 * reduce asks areaSpans, once per axis, which source cells lie under each destination cell, then
 * sums and normalises one destination row at a time.
 */
#include "ui/resample_image.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tsl {
namespace {

// The source cells that cover one destination cell, each with its share of the cell.
struct Span {
  int first = 0;
  std::vector<double> weights;
};

// With from 5 and to 2 the ratio is 2.5: the first span starts at cell 0 with weights 1, 1, 0.5,
// the second at cell 2 with 0.5, 1, 1, so the middle cell is shared. weights[k] belongs to cell
// first + k, so the list must stay without gaps.
std::vector<Span> areaSpans(int from, int to) {
  std::vector<Span> spans(to);
  const double ratio = static_cast<double>(from) / to;
  for (int d = 0; d < to; ++d) {
    const double start = d * ratio;
    const double end = std::min((d + 1) * ratio, static_cast<double>(from));
    Span& span = spans[d];
    span.first = static_cast<int>(std::floor(start));
    for (int s = span.first; s < from && s < end; ++s) {
      const double w = std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
      if (w > 0) span.weights.push_back(w);
    }
  }
  return spans;
}

bool cancelled(const CancelToken& cancel) { return cancel.cancelled(); }

wxImage reduce(const wxImage& src, int width, int height, const CancelToken& cancel) {
  const int sw = src.GetWidth();
  const int sh = src.GetHeight();
  const bool hasAlpha = src.HasAlpha();
  const unsigned char* rgb = src.GetData();
  const unsigned char* alpha = hasAlpha ? src.GetAlpha() : nullptr;
  const std::vector<Span> xs = areaSpans(sw, width);
  const std::vector<Span> ys = areaSpans(sh, height);

  wxImage out(width, height, false);
  if (hasAlpha) out.SetAlpha();
  unsigned char* outRgb = out.GetData();
  unsigned char* outAlpha = hasAlpha ? out.GetAlpha() : nullptr;

  // One row of horizontally reduced sums, premultiplied by alpha.
  std::vector<double> acc(static_cast<size_t>(width) * 4);
  for (int dy = 0; dy < height; ++dy) {
    if (cancelled(cancel)) return {};
    std::fill(acc.begin(), acc.end(), 0.0);
    const Span& ySpan = ys[dy];
    double area = 0;
    for (size_t k = 0; k < ySpan.weights.size(); ++k) {
      const int sy = ySpan.first + static_cast<int>(k);
      const double wy = ySpan.weights[k];
      const unsigned char* row = rgb + static_cast<size_t>(sy) * sw * 3;
      const unsigned char* arow = alpha ? alpha + static_cast<size_t>(sy) * sw : nullptr;
      for (int dx = 0; dx < width; ++dx) {
        const Span& xSpan = xs[dx];
        double* cell = &acc[static_cast<size_t>(dx) * 4];
        for (size_t j = 0; j < xSpan.weights.size(); ++j) {
          const int sx = xSpan.first + static_cast<int>(j);
          const double w = wy * xSpan.weights[j];
          // Colour counts only as far as its pixel is opaque. An opaque red 255 beside a fully
          // transparent pixel, each of weight 1, sums to red 255 and alpha 1: the division below
          // gives red 255, not 128, and an alpha of 1 / 2 * 255, rounded to 128.
          const double a = arow ? arow[sx] / 255.0 : 1.0;
          const unsigned char* p = row + static_cast<size_t>(sx) * 3;
          cell[0] += p[0] * w * a;
          cell[1] += p[1] * w * a;
          cell[2] += p[2] * w * a;
          cell[3] += w * a;
        }
      }
    }
    for (double w : ySpan.weights) area += w;
    for (int dx = 0; dx < width; ++dx) {
      double cellArea = 0;
      for (double w : xs[dx].weights) cellArea += w;
      cellArea *= area;
      const double* cell = &acc[static_cast<size_t>(dx) * 4];
      unsigned char* o = outRgb + (static_cast<size_t>(dy) * width + dx) * 3;
      for (int c = 0; c < 3; ++c) {
        // A cell with no opacity at all has no colour to recover; it becomes black instead of
        // dividing by zero.
        const double v = cell[3] > 0 ? cell[c] / cell[3] : 0.0;
        o[c] = static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
      }
      if (outAlpha) {
        const double a = cellArea > 0 ? cell[3] / cellArea * 255.0 : 0.0;
        outAlpha[static_cast<size_t>(dy) * width + dx] =
            static_cast<unsigned char>(std::clamp(std::lround(a), 0L, 255L));
      }
    }
  }
  return out;
}

}  // namespace

wxImage resampleImage(const wxImage& source, int width, int height, const CancelToken& cancel) {
  if (!source.IsOk() || width < 1 || height < 1) return {};
  if (cancelled(cancel)) return {};
  wxImage src = source;
  if (src.HasMask() && !src.HasAlpha()) {
    src = source.Copy();
    src.InitAlpha();
  }
  // One growing side is enough: 200 by 100 to 100 by 150 is scaled bicubically on both axes. Scale
  // cannot be interrupted, so the token is looked at again only afterwards. An unchanged size goes
  // to reduce, with one weight of 1 per span.
  if (width > src.GetWidth() || height > src.GetHeight()) {
    wxImage out = src.Scale(width, height, wxIMAGE_QUALITY_BICUBIC);
    if (cancelled(cancel)) return {};
    return out;
  }
  return reduce(src, width, height, cancel);
}

}  // namespace tsl
