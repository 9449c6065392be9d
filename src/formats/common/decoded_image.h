// The one picture every image decoder of this library fills: 8-bit RGB with an optional 8-bit
// alpha plane, rows top to bottom. Its two buffers have the toolkit image's RGB and alpha
// layouts, so a window-side handler copies each in one block.
//
// Every format offers up to four functions over the file's bytes (pointer, count), none of
// which reads past the count:
//   - a probe: the signature only, no allocation, false for null or a count too small;
//   - a header reader returning a record whose first field `valid` says whether the rest may
//     be used; it always initialises every field and is correct on a short buffer;
//   - a required-size function of that header: the bytes from the start of the file the
//     decoder needs, 0 when the header is not valid;
//   - a decoder (pointer, count, DecodedImage&) → bool.
// A decoder reads its header again (nothing is carried between the four), checks the count
// before touching pixel data, decodes the first image only (first mip, face, slice, element),
// calls allocate() once at the final size, and throws nothing: every failure, running out of
// memory included, is false.
#pragma once

#include <cstdint>
#include <vector>

namespace tsl {

struct DecodedImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // width × height × 3 bytes: red, green, blue; never premultiplied.
  std::vector<std::uint8_t> rgb;
  // Empty (opaque) or width × height bytes, 0 transparent to 255 opaque.
  std::vector<std::uint8_t> alpha;

  // Gives the image its size and fresh buffers: black, and opaque when withAlpha. The size is
  // stored even when the buffers cannot be had; false then.
  bool allocate(std::int32_t width, std::int32_t height, bool withAlpha);
};

// Linear light to an 8-bit sRGB code: no exposure, no tone curve, no dithering; values above
// 1 saturate, values at or below 0 (and NaN) are black.
std::uint8_t linearToSrgb8(float value);

// An IEEE half-precision bit pattern as a float (subnormals, infinities and NaN kept).
float halfToFloat(std::uint16_t bits);

}  // namespace tsl
