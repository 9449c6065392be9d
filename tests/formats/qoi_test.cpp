/*
 * Tests the QOI decoder on stored pictures and on files built byte by byte. qoiFile puts a header
 * in front of hand-written chunks, so a test decides both what the header claims and what data
 * stands behind it. parseQoiHeader is checked alone, decodeQoi for pixel values and refusals, and
 * decodeQoiToFit for reduction to a box. Decoded colour and alpha arrive as separate arrays in a
 * DecodedImage.
 */
#include "formats/pictures/qoi.h"

#include "decoder_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace tsl {
namespace {

// Builds the 14-byte header, both sizes in big-endian order, and appends the chunks as given. No
// end marker is added, so the tests that decode these files also rely on the decoder doing without
// one.
std::vector<std::uint8_t> qoiFile(std::uint32_t width, std::uint32_t height, std::uint8_t channels,
                                  std::vector<std::uint8_t> chunks, std::uint8_t space = 0) {
  std::vector<std::uint8_t> out = {'q', 'o', 'i', 'f'};
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(v >> shift));
  out.push_back(channels);
  out.push_back(space);
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

TEST(Qoi, DecodesLikeTheEncodedPixels) {
  for (const char* file : {"qoi/rgba.qoi", "qoi/rgb.qoi"}) {
    SCOPED_TRACE(file);
    const auto bytes = test::readDecoderFixture(file);
    // An empty file must stop the test here: size() - 8 below is unsigned and would wrap to a huge
    // length.
    ASSERT_FALSE(bytes.empty());
    DecodedImage image;
    ASSERT_TRUE(decodeQoi(bytes.data(), bytes.size(), image));
    EXPECT_TRUE(test::matchesReference(image, test::readReferencePixels(file), 0));
    // Without the end marker all pixels are still there; a byte less than that is not.
    DecodedImage unmarked;
    EXPECT_TRUE(decodeQoi(bytes.data(), bytes.size() - 8, unmarked));
    EXPECT_FALSE(decodeQoi(bytes.data(), bytes.size() - 9, unmarked));
  }
}

TEST(Qoi, HeaderTests) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool valid;
  };
  auto upper = qoiFile(1, 1, 4, {});
  upper[0] = 'Q';
  auto thirteen = qoiFile(1, 1, 4, {});
  thirteen.pop_back();
  // Headers without chunks are enough, as just the header is parsed. 32,768 x 4,096 is 2^27 pixels
  // and still allowed; one more row is refused. 0x80000000 squared is 2^62, which would become 0
  // if cut to 32 bits.
  const Case cases[] = {
      {qoiFile(1, 1, 4, {}), true},
      {thirteen, false},
      {upper, false},
      {qoiFile(1, 1, 5, {}), false},
      {qoiFile(1, 1, 3, {}, 1), true},
      {qoiFile(1, 1, 3, {}, 2), false},
      {qoiFile(32'768, 4'096, 4, {}), true},
      {qoiFile(32'768, 4'097, 4, {}), false},
      {qoiFile(0, 1, 4, {}), false},
      {qoiFile(0x80000000u, 0x80000000u, 4, {}), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseQoiHeader(c.bytes.data(), c.bytes.size()).valid, c.valid);
  // Both indexes depend on the order of the table: 4 is the three-channel header with colour space
  // 1, 3 the one with five channels. A refused header comes back with its fields zeroed.
  const QoiHeader linear = parseQoiHeader(cases[4].bytes.data(), cases[4].bytes.size());
  EXPECT_TRUE(linear.linear);
  EXPECT_EQ(linear.channels, 3);
  const QoiHeader refused = parseQoiHeader(cases[3].bytes.data(), cases[3].bytes.size());
  EXPECT_EQ(refused.width, 0u);
  EXPECT_EQ(refused.channels, 0);
  EXPECT_FALSE(parseQoiHeader(nullptr, 14).valid);
}

TEST(Qoi, ChunkRules) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    bool decodes;
    std::vector<std::uint8_t> rgb;
    std::vector<std::uint8_t> alpha;
  };
  // Decoding starts from opaque black. In the wrapping case 0x40 takes 2 from each channel, so 0
  // becomes 254. Then 0x80 | 33 adds 1 to green, and the 0x00 after it changes red and blue by 1 -
  // 8 = -7, giving 247, 255, 247. In the case before it, 0x7F adds 1 to each channel, turning 1,
  // 2, 3 into 2, 3, 4.
  const Case cases[] = {
      {"an index into the empty array is transparent black",
       qoiFile(1, 1, 4, {0x00}),
       true,
       {0, 0, 0},
       {0}},
      {"a run of 0xFD gives 62 pixels",
       qoiFile(62, 1, 3, {0xFE, 9, 8, 7, 0xFD}),
       true,
       [] {
         // The RGB chunk writes the first pixel and leaves 61, while 0xFD stands for (0xFD & 0x3F)
         // + 1 = 62. The surplus repeat is dropped.
         std::vector<std::uint8_t> v;
         for (int i = 0; i < 62; ++i) v.insert(v.end(), {9, 8, 7});
         return v;
       }(),
       {}},
      {"a run that ends early leaves the rest to the next chunk",
       qoiFile(3, 1, 4, {0xFF, 1, 2, 3, 4, 0xC0, 0x7F}),
       true,
       {1, 2, 3, 1, 2, 3, 2, 3, 4},
       {4, 4, 4}},
      {"differences and luma wrap around",
       qoiFile(2, 1, 3, {0x40, 0x80 | 33, 0x00}),
       true,
       {254, 254, 254, 247, 255, 247},
       {}},
      {"alpha is decoded but not kept with three channels",
       qoiFile(2, 1, 3, {0xFF, 5, 6, 7, 0, 0xC0}),
       true,
       {5, 6, 7, 5, 6, 7},
       {}},
      {"an RGBA chunk with two bytes left fails", qoiFile(1, 1, 4, {0xFF, 1, 2}), false, {}, {}},
      {"a LUMA chunk with no second byte fails", qoiFile(1, 1, 4, {0x80}), false, {}, {}},
      {"a stream that ends before the last pixel fails", qoiFile(3, 1, 4, {0xC0}), false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedImage image;
    ASSERT_EQ(decodeQoi(c.file.data(), c.file.size(), image), c.decodes);
    if (!c.decodes) continue;
    EXPECT_EQ(image.rgb, c.rgb);
    EXPECT_EQ(image.alpha, c.alpha);
  }
}

TEST(Qoi, AHeaderThatLiesAboutItsDataIsRefusedBeforeAllocating) {
  // The largest picture allowed behind a handful of chunk bytes.
  const auto file = qoiFile(32'768, 4'096, 4, {0xFD, 0xFD, 0xFD});
  DecodedImage image;
  // Three run bytes reach 186 pixels at most, but the header claims 134,217,728, whose colour
  // array would take 402,653,184 bytes.
  EXPECT_FALSE(decodeQoi(file.data(), file.size(), image));
  EXPECT_LT(image.rgb.size(), 1000u);
  // Exactly one run byte per 62 pixels is still a picture.
  const auto runs = qoiFile(124, 1, 3, {0xFD, 0xFD});
  ASSERT_TRUE(decodeQoi(runs.data(), runs.size(), image));
  // A run before any colour chunk repeats the starting black.
  EXPECT_EQ(image.rgb, std::vector<std::uint8_t>(124 * 3, 0));
}

TEST(Qoi, DecodesToFitByAveragingWholeBlocks) {
  // Two rows of opaque red, red, transparent green, opaque blue.
  std::vector<std::uint8_t> chunks;
  for (int row = 0; row < 2; ++row)
    for (const std::vector<std::uint8_t>& pixel : {std::vector<std::uint8_t>{255, 0, 0, 255},
                                                   {255, 0, 0, 255},
                                                   {0, 255, 0, 0},
                                                   {0, 0, 255, 255}}) {
      // 0xFF carries all four channels, so a pixel does not depend on the one before it.
      chunks.push_back(0xFF);
      chunks.insert(chunks.end(), pixel.begin(), pixel.end());
    }
  const auto file = qoiFile(4, 2, 4, chunks);
  DecodedImage reduced;
  // Blocks of 2 x 2 turn 4 x 2 pixels into 2 x 1.
  ASSERT_TRUE(decodeQoiToFit(file.data(), file.size(), 2, 1, reduced));
  EXPECT_EQ(reduced.width, 2);
  EXPECT_EQ(reduced.height, 1);
  // The transparent green adds nothing to the colour, only to the coverage.
  EXPECT_EQ(reduced.rgb, (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255}));
  // The right block's alpha is (0 + 0 + 255 + 255) / 4 = 127.5, rounded up to 128.
  EXPECT_EQ(reduced.alpha, (std::vector<std::uint8_t>{255, 128}));

  // No box, or a box the picture fits, decodes it whole.
  DecodedImage whole;
  ASSERT_TRUE(decodeQoi(file.data(), file.size(), whole));
  for (const std::int64_t box : {0, 4, 100}) {
    DecodedImage same;
    ASSERT_TRUE(decodeQoiToFit(file.data(), file.size(), box, box, same));
    EXPECT_EQ(same.width, 4);
    EXPECT_EQ(same.rgb, whole.rgb);
    EXPECT_EQ(same.alpha, whole.alpha);
  }

  // Partial blocks at the right and bottom edges average what they hold; the result still
  // covers the box.
  const auto grey = qoiFile(5, 5, 3, {0xFE, 90, 90, 90, 0xC0 | 23});
  // One grey pixel and a run of 23 + 1 fill all 25 places. Five does not split evenly in two, so
  // edge blocks hold fewer pixels; dividing by a full block's area would make them darker than 90.
  DecodedImage edges;
  ASSERT_TRUE(decodeQoiToFit(grey.data(), grey.size(), 2, 2, edges));
  EXPECT_EQ(edges.width, 2);
  EXPECT_EQ(edges.height, 2);
  EXPECT_EQ(edges.rgb, std::vector<std::uint8_t>(2 * 2 * 3, 90));
  EXPECT_TRUE(edges.alpha.empty());
}

// The largest allowed picture behind two megabytes of runs decodes for a small box without
// its full-size buffers.
TEST(Qoi, ARunBombDecodesToFitWithoutItsFullSize) {
  // 11,585 squared is 134,212,225, just under 2^27; a side of 11,586 would pass it. At 62 pixels a
  // byte this takes 2,164,714 chunks, the + 61 rounding up.
  const std::uint32_t side = 11585;
  const std::uint64_t pixels = std::uint64_t{side} * side;
  auto file = qoiFile(side, side, 4, std::vector<std::uint8_t>((pixels + 61) / 62, 0xFD));
  DecodedImage image;
  ASSERT_TRUE(decodeQoiToFit(file.data(), file.size(), 640, 640, image));
  // Reduction goes by whole blocks, so the side may overshoot the box, but by less than double.
  EXPECT_GE(image.width, 640);
  EXPECT_LT(image.width, 2 * 640);
  EXPECT_EQ(image.width, image.height);
  EXPECT_EQ(image.alpha.size(), static_cast<std::size_t>(image.width) * image.height);
}

}  // namespace
}  // namespace tsl
