/*
 * Reads a Radiance picture from memory and writes it as 8-bit sRGB rows, top row first. The header
 * parser settles the size, the axis order and directions, the colour space and where the scanlines
 * begin. The decoder then unpacks one scanline at a time into a 4-byte-per-pixel buffer, scales
 * the mantissas by the shared exponent, converts XYZ if needed and places each pixel by the
 * header's orientation. Scanlines have no index, so each must be read fully to find the next. A
 * failure midway returns false with the image partly written.
 */
#include "formats/pictures/radiance_hdr.h"

#include "core/byte_order.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace tsl {

namespace {

constexpr std::size_t kHdrHeaderWindow = 65'536;
constexpr std::uint32_t kHdrMaxSide = 32'768;
constexpr std::uint64_t kHdrMaxPixels = 134'217'728;

// The signature must end here, so a longer word such as "#?RGBEX" is not taken for "#?RGBE".
bool hdrSignatureEnd(std::uint8_t c) { return c == ' ' || c == '\r' || c == '\n'; }

// One "<sign><axis> <digits>" part of the resolution line.
bool hdrResolutionPart(const std::uint8_t* data, std::size_t end, std::size_t& pos, char& sign,
                       char& axis, std::uint32_t& value) {
  // Needs pos <= end, or the subtraction would wrap; the parser keeps to that at both calls.
  if (end - pos < 3) return false;
  sign = static_cast<char>(data[pos]);
  axis = static_cast<char>(data[pos + 1]);
  if ((sign != '-' && sign != '+') || (axis != 'X' && axis != 'Y') || data[pos + 2] != ' ')
    return false;
  pos += 3;
  std::uint64_t v = 0;
  std::size_t digits = 0;
  while (pos < end && data[pos] >= '0' && data[pos] <= '9') {
    v = v * 10 + (data[pos] - '0');
    // Testing after each digit keeps v below 2^32 before the next multiplication, so a long row of
    // digits cannot overflow 64 bits.
    if (v > 0xFFFFFFFFu) return false;
    ++pos;
    ++digits;
  }
  if (digits == 0) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

// Fills one scanline of n pixels (4 bytes each) from pos; false when the data is malformed
// or ends too soon.
bool hdrReadScanline(const std::uint8_t* data, std::size_t size, std::size_t& pos,
                     std::uint8_t* line, std::size_t n) {
  // A run-length scanline opens with 2, 2 and its length in two bytes: for 1000 pixels that is 2 2
  // 3 232, as 3 * 256 + 232 = 1000. When any part does not fit, pos has not moved and the same
  // bytes are read as plain pixels below.
  if (n >= 8 && n <= 32'767 && size - pos >= 4 && data[pos] == 2 && data[pos + 1] == 2 &&
      data[pos + 2] < 128 && (std::size_t{data[pos + 2]} << 8 | data[pos + 3]) == n) {
    pos += 4;
    // The four components are stored one after another, each as its own series of runs covering
    // all n pixels, and are interleaved here with a stride of 4. A run may not cross into the next
    // component.
    for (int component = 0; component < 4; ++component) {
      std::size_t filled = 0;
      while (filled < n) {
        if (pos >= size) return false;
        const std::uint8_t code = data[pos++];
        // Codes above 128 repeat one byte, so 131 means three copies; 1 to 128 announce that many
        // literal bytes, and 0 is refused.
        if (code > 128) {
          const std::size_t count = code - 128u;
          if (count > n - filled || pos >= size) return false;
          const std::uint8_t value = data[pos++];
          for (std::size_t k = 0; k < count; ++k) line[(filled + k) * 4 + component] = value;
          filled += count;
        } else {
          const std::size_t count = code;
          if (count == 0 || count > n - filled || size - pos < count) return false;
          for (std::size_t k = 0; k < count; ++k)
            line[(filled + k) * 4 + component] = data[pos + k];
          pos += count;
          filled += count;
        }
      }
    }
    return true;
  }
  std::size_t filled = 0;
  int shift = 0;
  while (filled < n) {
    if (size - pos < 4) return false;
    const std::uint8_t* px = data + pos;
    pos += 4;
    // Mantissas 1, 1, 1 mark a repeat of the previous pixel. Repeats in direct succession supply
    // higher bytes of the count: fourth bytes 5 and then 2 add 5 + 2 * 256 = 517 copies. A fourth
    // repeat in a row is refused, and so is one at the start of a scanline, which has no pixel to
    // copy.
    if (px[0] == 1 && px[1] == 1 && px[2] == 1) {
      if (filled == 0 || shift > 16) return false;
      const std::uint64_t count = std::uint64_t{px[3]} << shift;
      if (count > n - filled) return false;
      for (std::uint64_t k = 0; k < count; ++k) {
        std::memcpy(line + filled * 4, line + (filled - 1) * 4, 4);
        ++filled;
      }
      shift += 8;
    } else {
      std::memcpy(line + filled * 4, px, 4);
      ++filled;
      // An ordinary pixel ends the succession, so the next repeat counts from its low byte again.
      shift = 0;
    }
  }
  return true;
}

}  // namespace

bool isRadianceHdr(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return false;
  // Eleven bytes cover the ten of the tag and the one that must end it.
  if (size >= 11 && hasTag(data, "#?RADIANCE") && hdrSignatureEnd(data[10])) return true;
  if (size >= 7 && hasTag(data, "#?RGBE") && hdrSignatureEnd(data[6])) return true;
  return false;
}

RadianceHeader parseRadianceHeader(const std::uint8_t* data, std::size_t size) {
  RadianceHeader header;
  if (!isRadianceHdr(data, size)) return header;
  const std::size_t window = size < kHdrHeaderWindow ? size : kHdrHeaderWindow;
  // The signature line is skipped without further checks.
  const auto* lf = static_cast<const std::uint8_t*>(std::memchr(data, '\n', window));
  if (lf == nullptr) return header;
  std::size_t pos = static_cast<std::size_t>(lf - data) + 1;
  bool xyze = false;
  // Walks the header lines up to the empty one. Without a FORMAT line the data counts as RGB; with
  // several, the last decides.
  while (true) {
    lf = static_cast<const std::uint8_t*>(std::memchr(data + pos, '\n', window - pos));
    if (lf == nullptr) return header;
    std::size_t end = static_cast<std::size_t>(lf - data);
    const std::size_t next = end + 1;
    // With CRLF endings the blank line holds just a CR, which must go for the line to count as
    // empty.
    if (end > pos && data[end - 1] == '\r') --end;
    const std::string_view line(reinterpret_cast<const char*>(data + pos), end - pos);
    pos = next;
    if (line.empty()) break;
    if (line.size() >= 8 && line.starts_with("FORMAT=")) {
      if (line == "FORMAT=32-bit_rle_rgbe") {
        xyze = false;
      } else if (line == "FORMAT=32-bit_rle_xyze") {
        xyze = true;
      } else {
        // An unknown pixel format refuses the picture, whereas other header lines, exposure among
        // them, are passed over.
        return header;
      }
    }
  }
  char sign1 = 0, axis1 = 0, sign2 = 0, axis2 = 0;
  std::uint32_t first = 0, second = 0;
  // The resolution line is bounded by the data's size, not by the header window.
  if (!hdrResolutionPart(data, size, pos, sign1, axis1, first)) return header;
  if (pos >= size || data[pos] != ' ') return header;
  ++pos;
  if (!hdrResolutionPart(data, size, pos, sign2, axis2, second)) return header;
  if (axis1 == axis2) return header;
  if (pos < size && data[pos] == '\r') ++pos;
  if (pos >= size || data[pos] != '\n') return header;
  ++pos;
  // For "-Y 600 +X 800" the first number is the height: 600 rows of 800 pixels, top row first,
  // left to right. With X named first, each scanline is a column.
  const bool rowsFirst = axis1 == 'Y';
  const char ySign = rowsFirst ? sign1 : sign2;
  const char xSign = rowsFirst ? sign2 : sign1;
  const std::uint32_t width = rowsFirst ? second : first;
  const std::uint32_t height = rowsFirst ? first : second;
  if (width < 1 || width > kHdrMaxSide || height < 1 || height > kHdrMaxSide) return header;
  if (std::uint64_t{width} * height > kHdrMaxPixels) return header;
  // Fields are set after the last check, so a refused header keeps its defaults.
  header.xyze = xyze;
  header.rowsFirst = rowsFirst;
  header.topDown = ySign == '-';
  header.leftToRight = xSign == '+';
  header.width = width;
  header.height = height;
  header.dataOffset = pos;
  header.valid = true;
  return header;
}

bool decodeRadianceHdr(const std::uint8_t* data, std::size_t size, DecodedImage& image) {
  const RadianceHeader h = parseRadianceHeader(data, size);
  if (!h.valid) return false;
  // Every scanline takes at least one 4-byte pixel (repeat codes can fill the rest): data too
  // short for that is refused before the picture's buffer is made.
  const std::uint64_t scanlines = h.rowsFirst ? h.height : h.width;
  // The parser leaves dataOffset no greater than size, so the subtraction cannot wrap.
  if ((size - h.dataOffset) / 4 < scanlines) return false;
  if (!image.allocate(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height),
                      false))
    return false;
  // n is the length of a scanline and count the number of scanlines; for column pictures n is the
  // height.
  const std::size_t n = h.rowsFirst ? h.width : h.height;
  const std::size_t count = h.rowsFirst ? h.height : h.width;
  std::vector<std::uint8_t> line;
  try {
    line.resize(n * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // 2^(e − 136) for every exponent byte, once per picture rather than once per pixel.
  float scale[256];
  scale[0] = 0.0F;
  // 136 is the exponent bias of 128 plus 8, because the mantissas are whole numbers standing for
  // 256ths. Exponent 129 with mantissa 128 gives 128 * 2^-7 = 1.0.
  for (int e = 1; e < 256; ++e) scale[e] = std::ldexp(1.0F, e - 136);
  std::size_t pos = static_cast<std::size_t>(h.dataOffset);
  std::uint8_t* rgb = image.rgb.data();
  for (std::size_t i = 0; i < count; ++i) {
    if (!hdrReadScanline(data, size, pos, line.data(), n)) return false;
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint8_t* px = line.data() + j * 4;
      float v[3] = {0.0F, 0.0F, 0.0F};
      // A zero exponent means black whatever the mantissas hold.
      if (px[3] != 0) {
        const float f = scale[px[3]];
        v[0] = static_cast<float>(px[0]) * f;
        v[1] = static_cast<float>(px[1]) * f;
        v[2] = static_cast<float>(px[2]) * f;
        if (h.xyze) {
          const float x = v[0], y = v[1], z = v[2];
          // Converts XYZ to linear sRGB primaries. Results may be negative or above 1 and go to
          // linearToSrgb8 as they are.
          v[0] = 3.2404542F * x - 1.5371385F * y - 0.4985314F * z;
          v[1] = -0.9692660F * x + 1.8760108F * y + 0.0415560F * z;
          v[2] = 0.0556434F * x - 0.2040259F * y + 1.0572252F * z;
        }
      }
      std::size_t x, y;
      if (h.rowsFirst) {
        // A reversed axis counts from the far end: with "-X", j = 0 lands in column width - 1.
        x = h.leftToRight ? j : h.width - 1 - j;
        y = h.topDown ? i : h.height - 1 - i;
      } else {
        x = h.leftToRight ? i : h.width - 1 - i;
        y = h.topDown ? j : h.height - 1 - j;
      }
      std::uint8_t* out = rgb + (y * h.width + x) * 3;
      out[0] = linearToSrgb8(v[0]);
      out[1] = linearToSrgb8(v[1]);
      out[2] = linearToSrgb8(v[2]);
    }
  }
  return true;
}

}  // namespace tsl
