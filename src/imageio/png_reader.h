// A PNG read in rows straight into the box it is shown in, for pictures wider or taller than the
// toolkit's reader is let hold whole (a panorama of 100,000 × 500 pixels): libpng hands over one
// row at a time and the rows are shrunk as they come, so only a row and the reduced copy are
// held. An interlaced one has to be put together whole first, so it is read so only while that
// stays within what a decoder may hold.
//
// Threading: each call makes its own libpng reader and shares nothing.
#pragma once

#include <wx/image.h>
#include <wx/stream.h>

#include <cstdint>

namespace tsl {

// Whether a PNG of width × height is read reduced into a box: within the pixels of the bounds,
// each side at most 2^20 pixels (a row then stays a few megabytes at any depth).
bool pngReducedAllowed(std::int64_t width, std::int64_t height);

// The PNG that starts at the stream's position, at most fitWidth × fitHeight keeping its shape,
// alpha kept when it has any (an alpha channel or a transparent colour), with the full size in
// wxIMAGE_OPTION_ORIGINAL_WIDTH/HEIGHT. False, image untouched, for a picture beyond
// pngReducedAllowed, an interlaced one whose rows would take more than a decoder may hold, and
// bytes libpng finds damaged or cut short.
bool loadPngToFit(wxInputStream& stream, int fitWidth, int fitHeight, wxImage& image);

}  // namespace tsl
