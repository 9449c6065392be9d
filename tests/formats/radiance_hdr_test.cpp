/*
 * Tests reading of Radiance pictures, from recognising the signature through parsing the header to
 * decoding the scanlines. hdrFile joins a fixed header, a resolution line and raw scanline bytes,
 * so a test can vary orientation, size and coding separately. The header table checks which texts
 * parse and where the pixel data begins; the decoding tests then compare the 8-bit colours or the
 * count of white pixels. Damaged or missing data must make the decoder return false.
 */
#include "formats/pictures/radiance_hdr.h"

#include "decoder_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

// The terminating zero is not copied, so a case such as "#?RGBE" really ends at its last letter.
std::vector<std::uint8_t> hdrBytes(const std::string& text) { return {text.begin(), text.end()}; }

// A header, the resolution line and the given scanline bytes.
std::vector<std::uint8_t> hdrFile(const std::string& resolution,
                                  const std::vector<std::uint8_t>& pixels) {
  // The empty line ends the header; the resolution must follow it directly, and the pixel bytes
  // start right after that line's newline.
  auto out = hdrBytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1\n\n" + resolution + "\n");
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

TEST(RadianceHdr, DecodesLikeTheReference) {
  // Run-length coded scanlines, and flat ones for a picture too narrow for the coding.
  for (const char* file : {"hdr/gradient.hdr", "hdr/narrow.hdr"}) {
    SCOPED_TRACE(file);
    const auto bytes = test::readDecoderFixture(file);
    ASSERT_TRUE(isRadianceHdr(bytes.data(), bytes.size()));
    DecodedImage image;
    ASSERT_TRUE(decodeRadianceHdr(bytes.data(), bytes.size(), image));
    // The reference goes through a 16-bit reading of the same values first.
    EXPECT_TRUE(test::matchesReference(image, test::readReferencePixels(file), 1));
    // There is no end marker to spare here: the last byte belongs to a scanline, so losing it
    // fails the picture.
    DecodedImage cut;
    EXPECT_FALSE(decodeRadianceHdr(bytes.data(), bytes.size() - 1, cut));
  }
}

TEST(RadianceHdr, ProbeAndHeader) {
  struct Probe {
    std::string bytes;
    bool hdr;
  };
  // The signature counts only with a separator after it: newline, carriage return and space are
  // accepted, while a tab, another letter or the end of the data is not.
  const Probe probes[] = {{"#?RGBE\n", true},     {"#?RGBE", false},      {"#?RADIANCE ", true},
                          {"#?RADIANCE\r", true}, {"#?RADIANCEX", false}, {"#?RADIANCE\t", false},
                          {"#?RADIANC\n", false}};
  for (const Probe& p : probes) {
    const auto bytes = hdrBytes(p.bytes);
    EXPECT_EQ(isRadianceHdr(bytes.data(), bytes.size()), p.hdr) << p.bytes;
  }
  EXPECT_FALSE(isRadianceHdr(nullptr, 20));

  struct Head {
    std::string text;
    bool valid;
    std::uint32_t width, height;
    bool rowsFirst, topDown, leftToRight, xyze;
  };
  // Width is the X count and height the Y count, whichever comes first; rowsFirst tells that Y
  // came first. -Y means top down and +X left to right. Among the refused sizes, 4294967296 is
  // 2^32 and would become 0 in 32 bits, and 32,768 x 4,097 is one row of 32,768 pixels above 2^27.
  // An empty FORMAT value passes, but a trailing space after a known one does not.
  const Head heads[] = {
      {"#?RGBE\n\n-Y 2 +X 3\n", true, 3, 2, true, true, true, false},
      {"#?RGBE\n\n+Y 2 +X 3\r\n", true, 3, 2, true, false, true, false},
      {"#?RGBE\n\n+X 3 -Y 2\n", true, 3, 2, false, true, true, false},
      {"#?RGBE\n\n-Y 2 -X 3\n", true, 3, 2, true, true, false, false},
      {"#?RGBE\nFORMAT=32-bit_rle_xyze\r\n\n-Y 1 +X 1\n", true, 1, 1, true, true, true, true},
      {"#?RGBE\nFORMAT=\n# comment\nGAMMA=1\n\n-Y 1 +X 1\n", true, 1, 1, true, true, true, false},
      {"#?RGBE\nFORMAT=32-bit_rle_rgbe \n\n-Y 1 +X 1\n", false, 0, 0, true, true, true, false},
      {"#?RGBE\nFORMAT=32-bit_rle_rgbf\n\n-Y 1 +X 1\n", false, 0, 0, true, true, true, false},
      {"#?RGBE\n\n-Y 0 +X 5\n", false, 0, 0, true, true, true, false},
      {"#?RGBE\n\n-X 5 +X 5\n", false, 0, 0, true, true, true, false},
      {"#?RGBE\n\n-Y 2 +X 3", false, 0, 0, true, true, true, false},
      {"#?RGBE\n\n-Y 2  +X 3\n", false, 0, 0, true, true, true, false},
      {"#?RGBE\n\n-Y 32769 +X 1\n", false, 0, 0, true, true, true, false},
      {"#?RGBE\n\n-Y 32768 +X 4097\n", false, 0, 0, true, true, true, false},
      {"#?RGBE\n\n-Y 4294967296 +X 1\n", false, 0, 0, true, true, true, false},
      {"#?RGBE\n\n-Y 2147483648 +X 2147483648\n", false, 0, 0, true, true, true, false},
      {"#?RGBE\n-Y 1 +X 1\n", false, 0, 0, true, true, true, false},
  };
  for (const Head& h : heads) {
    SCOPED_TRACE(h.text);
    const auto bytes = hdrBytes(h.text);
    const RadianceHeader header = parseRadianceHeader(bytes.data(), bytes.size());
    ASSERT_EQ(header.valid, h.valid);
    // The sizes and flags in the refused rows are fillers and are not compared.
    if (!h.valid) continue;
    EXPECT_EQ(header.width, h.width);
    EXPECT_EQ(header.height, h.height);
    EXPECT_EQ(header.rowsFirst, h.rowsFirst);
    EXPECT_EQ(header.topDown, h.topDown);
    EXPECT_EQ(header.leftToRight, h.leftToRight);
    EXPECT_EQ(header.xyze, h.xyze);
    // Each text ends with its resolution line, so the data offset must equal the full length, the
    // carriage return included where there is one.
    EXPECT_EQ(header.dataOffset, bytes.size());
  }
  // Header lines past the first 65,536 bytes make the file unreadable.
  std::string longHeader = "#?RGBE\n" + std::string(70'000, 'x') + "\n\n-Y 1 +X 1\n";
  const auto longBytes = hdrBytes(longHeader);
  EXPECT_FALSE(parseRadianceHeader(longBytes.data(), longBytes.size()).valid);
}

TEST(RadianceHdr, PixelValuesAndPlacement) {
  DecodedImage image;
  // Exponent 128 halves the mantissa/256 scale: 255/256, 0.5, 1/256; exponent 136 with
  // mantissa 1 is 1.0; exponent 0 is black whatever the mantissas.
  auto file = hdrFile("-Y 1 +X 3", {255, 128, 1, 128, 1, 0, 0, 136, 9, 9, 9, 0});
  ASSERT_TRUE(decodeRadianceHdr(file.data(), file.size(), image));
  // The linear values pass through the sRGB curve: 0.5 becomes 188, not 128, and 1/256 becomes 13,
  // not 1. Values are clipped at 1.0.
  EXPECT_EQ(image.rgb, (std::vector<std::uint8_t>{255, 188, 13, 255, 0, 0, 0, 0, 0}));

  // +Y stores the first scanline as the bottom row; -X runs right to left.
  const std::vector<std::uint8_t> two = {255, 0, 0, 136, 0, 255, 0,   136,
                                         0,   0, 0, 0,   0, 0,   255, 136};
  file = hdrFile("+Y 2 -X 2", two);
  ASSERT_TRUE(decodeRadianceHdr(file.data(), file.size(), image));
  // The first scanline, red then green, fills the bottom row from the right and reads green, red.
  // The second, black then blue, becomes the top row and reads blue, black.
  EXPECT_EQ(image.rgb, (std::vector<std::uint8_t>{0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0}));
  // Scanlines as columns: the first scanline is the left column, top to bottom.
  file = hdrFile("+X 2 -Y 2", two);
  ASSERT_TRUE(decodeRadianceHdr(file.data(), file.size(), image));
  // Red and green form the left column, black and blue the right one, so the rows read red, black
  // and green, blue.
  EXPECT_EQ(image.rgb, (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(RadianceHdr, ScanlineCodings) {
  struct Case {
    const char* what;
    std::string resolution;
    std::vector<std::uint8_t> data;
    bool decodes;
    std::size_t litPixels;  // pixels of the first row that come out white
  };
  // Exponent 200 scales the mantissas by 2^72, far above 1.0, so each channel clips to 255.
  const std::vector<std::uint8_t> white = {255, 255, 255, 200};
  auto flat = [&](std::initializer_list<std::vector<std::uint8_t>> pixels) {
    std::vector<std::uint8_t> v;
    for (const auto& p : pixels) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  // A run-length scanline of 8: red, green and blue a run of 8 x 255, exponent literal bytes.
  const std::vector<std::uint8_t> rle = {2, 2,   0,   8,   136, 255, 136, 255, 136, 255,
                                         8, 200, 200, 200, 200, 0,   0,   0,   0};
  // A coded scanline opens with 2, 2 and its width in two bytes, and the coding needs a width of
  // at least 8. At width 7 the same bytes are a pixel with exponent 7, practically black, so 6 of
  // 7 are lit. Codes above 128 are runs: 136 repeats a byte 8 times, and 137 would need 9 places.
  // Lower codes count literal bytes; the 8 exponents in rle, four of 200 and four of 0, light 4
  // pixels. A flat pixel 1, 1, 1, n repeats the one before it.
  const Case cases[] = {
      {"a scanline of 7 is flat even when it starts 2, 2", "-Y 1 +X 7",
       flat({{2, 2, 0, 7}, white, white, white, white, white, white}), true, 6},
      {"a repeat code first in a scanline fails", "-Y 1 +X 7", flat({{1, 1, 1, 5}, white}), false,
       0},
      {"a fourth consecutive repeat code fails", "-Y 1 +X 260",
       flat({white, {1, 1, 1, 2}, {1, 1, 1, 1}, {1, 1, 1, 0}, {1, 1, 1, 0}}), false, 0},
      {"a repeat beyond the scanline fails", "-Y 1 +X 3", flat({white, {1, 1, 1, 5}}), false, 0},
      {"run-length coded", "-Y 1 +X 8", rle, true, 4},
      {"a code of 0 fails", "-Y 1 +X 8", {2, 2, 0, 8, 0}, false, 0},
      {"a run past the scanline fails", "-Y 1 +X 8", {2, 2, 0, 8, 137, 255}, false, 0},
      {"a literal cut short fails",
       "-Y 1 +X 8",
       {2, 2, 0, 8, 136, 255, 136, 255, 136, 255, 8, 200},
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = hdrFile(c.resolution, c.data);
    DecodedImage image;
    ASSERT_EQ(decodeRadianceHdr(file.data(), file.size(), image), c.decodes);
    if (!c.decodes) continue;
    std::size_t lit = 0;
    // Red alone decides, which is enough because the white pixels have equal channels; the
    // comparison adds 0 or 1.
    for (int x = 0; x < image.width; ++x) lit += image.rgb[static_cast<std::size_t>(x) * 3] == 255;
    EXPECT_EQ(lit, c.litPixels);
  }

  // After one ordinary pixel, repeat codes of 2 and 1 add 2 and 256 copies and a third of 0
  // adds nothing: 259 pixels, and one more ordinary one ends the scanline.
  auto file =
      hdrFile("-Y 1 +X 260", flat({white, {1, 1, 1, 2}, {1, 1, 1, 1}, {1, 1, 1, 0}, white}));
  DecodedImage image;
  ASSERT_TRUE(decodeRadianceHdr(file.data(), file.size(), image));
  // Without the shift by 8 bits for the second code, the data would cover 1 + 2 + 1 + 0 + 1 = 5
  // pixels instead of 260.
  for (int x = 0; x < 260; ++x) ASSERT_EQ(image.rgb[static_cast<std::size_t>(x) * 3], 255) << x;
}

TEST(RadianceHdr, ALyingSizeIsRefusedBeforeAllocating) {
  const auto file = hdrFile("-Y 4096 +X 32768", {1, 2, 3, 4});
  DecodedImage image;
  // Four bytes stand behind a claim of 134,217,728 pixels. The size check below shows that no full
  // colour array, 402,653,184 bytes, is left in the image.
  EXPECT_FALSE(decodeRadianceHdr(file.data(), file.size(), image));
  EXPECT_LT(image.rgb.size(), 1000u);
}

}  // namespace
}  // namespace tsl
