/*
 * Tests the JPEG 2000 header parser, the choice of reduction and threading by picture size, and
 * the decoder itself. The header tests build code streams byte by byte from a struct of fields,
 * wrap them in JP2 boxes where needed, and change one or a few fields to reach a given case. The
 * decode tests read encoded fixtures and compare the pixels with stored references.
 */
#include "formats/pictures/jpeg2000.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tsl {
namespace {

// Writes the low count bytes of value in big-endian order, so 0x0102 with count 2 becomes 01 02.
// The vector is not grown: the bytes from at to at + count must already exist.
void j2kTestPutBe(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value,
                  int count) {
  for (int i = 0; i < count; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (count - 1 - i)));
}

// The defaults describe a valid 640 × 480 picture with three 8-bit components. A test changes just
// the fields it is about, and the builder does not check them, so impossible headers can be made.
struct J2kTestCodeStream {
  std::uint32_t xsiz = 640, ysiz = 480, xosiz = 0, yosiz = 0;
  std::uint16_t csiz = 3, rsiz = 0;
  // The low seven bits hold the depth less one and the top bit marks signed samples: 0x07 is 8
  // bits unsigned.
  std::uint8_t ssiz = 0x07;
  bool cod = true;  // else an SOT follows SIZ
  std::uint8_t levels = 5, transform = 1;
};

// SOC, SIZ (one component described per Csiz, at least one), then COD or SOT.
std::vector<std::uint8_t> j2kTestCodeStream(const J2kTestCodeStream& s) {
  // With Csiz 0 one component is still described, so the segment keeps a well-formed length and
  // the count itself is what the parser must refuse.
  const int described = std::max<int>(1, s.csiz);
  // Lsiz counts its own two bytes but not the marker. Three components give 38 + 9 = 47, and with
  // the four marker bytes in front the segment ends at byte 51.
  const std::size_t lsiz = 38 + 3 * described;
  std::vector<std::uint8_t> b(4 + lsiz, 0);
  b[0] = 0xFF, b[1] = 0x4F, b[2] = 0xFF, b[3] = 0x51;
  j2kTestPutBe(b, 4, lsiz, 2);
  j2kTestPutBe(b, 6, s.rsiz, 2);
  j2kTestPutBe(b, 8, s.xsiz, 4);
  j2kTestPutBe(b, 12, s.ysiz, 4);
  j2kTestPutBe(b, 16, s.xosiz, 4);
  j2kTestPutBe(b, 20, s.yosiz, 4);
  // Bytes 24 to 39, the tile size and tile offset, stay zero; the header tests expect the parser
  // to accept that.
  j2kTestPutBe(b, 40, s.csiz, 2);
  for (int c = 0; c < described; ++c) {
    b[42 + 3 * c] = s.ssiz;
    b[43 + 3 * c] = 1;
    b[44 + 3 * c] = 1;
  }
  if (s.cod) {
    const std::uint8_t cod[] = {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, s.levels, 4, 4, 0, s.transform};
    b.insert(b.end(), std::begin(cod), std::end(cod));
  } else {
    // SOT ends the main header, so a parser that reaches it has seen no COD and has no level count
    // to report.
    const std::uint8_t sot[] = {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 0, 0, 1};
    b.insert(b.end(), std::begin(sot), std::end(sot));
  }
  return b;
}

// The size field counts the 8 header bytes too. With zeroLength it is 0, which in this format
// means that the box runs to the end of the file; the contents are appended all the same. The type
// must have four characters.
std::vector<std::uint8_t> j2kTestBox(const char* type, const std::vector<std::uint8_t>& contents,
                                     bool zeroLength = false) {
  std::vector<std::uint8_t> b(8, 0);
  j2kTestPutBe(b, 0, zeroLength ? 0 : 8 + contents.size(), 4);
  std::memcpy(b.data() + 4, type, 4);
  b.insert(b.end(), contents.begin(), contents.end());
  return b;
}

const std::vector<std::uint8_t> kJ2kTestSignatureBox = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                        0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

std::vector<std::uint8_t> j2kTestJp2File(const char* brand, bool zeroLengthBefore = false) {
  std::vector<std::uint8_t> file = kJ2kTestSignatureBox;
  const auto ftyp =
      j2kTestBox("ftyp", {std::uint8_t(brand[0]), std::uint8_t(brand[1]), std::uint8_t(brand[2]),
                          std::uint8_t(brand[3]), 0, 0, 0, 0});
  file.insert(file.end(), ftyp.begin(), ftyp.end());
  // The box of size 0 swallows everything after it, so the code stream that follows is no longer a
  // box of its own.
  if (zeroLengthBefore) {
    const auto runaway = j2kTestBox("xml ", {'<', 'a', '/', '>'}, true);
    file.insert(file.end(), runaway.begin(), runaway.end());
  }
  const auto jp2c = j2kTestBox("jp2c", j2kTestCodeStream({}));
  file.insert(file.end(), jp2c.begin(), jp2c.end());
  return file;
}

Jpeg2000Header j2kTestHeader(const std::vector<std::uint8_t>& b) {
  return parseJpeg2000Header(b.data(), b.size());
}

TEST(Jpeg2000Header, KnowsBothSignatures) {
  // The boxed form needs its whole 12-byte signature; the bare code stream is known by four bytes,
  // SOC and the SIZ marker.
  EXPECT_FALSE(isJpeg2000(kJ2kTestSignatureBox.data(), 11));
  EXPECT_TRUE(isJpeg2000(kJ2kTestSignatureBox.data(), 12));
  const std::uint8_t bare[] = {0xFF, 0x4F, 0xFF, 0x51};
  EXPECT_TRUE(isJpeg2000(bare, 4));
  EXPECT_FALSE(isJpeg2000(bare, 3));
  EXPECT_FALSE(isJpeg2000(nullptr, 12));
}

TEST(Jpeg2000Header, ReadsCodeStreamFacts) {
  const Jpeg2000Header h = j2kTestHeader(j2kTestCodeStream({}));
  ASSERT_TRUE(h.valid);
  EXPECT_FALSE(h.isJp2);
  EXPECT_EQ(h.width, 640u);
  EXPECT_EQ(h.height, 480u);
  EXPECT_EQ(h.components, 3);
  EXPECT_EQ(h.bitDepth, 8);
  EXPECT_TRUE(h.reversible);
  EXPECT_EQ(h.levels, 5u);
  EXPECT_FALSE(h.highThroughput);

  J2kTestCodeStream deep;
  // 0x8F is signed with 15 in the low bits, so the depth is 16. Bit 14 of Rsiz (0x4000) announces
  // high throughput, and the offset of 40 leaves a width of 640 - 40 = 600.
  deep.ssiz = 0x8F;
  deep.rsiz = 0x4000;
  deep.xosiz = 40;
  EXPECT_EQ(j2kTestHeader(j2kTestCodeStream(deep)).bitDepth, 16);
  EXPECT_TRUE(j2kTestHeader(j2kTestCodeStream(deep)).highThroughput);
  EXPECT_EQ(j2kTestHeader(j2kTestCodeStream(deep)).width, 600u);

  J2kTestCodeStream noCod;
  noCod.cod = false;
  EXPECT_TRUE(j2kTestHeader(j2kTestCodeStream(noCod)).valid);
  EXPECT_EQ(j2kTestHeader(j2kTestCodeStream(noCod)).levels, 0u);

  J2kTestCodeStream empty;
  // An offset equal to the size leaves a width of 0.
  empty.xosiz = empty.xsiz;
  EXPECT_FALSE(j2kTestHeader(j2kTestCodeStream(empty)).valid);
  J2kTestCodeStream none;
  none.csiz = 0;
  EXPECT_FALSE(j2kTestHeader(j2kTestCodeStream(none)).valid);
  const std::vector<std::uint8_t> whole = j2kTestCodeStream({});
  // The SIZ segment ends at byte 51, so 46 bytes cut it off inside the second component's
  // description.
  EXPECT_FALSE(parseJpeg2000Header(whole.data(), 46).valid);
}

TEST(Jpeg2000Header, WalksJp2Boxes) {
  const Jpeg2000Header jpx = j2kTestHeader(j2kTestJp2File("jpx "));
  EXPECT_TRUE(jpx.valid);
  EXPECT_TRUE(jpx.isJp2);
  EXPECT_TRUE(jpx.isJpx);
  // Five levels can only come from the COD segment, so the walk did reach the code stream inside
  // the last box.
  EXPECT_EQ(jpx.levels, 5u);
  EXPECT_FALSE(j2kTestHeader(j2kTestJp2File("jp2 ")).isJpx);
  const Jpeg2000Header runaway = j2kTestHeader(j2kTestJp2File("jp2 ", true));
  // The file still counts as JP2 by its signature, although no header could be read from it.
  EXPECT_TRUE(runaway.isJp2);
  EXPECT_FALSE(runaway.valid);

  const std::vector<std::uint8_t> fixture = test::readDecoderFixture("jp2/rgb.jp2");
  const Jpeg2000Header h = j2kTestHeader(fixture);
  ASSERT_TRUE(h.valid);
  EXPECT_EQ(h.width, 37u);
  EXPECT_EQ(h.height, 21u);
  EXPECT_EQ(h.components, 3);
  EXPECT_EQ(h.levels, 3u);
  EXPECT_TRUE(h.reversible);
}

TEST(Jpeg2000Reduction, HalvesUntilFortyMegapixels) {
  // 8000 × 5000 is exactly 40 million, and the limit itself is allowed; one more column costs a
  // halving.
  EXPECT_EQ(jpeg2000Reduction(8000, 5000), 0);
  EXPECT_EQ(jpeg2000Reduction(8001, 5000), 1);
  // Three halvings leave 12,500 × 12,500, about 156 million pixels; the fourth leaves 6,250 ×
  // 6,250, about 39 million.
  EXPECT_EQ(jpeg2000Reduction(100000, 100000), 4);
  EXPECT_EQ(jpeg2000Reduction(9000, 9000), 1);
  // The product of these sides overflows 64 bits, and even 32 halvings leave far too many pixels:
  // 32 is the ceiling.
  EXPECT_EQ(jpeg2000Reduction(INT64_MAX, INT64_MAX), 32);
}

TEST(Jpeg2000Decode, MatchesSourcesAndReferenceDecodes) {
  struct Case {
    const char* name;
    const char* reference;
    bool alpha;
  };
  // Lossless files against their source; the lossy one against opj_decompress; the raw-plane
  // files against the conversions worked out by the fixture script.
  const Case cases[] = {{"rgb.jp2", "rgb.ref.pam", false},
                        {"rgba.jp2", "rgba.ref.pam", true},
                        {"grey16.j2k", "grey16.ref.pam", false},
                        {"lossy.j2k", "lossy.ref.pam", false},
                        {"grey_alpha.j2k", "grey_alpha.ref.pam", true},
                        {"grey_opaque.j2k", "grey_opaque.ref.pam", false},
                        {"ycc420.j2k", "ycc420.ref.pam", false},
                        {"four.j2k", "four.ref.pam", true},
                        {"cmyk.jp2", "cmyk.ref.pam", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = test::readDecoderFixture(std::string("jp2/") + c.name);
    const auto ref = test::referencePixels(std::string("jp2/") + c.reference);
    ASSERT_GT(ref.width, 0);
    DecodedImage image;
    ASSERT_TRUE(decodeJpeg2000(bytes.data(), bytes.size(), image));
    EXPECT_EQ(image.width, ref.width);
    EXPECT_EQ(image.height, ref.height);
    EXPECT_EQ(!image.alpha.empty(), c.alpha);
    // No tolerance, not even for the lossy file: the output must equal the reference in every
    // sample.
    EXPECT_EQ(test::largestPictureDifference(image, ref), 0);
    // Half a file must be refused, not shown as a partial picture.
    EXPECT_FALSE(decodeJpeg2000(bytes.data(), bytes.size() / 2, image));
  }
}

TEST(Jpeg2000Decode, ShowsLargePicturesReduced) {
  const auto bytes = test::readDecoderFixture("jp2/big.j2k");
  DecodedImage image;
  ASSERT_TRUE(decodeJpeg2000(bytes.data(), bytes.size(), image));
  EXPECT_EQ(image.width, 4500);
  EXPECT_EQ(image.height, 4500);
  // This is the red byte of the middle pixel, at row 2250 and column 2250 with three bytes a
  // pixel.
  EXPECT_NEAR(image.rgb[3 * (2250 * 4500 + 2250)], 102, 1);
}

TEST(Jpeg2000Decode, RefusesWhatIsNotJpeg2000) {
  DecodedImage image;
  const std::uint8_t bare[] = {0xFF, 0x4F, 0xFF, 0x51, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(decodeJpeg2000(nullptr, 0, image));
  EXPECT_FALSE(decodeJpeg2000(bare, 3, image));
  // The signature is there, but the seven bytes after it cannot hold a SIZ segment, so knowing the
  // format is not enough to decode.
  EXPECT_FALSE(decodeJpeg2000(bare, sizeof bare, image));
  const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
  EXPECT_FALSE(decodeJpeg2000(png, sizeof png, image));
  // A header that announces 2^31 - 1 pixels a side and then ends.
  J2kTestCodeStream huge;
  huge.xsiz = huge.ysiz = 0x7FFFFFFF;
  const auto lying = j2kTestCodeStream(huge);
  EXPECT_FALSE(decodeJpeg2000(lying.data(), lying.size(), image));
}

TEST(Jpeg2000, ThreadsOnlyForPicturesLargeEnoughToGain) {
  struct Case {
    std::uint64_t width, height;
    bool threaded;
  };
  // The area decides, not the shorter side: 512 × 512 is 262,144 pixels and just enough, 511 × 512
  // falls short, and 300 × 1000 passes. A zero side, or one too wide for 32 bits, gives false.
  const Case cases[] = {
      {64, 64, false},   {511, 512, false},      {512, 512, true},
      {300, 1000, true}, {40'000, 40'000, true},  // shown at 5,000×5,000
      {0, 5'000, false}, {1ull << 40, 4, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(jpeg2000Threaded(c.width, c.height), c.threaded) << c.width << "×" << c.height;
}

}  // namespace
}  // namespace tsl
