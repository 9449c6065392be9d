/*
 * Recognises JPEG 2000 data by its leading bytes and reads its basic facts from the headers alone,
 * without decoding a sample. A JP2 file is walked box by box to its code stream, a bare stream
 * starts at byte 0, and both then share one path through the marker segments. Two size rules
 * complete it: one picks how often a picture is halved, the other uses that result to decide about
 * threads.
 */
#include "formats/pictures/jpeg2000.h"

#include "core/byte_order.h"

#include <cstring>

namespace tsl {

namespace {

constexpr std::uint8_t kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                            0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr std::uint8_t kCodeStreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};

bool startsWithCodeStream(const std::uint8_t* data, std::size_t size) {
  return size >= 4 && std::memcmp(data, kCodeStreamStart, 4) == 0;
}

}  // namespace

bool isJpeg2000(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return false;
  if (size >= 12 && std::memcmp(data, kJp2Signature, 12) == 0) return true;
  return startsWithCodeStream(data, size);
}

Jpeg2000Header parseJpeg2000Header(const std::uint8_t* data, std::size_t size) {
  Jpeg2000Header header;
  if (data == nullptr) return header;
  const bool jp2 = size >= 12 && std::memcmp(data, kJp2Signature, 12) == 0;
  if (!jp2 && !startsWithCodeStream(data, size)) return header;

  std::size_t start = 0;
  if (jp2) {
    header.isJp2 = true;
    bool found = false;
    std::size_t at = 0;
    while (!found) {
      if (size - at < 8) break;
      std::uint64_t length = readBe32(data + at);
      const std::uint8_t* type = data + at + 4;
      std::size_t headerSize = 8;
      // A length of 1 means the real one follows in 64 bits; 0 means the box runs to the end of
      // the data.
      if (length == 1) {
        if (size - at < 16) break;
        length = readBe64(data + at + 8);
        headerSize = 16;
      } else if (length == 0) {
        length = size - at;
      }
      if (std::memcmp(type, "ftyp", 4) == 0 && size - at >= headerSize + 4)
        header.isJpx = std::memcmp(data + at + headerSize, "jpx ", 4) == 0;
      if (std::memcmp(type, "jp2c", 4) == 0) {
        start = at + headerSize;
        if (size < start || size - start < 4 || !startsWithCodeStream(data + start, size - start))
          return header;
        found = true;
        break;
      }
      // A length below the box's own header could stall the walk, and one past the end would make
      // size - at wrap.
      if (length > size - at || length < headerSize) break;
      at += static_cast<std::size_t>(length);
      if (size - at < 8) break;
    }
    if (!found) return header;
  }

  const std::uint8_t* cs = data + start;
  const std::size_t csSize = size - start;
  if (csSize < 47) return header;
  const std::uint32_t lsiz = readBe16(cs + 4);
  const std::uint32_t rsiz = readBe16(cs + 6);
  const std::uint32_t xsiz = readBe32(cs + 8);
  const std::uint32_t ysiz = readBe32(cs + 12);
  const std::uint32_t xosiz = readBe32(cs + 16);
  const std::uint32_t yosiz = readBe32(cs + 20);
  const std::uint32_t csiz = readBe16(cs + 40);
  header.components = static_cast<std::uint16_t>(csiz);
  if (xsiz <= xosiz || ysiz <= yosiz || csiz == 0) return header;
  header.width = xsiz - xosiz;
  header.height = ysiz - yosiz;
  // The low seven bits hold the depth minus one, so 7 means 8 bits; only the first component is
  // read.
  header.bitDepth = (cs[42] & 0x7F) + 1;
  header.highThroughput = (rsiz & 0x4000) != 0;
  header.valid = true;

  // A segment length counts its own two bytes but not the marker, so a size segment of 47 puts the
  // next marker at 51. The header is already valid here: trouble further on only leaves levels and
  // reversible at their defaults.
  std::size_t at = 4 + static_cast<std::size_t>(lsiz);
  if (csSize < 8 + static_cast<std::size_t>(lsiz)) return header;
  while (true) {
    if (cs[at] != 0xFF) break;
    const std::uint8_t code = cs[at + 1];
    if (code == 0x90 || code == 0x93) break;
    const std::uint32_t length = readBe16(cs + at + 2);
    if (code == 0x52 && length >= 12 && csSize - at >= 14) {
      header.levels = cs[at + 9];
      header.reversible = cs[at + 13] == 1;
      break;
    }
    if (length < 2) break;
    at += length + 2;
    if (at > csSize || csSize - at < 4) break;
  }
  return header;
}

bool jpeg2000Threaded(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  const int r =
      jpeg2000Reduction(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height));
  if (r >= 32) return false;
  const std::uint64_t add = (std::uint64_t{1} << r) - 1;
  return ((width + add) >> r) * ((height + add) >> r) >= kJpeg2000ThreadedPixels;
}

int jpeg2000Reduction(std::int64_t width, std::int64_t height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  const auto w = static_cast<unsigned __int128>(width);
  const auto h = static_cast<unsigned __int128>(height);
  for (int r = 0; r < 32; ++r) {
    // Adding 2^r - 1 rounds the halved side up: 8001 by 5000 is 40,005,000 pixels, so r = 1 gives
    // 4001 by 2500. In 128 bits the product of two 63-bit sides cannot overflow.
    const unsigned __int128 add = (static_cast<unsigned __int128>(1) << r) - 1;
    if (((w + add) >> r) * ((h + add) >> r) <= 40000000) return r;
  }
  return 32;
}

}  // namespace tsl
