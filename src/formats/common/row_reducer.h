// Shrinking a picture while it is decoded, so that a decoder never holds it at full size: the
// decoder hands over its rows top to bottom and every square block of factor × factor source
// pixels becomes one pixel, its colours weighted by their alpha as the area reduction does.
// One reducer serves one decode on one thread.
#pragma once

#include "formats/common/decoded_image.h"

#include <cstdint>
#include <vector>

namespace tsl {

// The largest whole factor by which a picture may be shrunk and still cover the fit box on both
// sides (the box either way round when the picture is yet to be turned); 1 when it fits
// already or the box is empty.
int reductionFactor(std::int64_t width, std::int64_t height, std::int64_t fitWidth,
                    std::int64_t fitHeight);

class RowReducer {
 public:
  // Allocates out at the source size divided by factor, rounded up (the last blocks are
  // partial); false when the size or the memory is not to be had.
  bool start(std::int32_t width, std::int32_t height, int factor, bool withAlpha,
             DecodedImage& out);
  // One source row: width × 3 bytes of RGB, and width bytes of alpha or null when opaque.
  void addRow(const std::uint8_t* rgb, const std::uint8_t* alpha);

 private:
  void flush();

  DecodedImage* out_ = nullptr;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  int factor_ = 1;
  std::int32_t row_ = 0;  // source rows taken
  // Per output pixel of the block row being gathered: alpha-weighted red, green, blue, the
  // alpha sum, plain red, green, blue (for an all-transparent block) and the pixel count.
  std::vector<std::uint64_t> sums_;
};

}  // namespace tsl
