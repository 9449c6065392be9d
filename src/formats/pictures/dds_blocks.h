// Decoders of one 4 × 4 block of the BCn texture compression formats, written from their
// published definitions. Pixels are written row by row, left to right.
#pragma once

#include <cstdint>

namespace tsl {

// BC1: 8 bytes to 16 RGBA pixels. With threeColourAllowed, blocks whose first endpoint is not
// above the second use three colours and transparent black; without, they always use four.
void decodeBc1Block(const std::uint8_t* block, std::uint8_t* rgba, bool threeColourAllowed);
// BC2: 16 bytes (explicit 4-bit alpha, then a four-colour BC1 block) to 16 RGBA pixels.
void decodeBc2Block(const std::uint8_t* block, std::uint8_t* rgba);
// BC3: 16 bytes (interpolated alpha, then a four-colour BC1 block) to 16 RGBA pixels.
void decodeBc3Block(const std::uint8_t* block, std::uint8_t* rgba);
// BC4: 8 bytes to 16 single-channel values, written `stride` bytes apart. Signed data gives
// two's-complement bytes from −127 to 127.
void decodeBc4Block(const std::uint8_t* block, std::uint8_t* out, int stride, bool isSigned);
// BC5: 16 bytes to 16 pairs (red, green).
void decodeBc5Block(const std::uint8_t* block, std::uint8_t* out, bool isSigned);
// BC6H: 16 bytes to 16 RGB float triples (linear light). Reserved modes give black.
void decodeBc6hBlock(const std::uint8_t* block, float* rgb, bool isSigned);
// BC7: 16 bytes to 16 RGBA pixels. A reserved mode gives transparent black.
void decodeBc7Block(const std::uint8_t* block, std::uint8_t* rgba);

}  // namespace tsl
