// A TIFF decoded straight into the box it is shown in. The toolkit's reader makes a raster of
// the whole picture (four bytes a pixel) and then an image of it, so a small file of one
// compressed strip claiming 8000 × 8000 would take half a gigabyte to show as a thumbnail:
// this reader takes the rows one at a time through libtiff and shrinks them as they come.
//
// Threading: each call opens libtiff on the stream it is given and shares nothing, so several
// threads may decode at once. libtiff's messages go nowhere (a hostile file makes many).
#pragma once

#include <wx/image.h>
#include <wx/stream.h>

#include <cstdint>

namespace tsl {

// Directory index (-1 or 0 for the first) of the TIFF that starts at the stream's position
// (which must seek), at most fitWidth × fitHeight keeping its shape, mirrored as its
// orientation says as the toolkit's reader does, with the toolkit's TIFF options (bits and
// samples, compression, photometric, resolution) and the full size in
// wxIMAGE_OPTION_ORIGINAL_WIDTH/HEIGHT. False, image untouched, when libtiff cannot read it or
// not one of its rows; the other strips or tiles it cannot read are left blank.
bool loadTiffToFit(wxInputStream& stream, int index, int fitWidth, int fitHeight, wxImage& image);

// The orientation of that directory as libtiff reads it, 1 to 8 (1 when it cannot be read), the
// stream put back where it was.
std::uint16_t tiffOrientation(wxInputStream& stream, int index);

}  // namespace tsl
