// PNG files of one colour, of any size up to the largest the handlers allow, made here so that
// the picture tests need no tool: a large one compresses to a few hundred kilobytes.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace tsl::test {

inline void flatPngPut32(std::string& s, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
}

inline std::string flatPngChunk(const char* type, const std::string& data) {
  std::string chunk;
  flatPngPut32(chunk, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  chunk += body;
  flatPngPut32(chunk, static_cast<std::uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  return chunk;
}

// width × height of one colour: 0xRRGGBB, with alpha (RGBA, alpha as given) when withAlpha.
inline std::string flatPng(int width, int height, std::uint32_t colour, bool withAlpha = false,
                           unsigned char alpha = 0xFF) {
  const int channels = withAlpha ? 4 : 3;
  std::string pixel{static_cast<char>(colour >> 16), static_cast<char>(colour >> 8),
                    static_cast<char>(colour)};
  if (withAlpha) pixel.push_back(static_cast<char>(alpha));
  std::string row(1, '\0');
  row.reserve(1 + static_cast<std::size_t>(width) * channels);
  for (int x = 0; x < width; ++x) row += pixel;
  std::string rows;
  rows.reserve(row.size() * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows += row;
  uLongf packed = compressBound(rows.size());
  std::string idat(packed, '\0');
  compress2(reinterpret_cast<Bytef*>(idat.data()), &packed,
            reinterpret_cast<const Bytef*>(rows.data()), rows.size(), 1);
  idat.resize(packed);
  std::string header;
  flatPngPut32(header, static_cast<std::uint32_t>(width));
  flatPngPut32(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08", 1) + std::string(1, withAlpha ? 6 : 2) + std::string(3, '\0');
  return std::string("\x89PNG\r\n\x1a\n", 8) + flatPngChunk("IHDR", header) +
         flatPngChunk("IDAT", idat) + flatPngChunk("IEND", "");
}

}  // namespace tsl::test
