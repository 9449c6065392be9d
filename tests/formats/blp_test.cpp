#include "formats/pictures/blp.h"

#include "decoder_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tsl {
namespace {

void blpPut32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A BLP2 file: header, mip tables naming one level at offset 148 (after the palette when there
// is one), and the level's bytes.
std::vector<std::uint8_t> blp2File(std::uint8_t encoding, std::uint8_t alphaDepth,
                                   std::uint8_t alphaEncoding, std::uint32_t width,
                                   std::uint32_t height, const std::vector<std::uint8_t>& level,
                                   bool palette = false) {
  std::vector<std::uint8_t> v(148 + (palette ? 1024 : 0), 0);
  std::memcpy(v.data(), "BLP2", 4);
  blpPut32(v, 4, 1);
  v[8] = encoding;
  v[9] = alphaDepth;
  v[10] = alphaEncoding;
  blpPut32(v, 12, width);
  blpPut32(v, 16, height);
  blpPut32(v, 20, static_cast<std::uint32_t>(v.size()));
  blpPut32(v, 84, static_cast<std::uint32_t>(level.size()));
  v.insert(v.end(), level.begin(), level.end());
  return v;
}

TEST(Blp, DecodesEveryEncodingLikeTheReference) {
  struct Case {
    const char* file;
    BlpEncoding encoding;
  };
  const Case cases[] = {
      {"blp/palette-a8.blp", BlpEncoding::Palette},
      {"blp/palette-a4.blp", BlpEncoding::Palette},
      {"blp/palette-a1.blp", BlpEncoding::Palette},
      {"blp/blp1-palette.blp", BlpEncoding::Palette},
      {"blp/bgra.blp", BlpEncoding::Bgra},
      {"blp/dxt1.blp", BlpEncoding::Dxt1},
      {"blp/dxt1-a1.blp", BlpEncoding::Dxt1},
      {"blp/dxt3.blp", BlpEncoding::Dxt3},
      {"blp/dxt5.blp", BlpEncoding::Dxt5},
      {"blp/blp1-jpeg.blp", BlpEncoding::Jpeg},
      // Four components with alpha; and with an alpha of one value, dropped after decoding.
      {"blp/blp1-jpeg-alpha.blp", BlpEncoding::Jpeg},
      {"blp/blp1-jpeg-flat-alpha.blp", BlpEncoding::Jpeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto bytes = test::readDecoderFixture(c.file);
    const BlpHeader header = parseBlpHeader(bytes.data(), bytes.size());
    ASSERT_TRUE(header.valid);
    EXPECT_EQ(header.encoding, c.encoding);
    // Only the first level is needed; the smaller ones after it are never read.
    const std::uint64_t needed = header.requiredSize();
    EXPECT_EQ(needed, static_cast<std::uint64_t>(header.mipOffset + header.mipLength));
    ASSERT_LE(needed, bytes.size());
    DecodedImage image;
    ASSERT_TRUE(decodeBlp(bytes.data(), needed, image));
    EXPECT_TRUE(test::matchesReference(image, test::readReferencePixels(c.file), 0));
    DecodedImage cut;
    EXPECT_FALSE(decodeBlp(bytes.data(), needed - 1, cut));
  }
  const auto twoLevels = test::readDecoderFixture("blp/palette-a8.blp");
  EXPECT_EQ(parseBlpHeader(twoLevels.data(), twoLevels.size()).mipCount, 2);
}

TEST(Blp, HeaderRules) {
  const std::vector<std::uint8_t> one(4, 1);
  auto base = blp2File(3, 0, 0, 1, 1, one);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool valid;
  };
  auto withWord = [&](std::size_t at, std::uint32_t value) {
    auto v = base;
    blpPut32(v, at, value);
    return v;
  };
  std::vector<std::uint8_t> blp1(156, 0);
  std::memcpy(blp1.data(), "BLP1", 4);
  blpPut32(blp1, 4, 1);
  blpPut32(blp1, 12, 1);
  blpPut32(blp1, 16, 1);
  blpPut32(blp1, 28, 156 + 1024);
  blpPut32(blp1, 92, 1);
  auto blp1Jpeg = blp1;
  blpPut32(blp1Jpeg, 4, 0);
  blpPut32(blp1Jpeg, 28, 160);
  blp1Jpeg.resize(160);
  const Case cases[] = {
      {"a BGRA BLP2", base, true},
      {"147 bytes", std::vector<std::uint8_t>(base.begin(), base.begin() + 147), false},
      {"a BLP1 palette file of 156 bytes", blp1, true},
      {"a BLP1 file of 155 bytes", std::vector<std::uint8_t>(blp1.begin(), blp1.begin() + 155),
       false},
      {"a BLP1 JPEG file of 159 bytes",
       std::vector<std::uint8_t>(blp1Jpeg.begin(), blp1Jpeg.begin() + 159), false},
      {"a BLP1 JPEG file of 160 bytes", blp1Jpeg, true},
      {"BLP1 compression 2",
       [&] {
         auto v = blp1;
         blpPut32(v, 4, 2);
         return v;
       }(),
       false},
      {"BLP2 content type 0 (JPEG)", withWord(4, 0), false},
      {"BLP2 encoding 4",
       [&] {
         auto v = base;
         v[8] = 4;
         return v;
       }(),
       false},
      {"width 0", withWord(12, 0), false},
      {"width 8,193", withWord(12, 8'193), false},
      {"width 2^31", withWord(12, 0x80000000u), false},
      {"width and height 8,192",
       [&] {
         auto v = withWord(12, 8'192);
         blpPut32(v, 16, 8'192);
         return v;
       }(),
       true},
      {"a first level of length 0", withWord(84, 0), false},
      {"a first level inside the header", withWord(20, 147), false},
      {"another signature",
       [&] {
         auto v = base;
         v[3] = '3';
         return v;
       }(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parseBlpHeader(c.bytes.data(), c.bytes.size()).valid, c.valid);
  }
  EXPECT_FALSE(parseBlpHeader(nullptr, 200).valid);
  EXPECT_EQ(BlpHeader{}.requiredSize(), 0u);

  // The mip count stops at the first empty entry, even with later ones filled.
  auto mips = base;
  blpPut32(mips, 24, 200);
  blpPut32(mips, 88, 4);
  blpPut32(mips, 32, 300);
  blpPut32(mips, 96, 4);
  EXPECT_EQ(parseBlpHeader(mips.data(), mips.size()).mipCount, 2);

  // A huge level length is not a reason to read past the data: the file is simply too short.
  const auto lying = withWord(84, 0xFFFFFFF0u);
  DecodedImage image;
  EXPECT_FALSE(decodeBlp(lying.data(), lying.size(), image));
}

TEST(Blp, BlockEncodingFromAlphaBytes) {
  // One 4x4 block: colour endpoints 0xFFFF and 0x0000 (four-colour mode), every index 0.
  const std::vector<std::uint8_t> colour = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> wide(8, 0x33);  // alpha half: explicit nibbles 3 → 51
  wide.insert(wide.end(), colour.begin(), colour.end());
  struct Case {
    std::uint8_t alphaDepth, alphaEncoding;
    BlpEncoding encoding;
    std::uint32_t headerDepth;
  };
  const Case cases[] = {
      {1, 1, BlpEncoding::Dxt1, 1}, {0, 7, BlpEncoding::Dxt1, 0}, {8, 1, BlpEncoding::Dxt3, 8},
      {8, 7, BlpEncoding::Dxt5, 8}, {3, 1, BlpEncoding::Dxt3, 0}, {3, 7, BlpEncoding::Dxt5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.alphaDepth} << "/" << int{c.alphaEncoding});
    const auto file = blp2File(2, c.alphaDepth, c.alphaEncoding, 4, 4,
                               c.encoding == BlpEncoding::Dxt1 ? colour : wide);
    const BlpHeader header = parseBlpHeader(file.data(), file.size());
    EXPECT_EQ(header.encoding, c.encoding);
    EXPECT_EQ(header.alphaDepth, c.headerDepth);
    DecodedImage image;
    ASSERT_TRUE(decodeBlp(file.data(), file.size(), image));
    // DXT3 and DXT5 always carry alpha; DXT1 only with an alpha depth.
    EXPECT_EQ(image.alpha.empty(), c.encoding == BlpEncoding::Dxt1 && c.headerDepth == 0);
    EXPECT_EQ(image.rgb[0], 255);
  }
}

TEST(Blp, BlocksPastTheEdgeAreNotWritten) {
  // 5 x 3 takes 2 x 1 blocks: the left one white, the right one a transparent-black index 3 in
  // three-colour mode, whose first column alone lies inside the picture.
  std::vector<std::uint8_t> level = {0xFF, 0xFF, 0,    0,    0,    0,    0,    0,
                                     0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const auto file = blp2File(2, 1, 0, 5, 3, level);
  DecodedImage image;
  ASSERT_TRUE(decodeBlp(file.data(), file.size(), image));
  ASSERT_EQ(image.rgb.size(), 45u);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * 5 + x;
      EXPECT_EQ(image.rgb[at * 3], x < 4 ? 255 : 0);
      EXPECT_EQ(image.alpha[at], x < 4 ? 255 : 0);
    }
  }
  // One byte short of the two blocks is refused.
  level.pop_back();
  const auto shortFile = blp2File(2, 1, 0, 5, 3, level);
  EXPECT_FALSE(decodeBlp(shortFile.data(), shortFile.size(), image));
}

TEST(Blp, PaletteAlphaDepths) {
  // Ten pixels of index 1 (red in the palette).
  auto paletted = [](std::uint8_t depth, const std::vector<std::uint8_t>& alphaBytes) {
    std::vector<std::uint8_t> level(10, 1);
    level.insert(level.end(), alphaBytes.begin(), alphaBytes.end());
    auto file = blp2File(1, depth, 0, 10, 1, level, true);
    file[148 + 4 + 2] = 200;  // entry 1: blue, green, red
    return file;
  };
  DecodedImage image;
  // Depth 1 over 10 pixels reads two bytes, least significant bit first.
  auto file = paletted(1, {0b10000101, 0b00000010});
  ASSERT_TRUE(decodeBlp(file.data(), file.size(), image));
  EXPECT_EQ(image.alpha, (std::vector<std::uint8_t>{255, 0, 255, 0, 0, 0, 0, 255, 0, 255}));
  EXPECT_EQ(image.rgb[0], 200);
  EXPECT_EQ(image.rgb[2], 0);
  // Depth 4: low nibble first, times 17.
  file = paletted(4, {0x1F, 0, 0, 0, 0x20});
  ASSERT_TRUE(decodeBlp(file.data(), file.size(), image));
  EXPECT_EQ(image.alpha[0], 255);
  EXPECT_EQ(image.alpha[1], 17);
  EXPECT_EQ(image.alpha[9], 34);
  // Depth 8 with only the index bytes present: opaque, not a failure.
  file = paletted(8, {});
  ASSERT_TRUE(decodeBlp(file.data(), file.size(), image));
  EXPECT_TRUE(image.alpha.empty());
  // Fewer index bytes than pixels fails.
  auto shortLevel = blp2File(1, 0, 0, 10, 1, std::vector<std::uint8_t>(9, 1), true);
  EXPECT_FALSE(decodeBlp(shortLevel.data(), shortLevel.size(), image));
}

TEST(Blp, BrokenJpegFailsCleanly) {
  const auto bytes = test::readDecoderFixture("blp/blp1-jpeg.blp");
  ASSERT_GT(bytes.size(), 400u);
  // The scan cut in the middle, and garbage in place of the tables: false, no crash or leak.
  auto garbled = bytes;
  for (std::size_t i = 170; i < 260; ++i) garbled[i] = static_cast<std::uint8_t>(i * 7);
  DecodedImage image;
  EXPECT_FALSE(decodeBlpJpeg(garbled.data() + 160, garbled.size() - 160, image));
  EXPECT_FALSE(decodeBlpJpeg(bytes.data(), 10, image));
  EXPECT_FALSE(decodeBlpJpeg(nullptr, 0, image));
}

}  // namespace
}  // namespace tsl
