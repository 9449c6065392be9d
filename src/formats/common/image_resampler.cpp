/*
 * Averages source pixels over the area each output pixel covers. resamplerAxis turns each axis
 * into runs of weights, resamplerRowPass applies the horizontal runs to one source row, and
 * reducePixels adds the passed rows up by their vertical weights. Colour travels multiplied by
 * alpha through both passes and is divided by the summed alpha only when an output row is written.
 * Source rows are passed on demand, so memory grows with the output width and not with the
 * picture's height.
 */
#include "formats/common/image_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

namespace tsl {

namespace {

// The weights of one axis: for each output index the first source index it covers and one
// weight per covered source index, in one flat array.
struct AxisWeights {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<std::size_t> start;  // into weights
  std::vector<float> weights;
};

// Going from 5 to 2 the scale is 2.5: output 0 spans 0 to 2.5 and takes cells 0, 1, 2 with weights
// 0.4, 0.4, 0.2; output 1 spans 2.5 to 5 and takes cells 2, 3, 4 with 0.2, 0.4, 0.4. Each run adds
// up to 1 but for rounding, and the cell on the border belongs to both.
AxisWeights resamplerAxis(int source, int target) {
  AxisWeights axis;
  axis.first.resize(static_cast<std::size_t>(target));
  axis.count.resize(static_cast<std::size_t>(target));
  axis.start.resize(static_cast<std::size_t>(target));
  const double scale = static_cast<double>(source) / target;
  for (int i = 0; i < target; ++i) {
    const double e = i * scale;
    const double f = (i + 1) * scale;
    const int first = static_cast<int>(e);
    // The minimum keeps the last index inside the source when rounding pushes f slightly past its
    // end.
    const int last = std::min(source, static_cast<int>(std::ceil(f))) - 1;
    axis.first[i] = first;
    axis.start[i] = axis.weights.size();
    axis.count[i] = std::max(0, last - first + 1);
    for (int j = first; j <= last; ++j)
      axis.weights.push_back(
          static_cast<float>((std::min(j + 1.0, f) - std::max<double>(j, e)) / scale));
  }
  return axis;
}

// One source row passed horizontally: per output column the alpha-weighted colour sums and the
// alpha sum.
void resamplerRowPass(const std::uint8_t* rgb, const std::uint8_t* alpha, const AxisWeights& xs,
                      int width, float* out) {
  for (int x = 0; x < width; ++x) {
    const int first = xs.first[x];
    const float* w = xs.weights.data() + xs.start[x];
    float r = 0, g = 0, b = 0, a = 0;
    for (int k = 0; k < xs.count[x]; ++k) {
      const int j = first + k;
      // Alpha stays on the 0 to 255 scale, so the final sum is already a byte value, and an opaque
      // picture simply weighs every pixel 255.
      const float aw = (alpha != nullptr ? static_cast<float>(alpha[j]) : 255.0F) * w[k];
      const std::uint8_t* p = rgb + static_cast<std::size_t>(j) * 3;
      r += aw * p[0];
      g += aw * p[1];
      b += aw * p[2];
      a += aw;
    }
    float* o = out + static_cast<std::size_t>(x) * 4;
    o[0] = r;
    o[1] = g;
    o[2] = b;
    o[3] = a;
  }
}

// Adding a half and then truncating rounds to the nearest; the upper clamp is needed because 255 +
// 0.5 or a small float excess would not fit.
std::uint8_t resamplerByte(float v) {
  return static_cast<std::uint8_t>(std::clamp(v + 0.5F, 0.0F, 255.0F));
}

}  // namespace

bool reducePixels(const std::uint8_t* rgb, const std::uint8_t* alpha, int sourceWidth,
                  int sourceHeight, std::uint8_t* outRgb, std::uint8_t* outAlpha, int width,
                  int height, const CancelToken& cancel) {
  // With no side growing the scale is at least 1, which the area weights rely on, and the zero
  // test keeps the axis division valid.
  if (width <= 0 || height <= 0 || width > sourceWidth || height > sourceHeight) return false;
  try {
    const AxisWeights xs = resamplerAxis(sourceWidth, width);
    const AxisWeights ys = resamplerAxis(sourceHeight, height);
    const std::size_t rowFloats = static_cast<std::size_t>(width) * 4;
    std::vector<float> accumulator(rowFloats);
    // Two passed rows kept by source row: consecutive output rows share their border row, which
    // is then passed horizontally once.
    std::vector<float> cache[2] = {std::vector<float>(rowFloats), std::vector<float>(rowFloats)};
    // -1 marks an empty slot, as it equals no source row.
    int tag[2] = {-1, -1};
    const std::size_t sourceStride = static_cast<std::size_t>(sourceWidth);
    for (int y = 0; y < height; ++y) {
      if (cancel.cancelled()) return false;
      std::fill(accumulator.begin(), accumulator.end(), 0.0F);
      const float* vw = ys.weights.data() + ys.start[y];
      for (int k = 0; k < ys.count[y]; ++k) {
        const int r = ys.first[y] + k;
        const float v = vw[k];
        int slot = tag[0] == r ? 0 : tag[1] == r ? 1 : -1;
        if (slot < 0) {
          // Rows are asked for in rising order, so the smaller tag is the older row and can go. In
          // the 5 to 2 case, row 2 is still cached from output row 0 when output row 1 begins with
          // it.
          slot = tag[0] < tag[1] ? 0 : 1;
          resamplerRowPass(
              rgb + static_cast<std::size_t>(r) * sourceStride * 3,
              alpha != nullptr ? alpha + static_cast<std::size_t>(r) * sourceStride : nullptr, xs,
              width, cache[slot].data());
          tag[slot] = r;
        }
        const float* pass = cache[slot].data();
        for (std::size_t i = 0; i < rowFloats; ++i) accumulator[i] += v * pass[i];
      }
      std::uint8_t* orow = outRgb + static_cast<std::size_t>(y) * width * 3;
      for (int x = 0; x < width; ++x) {
        const float* s = accumulator.data() + static_cast<std::size_t>(x) * 4;
        const float a = s[3];
        // A fully transparent area has no alpha to divide by and is written as black.
        if (a > 0.0F) {
          orow[x * 3] = resamplerByte(s[0] / a);
          orow[x * 3 + 1] = resamplerByte(s[1] / a);
          orow[x * 3 + 2] = resamplerByte(s[2] / a);
        } else {
          orow[x * 3] = orow[x * 3 + 1] = orow[x * 3 + 2] = 0;
        }
        if (outAlpha != nullptr && alpha != nullptr)
          outAlpha[static_cast<std::size_t>(y) * width + x] = resamplerByte(a);
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace tsl
