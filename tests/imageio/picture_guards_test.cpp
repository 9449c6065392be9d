// Files of a few bytes that claim pictures whose decoding would cost far more than the bounds
// allow: each is refused by the header guards before a decoder allocates for it, while sound
// files of the same kinds still load.
#include "imageio/icon_directory.h"
#include "imageio/image_handlers.h"
#include "imageio/magick.h"
#include "imageio/picture_bombs.h"
#include "imageio/toolkit_handlers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tsl {
namespace {

using namespace test;

class PictureGuards : public testing::Test {
 protected:
  static void SetUpTestSuite() { registerImageHandlers(); }
  static void TearDownTestSuite() { wxImage::CleanUpHandlers(); }
};

bool guardedLoad(const std::string& bytes, wxBitmapType type) {
  wxLogNull quiet;
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxImage image;
  return image.LoadFile(stream, type, -1) && image.IsOk();
}

IconDirectory directoryOf(const std::string& bytes) {
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  IconDirectory directory;
  EXPECT_TRUE(readIconDirectory(stream, directory));
  return directory;
}

TEST_F(PictureGuards, IconSheetsAreJudgedAsAWhole) {
  const std::size_t smallPixels = 16 * 16 * 4;
  struct Case {
    const char* name;
    std::string bytes;
    bool allowed;
  };
  const Case cases[] = {
      {"a sound 16x16 bitmap", iconOf({iconDib(16, 16, smallPixels + 64)}, {0}), true},
      // 64 bytes behind a header claiming 8000 x 8000 at 32 bits (256 MB of pixels).
      {"one bitmap without its pixels", iconOf({iconDib(8000, 8000, 64)}, {0}), false},
      {"256 entries on one such bitmap",
       iconOf({iconDib(8000, 8000, 64)}, std::vector<int>(256, 0)), false},
      {"a bitmap a row short", iconOf({iconDib(16, 16, smallPixels - 64)}, {0}), false},
      // Each 8000 x 8000 is within the bounds, three of them are not: the sheet decodes all.
      {"three large pictures",
       iconOf({pngHead(8000, 8000), pngHead(8000, 8000), pngHead(8000, 8000)}, {0, 1, 2}), false},
      // One picture shared by three entries is decoded once.
      {"three entries on one large picture", iconOf({pngHead(8000, 8000)}, {0, 0, 0}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(iconDirectoryAllowed(directoryOf(c.bytes)), c.allowed);
    if (!c.allowed) {
      EXPECT_FALSE(guardedLoad(c.bytes, wxBITMAP_TYPE_ICO));
    }
  }
  EXPECT_TRUE(guardedLoad(cases[0].bytes, wxBITMAP_TYPE_ICO));
  // A sheet shows the sound entries of a file with a broken one; the toolkit's own pick
  // (index -1) may be the broken one, so then every entry must be whole.
  const std::string mixed = iconOf({iconDib(16, 16, smallPixels + 64), iconDib(16, 16, 8)}, {0, 1});
  const IconDirectory directory = directoryOf(mixed);
  EXPECT_TRUE(iconDirectoryAllowed(directory, 0));
  EXPECT_FALSE(iconDirectoryAllowed(directory, 1));
  EXPECT_FALSE(iconDirectoryAllowed(directory, -1));
  EXPECT_EQ(iconOf({iconDib(8000, 8000, 64)}, {0}).size(), 126u);
}

// Counts how far into its source a decoder read.
class ReadCounter : public wxFilterInputStream {
 public:
  explicit ReadCounter(wxInputStream& stream) : wxFilterInputStream(stream) {}
  std::size_t furthest = 0;
  wxFileOffset GetLength() const override { return m_parent_i_stream->GetLength(); }
  bool IsSeekable() const override { return true; }

 protected:
  size_t OnSysRead(void* buffer, size_t size) override {
    const wxFileOffset at = m_parent_i_stream->TellI();
    const size_t got = m_parent_i_stream->Read(buffer, size).LastRead();
    m_lasterror = m_parent_i_stream->GetLastError();
    furthest = std::max<std::size_t>(furthest, static_cast<std::size_t>(at) + got);
    return got;
  }
  wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override {
    return m_parent_i_stream->SeekI(offset, mode);
  }
  wxFileOffset OnSysTell() const override { return m_parent_i_stream->TellI(); }
};

// A whole PNG of one colour.
std::string pngOf(int width, int height) {
  wxImage image(width, height);
  image.SetRGB(wxRect(0, 0, width, height), 40, 120, 200);
  wxMemoryOutputStream stream;
  image.SaveFile(stream, wxBITMAP_TYPE_PNG);
  std::string bytes(stream.GetSize(), '\0');
  stream.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

// The sheet's pictures come reduced to the size it shows them at, an image shared by several
// entries decoded once, and no more of them than one budget holds.
TEST_F(PictureGuards, IconSheetDecodesEachImageOnceWithinItsBudget) {
  IconSheetPictures sheet;
  // Three entries on one 1000 x 800 picture (its directory says 256 x 256), and a 16 x 16 one.
  ASSERT_TRUE(decodeIconSheet(iconOf({pngOf(1000, 800), pngOf(16, 16)}, {0, 0, 1, 0}), {}, sheet));
  ASSERT_EQ(sheet.pictures.size(), 4u);
  EXPECT_EQ(sheet.pictures[0].image.GetSize(), wxSize(256, 204));
  EXPECT_EQ(sheet.pictures[2].image.GetSize(), wxSize(16, 16));
  EXPECT_EQ(sheet.pictures[0].image.GetRefData(), sheet.pictures[1].image.GetRefData());
  EXPECT_EQ(sheet.pictures[0].image.GetRefData(), sheet.pictures[3].image.GetRefData());
  EXPECT_EQ(sheet.directory.entries[2].imageWidth, 16);

  // 20 different 256 x 256 pictures: 16 fit the budget, the main one (the last of the widest
  // with the most colours) among them.
  std::vector<std::string> pictures;
  std::vector<int> entries;
  for (int i = 0; i < 20; ++i) {
    pictures.push_back(pngOf(256, 256 - i));
    entries.push_back(i);
  }
  ASSERT_TRUE(decodeIconSheet(iconOf(pictures, entries), {}, sheet));
  EXPECT_EQ(static_cast<std::int64_t>(sheet.pictures.size()), kIconSheetPixels / (256 * 256));
  EXPECT_EQ(sheet.pictures.back().entry, 19u);

  // Every entry is a tile, also one sharing its image: 256 entries on one 256 x 256 picture
  // show 16 of them; 256 small pictures show no more tiles than the sheet makes at once.
  ASSERT_TRUE(decodeIconSheet(iconOf({pngOf(256, 256)}, std::vector<int>(256, 0)), {}, sheet));
  EXPECT_EQ(static_cast<std::int64_t>(sheet.pictures.size()), kIconSheetPixels / (256 * 256));
  pictures.clear();
  entries.clear();
  for (int i = 0; i < 256; ++i) {
    pictures.push_back(pngOf(16, 16 - i % 4));
    entries.push_back(i);
  }
  ASSERT_TRUE(decodeIconSheet(iconOf(pictures, entries), {}, sheet));
  EXPECT_EQ(sheet.pictures.size(), kIconSheetTiles);

  // Nothing decodable: the sheet says why.
  ASSERT_TRUE(
      decodeIconSheet(iconOf({iconDib(8000, 8000, 64)}, std::vector<int>(256, 0)), {}, sheet));
  EXPECT_TRUE(sheet.pictures.empty());
  EXPECT_NE(sheet.failure, PictureFailure::None);
  EXPECT_FALSE(decodeIconSheet("not an icon", {}, sheet));
}

TEST_F(PictureGuards, BitmapHeadersNeedTheirPixelBytes) {
  // 11,585 x 11,585 at 24 bits, 402 MB of pixels, behind 150 bytes.
  const std::string bomb = bmpOf(11585, 11585, 24, 0, 96);
  EXPECT_EQ(bomb.size(), 150u);
  EXPECT_GT(bmpPixelBytes(reinterpret_cast<const std::uint8_t*>(bomb.data()), bomb.size()),
            std::int64_t{400000000});
  EXPECT_FALSE(guardedLoad(bomb, wxBITMAP_TYPE_ANY));
  // Refused on its header: the toolkit's reader would make the picture first, then find its
  // rows missing.
  wxMemoryInputStream memory(bomb.data(), bomb.size());
  ReadCounter counted(memory);
  wxImage image;
  {
    wxLogNull quiet;
    EXPECT_FALSE(image.LoadFile(counted, wxBITMAP_TYPE_BMP, -1));
  }
  EXPECT_LE(counted.furthest, 54u);
  // 5 x 3 at 24 bits: rows of 16 bytes, the last one may lack its one byte of padding.
  EXPECT_TRUE(guardedLoad(bmpOf(5, 3, 24, 0, 48), wxBITMAP_TYPE_BMP));
  EXPECT_TRUE(guardedLoad(bmpOf(5, 3, 24, 0, 47), wxBITMAP_TYPE_BMP));
  EXPECT_FALSE(guardedLoad(bmpOf(5, 3, 24, 0, 30), wxBITMAP_TYPE_BMP));
  // A run-length bitmap may be far shorter than its pixels: the expansion bounds it.
  const std::string encoded = bmpOf(4, 2, 8, 1, 0) + std::string("\x04\x00\x00\x00\x00\x01", 6);
  EXPECT_EQ(bmpPixelBytes(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()),
            0);
}

// An 18-byte TGA header drawn as a black 11,585² picture cost 897 MB: headers whose pixels
// cannot be in the file are refused before the toolkit's reader makes the picture.
TEST_F(PictureGuards, TgaAndPcxHeadersNeedTheirPixelBytes) {
  const std::int64_t side = 11585;
  struct Case {
    const char* name;
    std::string bytes;
    wxBitmapType type;
    std::int64_t pixelBytes;
    bool loads;
  };
  // The densest run-length TGA: a packet of 128 pixels in 1 + 3 bytes; PCX: 63 bytes in 2.
  const std::int64_t tgaPackets = (side * side + 127) / 128 * 4;
  const Case cases[] = {
      {"tga header alone", tgaOf(11585, 11585, 2, 0), wxBITMAP_TYPE_TGA, 18 + side * side * 3,
       false},
      {"run-length tga header alone", tgaOf(11585, 11585, 10, 0), wxBITMAP_TYPE_TGA,
       18 + tgaPackets, false},
      {"tga a byte short", tgaOf(5, 3, 2, 44), wxBITMAP_TYPE_TGA, 18 + 45, false},
      {"tga whole", tgaOf(5, 3, 2, 45), wxBITMAP_TYPE_TGA, 18 + 45, true},
      // All 15 pixels in one packet: a run of 15 (0x8E) and its one pixel.
      {"run-length tga at its densest", tgaOf(5, 3, 10, 0) + "\x8E\x10\x20\x30", wxBITMAP_TYPE_TGA,
       18 + 4, true},
      {"run-length tga a byte short of that", tgaOf(5, 3, 10, 0) + "\x8E\x10\x20",
       wxBITMAP_TYPE_TGA, 18 + 4, false},
      {"pcx header alone", pcxOf(11585, 11585, 3, 11586, 1, 0), wxBITMAP_TYPE_PCX,
       128 + (11586 * 3 * side + 62) / 63 * 2, false},
      {"pcx plain header alone", pcxOf(11585, 11585, 3, 11586, 0, 0), wxBITMAP_TYPE_PCX,
       128 + 11586 * 3 * side, false},
      // Rows of one byte cannot hold 11,585 pixels: no row of the file holds its pixels.
      {"pcx rows shorter than the picture", pcxOf(11585, 11585, 3, 1, 1, 4096), wxBITMAP_TYPE_PCX,
       std::numeric_limits<std::int64_t>::max(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    EXPECT_EQ(c.type == wxBITMAP_TYPE_TGA ? tgaPixelBytes(bytes, c.bytes.size())
                                          : pcxPixelBytes(bytes, c.bytes.size()),
              c.pixelBytes);
    EXPECT_EQ(guardedLoad(c.bytes, c.type), c.loads);
  }
  // Refused on the header: the reader behind it never runs.
  const std::string bomb = tgaOf(11585, 11585, 2, 0);
  wxMemoryInputStream memory(bomb.data(), bomb.size());
  ReadCounter counted(memory);
  wxImage image;
  {
    wxLogNull quiet;
    EXPECT_FALSE(image.LoadFile(counted, wxBITMAP_TYPE_TGA, -1));
  }
  EXPECT_LE(counted.furthest, 18u);

  // Files as an encoder writes them still load, plain and run-length encoded.
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  test::TempDir dir;
  const std::string source = dir / "source.png";
  ASSERT_TRUE(test::runConvert({"-size", "61x47", "gradient:#ff2000-#0030ff", source}));
  for (const auto& [file, options] : {std::pair<std::string, std::vector<std::string>>{"p.tga", {}},
                                      {"r.tga", {"-compress", "RLE"}},
                                      {"p.pcx", {}}}) {
    SCOPED_TRACE(file);
    std::vector<std::string> arguments{source};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(dir / file);
    ASSERT_TRUE(test::runConvert(arguments));
    const std::string bytes = test::readBytes(dir / file);
    EXPECT_TRUE(guardedLoad(bytes, wxBITMAP_TYPE_ANY));
    EXPECT_FALSE(guardedLoad(bytes.substr(0, 200), wxBITMAP_TYPE_ANY));
  }
}

// A run-length bitmap may leave pixels out by its jumps and its early end, so a few bytes can be
// a whole bitmap of any size: only a stream that stops before its end, its last row or the end
// of that row is cut short, and refused before its picture is made.
TEST_F(PictureGuards, RunLengthBitmapsThatStopShortAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    bool complete;
  };
  const auto rle8 = [](std::uint32_t width, std::uint32_t height, const std::string& codes) {
    std::string bmp = bmpOf(width, height, 8, 1, 0);
    return bmp + codes;
  };
  const Case cases[] = {
      {"the end at once", rle8(11585, 11585, std::string("\0\1", 2)), true},
      {"a row, then the end", rle8(11585, 11585, std::string("\xFF\x05\0\0\0\1", 6)), true},
      {"a jump past the last row", rle8(300, 300, std::string("\0\2\0\xFF\0\2\0\x2D", 8)), true},
      {"every row", rle8(3, 2, std::string("\3\5\0\0\3\5", 6)), true},
      {"four bytes of runs", rle8(11585, 11585, std::string("\4\x11\4\x11", 4)), false},
      {"rows, then nothing", rle8(11585, 11585, std::string("\0\0\0\0", 4)), false},
      {"a jump cut short", rle8(300, 300, std::string("\0\2\5", 3)), false},
      {"pixels as they are, cut short", rle8(30, 2, std::string("\0\x1E\1\2\3", 5)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runLengthBitmapComplete(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                      c.bytes.size()),
              c.complete);
    if (!c.complete) {
      EXPECT_FALSE(guardedLoad(c.bytes, wxBITMAP_TYPE_BMP));
    }
  }

  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  test::TempDir dir;
  const std::string file = dir / "r.bmp";
  ASSERT_TRUE(test::runConvert({"-size", "61x47", "gradient:#ff2000-#0030ff", "-colors", "200",
                                "-compress", "RLE", "bmp3:" + file}));
  const std::string whole = test::readBytes(file);
  EXPECT_TRUE(guardedLoad(whole, wxBITMAP_TYPE_BMP));
  EXPECT_FALSE(guardedLoad(whole.substr(0, whole.size() / 2), wxBITMAP_TYPE_BMP));
}

TEST_F(PictureGuards, JpegScansAreBoundedByTheirCoefficients) {
  const std::vector<std::uint8_t> full = {0x11, 0x11, 0x11};
  const std::vector<std::uint8_t> quarter = {0x22, 0x11, 0x11};
  struct Case {
    const char* name;
    std::string bytes;
    bool multiScan;
    std::int64_t coefficientBytes;
  };
  // 11,585 is 1,449 blocks; at 4:2:0 the luma is padded to 1,450, the chroma halves 725.
  const Case cases[] = {
      {"interleaved at the cap", jpegFile(0xC0, 11585, 11585, full, false), false,
       std::int64_t{1449} * 1449 * 3 * 128},
      {"one scan per component at the cap", jpegFile(0xC0, 11585, 11585, full, true), true,
       std::int64_t{1449} * 1449 * 3 * 128},
      {"progressive at the cap", jpegFile(0xC2, 11585, 11585, full, true), true,
       std::int64_t{1449} * 1449 * 3 * 128},
      {"progressive 4:2:0 at the cap", jpegFile(0xC2, 11585, 11585, quarter, false), true,
       (std::int64_t{1450} * 1450 + 2 * 725 * 725) * 128},
      {"one scan per component over the cap", jpegFile(0xC0, 24000, 24000, full, true), true,
       std::int64_t{3000} * 3000 * 3 * 128},
      {"a small progressive one", jpegFile(0xC2, 640, 480, quarter, false), true,
       (std::int64_t{80} * 60 + 2 * 40 * 30) * 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    bool needMore = true;
    const ClaimedSize size = jpegClaimedSize(bytes, c.bytes.size(), &needMore);
    ASSERT_TRUE(size.known);
    EXPECT_FALSE(needMore);
    EXPECT_EQ(size.multiScan, c.multiScan);
    EXPECT_EQ(size.coefficientBytes, c.coefficientBytes);
    // Beyond the bounds only a single interleaved pass may be decoded reduced, however long.
    if (size.width > 11585) {
      EXPECT_FALSE(oversizedJpegPlausible(size, std::int64_t{1} << 30));
    }
  }
  // The scan header behind the bytes at hand: more are asked for, and until then the file
  // counts as one that keeps its coefficients.
  const std::string head = jpegFile(0xC0, 11585, 11585, full, false);
  bool needMore = false;
  const ClaimedSize cut = jpegClaimedSize(reinterpret_cast<const std::uint8_t*>(head.data()),
                                          head.size() - 12, &needMore);
  EXPECT_TRUE(cut.known);
  EXPECT_TRUE(needMore);
  EXPECT_TRUE(cut.multiScan);
}

TEST_F(PictureGuards, MultiScanJpegsLoadOnlyWithinTheirBound) {
  const std::vector<std::uint8_t> full = {0x11, 0x11, 0x11};
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
  };
  // The whole files, the largest 6.75 MB: a decode that got past the guard would hold
  // 0.8 and 3.5 GB of coefficients.
  const Case cases[] = {
      {"64 scan per component", jpegFile(0xC0, 64, 64, full, true, true), true},
      {"64 interleaved", jpegFile(0xC0, 64, 64, full, false, true), true},
      {"64 progressive", progressiveJpeg(64, 64), true},
      {"11585 scan per component", jpegFile(0xC0, 11585, 11585, full, true, true), false},
      {"11585 progressive", progressiveJpeg(11585, 11585), false},
      {"24000 scan per component", jpegFile(0xC0, 24000, 24000, full, true, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(guardedLoad(c.bytes, wxBITMAP_TYPE_ANY), c.loads);
  }
  EXPECT_EQ(cases[5].bytes.size(), 6750166u);

  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  test::TempDir dir;
  const std::string progressive = dir / "progressive.jpg";
  ASSERT_TRUE(test::runConvert(
      {"-size", "640x480", "gradient:red-blue", "-interlace", "JPEG", progressive}));
  EXPECT_TRUE(guardedLoad(test::readBytes(progressive), wxBITMAP_TYPE_ANY));
}

TEST_F(PictureGuards, LosslessWebpIsBoundedByItsPixels) {
  EXPECT_TRUE(guardedLoad(losslessWebp(64, 48), wxBITMAP_TYPE_ANY));
  const std::string bomb = losslessWebp(11585, 11585);
  EXPECT_EQ(bomb.size(), 30u);
  EXPECT_FALSE(guardedLoad(bomb, wxBITMAP_TYPE_ANY));
  // Within the bound it still loads, at the size asked for.
  wxLogNull quiet;
  const std::string within = losslessWebp(4000, 3000);
  wxMemoryInputStream stream(within.data(), within.size());
  wxImage image;
  image.SetOption(kImageOptionFitWidth, 400);
  image.SetOption(kImageOptionFitHeight, 400);
  ASSERT_TRUE(image.LoadFile(stream, wxBITMAP_TYPE_ANY, -1));
  EXPECT_EQ(image.GetWidth(), 400);
}

}  // namespace
}  // namespace tsl
