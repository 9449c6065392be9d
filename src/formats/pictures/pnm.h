// The Netpbm family: plain and raw bitmaps, greymaps and pixmaps (P1–P6), the arbitrary map
// PAM (P7) and the floating-point PFM ("PF" colour, "Pf" grey).
#pragma once

#include "formats/common/decoded_image.h"

#include <cstddef>
#include <cstdint>

namespace tsl {

// The numbers are stable: the format description switches on them.
enum class PnmKind : std::uint32_t {
  PlainBitmap = 0,   // P1
  PlainGraymap = 1,  // P2
  PlainPixmap = 2,   // P3
  RawBitmap = 3,     // P4
  RawGraymap = 4,    // P5
  RawPixmap = 5,     // P6
  Pam = 6,           // P7
  FloatRgb = 7,      // PF
  FloatGrey = 8,     // Pf
};

enum class PamTupleType : std::uint32_t {
  BlackAndWhite = 0,
  Grayscale = 1,
  Rgb = 2,
  BlackAndWhiteAlpha = 3,
  GrayscaleAlpha = 4,
  RgbAlpha = 5,
};

struct PnmHeader {
  bool valid = false;  // the rest means something only when true
  PnmKind kind = PnmKind::PlainBitmap;
  PamTupleType tupleType = PamTupleType::BlackAndWhite;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t depth = 0;    // samples per pixel as stored
  std::uint32_t maxval = 0;   // 0 for PFM
  bool littleEndian = false;  // PFM: a negative scale
  std::uint64_t dataOffset = 0;
};

// Reads only the first 4,096 bytes: a header that does not end inside them is not valid.
PnmHeader parsePnmHeader(const std::uint8_t* data, std::size_t size);

bool decodePnm(const std::uint8_t* data, std::size_t size, DecodedImage& image);

}  // namespace tsl
