// JPEG 2000 pictures, as JP2/JPX files or bare code streams: the signature probe, the facts the
// format description shows, the reduction chosen for large pictures, and the decoder over
// OpenJPEG reading straight from the bytes in memory.
#pragma once

#include "formats/decoded_image.h"

#include <cstddef>
#include <cstdint>

namespace tsl {

struct Jpeg2000Header {
  bool valid = false;
  bool isJp2 = false;
  bool isJpx = false;
  bool highThroughput = false;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint16_t components = 0;
  std::int32_t bitDepth = 0;
  bool reversible = false;
  std::uint32_t levels = 0;
};

bool isJpeg2000(const std::uint8_t* data, std::size_t size);
Jpeg2000Header parseJpeg2000Header(const std::uint8_t* data, std::size_t size);
// How many times a picture of this size is halved before it is shown: the smallest r that
// brings it to at most 40,000,000 pixels (32 when none does).
int jpeg2000Reduction(std::int64_t width, std::int64_t height);

bool decodeJpeg2000(const std::uint8_t* data, std::size_t size, DecodedImage& image);

}  // namespace tsl
