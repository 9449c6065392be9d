// Shrinking a picture by area averaging: every source pixel counts in proportion to the part
// of it an output pixel covers, and colours are weighted by their alpha, so that a transparent
// pixel's colour adds nothing. Toolkit-free, over plain RGB and alpha planes; the toolkit image
// front (imageio/resample_image.h) adds the bicubic enlargement and the image handling.
#pragma once

#include "core/cancel_token.h"

#include <cstdint>

namespace tsl {

// Area-average reduction of an RGB plane (and an optional alpha plane, null when opaque) of
// sourceWidth × sourceHeight into width × height, neither side larger than the source's.
// outAlpha is written only when alpha is given. cancel is tested before every output row,
// the first included; once it is cancelled the call ends with false and the output is
// unfinished.
bool reducePixels(const std::uint8_t* rgb, const std::uint8_t* alpha, int sourceWidth,
                  int sourceHeight, std::uint8_t* outRgb, std::uint8_t* outAlpha, int width,
                  int height, const CancelToken& cancel);

}  // namespace tsl
