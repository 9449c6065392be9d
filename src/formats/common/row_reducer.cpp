/*
 * Shrinks a picture row by row during decoding. start sizes the output and the sums, addRow adds
 * each source row to the sums of its block, and flush turns a finished row of blocks into one
 * output row and clears the sums for the next. With a factor of 1 the rows are copied straight
 * through and no sums are kept. The output image is held by pointer, so it must outlive the calls
 * to addRow and keep its buffers.
 */
#include "formats/common/row_reducer.h"

#include <algorithm>
#include <cstring>

namespace tsl {

namespace {
constexpr std::size_t kSums = 8;
}  // namespace

int reductionFactor(std::int64_t width, std::int64_t height, std::int64_t fitWidth,
                    std::int64_t fitHeight) {
  if (width < 1 || height < 1 || fitWidth < 1 || fitHeight < 1) return 1;
  // A factor k leaves ceil(side / k) pixels, which covers the box while k <= (side - 1) /
  // (box - 1) for a box above 1.
  auto largest = [](std::int64_t side, std::int64_t box) {
    if (side <= box) return std::int64_t{1};
    // One pixel is enough to cover a box of 1, and the division below would be by zero.
    if (box == 1) return side;
    // For a side of 1000 and a box of 300, 999 / 299 gives 3: a factor of 3 leaves 334 pixels,
    // while 4 would leave 250 and fall short.
    return std::max<std::int64_t>(1, (side - 1) / (box - 1));
  };
  return static_cast<int>(
      std::min<std::int64_t>({largest(width, fitWidth), largest(height, fitHeight), 1 << 16}));
}

bool RowReducer::start(std::int32_t width, std::int32_t height, int factor, bool withAlpha,
                       DecodedImage& out) {
  if (width < 1 || height < 1 || factor < 1) return false;
  out_ = &out;
  width_ = width;
  height_ = height;
  factor_ = factor;
  row_ = 0;
  // This rounds up without forming width + factor, which could overflow.
  const std::int32_t outWidth = (width - 1) / factor + 1;
  const std::int32_t outHeight = (height - 1) / factor + 1;
  try {
    if (factor > 1) sums_.assign(static_cast<std::size_t>(outWidth) * kSums, 0);
  } catch (...) {
    return false;
  }
  return out.allocate(outWidth, outHeight, withAlpha);
}

void RowReducer::addRow(const std::uint8_t* rgb, const std::uint8_t* alpha) {
  // Calls before start and rows beyond the announced height are ignored, so they cannot write
  // outside the output.
  if (out_ == nullptr || row_ >= height_) return;
  const bool keepAlpha = !out_->alpha.empty();
  if (factor_ == 1) {
    const std::size_t at = static_cast<std::size_t>(row_) * width_;
    std::memcpy(out_->rgb.data() + at * 3, rgb, static_cast<std::size_t>(width_) * 3);
    if (keepAlpha) {
      if (alpha != nullptr)
        std::memcpy(out_->alpha.data() + at, alpha, static_cast<std::size_t>(width_));
      else
        std::memset(out_->alpha.data() + at, 255, static_cast<std::size_t>(width_));
    }
    ++row_;
    return;
  }
  for (std::int32_t x = 0; x < width_; ++x) {
    std::uint64_t* sum = sums_.data() + static_cast<std::size_t>(x / factor_) * kSums;
    const std::uint64_t a = alpha != nullptr ? alpha[x] : 255;
    const std::uint8_t* p = rgb + static_cast<std::size_t>(x) * 3;
    sum[0] += p[0] * a;
    sum[1] += p[1] * a;
    sum[2] += p[2] * a;
    sum[3] += a;
    sum[4] += p[0];
    sum[5] += p[1];
    sum[6] += p[2];
    sum[7] += 1;
  }
  ++row_;
  // The last row also flushes, since the bottom blocks may be partial: with 10 rows and a factor
  // of 4, flushes follow rows 4, 8 and 10.
  if (row_ % factor_ == 0 || row_ == height_) flush();
}

void RowReducer::flush() {
  const std::int32_t outWidth = out_->width;
  // row_ already counts the row just added, hence the - 1: after 8 rows with a factor of 4 this is
  // output row 1, not 2.
  const std::size_t outRow = static_cast<std::size_t>((row_ - 1) / factor_);
  std::uint8_t* rgb = out_->rgb.data() + outRow * outWidth * 3;
  std::uint8_t* alpha = out_->alpha.empty() ? nullptr : out_->alpha.data() + outRow * outWidth;
  for (std::int32_t x = 0; x < outWidth; ++x) {
    std::uint64_t* sum = sums_.data() + static_cast<std::size_t>(x) * kSums;
    const std::uint64_t count = std::max<std::uint64_t>(sum[7], 1);
    for (int c = 0; c < 3; ++c) {
      // Rounded to the nearest: a block of one colour keeps it exactly.
      const std::uint64_t value =
          sum[3] > 0 ? (sum[c] + sum[3] / 2) / sum[3] : (sum[4 + c] + count / 2) / count;
      rgb[static_cast<std::size_t>(x) * 3 + c] = static_cast<std::uint8_t>(value);
    }
    // Alpha is averaged over the pixel count, whereas colour is divided by the alpha sum.
    if (alpha != nullptr) alpha[x] = static_cast<std::uint8_t>((sum[3] + count / 2) / count);
  }
  std::fill(sums_.begin(), sums_.end(), 0);
}

}  // namespace tsl
