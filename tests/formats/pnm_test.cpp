/*
 * Checks the PNM header parser and decoder, first against stored fixtures with reference pixels,
 * then against tiny pictures written out in the tests. The tables pair each input with the
 * expected verdict and, where it decodes, the exact samples. The later tests turn to limits:
 * sizes, keywords and headers that promise more data than follows.
 */
#include "formats/pictures/pnm.h"

#include "decoder_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tsl {
namespace {

// Copies by iterators, so zero bytes inside the text are kept.
std::vector<std::uint8_t> pnmBytes(const std::string& text) { return {text.begin(), text.end()}; }

PnmHeader pnmHeaderOf(const std::string& text) {
  return parsePnmHeader(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Each fixture is decoded twice, once whole and once cut short, with a fresh image for each so
// that the first result cannot hide a failure of the second.
TEST(Pnm, DecodesEveryVariantLikeTheReference) {
  struct Case {
    const char* file;
    PnmKind kind;
    int tolerance;  // the float variants go through the sRGB curve from a 16-bit reading
  };
  const Case cases[] = {
      {"pnm/plain.pbm", PnmKind::PlainBitmap, 0}, {"pnm/plain.pgm", PnmKind::PlainGraymap, 0},
      {"pnm/plain.ppm", PnmKind::PlainPixmap, 0}, {"pnm/raw.pbm", PnmKind::RawBitmap, 0},
      {"pnm/raw.pgm", PnmKind::RawGraymap, 0},    {"pnm/raw.ppm", PnmKind::RawPixmap, 0},
      {"pnm/raw16.ppm", PnmKind::RawPixmap, 0},   {"pnm/rgba.pam", PnmKind::Pam, 0},
      {"pnm/graya.pam", PnmKind::Pam, 0},         {"pnm/colour.pfm", PnmKind::FloatRgb, 1},
      {"pnm/grey.pfm", PnmKind::FloatGrey, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto bytes = test::readDecoderFixture(c.file);
    ASSERT_FALSE(bytes.empty());
    const PnmHeader header = parsePnmHeader(bytes.data(), bytes.size());
    ASSERT_TRUE(header.valid);
    EXPECT_EQ(header.kind, c.kind);
    DecodedImage image;
    ASSERT_TRUE(decodePnm(bytes.data(), bytes.size(), image));
    EXPECT_TRUE(test::matchesReference(image, test::readReferencePixels(c.file), c.tolerance));
    // Short of the last pixel is refused (plain variants: their last number cut off whole).
    DecodedImage cut;
    // The comparison relies on the plain kinds standing first in PnmKind, up to PlainPixmap. A new
    // kind placed among them would change how much is cut.
    EXPECT_FALSE(
        decodePnm(bytes.data(), bytes.size() - (c.kind <= PnmKind::PlainPixmap ? 5 : 1), cut));
  }
}

TEST(Pnm, SmallPicturesDecodeToTheirSamples) {
  struct Case {
    std::string bytes;
    bool decodes;
    std::vector<std::uint8_t> rgb;
    // Stays empty for pictures without an alpha channel.
    std::vector<std::uint8_t> alpha;
  };
  const std::string twelve = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c";
  // Samples are scaled to 0..255 and rounded: 0x8000 of 65,535 is 127.5 and gives 128, and 1 of 3
  // gives 85. A sample above the maximum, 11 of 10, is held at 255. In bitmaps 1 is black, so 0xAA
  // starts black, white. A float of 0.5 becomes 188 through the sRGB curve. Strings holding zero
  // bytes need an explicit length, since a plain literal would end at the first one.
  const Case cases[] = {
      {"P6 2 2 255\n" + twelve, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}},
      {"P6 2 2 255\n" + twelve.substr(0, 11), false, {}, {}},
      {std::string("P5 1 1 65535\n\x80\x00", 15), true, {128, 128, 128}, {}},
      {"P2\n# a comment\n2 1\n10\n0 10", true, {0, 0, 0, 255, 255, 255}, {}},
      {"P2 2 1 10 11 5", true, {255, 255, 255, 128, 128, 128}, {}},
      {"P2 2 1 10 3 x", false, {}, {}},
      {"P1 3 1\n101", true, {0, 0, 0, 255, 255, 255, 0, 0, 0}, {}},
      {"P1 3 1\n1 0 2", false, {}, {}},
      // Nine pixels a row take two bytes; the spare bits of the second are not read.
      {std::string("P4 9 1\n\xAA\xFF", 9),
       true,
       {0, 0,   0,   255, 255, 255, 0, 0,   0,   255, 255, 255, 0, 0,
        0, 255, 255, 255, 0,   0,   0, 255, 255, 255, 0,   0,   0},
       {}},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nENDHDR\n\x0a\x14\x1e\x28",
       true,
       {10, 20, 30},
       {40}},
      {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 3\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x01\x03\x03" +
           std::string(1, '\0'),
       true,
       {85, 85, 85, 255, 255, 255},
       {255, 0}},
      {"PF\n1 1\n-1.0\n" + std::string("\x00\x00\x00\x3f\x00\x00\x00\x3f\x00\x00\x00\x3f", 12),
       true,
       {188, 188, 188},
       {}},
      // Rows of PFM are stored bottom first; big-endian for a positive scale.
      {"Pf 1 2 1\n" + std::string("\x3f\x80\x00\x00\x00\x00\x00\x00", 8),
       true,
       {0, 0, 0, 255, 255, 255},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    const auto bytes = pnmBytes(c.bytes);
    DecodedImage image;
    ASSERT_EQ(decodePnm(bytes.data(), bytes.size(), image), c.decodes);
    // For refused input the contents of the image are not checked.
    if (!c.decodes) continue;
    EXPECT_EQ(image.rgb, c.rgb);
    EXPECT_EQ(image.alpha, c.alpha);
  }
}

TEST(Pnm, HeaderLimitsAndKeywords) {
  struct Case {
    std::string text;
    bool valid;
  };
  // 16,384 x 8,192 is 2^27 pixels, the most that passes; one more row is refused. 40,000 x 10 is
  // far below that, so the side length has a limit of its own. 2^31 squared would wrap to 0 in
  // 32-bit arithmetic and must not pass as small. In PAM headers, a known tuple type must suit the
  // depth while an unknown one is accepted, and a repeated WIDTH is allowed.
  const Case cases[] = {
      {"P6 40000 10 255\n", false},
      {"P6 16384 8192 255\n", true},
      {"P6 16384 8193 255\n", false},
      {"P6 2147483648 2147483648 255\n", false},
      {"P6 1 1 99999999999\n", false},
      {"P6 1 1 0\n", false},
      {"P6 1 1 65536\n", false},
      {"P6 1 1 255", false},           // nothing after the maxval inside the data
      {"P6 1 1 # to the end", false},  // a comment that runs out
      {"P3\t1\r1\f255\v", true},
      {"P8 1 1 255\n", false},
      {"p6 1 1 255\n", false},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", false},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE SOMETHING\nENDHDR\n", true},
      {"P7\nwidth 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n", false},
      {"P7\nWIDTH 1x\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n", false},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 17\nMAXVAL 255\nENDHDR\n", false},
      {"P7\n  # note\n\nWIDTH 5\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n", true},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR", false},
      {"Pf 1 1 0.0\n", false},
      {"Pf 1 1 -0.5e0\n", true},
      {"Pf 1 1 1,0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pnmHeaderOf(c.text).valid, c.valid);
  }
  // Without a TUPLTYPE line the type is worked out from the depth, here 4. When one is given it
  // decides, even with a depth of 5.
  const PnmHeader pam = pnmHeaderOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nENDHDR\n");
  EXPECT_EQ(pam.tupleType, PamTupleType::RgbAlpha);
  const PnmHeader named =
      pnmHeaderOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n");
  EXPECT_EQ(named.tupleType, PamTupleType::Rgb);
  // A negative scale marks little-endian floats.
  EXPECT_EQ(pnmHeaderOf("PF 1 1 -1\n").littleEndian, true);

  // The header must end inside the first 4,096 bytes.
  std::string padded = "P7\n";
  // Blank lines are allowed in a PAM header, so it is the length that fails here: WIDTH starts at
  // byte 4,103, past the limit.
  padded += std::string(4'100, '\n');
  padded += "WIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\nx";
  EXPECT_FALSE(pnmHeaderOf(padded).valid);
}

TEST(Pnm, AHeaderThatLiesAboutItsDataIsRefusedBeforeAllocating) {
  // The largest picture allowed, with a handful of bytes behind it: refused without making a
  // picture-sized buffer (the sanitizer's allocation limit would show one).
  for (const char* head :
       {"P6 32768 4096 255\n", "P4 32768 4096\n", "P3 32768 4096 255\n",
        "P7\nWIDTH 32768\nHEIGHT 4096\nDEPTH 16\nMAXVAL 65535\nENDHDR\n", "PF 32768 4096 1\n"}) {
    SCOPED_TRACE(head);
    // Seven bytes of data stand against, for P6, 2^27 pixels of three bytes, about 400 million
    // bytes.
    const auto bytes = pnmBytes(std::string(head) + "0 1 2 3");
    DecodedImage image;
    EXPECT_FALSE(decodePnm(bytes.data(), bytes.size(), image));
    EXPECT_LT(image.rgb.size(), 1000u);
  }
  // A null pointer is refused even when the length given is not zero.
  EXPECT_FALSE(parsePnmHeader(nullptr, 10).valid);
}

}  // namespace
}  // namespace tsl
