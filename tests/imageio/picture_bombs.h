// Picture files made in memory whose headers claim far more than their bytes hold, or whose
// decoding costs far more than their size: the fixtures of the guard tests and of the real
// program's table of such files. Each builder makes the whole file.
#pragma once

#include <wx/mstream.h>
#include <wx/zstream.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tsl::test {

inline void putLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline void putBe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A bitmap header as an icon stores it (its height counts the mask rows too), then pixelBytes
// bytes of pixels.
inline std::string iconDib(std::uint32_t width, std::uint32_t height, std::size_t pixelBytes) {
  std::string dib;
  putLe(dib, 40, 4);
  putLe(dib, width, 4);
  putLe(dib, height * 2, 4);
  putLe(dib, 1, 2);
  putLe(dib, 32, 2);
  dib += std::string(24, '\0');
  return dib + std::string(pixelBytes, '\x7F');
}

// A PNG's signature and header chunk, no pixels.
inline std::string pngHead(std::uint32_t width, std::uint32_t height) {
  std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  putBe(png, width, 4);
  putBe(png, height, 4);
  png += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
  return png;
}

// An icon file whose entries point at the images given by index into images.
inline std::string iconOf(const std::vector<std::string>& images,
                          const std::vector<int>& entryImages) {
  std::string out;
  putLe(out, 0, 2);
  putLe(out, 1, 2);
  putLe(out, static_cast<std::uint32_t>(entryImages.size()), 2);
  std::vector<std::uint32_t> offsets;
  std::uint32_t at = 6 + 16 * static_cast<std::uint32_t>(entryImages.size());
  for (const std::string& image : images) {
    offsets.push_back(at);
    at += static_cast<std::uint32_t>(image.size());
  }
  for (const int image : entryImages) {
    out += std::string("\0\0\0\0\1\0\x20\0", 8);
    putLe(out, static_cast<std::uint32_t>(images[image].size()), 4);
    putLe(out, offsets[image], 4);
  }
  for (const std::string& image : images) out += image;
  return out;
}

// A BMP header (14 + 40 bytes) and count bytes of pixels.
inline std::string bmpOf(std::uint32_t width, std::uint32_t height, int bits,
                         std::uint32_t compression, std::size_t count) {
  std::string bmp = "BM";
  putLe(bmp, static_cast<std::uint32_t>(54 + count), 4);
  putLe(bmp, 0, 4);
  putLe(bmp, 54, 4);
  putLe(bmp, 40, 4);
  putLe(bmp, width, 4);
  putLe(bmp, height, 4);
  putLe(bmp, 1, 2);
  putLe(bmp, static_cast<std::uint32_t>(bits), 2);
  putLe(bmp, compression, 4);
  bmp += std::string(20, '\0');
  return bmp + std::string(count, '\x40');
}

// A TGA header (18 bytes) of the image type at 24 bits a pixel, then count bytes of pixels.
inline std::string tgaOf(std::uint32_t width, std::uint32_t height, int imageType,
                         std::size_t count) {
  std::string tga(2, '\0');
  tga += static_cast<char>(imageType);
  tga += std::string(9, '\0');
  putLe(tga, width, 2);
  putLe(tga, height, 2);
  tga += '\x18';
  tga += '\x20';  // rows from the top
  return tga + std::string(count, '\x40');
}

// A version 5 PCX header (128 bytes) of 8-bit pixels in planes planes, rows of lineBytes bytes
// each, stored plainly (encoding 0) or run-length encoded (1), then count bytes of data.
inline std::string pcxOf(std::uint32_t width, std::uint32_t height, int planes,
                         std::uint32_t lineBytes, int encoding, std::size_t count) {
  std::string pcx{'\x0A', '\x05', static_cast<char>(encoding), '\x08'};
  putLe(pcx, 0, 4);
  putLe(pcx, width - 1, 2);
  putLe(pcx, height - 1, 2);
  pcx += std::string(53, '\0');
  pcx += static_cast<char>(planes);
  putLe(pcx, lineBytes, 2);
  pcx += std::string(128 - pcx.size(), '\0');
  return pcx + std::string(count, '\x40');
}

// A baseline or progressive JPEG whose every block is coded in two bits: one Huffman code for
// a DC difference of 0 and one for the end of the block. The components come interleaved in
// one scan or one scan each; withData false stops after the first scan header.
inline std::string jpegFile(std::uint8_t frameMarker, std::uint32_t width, std::uint32_t height,
                            const std::vector<std::uint8_t>& sampling, bool scanPerComponent,
                            bool withData = false) {
  std::string jpeg("\xFF\xD8\xFF\xDB\0\x43\0", 7);
  jpeg += std::string(64, '\x01');
  jpeg += '\xFF';
  jpeg += static_cast<char>(frameMarker);
  putBe(jpeg, static_cast<std::uint32_t>(8 + 3 * sampling.size()), 2);
  jpeg += '\x08';
  putBe(jpeg, height, 2);
  putBe(jpeg, width, 2);
  jpeg += static_cast<char>(sampling.size());
  for (std::size_t c = 0; c < sampling.size(); ++c) {
    jpeg += static_cast<char>(c + 1);
    jpeg += static_cast<char>(sampling[c]);
    jpeg += '\0';
  }
  // DC table 0 and AC table 0, each a single one-bit code for symbol 0.
  for (const char table : {'\x00', '\x10'})
    jpeg += std::string("\xFF\xC4\0\x14", 4) + table + '\x01' + std::string(15, '\0') + '\0';
  const std::size_t scans = scanPerComponent ? sampling.size() : 1;
  const std::size_t blocks = ((width + 7) / 8) * ((height + 7) / 8);
  for (std::size_t scan = 0; scan < scans; ++scan) {
    const std::size_t components = scanPerComponent ? 1 : sampling.size();
    jpeg += std::string("\xFF\xDA", 2);
    putBe(jpeg, static_cast<std::uint32_t>(6 + 2 * components), 2);
    jpeg += static_cast<char>(components);
    for (std::size_t c = 0; c < components; ++c) {
      jpeg += static_cast<char>(scan + c + 1);
      jpeg += '\0';
    }
    jpeg += std::string("\0\x3F\0", 3);
    if (!withData) return jpeg;
    jpeg += std::string((blocks * components * 2 + 7) / 8, '\0');
  }
  return jpeg + "\xFF\xD9";
}

// A lossless WebP whose every pixel costs no bit: each of its five prefix codes holds one
// symbol. 30 bytes for any size.
inline std::string losslessWebp(std::uint32_t width, std::uint32_t height) {
  std::string chunk = "\x2F";
  putLe(chunk, (width - 1) | ((height - 1) << 14), 4);
  // No transform, no colour cache, no meta codes, then five simple codes of one 1-bit symbol.
  chunk += std::string("\x88\x88\x08\0\0", 5);
  std::string webp = "RIFF";
  putLe(webp, static_cast<std::uint32_t>(4 + 8 + chunk.size()), 4);
  webp += "WEBPVP8L";
  putLe(webp, static_cast<std::uint32_t>(chunk.size()), 4);
  return webp + chunk;
}

// A baseline progressive JPEG (SOF2) of three full-sampled components: a first DC scan of all
// three, then one scan of the AC coefficients of each, every block coded in one bit per scan.
inline std::string progressiveJpeg(std::uint32_t width, std::uint32_t height) {
  std::string jpeg = jpegFile(0xC2, width, height, {0x11, 0x11, 0x11}, false);
  // jpegFile stops after the first scan header; its spectral selection (0..63) becomes the
  // DC-only first scan's.
  jpeg[jpeg.size() - 2] = '\0';
  const std::size_t blocks = ((width + 7) / 8) * ((height + 7) / 8);
  jpeg += std::string((blocks * 3 + 7) / 8, '\0');
  for (int c = 0; c < 3; ++c) {
    jpeg += std::string("\xFF\xDA\0\x08\x01", 5);
    jpeg += static_cast<char>(c + 1);
    jpeg += std::string("\0\x01\x3F\0", 4);
    jpeg += std::string((blocks + 7) / 8, '\0');
  }
  return jpeg + "\xFF\xD9";
}

inline std::uint32_t pngCrc(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// An RGB PNG of width x height whose first rows are given, black, deflated to almost nothing:
// with every row it is a whole sound picture, with fewer a header that claims more.
inline std::string blackPng(std::uint32_t width, std::uint32_t height, std::uint32_t rows) {
  auto chunk = [](std::string& png, const char* type, const std::string& data) {
    putBe(png, static_cast<std::uint32_t>(data.size()), 4);
    const std::string typed = type + data;
    png += typed;
    putBe(png, pngCrc(typed), 4);
  };
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  putBe(header, width, 4);
  putBe(header, height, 4);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
  chunk(png, "IHDR", header);
  wxMemoryOutputStream deflated;
  {
    wxZlibOutputStream zlib(deflated, 9, wxZLIB_ZLIB);
    const std::string row(std::size_t{width} * 3 + 1, '\0');  // filter byte, then pixels
    for (std::uint32_t i = 0; i < rows; ++i) zlib.Write(row.data(), row.size());
  }
  std::string data(static_cast<std::size_t>(deflated.GetLength()), '\0');
  deflated.CopyTo(data.data(), data.size());
  chunk(png, "IDAT", data);
  chunk(png, "IEND", "");
  return png;
}

// An 8-bit run-length bitmap (BI_RLE8) of width x height in one grey that codes every pixel, in
// runs of at most 255 and an end of line after each row: the fewest bytes that format allows,
// a sound file that still takes its decoder the whole picture's time.
inline std::string runLengthBmp(std::uint32_t width, std::uint32_t height) {
  std::string row;
  for (std::uint32_t left = width; left > 0;) {
    const std::uint32_t run = left < 255 ? left : 255;
    row += static_cast<char>(run);
    row += '\x01';
    left -= run;
  }
  row += std::string(2, '\0');
  const std::size_t pixels = row.size() * height + 2;
  std::string bmp = "BM";
  putLe(bmp, static_cast<std::uint32_t>(54 + 1024 + pixels), 4);
  putLe(bmp, 0, 4);
  putLe(bmp, 54 + 1024, 4);
  putLe(bmp, 40, 4);
  putLe(bmp, width, 4);
  putLe(bmp, height, 4);
  putLe(bmp, 1, 2);
  putLe(bmp, 8, 2);
  putLe(bmp, 1, 4);  // BI_RLE8
  putLe(bmp, static_cast<std::uint32_t>(pixels), 4);
  bmp += std::string(16, '\0');
  for (std::uint32_t i = 0; i < 256; ++i) putLe(bmp, i * 0x010101u, 4);
  bmp.reserve(bmp.size() + pixels);
  for (std::uint32_t y = 0; y < height; ++y) bmp += row;
  return bmp + std::string("\0\x01", 2);
}

}  // namespace tsl::test
