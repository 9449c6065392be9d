#include "imageio/tiff_reader.h"

#include "imageio/image_handlers.h"
#include "imageio/magick.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/wfstream.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tsl {
namespace {

class TiffReader : public testing::Test {
 protected:
  static void SetUpTestSuite() { registerImageHandlers(); }
  static void TearDownTestSuite() { wxImage::CleanUpHandlers(); }
};

// Loads as the preview does: every handler asked, with the box it is shown in (0: none).
wxImage loadTiffShown(const std::string& path, int box) {
  wxLogNull quiet;
  wxFileInputStream stream(path);
  wxImage image;
  if (box > 0) {
    image.SetOption(kImageOptionFitWidth, box);
    image.SetOption(kImageOptionFitHeight, box);
  }
  if (!stream.IsOk() || !image.LoadFile(stream, wxBITMAP_TYPE_ANY, -1)) return {};
  return image;
}

// A TIFF of width × height zeros in one deflate strip (grey, or RGB with three samples), made
// a piece at a time so that the test itself never holds the picture. A repeated size other than
// 0 follows each of the width and height entries as a second entry of the same tag.
std::string zeroTiff(std::uint32_t width, std::uint32_t height, int samples,
                     std::uint32_t repeatedSize = 0) {
  std::string strip;
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  const std::vector<unsigned char> zeros(1 << 16, 0);
  std::vector<unsigned char> out(1 << 16);
  std::uint64_t left = std::uint64_t{width} * height * samples;
  int flush = Z_NO_FLUSH;
  do {
    const auto piece = static_cast<uInt>(std::min<std::uint64_t>(left, zeros.size()));
    z.next_in = const_cast<unsigned char*>(zeros.data());
    z.avail_in = piece;
    left -= piece;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      strip.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);

  std::string tiff("II*\0", 4);
  const auto put16 = [&tiff](std::uint32_t v) {
    tiff += static_cast<char>(v & 0xFF);
    tiff += static_cast<char>(v >> 8);
  };
  const auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const std::uint32_t entries = repeatedSize != 0 ? 11 : 9;
  const std::uint32_t bitsAt = 8 + 2 + entries * 12 + 4;  // three SHORTs for RGB
  const std::uint32_t stripAt = bitsAt + 6;
  put32(8);
  put16(entries);
  const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count,
                         std::uint32_t value) {
    put16(tag);
    put16(type);
    put32(count);
    if (type == 3 && count == 1) {
      put16(value);
      put16(0);
    } else {
      put32(value);
    }
  };
  entry(256, 4, 1, width);
  if (repeatedSize != 0) entry(256, 4, 1, repeatedSize);
  entry(257, 4, 1, height);
  if (repeatedSize != 0) entry(257, 4, 1, repeatedSize);
  if (samples == 1)
    entry(258, 3, 1, 8);
  else
    entry(258, 3, 3, bitsAt);
  entry(259, 3, 1, 8);                     // deflate
  entry(262, 3, 1, samples == 1 ? 1 : 2);  // grey or RGB
  entry(273, 4, 1, stripAt);
  entry(277, 3, 1, static_cast<std::uint32_t>(samples));
  entry(278, 4, 1, height);  // one strip
  entry(279, 4, 1, static_cast<std::uint32_t>(strip.size()));
  put32(0);
  for (int i = 0; i < 3; ++i) put16(8);
  return tiff + strip;
}

// The most the process's resident memory grew above where it stood while run ran, from the
// kernel's own high-water mark; -1 where that mark cannot be reset.
long peakGrowthKiB(const std::function<void()>& run) {
  const auto statusField = [](const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + std::strlen(name));
    return -1L;
  };
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    if (!clear) return -1;
  }
  const long before = statusField("VmRSS:");
  if (before < 0 || statusField("VmHWM:") > before + 1024) return -1;
  run();
  return statusField("VmHWM:") - before;
}

// A few bytes claiming a large picture of one strip are decoded into the box, never whole:
// the toolkit's reader took 546 MB for the grey one and 559 MB for the RGB one.
TEST_F(TiffReader, ALargePictureInASmallFileTakesLittleMemory) {
  test::TempDir dir;
  struct Case {
    const char* name;
    int samples;
  };
  for (const Case c : {Case{"grey.tif", 1}, Case{"rgb.tif", 3}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.writeFile(c.name, zeroTiff(8000, 8000, c.samples));
    ASSERT_LT(test::readBytes(path).size(), 2u << 20);
    wxImage shown;
    const long growth = peakGrowthKiB([&] { shown = loadTiffShown(path, 1920); });
    if (growth < 0) GTEST_SKIP() << "this kernel cannot reset the peak of resident memory";
    EXPECT_LT(growth, 300L * 1024) << "KiB";
    ASSERT_TRUE(shown.IsOk());
    EXPECT_EQ(shown.GetSize(), wxSize(1920, 1920));
    EXPECT_EQ(shown.GetType(), wxBITMAP_TYPE_TIFF);
    EXPECT_EQ(shown.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH), 8000);
    EXPECT_EQ(shown.GetOptionInt(wxIMAGE_OPTION_SAMPLESPERPIXEL), c.samples);
    EXPECT_EQ(shown.GetRed(1000, 1000), 0);
  }
}

// A TIFF giving its size twice is sized by the first entries, as libtiff reads it: a guard that
// took the repeated 10 × 10 let the toolkit decode 8000 × 8000 whole (559 MB), and 12000 ×
// 12000 (988 MB) where the honest file is refused.
TEST_F(TiffReader, ASizeGivenTwiceIsJudgedByTheFirst) {
  test::TempDir dir;
  struct Case {
    std::uint32_t side;
    bool shown;
  };
  for (const Case c : {Case{8000, true}, Case{12000, false}}) {
    SCOPED_TRACE(c.side);
    const std::string path =
        dir.writeFile(std::to_string(c.side) + ".tif", zeroTiff(c.side, c.side, 1, 10));
    wxImage shown;
    const long growth = peakGrowthKiB([&] { shown = loadTiffShown(path, 1920); });
    if (growth < 0) GTEST_SKIP() << "this kernel cannot reset the peak of resident memory";
    EXPECT_LT(growth, 300L * 1024) << "KiB";
    ASSERT_EQ(shown.IsOk(), c.shown);
    if (!c.shown) continue;
    EXPECT_EQ(shown.GetSize(), wxSize(1920, 1920));
    EXPECT_EQ(shown.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH), 8000);
  }
}

// Every kind of TIFF decoded into a small box shows what the toolkit's full decode shows, its
// four coloured quarters in their places (turned upright as the orientation says), its alpha,
// and the facts the picture's description reads.
TEST_F(TiffReader, EveryKindShrunkMatchesTheFullDecode) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  test::TempDir dir;
  const std::vector<std::string> quarters = {"-size",
                                             "64x48",
                                             "xc:red",
                                             "-fill",
                                             "lime",
                                             "-draw",
                                             "rectangle 32,0 63,23",
                                             "-fill",
                                             "blue",
                                             "-draw",
                                             "rectangle 0,24 31,47",
                                             "-fill",
                                             "white",
                                             "-draw",
                                             "rectangle 32,24 63,47"};
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool across = false;  // stored on its side
  };
  const Case cases[] = {
      {"grey-deflate.tif", {"-colorspace", "gray", "-depth", "8", "-compress", "zip"}},
      {"rgb-lzw-strips.tif",
       {"-depth", "8", "-compress", "lzw", "-define", "tiff:rows-per-strip=5"}},
      {"rgba.tif",
       {"-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel", "-depth", "8",
        "-compress", "zip"}},
      {"palette.tif", {"-type", "Palette", "-compress", "RLE"}},
      {"bilevel.tif", {"+dither", "-type", "Bilevel", "-compress", "group4"}},
      {"rgb16.tif", {"-depth", "16", "-compress", "none"}},
      {"tiled.tif", {"-depth", "8", "-define", "tiff:tile-geometry=16x16", "-compress", "lzw"}},
      {"planes.tif", {"-depth", "8", "-interlace", "plane", "-compress", "lzw"}},
      {"jpeg.tif", {"-compress", "jpeg", "-quality", "95"}},
      {"bottom-right.tif", {"-depth", "8", "-orient", "BottomRight"}},
      {"right-top.tif", {"-depth", "8", "-orient", "RightTop"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = quarters;
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(dir / c.name);
    ASSERT_TRUE(test::runConvert(arguments));
    const wxImage full = loadTiffShown(dir / c.name, 0);
    const wxImage shown = loadTiffShown(dir / c.name, 16);
    ASSERT_TRUE(full.IsOk());
    ASSERT_TRUE(shown.IsOk());
    EXPECT_EQ(full.GetSize(), c.across ? wxSize(48, 64) : wxSize(64, 48));
    // Shrunk by a whole factor first, then to the box, which may round a side down.
    EXPECT_EQ(std::max(shown.GetWidth(), shown.GetHeight()), 16);
    EXPECT_NEAR(c.across ? shown.GetWidth() : shown.GetHeight(), 12, 1);
    EXPECT_EQ(shown.GetType(), wxBITMAP_TYPE_TIFF);
    EXPECT_EQ(shown.HasAlpha(), full.HasAlpha());
    EXPECT_EQ(shown.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH), full.GetWidth());
    EXPECT_EQ(shown.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_HEIGHT), full.GetHeight());
    for (const wxString& option : {wxIMAGE_OPTION_BITSPERSAMPLE, wxIMAGE_OPTION_SAMPLESPERPIXEL,
                                   wxIMAGE_OPTION_TIFF_PHOTOMETRIC})
      EXPECT_EQ(shown.GetOption(option), full.GetOption(option)) << option;
    // The middle of each quarter, well away from the edges the shrinking blends.
    for (const auto& [qx, qy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
      const int fx = full.GetWidth() * (1 + 2 * qx) / 4, fy = full.GetHeight() * (1 + 2 * qy) / 4;
      const int sx = shown.GetWidth() * (1 + 2 * qx) / 4, sy = shown.GetHeight() * (1 + 2 * qy) / 4;
      SCOPED_TRACE(testing::Message() << "quarter " << qx << "," << qy);
      EXPECT_NEAR(shown.GetRed(sx, sy), full.GetRed(fx, fy), 24);
      EXPECT_NEAR(shown.GetGreen(sx, sy), full.GetGreen(fx, fy), 24);
      EXPECT_NEAR(shown.GetBlue(sx, sy), full.GetBlue(fx, fy), 24);
      if (full.HasAlpha() && shown.HasAlpha()) {
        EXPECT_NEAR(shown.GetAlpha(sx, sy), full.GetAlpha(fx, fy), 8);
      }
    }
  }
}

// A picture within its box is the toolkit's own decode, and a broken file no picture.
TEST_F(TiffReader, SmallPicturesAndBrokenFiles) {
  test::TempDir dir;
  const std::string small = dir.writeFile("small.tif", zeroTiff(20, 10, 3));
  const wxImage shown = loadTiffShown(small, 64);
  ASSERT_TRUE(shown.IsOk());
  EXPECT_EQ(shown.GetSize(), wxSize(20, 10));
  EXPECT_FALSE(shown.HasOption(wxIMAGE_OPTION_ORIGINAL_WIDTH));

  // Cut inside its only strip, or inside its directory: no picture, as from the toolkit.
  const std::string whole = zeroTiff(400, 300, 1);
  EXPECT_FALSE(
      loadTiffShown(dir.writeFile("cut.tif", whole.substr(0, whole.size() - 40)), 64).IsOk());
  wxLogNull quiet;
  wxFileInputStream head(dir.writeFile("head.tif", whole.substr(0, 60)));
  wxImage none;
  EXPECT_FALSE(loadTiffToFit(head, -1, 64, 64, none));
  EXPECT_FALSE(none.IsOk());
}

}  // namespace
}  // namespace tsl
