// Small TIFF and JPEG byte builders for the camera-facts and camera-raw tests: each case lays
// out just the directories and streams that show its point.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "support/build_tree.h"

namespace tsl::test {

struct TiffField {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::uint32_t value;  // the value itself when it fits in four bytes, else its offset
};

// A TIFF block grown as it is written; IFD0 at 8 unless the caller writes another offset.
class TiffBytes {
 public:
  explicit TiffBytes(bool bigEndian, std::uint16_t magic = 42) : big_(bigEndian) {
    bytes.resize(8);
    bytes[0] = bytes[1] = big_ ? 'M' : 'I';
    u16(2, magic);
    u32(4, 8);
  }

  void u16(std::size_t at, std::uint32_t v) {
    grow(at + 2);
    bytes[at + (big_ ? 1 : 0)] = static_cast<std::uint8_t>(v);
    bytes[at + (big_ ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
  }
  void u32(std::size_t at, std::uint32_t v) {
    grow(at + 4);
    for (int i = 0; i < 4; ++i)
      bytes[at + (big_ ? 3 - i : i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void raw(std::size_t at, const std::string& text) {
    grow(at + text.size());
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  void raw(std::size_t at, const std::vector<std::uint8_t>& data) {
    grow(at + data.size());
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // Two 32-bit numbers at `at`: a rational.
  void rational(std::size_t at, std::uint32_t numerator, std::uint32_t denominator) {
    u32(at, numerator);
    u32(at + 4, denominator);
  }
  // A directory at `at`; returns the offset just past its next-directory pointer.
  std::size_t ifd(std::size_t at, const std::vector<TiffField>& fields, std::uint32_t next = 0) {
    u16(at, static_cast<std::uint32_t>(fields.size()));
    std::size_t p = at + 2;
    for (const TiffField& f : fields) {
      u16(p, f.tag);
      u16(p + 2, f.type);
      u32(p + 4, f.count);
      if ((f.type == 3 || f.type == 8) && f.count == 1)
        u16(p + 8, f.value);
      else if ((f.type == 1 || f.type == 7) && f.count == 1)
        grow(p + 9), bytes[p + 8] = static_cast<std::uint8_t>(f.value);
      else
        u32(p + 8, f.value);
      p += 12;
    }
    u32(p, next);
    return p + 4;
  }
  void grow(std::size_t size) {
    if (bytes.size() < size) bytes.resize(size);
  }

  std::vector<std::uint8_t> bytes;

 private:
  bool big_;
};

// A JPEG stream of the given frame: SOI, an optional leading frame marker, the frame header
// (SOF of `frame` kind), a tiny scan and EOI, padded to at least `length` bytes.
inline std::vector<std::uint8_t> jpegStream(std::uint16_t width, std::uint16_t height,
                                            std::uint8_t frame = 0xC0, std::size_t length = 0) {
  std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00};
  const std::vector<std::uint8_t> sof = {0xFF,
                                         frame,
                                         0x00,
                                         0x0B,
                                         0x08,
                                         static_cast<std::uint8_t>(height >> 8),
                                         static_cast<std::uint8_t>(height),
                                         static_cast<std::uint8_t>(width >> 8),
                                         static_cast<std::uint8_t>(width),
                                         0x01,
                                         0x01,
                                         0x11,
                                         0x00};
  out.insert(out.end(), sof.begin(), sof.end());
  const std::vector<std::uint8_t> scan = {0xFF, 0xDA, 0x00, 0x08, 0x01,
                                          0x01, 0x00, 0x00, 0x3F, 0x00};
  out.insert(out.end(), scan.begin(), scan.end());
  while (out.size() + 2 < length) out.push_back(0x00);
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

inline std::filesystem::path exifFixtures() {
  return tsl::test::sourceDir() / "tests" / "formats" / "fixtures" / "images" / "exif";
}

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path,
                                           std::size_t limit = SIZE_MAX) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (bytes.size() > limit) bytes.resize(limit);
  return bytes;
}

}  // namespace tsl::test
