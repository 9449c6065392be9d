// Camera raw files shown through the JPEG previews their cameras embed: recognising the
// container, listing every embedded JPEG stream and choosing the one with the most pixels.
// The sensor data is never decoded.
#pragma once

#include "formats/pictures/raw_preview.h"

#include <cstddef>
#include <cstdint>

namespace tsl {

// 0 neither TIFF nor raw, 1 plain TIFF, 2 camera raw; from the first bytes alone.
int classifyRaw(const std::uint8_t* data, std::size_t size);

// Never fails: an unrecognised file gives isRaw false, no name and no ranges.
RawPreview findRawPreview(const std::uint8_t* data, std::size_t size);

// The preview with the largest frame (the longer stream among equals, else the first found);
// false when no range holds a usable baseline, extended or progressive JPEG.
bool pickLargestJpeg(const std::uint8_t* data, std::size_t size, const RawPreview& preview,
                     RawPreview::Range& range, std::uint32_t& width, std::uint32_t& height);

}  // namespace tsl
