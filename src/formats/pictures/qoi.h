// QOI pictures: a 14-byte header and a stream of small chunks against a running colour.
#pragma once

#include "formats/common/decoded_image.h"

#include <cstddef>
#include <cstdint>

namespace tsl {

struct QoiHeader {
  bool valid = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 0;  // 3 (RGB) or 4 (RGBA)
  bool linear = false;        // colour-space byte 1: every channel linear
};

// Reads the first 14 bytes; a header outside the limits (sides 1..32,768, at most 2^27 pixels,
// 3 or 4 channels, colour space 0 or 1) is not valid and keeps every field zero.
QoiHeader parseQoiHeader(const std::uint8_t* data, std::size_t size);

// The whole picture, or false when the chunk stream ends before its last pixel.
bool decodeQoi(const std::uint8_t* data, std::size_t size, DecodedImage& image);
// The same, shrunk while it is decoded by the largest whole factor that still covers the fit
// box (row_reducer.h); the full size is never held. A box of 0 decodes at full size.
bool decodeQoiToFit(const std::uint8_t* data, std::size_t size, std::int64_t fitWidth,
                    std::int64_t fitHeight, DecodedImage& image);

}  // namespace tsl
