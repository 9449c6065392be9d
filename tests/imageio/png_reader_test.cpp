#include "imageio/png_reader.h"

#include "imageio/beyond_bounds.h"
#include "imageio/image_handlers.h"
#include "imageio/toolkit_handlers.h"
#include "support/banded_png.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <zlib.h>

#include <string>
#include <utility>

namespace tsl {
namespace {

class PngReader : public testing::Test {
 protected:
  static void SetUpTestSuite() { registerImageHandlers(); }
  static void TearDownTestSuite() { wxImage::CleanUpHandlers(); }
};

wxImage loadFitted(const std::string& bytes, int box) {
  wxLogNull quiet;
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxImage image;
  if (box > 0) {
    image.SetOption(kImageOptionFitWidth, box);
    image.SetOption(kImageOptionFitHeight, box);
  }
  if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY, -1)) return {};
  return image;
}

// A PNG wider or taller than the toolkit's reader may hold, whose pixels are within the bounds,
// is read in rows straight into its box: every kind of row, interlaced too. Asked for whole it
// stays beyond the bounds, and so does one whose pixels are.
TEST_F(PngReader, APanoramaIsReadInRowsIntoItsBox) {
  using Kind = test::BandedPngKind;
  struct Case {
    std::uint32_t width, height;
    Kind kind;
    bool interlaced;
    wxSize fitted;
  } cases[] = {
      {100000, 500, Kind::Rgb8, false, {1000, 5}},
      {500, 100000, Kind::GreyAlpha8, false, {5, 1000}},
      {40000, 800, Kind::Palette8, false, {1000, 20}},
      {40000, 800, Kind::Rgb16, true, {1000, 20}},
      {33000, 330, Kind::Palette8, true, {1000, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << " x " << c.height << " kind " << static_cast<int>(c.kind)
                 << (c.interlaced ? " interlaced" : ""));
    const std::string bytes = test::bandedPng(c.width, c.height, c.kind, c.interlaced);
    const wxImage image = loadFitted(bytes, 1000);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetSize(), c.fitted);
    EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH), static_cast<int>(c.width));
    EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_HEIGHT), static_cast<int>(c.height));
    test::expectBands(image, static_cast<int>(c.width), static_cast<int>(c.height), c.kind);
    EXPECT_FALSE(loadFitted(bytes, 0).IsOk());
    // A member of an archive with this header is worth extracting: it can be shown.
    EXPECT_FALSE(
        pictureHeaderRefused(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  // Beyond the pixels of the bounds, or a side beyond a row's: refused by the header.
  for (const auto& [width, height] : {std::pair{40000u, 40000u}, std::pair{2000000u, 8u}}) {
    const std::string bytes = test::bandedPng(width, 1, Kind::Rgb8).substr(0, 33);
    std::string header = bytes;
    for (int i = 0; i < 4; ++i) header[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    EXPECT_TRUE(
        pictureHeaderRefused(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()))
        << width << " x " << height;
  }
}

// An interlaced one is put together whole before it is reduced: one that would take more than a
// decoder may hold is refused as beyond the bounds, before its rows are read.
TEST_F(PngReader, AnInterlacedPanoramaIsHeldWholeOnlyWithinTheBounds) {
  std::string bytes = test::bandedPng(40000, 1, test::BandedPngKind::Palette8, true);
  const std::uint32_t height = 3000;  // 480 MB of rows at four bytes a pixel
  for (int i = 0; i < 4; ++i) bytes[20 + i] = static_cast<char>(height >> (24 - 8 * i));
  const std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
  for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  takeBeyondBounds();
  EXPECT_FALSE(loadFitted(bytes, 1000).IsOk());
  EXPECT_TRUE(takeBeyondBounds());
}

// Damaged or cut short rows fail the load rather than show a picture made up of nothing.
TEST_F(PngReader, ADamagedPanoramaFails) {
  std::string bytes = test::bandedPng(40000, 300, test::BandedPngKind::Rgb8);
  EXPECT_FALSE(loadFitted(bytes.substr(0, bytes.size() / 2), 800).IsOk());
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
  EXPECT_FALSE(loadFitted(bytes, 800).IsOk());
}

}  // namespace
}  // namespace tsl
