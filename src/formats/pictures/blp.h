// BLP textures, "BLP1" and "BLP2": a chain of mip levels stored as JPEG (one header shared by
// every level), 8-bit palette indices with 0, 1, 4 or 8 bits of alpha, DXT1/3/5 blocks, or
// plain BGRA. Only the first (largest) level is ever decoded.
#pragma once

#include "formats/common/decoded_image.h"

#include <cstddef>
#include <cstdint>

namespace tsl {

enum class BlpEncoding : std::uint32_t {
  Jpeg = 0,
  Palette = 1,
  Dxt1 = 2,
  Dxt3 = 3,
  Dxt5 = 4,
  Bgra = 5
};

struct BlpHeader {
  bool valid = false;
  std::uint32_t version = 0;  // 1 for "BLP1", 2 for "BLP2"
  BlpEncoding encoding = BlpEncoding::Palette;
  std::uint32_t alphaDepth = 0;  // 0, 1, 4 or 8
  std::int32_t width = 0;        // each side capped at 8,193
  std::int32_t height = 0;
  std::int32_t mipCount = 0;   // leading levels present, 1..16
  std::int64_t mipOffset = 0;  // first level
  std::int64_t mipLength = 0;
  // The palette (1,024 bytes) or the shared JPEG header; 0 for DXT and BGRA.
  std::int64_t extraOffset = 0;
  std::int64_t extraLength = 0;

  // Bytes from the start of the file the decoder needs; 0 when not valid.
  std::uint64_t requiredSize() const;
};

BlpHeader parseBlpHeader(const std::uint8_t* data, std::size_t size);
bool decodeBlp(const std::uint8_t* data, std::size_t size, DecodedImage& image);
// One complete JPEG stream whose components are stored blue, green, red (and alpha).
bool decodeBlpJpeg(const std::uint8_t* data, std::size_t size, DecodedImage& image);

}  // namespace tsl
