/*
 * Scales pixels in two passes, horizontal then vertical. enlargeTaps works out, once per axis,
 * which four source cells feed each output cell and with what weights; enlargePixels uses the
 * horizontal set to filter the source rows into a float buffer and the vertical set to mix four
 * buffered rows into each output row. The buffer holds colour multiplied by alpha, and the
 * division by the filtered alpha comes last, just before rounding to bytes.
 */
#include "formats/common/image_enlarge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

namespace tsl {

namespace {

// Keys' cubic convolution with a = −0.5 (Catmull–Rom): sharp, and exact on linear ramps.
double enlargeKernel(double t) {
  t = std::fabs(t);
  if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
  if (t < 2) return ((-0.5 * t + 2.5) * t - 4) * t + 2;
  return 0;
}

// For every output cell, the four source cells around its centre and their weights; cells
// beyond an edge repeat the edge.
struct EnlargeTaps {
  std::array<int, 4> index{};
  std::array<double, 4> weight{};
};

std::vector<EnlargeTaps> enlargeTaps(int from, int to) {
  std::vector<EnlargeTaps> taps(static_cast<std::size_t>(to));
  const double ratio = static_cast<double>(from) / to;
  for (int d = 0; d < to; ++d) {
    // Cells are matched by their centres, hence the two halves. Going from 2 cells to 4, output 0
    // lands at 0.5 * 0.5 - 0.5 = -0.25; floor makes the base -1, where a plain cast would give 0,
    // and the taps -2 to 1 clamp to cells 0, 0, 0, 1.
    const double centre = (d + 0.5) * ratio - 0.5;
    const int base = static_cast<int>(std::floor(centre));
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
      const int s = base - 1 + k;
      taps[d].index[k] = std::clamp(s, 0, from - 1);
      taps[d].weight[k] = enlargeKernel(centre - s);
      sum += taps[d].weight[k];
    }
    // The weights come from the unclamped positions, so they already add up to 1 but for rounding;
    // the division removes that remainder.
    for (double& w : taps[d].weight) w /= sum;
  }
  return taps;
}

// The kernel has negative lobes, so a sharp edge can overshoot below 0 or above 255; without the
// clamp the narrowing would wrap round.
std::uint8_t enlargeByte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

bool enlargePixels(const std::uint8_t* rgb, const std::uint8_t* alpha, int sourceWidth,
                   int sourceHeight, std::uint8_t* outRgb, std::uint8_t* outAlpha, int width,
                   int height, const CancelToken& cancel) {
  if (sourceWidth < 1 || sourceHeight < 1 || width < 1 || height < 1) return false;
  try {
    const std::vector<EnlargeTaps> xs = enlargeTaps(sourceWidth, width);
    const std::vector<EnlargeTaps> ys = enlargeTaps(sourceHeight, height);
    // Each source row filtered horizontally once, as alpha-premultiplied R, G, B, A (floats
    // are plenty for 8-bit results and halve the memory).
    std::vector<float> rows(static_cast<std::size_t>(sourceHeight) * width * 4);
    for (int sy = 0; sy < sourceHeight; ++sy) {
      const std::uint8_t* row = rgb + static_cast<std::size_t>(sy) * sourceWidth * 3;
      const std::uint8_t* arow =
          alpha ? alpha + static_cast<std::size_t>(sy) * sourceWidth : nullptr;
      float* out = &rows[static_cast<std::size_t>(sy) * width * 4];
      for (int dx = 0; dx < width; ++dx) {
        double cell[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
          const int sx = xs[dx].index[k];
          const double a = arow ? arow[sx] / 255.0 : 1.0;
          const double w = xs[dx].weight[k];
          for (int c = 0; c < 3; ++c) cell[c] += w * a * row[static_cast<std::size_t>(sx) * 3 + c];
          cell[3] += w * a;
        }
        for (int c = 0; c < 4; ++c)
          out[static_cast<std::size_t>(dx) * 4 + c] = static_cast<float>(cell[c]);
      }
    }
    for (int dy = 0; dy < height; ++dy) {
      if (cancel.cancelled()) return false;
      for (int dx = 0; dx < width; ++dx) {
        double cell[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
          const float* p = &rows[(static_cast<std::size_t>(ys[dy].index[k]) * width + dx) * 4];
          for (int c = 0; c < 4; ++c) cell[c] += ys[dy].weight[k] * p[c];
        }
        const std::size_t at = static_cast<std::size_t>(dy) * width + dx;
        const double a = std::clamp(cell[3], 0.0, 1.0);
        // The divisor is the unclamped alpha, because the colour sums carry the same overshoot and
        // it cancels out. An alpha of nearly zero or below gives black instead of a wild quotient.
        for (int c = 0; c < 3; ++c)
          outRgb[at * 3 + c] = enlargeByte(cell[3] > 1e-6 ? cell[c] / cell[3] : 0.0);
        if (alpha && outAlpha) outAlpha[at] = enlargeByte(a * 255.0);
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace tsl
