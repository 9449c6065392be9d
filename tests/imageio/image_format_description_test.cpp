/*
 * Checks the text descriptions made from a picture file's first bytes and from a decoded wxImage,
 * against headers assembled by hand so that no sample files or encoders are needed. The small
 * builders return byte strings with just the fields under test. The first test passes them through
 * describe() and compares three strings, and the density test appends chunks to the same PNG
 * header and calls pngDensity directly. The last test works on a wxImage whose options are added
 * step by step, so its expectations depend on the order of the statements.
 */
#include "imageio/image_format_description.h"

#include "core/format_size.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tsl {
namespace {

using namespace std::string_literals;

ImageFormatDescription describe(const std::string& bytes) {
  return describeImageFormat(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Builds 33 bytes: the signature, a complete IHDR chunk for 16 x 16 pixels and four zero bytes in
// the checksum's place. The interlace byte is the 29th, so a cut to 28 bytes loses it.
std::string png(int depth, int colourType, int interlace) {
  // The s suffix keeps the embedded zero bytes; a plain literal converted to a string would end at
  // the first of them.
  std::string bytes = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x10\0\0\0\x10"s;
  bytes += static_cast<char>(depth);
  bytes += static_cast<char>(colourType);
  bytes += "\0\0"s;
  bytes += static_cast<char>(interlace);
  return bytes + std::string(4, '\0');
}

// A JPEG whose first segment is an APP0 and whose frame header follows.
std::string jpeg(std::uint8_t frameMarker, int precision, int components) {
  // The APP0 length of 6 counts its own two bytes and the four of JFIF, so a reader that skips the
  // segment lands exactly on the frame marker.
  std::string bytes = "\xFF\xD8\xFF\xE0\x00\x06JFIF"s;
  bytes += "\xFF"s + static_cast<char>(frameMarker) + "\x00\x0B"s;
  bytes += static_cast<char>(precision);
  bytes += "\x00\x10\x00\x10"s;
  bytes += static_cast<char>(components);
  return bytes + std::string(8, '\0');
}

// Puts the header size at offset 14, where the info header starts. The 12-byte header has 16-bit
// sides, which brings its bit count to offset 24 instead of 28.
std::string bmp(int headerSize, int bits, int compression) {
  std::string bytes(40, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  bytes[14] = static_cast<char>(headerSize);
  bytes[headerSize == 12 ? 24 : 28] = static_cast<char>(bits);
  bytes[30] = static_cast<char>(compression);
  return bytes;
}

// An empty format means the bytes are not recognised; an empty colour or encoding means the
// description leaves that part out.
struct Case {
  const char* what;
  std::string bytes;
  const char* format;
  const char* colour;
  const char* encoding;
};

TEST(ImageFormatDescription, FromTheHeaderBytes) {
  // Bit counts are totals over the channels: 16 bits in four channels give 64-bit RGBA, and a
  // 12-bit JPEG with two gives 24-bit. In the GIF flags 0x87 the top bit announces a colour table
  // and the low three bits, 7, give 2^(7+1) = 256 colours. The 800 x 600 SVG is scaled by 1.28 to
  // bring its longer side to 1024, hence 768.
  const Case cases[] = {
      {"too short", "\x89PN"s, "", "", ""},
      {"png cut short", png(8, 6, 0).substr(0, 28), "PNG", "", ""},
      {"png 16-bit rgba", png(16, 6, 0), "PNG", "64-bit RGBA", ""},
      {"png interlaced palette", png(4, 3, 1), "PNG", "4-bit palette (16 colours)",
       "interlaced (Adam7)"},
      {"png greyscale + alpha", png(8, 4, 0), "PNG", "16-bit greyscale + alpha", ""},
      {"png colour type 5", png(8, 5, 0), "PNG", "", ""},
      {"jpeg without a frame", "\xFF\xD8\xFF\xE0\x00\x10JFIF"s, "JPEG", "", ""},
      {"jpeg sof1", jpeg(0xC1, 8, 3), "JPEG", "24-bit YCbCr", "baseline"},
      {"jpeg sof3", jpeg(0xC3, 8, 1), "JPEG", "8-bit greyscale", "baseline"},
      {"jpeg sof2 cmyk", jpeg(0xC2, 8, 4), "JPEG", "32-bit CMYK", "progressive"},
      {"jpeg two channels", jpeg(0xC0, 12, 2), "JPEG", "24-bit, 2 channels", "baseline"},
      {"gif without a table", "GIF89a\x10\0\x10\0\x00\0\0"s, "GIF", "", ""},
      {"gif with a table", "GIF89a\x10\0\x10\0\x87\0\0"s, "GIF", "8-bit palette (256 colours)", ""},
      {"bmp rle8", bmp(40, 8, 1), "BMP", "8-bit palette (256 colours)", "run-length encoded"},
      {"bmp core header", bmp(12, 24, 0), "BMP", "24-bit RGB", ""},
      {"webp lossless", "RIFF\0\0\0\0WEBPVP8L"s, "WebP", "", "lossless"},
      {"webp animated", "RIFF\0\0\0\0WEBPVP8X\0\0\0\0\x02"s, "WebP", "", "animated"},
      {"tiff", "II\x2A\0\x08\0\0\0\0\0"s, "TIFF", "", ""},
      {"qoi linear", "qoif\0\0\0\x10\0\0\0\x10\x04\x01"s, "QOI", "32-bit RGBA, linear", "lossless"},
      {"radiance", "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 2 +X 2\n"s, "Radiance HDR",
       "32-bit XYZE (shared exponent)", ""},
      {"pgm of 1000 levels", "P5\n2 2\n1000\n"s + std::string(8, '\0'), "PGM",
       "greyscale, 1001 levels a channel", "raw"},
      {"ppm of 999", "P3\n1 1\n999\n1 2 3\n"s, "PPM", "RGB, 1000 levels a channel",
       "plain (ASCII)"},
      {"ppm 8-bit", "P6\n1 1\n255\nabc"s, "PPM", "24-bit RGB", "raw"},
      {"no netpbm after all", "Perhaps not"s, "", "", ""},
      {"gzip that is no svg", "\x1F\x8B\x08\0\0\0\0\0\0\x03\x03\0\0\0\0\0\0\0\0\0"s, "", "", ""},
      {"svg", "<svg xmlns='http://www.w3.org/2000/svg' width='800' height='600'/>"s, "SVG", "",
       "vector, 800\xC3\x97"
       "600 drawn at 1024\xC3\x97"
       "768"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ImageFormatDescription d = describe(c.bytes);
    // The expected texts are UTF-8, as the multiplication sign needs, so they are converted
    // explicitly rather than by the current locale.
    EXPECT_EQ(d.format, wxString::FromUTF8(c.format));
    EXPECT_EQ(d.colour, wxString::FromUTF8(c.colour));
    EXPECT_EQ(d.encoding, wxString::FromUTF8(c.encoding));
  }
}

// A chunk of a PNG: its length, type, data and a checksum nobody here reads.
std::string pngChunk(const std::string& type, const std::string& data) {
  std::string bytes;
  // PNG stores numbers with the highest byte first, so the shift runs from 24 down to 0.
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes += static_cast<char>((data.size() >> shift) & 0xFF);
  return bytes + type + data + std::string(4, '\0');
}

// The nine data bytes of a pHYs chunk: pixels per unit across and down, then the unit, where 1 is
// the metre and 0 leaves it unspecified.
std::string physData(std::uint32_t x, std::uint32_t y, int unit) {
  std::string data;
  for (const std::uint32_t value : {x, y})
    for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>((value >> shift) & 0xFF);
  return data + static_cast<char>(unit);
}

// The density is rounded from pixels per metre: 90 dpi is stored as 3543 and must not become
// 89, as the toolkit's whole pixels per centimetre (35) would make it.
TEST(ImageFormatDescription, PngDensityIsRoundedFromPixelsPerMetre) {
  const std::string head = png(8, 6, 0);
  // A metre is 39.37 inches, so 3543 x 0.0254 = 89.99 gives 90, and 2835 and 3780 give 72 and 96.
  // The cut at 14 bytes past the head keeps the chunk's length and type but only six of its nine
  // data bytes.
  const struct {
    std::string bytes;
    bool found;
    long x, y;
  } cases[] = {
      {head + pngChunk("pHYs", physData(3543, 3543, 1)), true, 90, 90},
      {head + pngChunk("pHYs", physData(2835, 3780, 1)), true, 72, 96},
      {head + pngChunk("pHYs", physData(11811, 11811, 1)), true, 300, 300},
      // After another chunk, before the image data.
      {head + pngChunk("tEXt", "Comment\0hello"s) + pngChunk("pHYs", physData(3543, 3543, 1)), true,
       90, 90},
      // No unit: only an aspect ratio.
      {head + pngChunk("pHYs", physData(3543, 3543, 0)), false, 0, 0},
      {head + pngChunk("pHYs", physData(0, 3543, 1)), false, 0, 0},
      // After the image data, or cut short.
      {head + pngChunk("IDAT", "xx") + pngChunk("pHYs", physData(3543, 3543, 1)), false, 0, 0},
      {(head + pngChunk("pHYs", physData(3543, 3543, 1))).substr(0, head.size() + 14), false, 0, 0},
      {"not a png at all", false, 0, 0},
  };
  for (const auto& c : cases) {
    long x = 0, y = 0;
    EXPECT_EQ(
        pngDensity(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), x, y),
        c.found)
        << c.bytes.size();
    // The values are compared only on success; what a failed call leaves in x and y is not tested.
    if (c.found) {
      EXPECT_EQ(std::make_pair(x, y), std::make_pair(c.x, c.y));
    }
  }
}

TEST(ImageFormatDescription, DecodedPictureFacts) {
  // Both sides divide by 120, giving 16:9. 1000 and 999 share no divisor, so that ratio is
  // expected as a decimal to one instead.
  EXPECT_EQ(aspectRatioText(1920, 1080), "16:9");
  EXPECT_EQ(aspectRatioText(0, 5), "");
  setLocaleSeparators(0, '.');
  EXPECT_EQ(aspectRatioText(1000, 999), "1.00:1");
  setLocaleSeparators(0, ',');
  EXPECT_EQ(aspectRatioText(1000, 999), "1,00:1");
  // The separator setting outlasts each call, so the point is put back for whatever runs next in
  // this process.
  setLocaleSeparators(0, '.');

  wxImage image(4, 4);
  EXPECT_EQ(decodedColourText(image), "24-bit RGB");
  EXPECT_EQ(densityText(image), "");
  // 118 pixels per centimetre x 2.54 = 299.72, which rounds to 300 dpi.
  image.SetOption(wxIMAGE_OPTION_RESOLUTIONX, 118);
  image.SetOption(wxIMAGE_OPTION_RESOLUTIONY, 118);
  image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_CM);
  EXPECT_EQ(densityText(image), "300 dpi");
  image.SetOption(wxIMAGE_OPTION_RESOLUTIONX, 72);
  image.SetOption(wxIMAGE_OPTION_RESOLUTIONY, 96);
  image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_INCHES);
  // Unequal densities are both shown. The literal is split after the multiplication sign because a
  // hex escape would swallow the digits that follow it.
  EXPECT_EQ(densityText(image), wxString::FromUTF8("72\xC3\x97"
                                                   "96 dpi"));
  // The density options alone say nothing about colour: the text stays empty until the sample
  // options below are set.
  EXPECT_EQ(tiffColourText(image), "");
  image.SetOption(wxIMAGE_OPTION_BITSPERSAMPLE, 8);
  image.SetOption(wxIMAGE_OPTION_SAMPLESPERPIXEL, 2);
  EXPECT_EQ(tiffColourText(image), "16-bit greyscale + alpha");
  // Photometric 3 is TIFF's palette colour. It takes precedence over the two samples a pixel still
  // set above, so the eight bits now count as an index into 256 colours.
  image.SetOption(wxIMAGE_OPTION_TIFF_PHOTOMETRIC, 3);
  EXPECT_EQ(tiffColourText(image), "8-bit palette (256 colours)");
  image.SetAlpha();
  EXPECT_EQ(decodedColourText(image), "32-bit RGBA");

  EXPECT_EQ(bitmapTypeName(wxBITMAP_TYPE_PNG), "PNG");
  EXPECT_EQ(bitmapTypeName(32), "WebP");
  // A type number without a name gives an empty text, not an error.
  EXPECT_EQ(bitmapTypeName(53), "");
  // The first argument is the highest sample value: 65535 fills 16 bits, times three channels is
  // 48. A maximum that fills no whole number of bits, such as 1000 in the table above, is
  // described by its levels instead.
  EXPECT_EQ(pnmLevelsText(65535, 3, "RGB"), "48-bit RGB");
  EXPECT_EQ(pnmLevelsText(1, 1, "greyscale"), "1-bit greyscale");
}

}  // namespace
}  // namespace tsl
