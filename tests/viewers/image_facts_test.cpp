#include "viewers/image_facts.h"

#include "viewers/image_view.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

ImageFormatDescription describe(const std::string& bytes) {
  return describeImageFormat(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string pngHeader(int depth, int colourType, int interlace) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  bytes += std::string("\0\0\x01\x2c\0\0\0\xc8", 8);  // 300 by 200
  bytes += static_cast<char>(depth);
  bytes += static_cast<char>(colourType);
  bytes += std::string(2, '\0');
  bytes += static_cast<char>(interlace);
  return bytes;
}

TEST(ImageFactsTest, DescribesTheHeadersOfCommonFormats) {
  struct Case {
    std::string bytes;
    const char* format;
    const char* colour;
    const char* encoding;
  };
  std::string sof2("\xff\xd8\xff\xe0\x00\x04\x00\x00\xff\xc2\x00\x11\x08\x00\x10\x00\x10\x03", 18);
  sof2 += std::string(9, '\0');
  std::string bmp(34, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[14] = 40;
  bmp[28] = 8;
  bmp[30] = 1;
  const Case cases[] = {
      {pngHeader(8, 6, 0), "PNG", "32-bit RGBA", ""},
      {pngHeader(4, 3, 1), "PNG", "4-bit palette (16 colours)", "interlaced (Adam7)"},
      {pngHeader(16, 0, 0), "PNG", "16-bit greyscale", ""},
      {sof2, "JPEG", "24-bit YCbCr", "progressive"},
      {std::string("GIF89a\x10\0\x10\0\xf7", 11), "GIF", "8-bit palette (256 colours)", ""},
      {bmp, "BMP", "8-bit palette (256 colours)", "run-length encoded"},
      {std::string("RIFF\0\0\0\0WEBPVP8L", 16), "WebP", "", "lossless"},
      {std::string("II*\0", 4), "TIFF", "", ""},
      {"abc", "", "", ""},
      {"plain text, no picture", "", "", ""},
  };
  for (const Case& c : cases) {
    const ImageFormatDescription d = describe(c.bytes);
    EXPECT_EQ(d.format, c.format) << c.format;
    EXPECT_EQ(d.colour, c.colour) << c.format;
    EXPECT_EQ(d.encoding, c.encoding) << c.format;
  }
}

TEST(ImageFactsTest, TextsOfSizesRatiosAndLongValues) {
  EXPECT_EQ(aspectRatioText(1920, 1080), "16:9");
  EXPECT_EQ(aspectRatioText(300, 200), "3:2");
  EXPECT_EQ(aspectRatioText(1000, 999), "1.00:1");
  EXPECT_EQ(aspectRatioText(0, 10), "");
  EXPECT_EQ(dimensionsText(1920, 1080), wxString::FromUTF8("1920\u00d71080"));
  EXPECT_EQ(bitmapTypeName(wxBITMAP_TYPE_PNG), "PNG");
  EXPECT_EQ(bitmapTypeName(51), "");

  const wxString sixty(60, 'a');
  EXPECT_EQ(shortenText(sixty), sixty);
  EXPECT_EQ(shortenText(sixty + "b"), sixty + wxString::FromUTF8("\u2026"));
}

TEST(ImageFactsTest, ShrinkingToABoxNeverEnlarges) {
  struct Case {
    wxSize image, box, expected;
  };
  const Case cases[] = {
      {{2000, 1000}, {400, 400}, {400, 200}},
      {{100, 50}, {400, 400}, {100, 50}},
      {{1000, 1}, {10, 10}, {10, 1}},
      {{5000, 2}, {10, 10}, {10, 1}},  // a side never drops to 0
      {{0, 10}, {10, 10}, {0, 10}},
      {{100, 100}, {0, 10}, {100, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(shrinkToFit(c.image, c.box), c.expected);
}

}  // namespace
}  // namespace tsl
