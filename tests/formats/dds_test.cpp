/*
 * Builds small DDS files in memory and checks what the header parser, the decoder and the BC6H/BC7
 * block decoders make of them. A DdsTestSpec describes the header, ddsTestFile turns it into bytes
 * with the pixel data appended, and the result goes either through ddsParsed for header facts or
 * through decodeDds for pixels. Compressed data comes from the two block builders, and formats
 * that store a colour block after an alpha block need the two joined in that order. One test reads
 * fixtures from disk instead and compares them with reference decodes within a tolerance.
 */
#include "formats/pictures/dds.h"
#include "formats/pictures/dds_blocks.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tsl {
namespace {

// Lowest byte first whatever the host's byte order. It overwrites in place and never grows the
// vector, so `at + 4` must lie within it.
void ddsTestPutLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The defaults describe a valid 4 x 4 DXT1 file with one mip level, so a test sets only the fields
// it is about. `dxgi`, `dimension`, `misc` and `arraySize` reach the file only when `fourCc` is
// "DX10".
struct DdsTestSpec {
  std::uint32_t width = 4;
  std::uint32_t height = 4;
  std::uint32_t depth = 0;
  std::uint32_t mips = 1;
  std::uint32_t flags = 0x4;  // FourCC
  // Four characters are stored as they are; a string of another length is parsed as a decimal
  // format number, so "111" is written as the integer 111. It must then be numeric, since
  // std::stoul throws on anything else.
  std::string fourCc = "DXT1";
  std::uint32_t bits = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  std::uint32_t caps2 = 0;
  std::uint32_t dxgi = 0;  // with fourCc "DX10"
  std::uint32_t dimension = 3;
  std::uint32_t misc = 0;
  std::uint32_t arraySize = 1;
};

// A DDS header (with its DX10 extension when the FourCC says so), then `pixels`.
std::vector<std::uint8_t> ddsTestFile(const DdsTestSpec& spec,
                                      const std::vector<std::uint8_t>& pixels = {}) {
  // The magic takes 4 bytes and the header 124, hence 128; the DX10 extension adds 20. Fields not
  // written below stay zero.
  std::vector<std::uint8_t> bytes(spec.fourCc == "DX10" ? 148 : 128, 0);
  std::memcpy(bytes.data(), "DDS ", 4);
  // The header's own size field, which does not count the four magic bytes before it.
  ddsTestPutLe32(bytes, 4, 124);
  ddsTestPutLe32(bytes, 12, spec.height);
  ddsTestPutLe32(bytes, 16, spec.width);
  ddsTestPutLe32(bytes, 24, spec.depth);
  ddsTestPutLe32(bytes, 28, spec.mips);
  ddsTestPutLe32(bytes, 80, spec.flags);
  if (spec.fourCc.size() == 4)
    std::memcpy(bytes.data() + 84, spec.fourCc.data(), 4);
  else
    ddsTestPutLe32(bytes, 84, static_cast<std::uint32_t>(std::stoul(spec.fourCc)));
  ddsTestPutLe32(bytes, 88, spec.bits);
  for (int i = 0; i < 4; ++i) ddsTestPutLe32(bytes, 92 + 4 * i, spec.masks[i]);
  ddsTestPutLe32(bytes, 112, spec.caps2);
  if (spec.fourCc == "DX10") {
    ddsTestPutLe32(bytes, 128, spec.dxgi);
    ddsTestPutLe32(bytes, 132, spec.dimension);
    ddsTestPutLe32(bytes, 136, spec.misc);
    ddsTestPutLe32(bytes, 140, spec.arraySize);
  }
  // The pixels start right behind the header, at 128 or 148. With none given the file is a bare
  // header, which the parser still accepts but the decoder has nothing to read from.
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

DdsHeader ddsParsed(const std::vector<std::uint8_t>& bytes) {
  return parseDdsHeader(bytes.data(), bytes.size());
}

// Starts from a header known to be accepted and changes one thing at a time, so a refusal can only
// come from that change. The file carries no pixels, which shows that validity concerns the header
// alone.
TEST(DdsHeader, RefusesWhatIsNotAUsableHeader) {
  const std::vector<std::uint8_t> good = ddsTestFile({});
  ASSERT_TRUE(ddsParsed(good).valid);
  EXPECT_FALSE(parseDdsHeader(good.data(), 127).valid);
  EXPECT_FALSE(parseDdsHeader(nullptr, 128).valid);
  for (std::uint32_t size : {0u, 128u}) {
    std::vector<std::uint8_t> bad = good;
    ddsTestPutLe32(bad, 4, size);
    EXPECT_FALSE(ddsParsed(bad).valid) << size;
  }
  struct Size {
    std::uint32_t width, height;
    bool valid;
  };
  // Pins both limits: a side may be 32768 but not 32769, and the area is bounded as well, because
  // 16384 x 16385 is refused though both sides are allowed, while 32768 x 4096 passes. In the last
  // case the product is 2^62, which would wrap to 0 in 32-bit arithmetic.
  for (const Size& s : {Size{0, 4, false}, Size{4, 0, false}, Size{32769, 4, false},
                        Size{4, 32769, false}, Size{16384, 16385, false}, Size{32768, 4096, true},
                        Size{0x80000000u, 0x80000000u, false}}) {
    DdsTestSpec spec;
    spec.width = s.width;
    spec.height = s.height;
    EXPECT_EQ(ddsParsed(ddsTestFile(spec)).valid, s.valid) << s.width << " x " << s.height;
  }
  DdsTestSpec unknown;
  unknown.fourCc = "DXT9";
  EXPECT_FALSE(ddsParsed(ddsTestFile(unknown)).valid);
}

// Checks the values derived from raw fields, including those the parser replaces when they are
// zero or too large.
TEST(DdsHeader, ReadsLayoutMipsAndSizes) {
  DdsTestSpec cube;
  // The cube map flag 0x200 with three of the six face bits, so three layers are expected rather
  // than six.
  cube.caps2 = 0x200 | 0x400 | 0x1000 | 0x8000;
  const DdsHeader cubeHeader = ddsParsed(ddsTestFile(cube));
  EXPECT_EQ(cubeHeader.layout, DdsLayout::CubeMap);
  EXPECT_EQ(cubeHeader.layerCount, 3u);

  DdsTestSpec volume;
  volume.fourCc = "DX10";
  volume.dxgi = 71;
  volume.dimension = 4;
  // A volume with depth 0 still counts as one slice.
  volume.depth = 0;
  const DdsHeader volumeHeader = ddsParsed(ddsTestFile(volume));
  EXPECT_EQ(volumeHeader.layout, DdsLayout::Volume);
  EXPECT_EQ(volumeHeader.layerCount, 1u);
  EXPECT_EQ(volumeHeader.dataOffset, 148u);
  // One byte less than the 148 that a DX10 header needs; the 128-byte base header is complete, so
  // only the extension is cut.
  EXPECT_FALSE(parseDdsHeader(ddsTestFile(volume).data(), 147).valid);

  // Copied from the volume to keep its DX10 format. The cube flag in `misc` turns one array
  // element into six faces.
  DdsTestSpec dx10Cube = volume;
  dx10Cube.dimension = 3;
  dx10Cube.misc = 0x4;
  dx10Cube.caps2 = 0x200000;  // says volume; the extension wins
  const DdsHeader dx10CubeHeader = ddsParsed(ddsTestFile(dx10Cube));
  EXPECT_EQ(dx10CubeHeader.layout, DdsLayout::CubeMap);
  EXPECT_EQ(dx10CubeHeader.layerCount, 6u);

  DdsTestSpec array = volume;
  array.dimension = 3;
  // Layer counts are capped at 65535 instead of being refused; below, mip counts are likewise
  // forced into 1 to 32.
  array.arraySize = 100000;
  EXPECT_EQ(ddsParsed(ddsTestFile(array)).layout, DdsLayout::Array);
  EXPECT_EQ(ddsParsed(ddsTestFile(array)).layerCount, 65535u);

  DdsTestSpec mips;
  mips.mips = 0;
  EXPECT_EQ(ddsParsed(ddsTestFile(mips)).mipCount, 1u);
  mips.mips = 40;
  EXPECT_EQ(ddsParsed(ddsTestFile(mips)).mipCount, 32u);

  DdsTestSpec odd;
  // A side of 5 needs two blocks of 4, so the picture takes 2 x 2 blocks of 8 bytes, 32 in all,
  // and the file 128 + 32 = 160.
  odd.width = odd.height = 5;
  const DdsHeader oddHeader = ddsParsed(ddsTestFile(odd));
  EXPECT_EQ(oddHeader.dataLength, 32);
  EXPECT_EQ(oddHeader.requiredSize(), 160u);
  EXPECT_EQ(DdsHeader{}.requiredSize(), 0u);
}

TEST(DdsHeader, ChecksMaskedFormats) {
  struct Case {
    std::uint32_t flags, bits, red, green, blue, alpha;
    bool valid;
  };
  // 0x1FFFF has 17 bits against a 16-bit pixel. The third and fourth rows differ only in the RGB
  // flag, which is what makes a format without masks acceptable.
  const Case cases[] = {
      {0x40, 16, 0x1FFFF, 0, 0, 0, false},  // mask wider than the pixel
      {0x40, 12, 0xF00, 0xF0, 0xF, 0, false},
      {0x40, 16, 0, 0, 0, 0, true},  // all channels 0, still RGB
      {0x0, 16, 0, 0, 0, 0, false},
      {0x20000, 8, 0, 0, 0, 0, false},  // luminance without its mask
      {0x2, 8, 0, 0, 0, 0, false},      // alpha only without its mask
      {0x2, 8, 0, 0, 0, 0xFF, true},
  };
  for (const Case& c : cases) {
    DdsTestSpec spec;
    spec.flags = c.flags;
    // Four characters keep ddsTestFile from parsing a number, and none of the flags above includes
    // the FourCC bit 0x4, so the parser has to go by masks.
    spec.fourCc = "....";
    spec.bits = c.bits;
    spec.masks[0] = c.red;
    spec.masks[1] = c.green;
    spec.masks[2] = c.blue;
    spec.masks[3] = c.alpha;
    const DdsHeader header = ddsParsed(ddsTestFile(spec));
    EXPECT_EQ(header.valid, c.valid) << c.flags << " " << c.bits << " " << c.red;
    if (header.valid) {
      EXPECT_EQ(header.format.kind, DdsFormatKind::Masked);
    }
  }
}

// Every fixture against its reference: ImageMagick's decode for the files it wrote, Pillow's
// for the blocks of the fixture encoder, the published formulas for BC6H.
TEST(DdsDecode, MatchesReferenceDecodes) {
  struct Case {
    const char* name;
    int tolerance;  // BC1 to BC3 decoders round their interpolated colours differently
    bool alpha;
  };
  const Case cases[] = {{"bc1", 3, false}, {"bc2", 3, true},  {"bc3", 3, true}, {"bgra8", 0, true},
                        {"bc4", 1, false}, {"bc5", 1, false}, {"bc7", 0, true}, {"bc6h", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes =
        test::readDecoderFixture(std::string("dds/") + c.name + ".dds");
    const test::PamReference ref = test::referencePixels(std::string("dds/") + c.name + ".ref.pam");
    // A reference that could not be read should stop the test here, before an empty picture is
    // compared.
    ASSERT_GT(ref.width, 0);
    DecodedImage image;
    ASSERT_TRUE(decodeDds(bytes.data(), bytes.size(), image));
    EXPECT_EQ(image.width, ref.width);
    EXPECT_EQ(image.height, ref.height);
    EXPECT_EQ(!image.alpha.empty(), c.alpha);
    EXPECT_LE(test::largestPictureDifference(image, ref), c.tolerance);
    // A file cut short of its first image is refused.
    const DdsHeader header = parseDdsHeader(bytes.data(), bytes.size());
    EXPECT_FALSE(decodeDds(bytes.data(), header.requiredSize() - 1, image));
  }
}

std::vector<std::uint8_t> ddsTestBc1Block(std::uint16_t c0, std::uint16_t c1,
                                          std::uint32_t indices) {
  // Two 5-6-5 endpoints, then sixteen 2-bit indices with pixel 0 in the lowest bits. The byte 0x1B
  // is 00 01 10 11 in binary, so it gives the pixels of a row the indices 3, 2, 1, 0. The order of
  // the endpoints matters: `c0` above `c1` selects four colours, otherwise three and transparent
  // black.
  return {static_cast<std::uint8_t>(c0),
          static_cast<std::uint8_t>(c0 >> 8),
          static_cast<std::uint8_t>(c1),
          static_cast<std::uint8_t>(c1 >> 8),
          static_cast<std::uint8_t>(indices),
          static_cast<std::uint8_t>(indices >> 8),
          static_cast<std::uint8_t>(indices >> 16),
          static_cast<std::uint8_t>(indices >> 24)};
}

// An alpha or BC4 block whose 16 pixels all use the index `index`.
std::vector<std::uint8_t> ddsTestChannelBlock(std::uint8_t e0, std::uint8_t e1,
                                              std::uint64_t indices) {
  // `indices` holds sixteen 3-bit indices, pixel 0 lowest, and only its low 48 bits are written.
  // The value 0x8 therefore gives pixel 1 the index 1 and the other pixels index 0.
  std::vector<std::uint8_t> block = {e0, e1};
  for (int i = 0; i < 6; ++i) block.push_back(static_cast<std::uint8_t>(indices >> (8 * i)));
  return block;
}

// Whether `image.alpha` is filled depends on the format, and for DXT1 on the block contents too.
// The same `image` is decoded into throughout, so an alpha buffer left from an earlier file would
// be noticed.
TEST(DdsDecode, KeepsOrDropsAlphaAsEachBlockFormatWants) {
  DecodedImage image;
  // Opaque DXT1: no alpha.
  auto file = ddsTestFile({}, ddsTestBc1Block(0xF800, 0x001F, 0x1B1B1B1B));
  ASSERT_TRUE(decodeDds(file.data(), file.size(), image));
  EXPECT_TRUE(image.alpha.empty());
  EXPECT_EQ(image.rgb[9], 255);  // pixel 3 has index 0: the first endpoint, red
  EXPECT_EQ(image.rgb[0], 85);   // pixel 0 has index 3: a third of the way from blue
  // Three-colour DXT1 (first endpoint not above the second): index 3 is transparent black.
  file = ddsTestFile({}, ddsTestBc1Block(0x001F, 0xF800, 0xFFFFFFFC));
  ASSERT_TRUE(decodeDds(file.data(), file.size(), image));
  ASSERT_EQ(image.alpha.size(), 16u);
  EXPECT_EQ(image.alpha[0], 255);
  EXPECT_EQ(image.alpha[1], 0);
  EXPECT_EQ(image.rgb[3] | image.rgb[4] | image.rgb[5], 0);
  // Opaque DXT5 keeps its alpha.
  DdsTestSpec dxt5;
  dxt5.fourCc = "DXT5";
  // The alpha block comes first in the 16 bytes, the colour block second. Equal endpoints with
  // index 0 make all pixels 255, yet the channel must still be there.
  auto dxt5Block = ddsTestChannelBlock(255, 255, 0);
  const auto colour = ddsTestBc1Block(0xFFFF, 0, 0);
  dxt5Block.insert(dxt5Block.end(), colour.begin(), colour.end());
  file = ddsTestFile(dxt5, dxt5Block);
  ASSERT_TRUE(decodeDds(file.data(), file.size(), image));
  ASSERT_EQ(image.alpha.size(), 16u);
  EXPECT_EQ(image.alpha[5], 255);
  // RXGB: red from the alpha block, no alpha.
  DdsTestSpec rxgb;
  rxgb.fourCc = "RXGB";
  auto rxgbBlock = ddsTestChannelBlock(200, 200, 0);
  const auto green = ddsTestBc1Block(0x07E0, 0x07E0, 0);
  rxgbBlock.insert(rxgbBlock.end(), green.begin(), green.end());
  file = ddsTestFile(rxgb, rxgbBlock);
  ASSERT_TRUE(decodeDds(file.data(), file.size(), image));
  EXPECT_TRUE(image.alpha.empty());
  EXPECT_EQ(image.rgb[0], 200);
  EXPECT_EQ(image.rgb[1], 255);
  EXPECT_EQ(image.rgb[2], 0);
}

// Red is 99 * 255 / 128 = 197.2 and green 48 * 255 / 128 = 95.6, so the expected 95 fixes rounding
// down. Alpha 255 changes nothing, and alpha 0, which cannot be divided by, leaves the colour as
// stored.
TEST(DdsDecode, UndoesPremultipliedAlpha) {
  // Colour 565 (12, 12, 0) decodes to (99, 48, 0); over alpha 128 it becomes (197, 95, 0).
  DdsTestSpec dxt4;
  dxt4.fourCc = "DXT4";
  const std::uint16_t c = (12 << 11) | (12 << 5);
  struct Case {
    std::uint8_t alpha, red, green;
  };
  for (const Case& k : {Case{128, 197, 95}, Case{255, 99, 48}, Case{0, 99, 48}}) {
    auto block = ddsTestChannelBlock(k.alpha, k.alpha, 0);
    const auto colour = ddsTestBc1Block(c, c, 0);
    block.insert(block.end(), colour.begin(), colour.end());
    const auto file = ddsTestFile(dxt4, block);
    DecodedImage image;
    ASSERT_TRUE(decodeDds(file.data(), file.size(), image));
    EXPECT_EQ(image.rgb[0], k.red) << int(k.alpha);
    EXPECT_EQ(image.rgb[1], k.green) << int(k.alpha);
    EXPECT_EQ(image.alpha[0], k.alpha);
  }
}

TEST(DdsDecode, MapsSignedChannelsAndCropsPartialBlocks) {
  // Two signed BC4 blocks side by side: 127 and −127 at indices 0 and 1, then 0 everywhere.
  DdsTestSpec bc4s;
  bc4s.fourCc = "BC4S";
  bc4s.width = 6;  // the second block is cut to 2 columns
  bc4s.height = 3;
  // 0x81 is -127 as a signed byte. The signed range maps onto 0 to 255, so -127 gives 0, 127 gives
  // 255 and 0 gives 127, the middle rounded down.
  auto blocks = ddsTestChannelBlock(0x7F, 0x81, 0x8);  // pixel 0 index 0, pixel 1 index 1
  const auto zero = ddsTestChannelBlock(0, 0, 0);
  blocks.insert(blocks.end(), zero.begin(), zero.end());
  const auto file = ddsTestFile(bc4s, blocks);
  DecodedImage image;
  ASSERT_TRUE(decodeDds(file.data(), file.size(), image));
  ASSERT_EQ(image.rgb.size(), 6u * 3 * 3);
  EXPECT_EQ(image.rgb[0], 255);
  EXPECT_EQ(image.rgb[3], 0);
  // Pixels 4 and 5 of the first row come from the second block; its other two columns and the
  // fourth row of both blocks must not reach the buffer.
  EXPECT_EQ(image.rgb[3 * 4], 127);
  EXPECT_EQ(image.rgb[3 * 5 + 1], 127);
  EXPECT_TRUE(image.alpha.empty());
}

// `pixel` holds the raw bytes of a single pixel in file order. `alpha` is an int so that -1 can
// stand beside the values 0 to 255.
struct DdsPixelCase {
  const char* what;
  std::string fourCc;
  std::uint32_t dxgi;
  std::vector<std::uint8_t> pixel;
  std::uint8_t red, green, blue;
  int alpha;  // -1: no alpha channel
};

// Float colours are linear light and go through the sRGB curve, so 0.5 becomes 188, while a float
// alpha of 0.5 is only scaled, to 128. Integer formats are not curved: 16-bit channels keep their
// high byte (0x12FF gives 0x12), and narrow ones are widened, so a 2-bit alpha of 1 becomes 85 and
// a 6-bit green of 32 becomes 130.
TEST(DdsDecode, ConvertsUncompressedAndFloatPixels) {
  const auto half = [](std::uint16_t h) {
    return std::vector<std::uint8_t>{std::uint8_t(h), std::uint8_t(h >> 8)};
  };
  const auto f32 = [](float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return std::vector<std::uint8_t>{std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16),
                                     std::uint8_t(u >> 24)};
  };
  const auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::uint32_t r10 = 1023u | (1u << 30);
  const DdsPixelCase cases[] = {
      {"R16F 0.5", "111", 0, half(0x3800), 188, 188, 188, -1},
      {"RGBA32F alpha 0.5", "DX10", 2, join({f32(1.0f), f32(0.0f), f32(0.5f), f32(0.5f)}), 255, 0,
       188, 128},
      {"A16B16G16R16", "36", 0, {0xFF, 0x12, 0, 0, 0, 0xFF, 0xFF, 0xFF}, 0x12, 0, 0xFF, 0xFF},
      {"R10G10B10A2",
       "DX10",
       24,
       {std::uint8_t(r10), std::uint8_t(r10 >> 8), std::uint8_t(r10 >> 16),
        std::uint8_t(r10 >> 24)},
       255,
       0,
       0,
       85},
      {"B5G6R5 green 32", "DX10", 85, {0x00, 0x04}, 0, 130, 0, -1},
      {"A8 as grey", "DX10", 65, {77}, 77, 77, 77, -1},
      {"L16", "81", 0, {0x00, 0x80}, 128, 128, 128, -1},
      {"G16R16F", "112", 0, join({half(0x3C00), half(0x3C00)}), 255, 255, 0, -1},
      {"R11G11B10 one", "DX10", 26, {0xC0, 0x03, 0x1E, 0x78}, 255, 255, 255, -1},
      {"RGB9E5 one", "DX10", 67, {0x00, 0x01, 0x02, 0x84}, 255, 255, 255, -1},
  };
  for (const DdsPixelCase& c : cases) {
    SCOPED_TRACE(c.what);
    DdsTestSpec spec;
    spec.width = spec.height = 1;
    spec.fourCc = c.fourCc;
    spec.dxgi = c.dxgi;
    const auto file = ddsTestFile(spec, c.pixel);
    DecodedImage image;
    ASSERT_TRUE(decodeDds(file.data(), file.size(), image));
    EXPECT_EQ(image.rgb[0], c.red);
    EXPECT_EQ(image.rgb[1], c.green);
    EXPECT_EQ(image.rgb[2], c.blue);
    if (c.alpha < 0) {
      EXPECT_TRUE(image.alpha.empty());
    } else {
      ASSERT_EQ(image.alpha.size(), 1u);
      EXPECT_EQ(image.alpha[0], c.alpha);
    }
  }
}

// The buffers are filled with other values first, so a decoder that returns without writing fails.
// An all-zero BC7 block has no mode bit set, and its alpha must come out 0 as well.
TEST(DdsBlocks, ReservedModesDecodeToBlack) {
  std::uint8_t block[16] = {};
  std::uint8_t rgba[64];
  std::memset(rgba, 0x55, sizeof rgba);
  decodeBc7Block(block, rgba);
  for (std::uint8_t b : rgba) EXPECT_EQ(b, 0);
  block[0] = 0x13;  // a reserved BC6H mode
  float rgb[48];
  std::fill(std::begin(rgb), std::end(rgb), 7.0f);
  decodeBc6hBlock(block, rgb, false);
  for (float f : rgb) EXPECT_EQ(f, 0.0f);
}

}  // namespace
}  // namespace tsl
