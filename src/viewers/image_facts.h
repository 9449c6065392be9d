// What the picture information panel says of a picture: its format and stored colours, read
// from the file's own header, and the facts of the decoded image. Pure functions; none fails:
// where nothing can be said the text is empty and the caller leaves the row out or falls back.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

class wxImage;

namespace tsl {

struct ImageFormatDescription {
  wxString format;
  wxString colour;
  wxString encoding;
};

// Reads only headers of the leading bytes the caller holds.
ImageFormatDescription describeImageFormat(const std::uint8_t* bytes, std::size_t count);
// The toolkit's bitmap type as a format name; empty for types it does not name.
wxString bitmapTypeName(int type);
// "16:9" for small ratios, "1.00:1" otherwise; empty for a side below 1.
wxString aspectRatioText(int width, int height);
wxString decodedColourText(const wxImage& image);
wxString tiffColourText(const wxImage& image);
wxString densityText(const wxImage& image);
wxString paletteText(int bits);
// "1920×1080".
wxString dimensionsText(int width, int height);
// At most 60 characters, a longer text cut and ended with "…".
wxString shortenText(const wxString& text);

}  // namespace tsl
