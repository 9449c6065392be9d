// PNG files of any size whose picture is known without a decoder: eight bands of colour along
// its longer side, each a different colour in either half of the other side (bandColour),
// written row by row through zlib so that a panorama of 100,000 pixels costs no more than its
// compressed bytes. Any sound reduction keeps the middle of each band's half exactly.
#pragma once

#include <gtest/gtest.h>
#include <wx/image.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tsl::test {

enum class BandedPngKind {
  Rgb8,        // colour type 2
  Palette8,    // colour type 3, odd bands transparent through tRNS
  GreyAlpha8,  // colour type 4: grey = red, alpha as bandAlpha
  Rgb16,       // colour type 2 at 16 bits, each sample its byte twice
};

struct BandedPixel {
  std::uint8_t red, green, blue, alpha;
};

// The colour of band 0..7 in the first (false) or second (true) half across the bands.
inline BandedPixel bandColour(int band, bool bottom, BandedPngKind kind) {
  const auto r = static_cast<std::uint8_t>(band * 32 + (bottom ? 16 : 0));
  const auto g = static_cast<std::uint8_t>(255 - band * 24);
  const auto b = static_cast<std::uint8_t>(bottom ? 200 : 40);
  switch (kind) {
    case BandedPngKind::Palette8:
      return {r, g, b, static_cast<std::uint8_t>(band % 2 == 0 ? 255 : 96)};
    case BandedPngKind::GreyAlpha8:
      return {r, r, r, static_cast<std::uint8_t>(band % 2 == 0 ? 255 : 128 + band)};
    default:
      return {r, g, b, 255};
  }
}

inline void bandedPut32(std::string& s, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
}

inline void bandedChunk(std::string& png, const char* type, const std::string& data) {
  bandedPut32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  bandedPut32(png, static_cast<std::uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// width × height of bands, Adam7-interlaced when interlaced.
inline std::string bandedPng(std::uint32_t width, std::uint32_t height, BandedPngKind kind,
                             bool interlaced = false) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  bandedPut32(header, width);
  bandedPut32(header, height);
  const int colourType = kind == BandedPngKind::Palette8     ? 3
                         : kind == BandedPngKind::GreyAlpha8 ? 4
                                                             : 2;
  header.push_back(kind == BandedPngKind::Rgb16 ? 16 : 8);
  header.push_back(static_cast<char>(colourType));
  header += std::string{0, 0, static_cast<char>(interlaced ? 1 : 0)};
  bandedChunk(png, "IHDR", header);
  if (kind == BandedPngKind::Palette8) {
    std::string palette, transparency;
    for (int entry = 0; entry < 16; ++entry) {
      const BandedPixel p = bandColour(entry / 2, entry % 2 == 1, kind);
      palette += std::string{static_cast<char>(p.red), static_cast<char>(p.green),
                             static_cast<char>(p.blue)};
      transparency.push_back(static_cast<char>(p.alpha));
    }
    bandedChunk(png, "PLTE", palette);
    bandedChunk(png, "tRNS", transparency);
  }

  z_stream zip{};
  deflateInit(&zip, 1);
  std::string idat;
  std::vector<unsigned char> out(1 << 20);
  auto deflateSome = [&](const std::string& in, int flush) {
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zip.avail_in = static_cast<uInt>(in.size());
    do {
      zip.next_out = out.data();
      zip.avail_out = static_cast<uInt>(out.size());
      deflate(&zip, flush);
      idat.append(reinterpret_cast<const char*>(out.data()), out.size() - zip.avail_out);
    } while (zip.avail_out == 0 || (flush == Z_FINISH && zip.avail_in > 0));
  };
  // The rows of one pass: every pixel at x0 + k × dx of the rows y0 + k × dy. A row depends
  // only on its half when the bands run across, so each is made once.
  auto pass = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t dx, std::uint32_t dy) {
    if (x0 >= width || y0 >= height) return;
    const bool wide = width >= height;
    auto makeRow = [&](std::uint32_t y) {
      std::string row(1, '\0');
      for (std::uint32_t x = x0; x < width; x += dx) {
        const bool bottom = wide ? y >= height / 2 : x >= width / 2;
        const int band =
            static_cast<int>(std::uint64_t{wide ? x : y} * 8 / (wide ? width : height));
        const BandedPixel p = bandColour(band, bottom, kind);
        switch (kind) {
          case BandedPngKind::Rgb8:
            row += std::string{static_cast<char>(p.red), static_cast<char>(p.green),
                               static_cast<char>(p.blue)};
            break;
          case BandedPngKind::Palette8:
            row.push_back(static_cast<char>(band * 2 + (bottom ? 1 : 0)));
            break;
          case BandedPngKind::GreyAlpha8:
            row += std::string{static_cast<char>(p.red), static_cast<char>(p.alpha)};
            break;
          case BandedPngKind::Rgb16:
            for (const std::uint8_t v : {p.red, p.green, p.blue})
              row += std::string{static_cast<char>(v), static_cast<char>(v)};
            break;
        }
      }
      return row;
    };
    std::string made[2];
    int madeKey[2] = {-1, -1};
    for (std::uint32_t y = y0; y < height; y += dy) {
      // Across: the row's half. Along: its band and half are the same for every pixel.
      const int key =
          wide ? (y >= height / 2 ? 1 : 0) : static_cast<int>(std::uint64_t{y} * 8 / height);
      const int slot = wide ? key : 0;
      if (madeKey[slot] != key) {
        made[slot] = makeRow(y);
        madeKey[slot] = key;
      }
      deflateSome(made[slot], Z_NO_FLUSH);
    }
  };
  if (interlaced) {
    pass(0, 0, 8, 8);
    pass(4, 0, 8, 8);
    pass(0, 4, 4, 8);
    pass(2, 0, 4, 4);
    pass(0, 2, 2, 4);
    pass(1, 0, 2, 2);
    pass(0, 1, 1, 2);
  } else {
    pass(0, 0, 1, 1);
  }
  deflateSome(std::string(), Z_FINISH);
  deflateEnd(&zip);
  bandedChunk(png, "IDAT", idat);
  bandedChunk(png, "IEND", "");
  return png;
}

// The middle of every band's two halves in a fitted copy of a banded PNG of width × height
// holds the band's colour (and its alpha) exactly; the bands and halves are where they lie in
// the picture, none mirrored or swapped.
inline void expectBands(const wxImage& image, int width, int height, BandedPngKind kind) {
  ASSERT_TRUE(image.IsOk());
  const bool wide = width >= height;
  const bool transparent = kind == BandedPngKind::Palette8 || kind == BandedPngKind::GreyAlpha8;
  ASSERT_EQ(image.HasAlpha(), transparent);
  const int along = wide ? image.GetWidth() : image.GetHeight();
  const int across = wide ? image.GetHeight() : image.GetWidth();
  for (int band = 0; band < 8; ++band) {
    for (const bool second : {false, true}) {
      const int a = (2 * band + 1) * along / 16;
      const int b = second ? across * 3 / 4 : across / 4;
      const int x = wide ? a : b;
      const int y = wide ? b : a;
      const BandedPixel want = bandColour(band, second, kind);
      SCOPED_TRACE(testing::Message() << "band " << band << (second ? " second" : " first")
                                      << " half at " << x << ", " << y);
      EXPECT_EQ(image.GetRed(x, y), want.red);
      EXPECT_EQ(image.GetGreen(x, y), want.green);
      EXPECT_EQ(image.GetBlue(x, y), want.blue);
      if (transparent) {
        EXPECT_EQ(image.GetAlpha(x, y), want.alpha);
      }
    }
  }
}

}  // namespace tsl::test
