// JPEG 2000 pictures, as JP2/JPX files or bare code streams: the signature probe, the facts the
// format description shows, the reduction chosen for large pictures, and the decoder over
// OpenJPEG reading straight from the bytes in memory.
#pragma once

#include "formats/common/decoded_image.h"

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

// Whether a picture of this size is decoded on every processor: from 512×512 pixels as shown
// (after the reduction) up. Starting the threads costs a few milliseconds per decode, more
// than a small picture's whole decode (64×64: 0.25 ms alone, 4.5 ms with eight threads); from
// about 512×512 they gain (18 ms alone, 12 ms with eight; 1024×1024: 68 ms against 30 ms).
inline constexpr std::uint64_t kJpeg2000ThreadedPixels = 512 * 512;
bool jpeg2000Threaded(std::uint64_t width, std::uint64_t height);

bool decodeJpeg2000(const std::uint8_t* data, std::size_t size, DecodedImage& image);

}  // namespace tsl
