// What the image information panel says about a picture file: its format, how its colours are
// stored and how it is encoded, read from the file's own header bytes rather than from the
// decoded picture, plus a few facts of the decoded picture. Pure functions; where nothing can
// be said the text is empty and the caller leaves the row out.
#pragma once

#include <wx/image.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>

namespace tsl {

struct ImageFormatDescription {
  wxString format;    // "PNG", "JPEG 2000 (JPX)", a camera raw format's name …
  wxString colour;    // "24-bit RGB", a palette …
  wxString encoding;  // "progressive", a DDS format with its mipmap levels …
};

// From the file's first bytes as the caller holds them (only headers are read; an SVG's
// document is loaded to learn its size).
ImageFormatDescription describeImageFormat(const std::uint8_t* bytes, std::size_t count);

// The toolkit's own bitmap types by name; empty for the program's types and anything else.
wxString bitmapTypeName(int type);
// "16:9", or "1.00:1" when the reduced ratio has a side above 64; empty for an empty side.
wxString aspectRatioText(int width, int height);
// "32-bit RGBA" with an alpha channel, else "24-bit RGB".
wxString decodedColourText(const wxImage& image);
// From the options the toolkit's TIFF reader sets; empty when they are missing.
wxString tiffColourText(const wxImage& image);
// "300 dpi" or "72×96 dpi" from the resolution options; empty when they are missing.
wxString densityText(const wxImage& image);
// The density of a PNG's pHYs chunk in dots per inch, rounded to the nearest: the toolkit
// hands on pixels per centimetre cut down to a whole number, which makes 90 dpi 89. False when
// the bytes hold no such chunk before the image data or its unit is not the metre.
bool pngDensity(const std::uint8_t* bytes, std::size_t count, long& x, long& y);
// "{bits}-bit palette ({2^bits} colours)".
wxString paletteText(int bits);
// "24-bit RGB" when maxval fills whole bits, else "RGB, 1000 levels a channel".
wxString pnmLevelsText(unsigned maxval, int channels, const char* name);

}  // namespace tsl
