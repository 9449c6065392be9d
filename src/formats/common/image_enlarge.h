// Bicubic scaling of a picture that grows on at least one side, over plain RGB and alpha planes.
// Colours are weighted by alpha, so that a transparent pixel's colour does not bleed into its
// neighbours at a glyph's or an icon's edge.
#pragma once

#include "core/cancel_token.h"

#include <cstdint>

namespace tsl {

// Bicubic resampling of an RGB plane (and an optional alpha plane, null when opaque) of
// sourceWidth × sourceHeight into width × height; meant for sizes where a side grows (the
// shrinking side, if any, is sampled by the same filter). outAlpha is written only when alpha
// is given. cancel is tested before every output row, the first included; once it is
// cancelled the call ends with false and the output is unfinished. Sizes below 1 give false.
bool enlargePixels(const std::uint8_t* rgb, const std::uint8_t* alpha, int sourceWidth,
                   int sourceHeight, std::uint8_t* outRgb, std::uint8_t* outAlpha, int width,
                   int height, const CancelToken& cancel);

}  // namespace tsl
