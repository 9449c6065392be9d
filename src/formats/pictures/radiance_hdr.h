// Radiance HDR ("RGBE") pictures: a text header, a resolution line and scanlines of three
// mantissas with a shared exponent, usually run-length encoded. Shown as linear light in sRGB,
// without exposure or tone mapping.
#pragma once

#include "formats/common/decoded_image.h"

#include <cstddef>
#include <cstdint>

namespace tsl {

struct RadianceHeader {
  bool valid = false;
  bool xyze = false;  // XYZ with a shared exponent instead of RGB
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t dataOffset = 0;  // just after the resolution line
  bool rowsFirst = true;         // Y named first: every scanline is a row
  bool topDown = true;           // Y carries "-"
  bool leftToRight = true;       // X carries "+"
};

bool isRadianceHdr(const std::uint8_t* data, std::size_t size);
// Header lines must end within the first 65,536 bytes.
RadianceHeader parseRadianceHeader(const std::uint8_t* data, std::size_t size);
bool decodeRadianceHdr(const std::uint8_t* data, std::size_t size, DecodedImage& image);

}  // namespace tsl
