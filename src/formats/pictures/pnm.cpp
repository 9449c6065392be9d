/*
 * Reads the Netpbm family, P1 to P7 and the floating-point PF and Pf, into 8-bit RGB with an
 * optional alpha plane. The two bytes after the leading P select one of three header parsers,
 * which fill the same header structure and set valid last, once every check has passed. The
 * decoder starts from that header, compares the bytes present with the bytes the picture needs,
 * allocates, and only then runs the sample reader for text, binary or float data. The sample
 * readers rely on those checks and are not meant to be called without them.
 */
#include "formats/pictures/pnm.h"

#include "core/byte_order.h"

#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace tsl {

namespace {

// The header has to be complete within this many leading bytes; a long comment that pushes a
// number past them makes the picture invalid.
constexpr std::size_t kPnmHeaderWindow = 4'096;
constexpr std::uint32_t kPnmMaxSide = 32'768;
constexpr std::uint64_t kPnmMaxPixels = 134'217'728;
constexpr std::uint64_t kPnmMaxNumber = 4'294'967'295;

// Tab, line feed, vertical tab, form feed and carriage return are 9 to 13; 32 is the blank.
bool pnmSpace(std::uint8_t c) { return (c >= 9 && c <= 13) || c == 32; }
bool pnmDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Skips white space and comments from pos; false when a comment runs to the end of the bytes.
bool pnmSkipSpace(const std::uint8_t* data, std::size_t end, std::size_t& pos) {
  // A comment stops at its line break, which the next turn skips as white space. Running out of
  // bytes in plain white space still returns true, so callers check pos themselves.
  while (pos < end) {
    if (pnmSpace(data[pos])) {
      ++pos;
    } else if (data[pos] == '#') {
      while (pos < end && data[pos] != '\n' && data[pos] != '\r') ++pos;
      if (pos >= end) return false;
    } else {
      break;
    }
  }
  return true;
}

// One decimal number after white space and comments: at least one digit, at most 2^32 − 1.
bool pnmReadNumber(const std::uint8_t* data, std::size_t end, std::size_t& pos,
                   std::uint32_t& value) {
  if (!pnmSkipSpace(data, end, pos)) return false;
  std::uint64_t v = 0;
  std::size_t digits = 0;
  while (pos < end && pnmDigit(data[pos])) {
    v = v * 10 + (data[pos] - '0');
    // Checked after each digit, so v stays far below the 64-bit limit however many digits follow.
    // The output is written only on success, and pos stops at the first byte that is not a digit.
    if (v > kPnmMaxNumber) return false;
    ++pos;
    ++digits;
  }
  if (digits == 0) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

// The product is formed in 64 bits. 32768 by 4096 is exactly the pixel limit and passes; one more
// row does not.
bool pnmSizeAllowed(std::uint32_t width, std::uint32_t height) {
  return width >= 1 && width <= kPnmMaxSide && height >= 1 && height <= kPnmMaxSide &&
         std::uint64_t{width} * height <= kPnmMaxPixels;
}

// Expects the caller to have checked that the second byte is 1 to 6. An early return leaves valid
// false, though the fields read until then keep their values.
void parseClassicPnm(const std::uint8_t* data, std::size_t end, PnmHeader& h) {
  const int n = data[1] - '0';
  // Relies on the first six values of PnmKind standing in the order P1 to P6.
  h.kind = static_cast<PnmKind>(n - 1);
  const bool bitmap = n == 1 || n == 4;
  h.tupleType = bitmap               ? PamTupleType::BlackAndWhite
                : (n == 2 || n == 5) ? PamTupleType::Grayscale
                                     : PamTupleType::Rgb;
  h.depth = (n == 3 || n == 6) ? 3 : 1;
  std::size_t pos = 2;
  if (!pnmReadNumber(data, end, pos, h.width) || !pnmReadNumber(data, end, pos, h.height)) return;
  // Bitmaps carry no maximum in the file, so reading one would swallow the first pixels.
  if (bitmap) {
    h.maxval = 1;
  } else if (!pnmReadNumber(data, end, pos, h.maxval)) {
    return;
  }
  if (h.maxval < 1 || h.maxval > 65'535) return;
  // One white-space byte must end the header. Binary data begins right after it and nothing more
  // is skipped, since a sample may itself look like a blank.
  if (pos >= end || !pnmSpace(data[pos])) return;
  if (!pnmSizeAllowed(h.width, h.height)) return;
  // For "P5 2 1 255" and a line feed the data starts at 11. The text form P2 would keep 10,
  // because its number reader skips the white space anyway.
  h.dataOffset = n <= 3 ? pos : pos + 1;
  h.valid = true;
}

// Accepts digits alone, without sign or blanks. Ten digits at most keep the sum within 64 bits
// before the range test, and out is untouched on failure.
bool pamNumber(std::string_view value, std::uint32_t& out) {
  if (value.empty() || value.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > kPnmMaxNumber) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

// Works line by line up to ENDHDR; a line with an unknown keyword or a bad number leaves the
// header invalid. Lines end at a line feed, and a carriage return before it is trimmed as white
// space. After "P7", carriage return, line feed, the first line found is therefore empty and is
// skipped.
void parsePam(const std::uint8_t* data, std::size_t end, PnmHeader& h) {
  h.kind = PnmKind::Pam;
  std::string_view tuple;
  bool haveTuple = false;
  std::size_t pos = 3;
  while (true) {
    const auto* lf = static_cast<const std::uint8_t*>(std::memchr(data + pos, '\n', end - pos));
    // No further line feed inside the window means ENDHDR was never reached.
    if (lf == nullptr) return;
    const std::size_t lineEnd = static_cast<std::size_t>(lf - data);
    std::size_t s = pos;
    pos = lineEnd + 1;
    while (s < lineEnd && pnmSpace(data[s])) ++s;
    if (s == lineEnd || data[s] == '#') continue;
    std::size_t k = s;
    while (k < lineEnd && !pnmSpace(data[k])) ++k;
    const std::string_view keyword(reinterpret_cast<const char*>(data + s), k - s);
    std::size_t v = k;
    while (v < lineEnd && pnmSpace(data[v])) ++v;
    std::size_t ve = lineEnd;
    while (ve > v && pnmSpace(data[ve - 1])) --ve;
    const std::string_view value(reinterpret_cast<const char*>(data + v), ve - v);
    if (keyword == "WIDTH") {
      if (!pamNumber(value, h.width)) return;
    } else if (keyword == "HEIGHT") {
      if (!pamNumber(value, h.height)) return;
    } else if (keyword == "DEPTH") {
      if (!pamNumber(value, h.depth)) return;
    } else if (keyword == "MAXVAL") {
      if (!pamNumber(value, h.maxval)) return;
    } else if (keyword == "TUPLTYPE") {
      // A view into the caller's bytes, used only during this call; a later TUPLTYPE line replaces
      // an earlier one.
      tuple = value;
      haveTuple = true;
    } else if (keyword == "ENDHDR") {
      // pos is already past the line feed of the ENDHDR line, which is where the samples begin.
      h.dataOffset = pos;
      break;
    } else {
      return;
    }
  }
  if (!pnmSizeAllowed(h.width, h.height)) return;
  if (h.depth < 1 || h.depth > 16 || h.maxval < 1 || h.maxval > 65'535) return;
  struct Named {
    std::string_view text;
    PamTupleType type;
    // The fewest samples per pixel that the type needs. A larger depth is allowed: RGB with depth
    // 5 uses three samples, and the decoder steps over the other two.
    std::uint32_t leastDepth;
  };
  static constexpr Named kTuples[] = {
      {"BLACKANDWHITE", PamTupleType::BlackAndWhite, 1},
      {"GRAYSCALE", PamTupleType::Grayscale, 1},
      {"RGB", PamTupleType::Rgb, 3},
      {"BLACKANDWHITE_ALPHA", PamTupleType::BlackAndWhiteAlpha, 2},
      {"GRAYSCALE_ALPHA", PamTupleType::GrayscaleAlpha, 2},
      {"RGB_ALPHA", PamTupleType::RgbAlpha, 4},
  };
  // Stays null when the tuple type is missing or not in the table; the depth then decides, and
  // four or more samples are read as RGB with alpha.
  const Named* found = nullptr;
  if (haveTuple)
    for (const Named& named : kTuples)
      if (named.text == tuple) found = &named;
  std::uint32_t least = 1;
  if (found != nullptr) {
    h.tupleType = found->type;
    least = found->leastDepth;
  } else {
    h.tupleType = h.depth == 1   ? PamTupleType::Grayscale
                  : h.depth == 2 ? PamTupleType::GrayscaleAlpha
                  : h.depth == 3 ? PamTupleType::Rgb
                                 : PamTupleType::RgbAlpha;
    least = h.depth;
  }
  // RGB_ALPHA with depth 3 is refused here; otherwise the alpha sample would be read from the next
  // pixel, and past the data at the last one.
  if (h.depth < least) return;
  h.valid = true;
}

// The third header value is a scale, not a maximum. It is checked for its characters and a digit
// other than zero, so "0.0" is refused, but its size is not used. Only its sign counts: "-1.0"
// means little-endian floats, "1.0" big-endian.
void parsePfm(const std::uint8_t* data, std::size_t end, PnmHeader& h) {
  const bool colour = data[1] == 'F';
  h.kind = colour ? PnmKind::FloatRgb : PnmKind::FloatGrey;
  h.tupleType = colour ? PamTupleType::Rgb : PamTupleType::Grayscale;
  h.depth = colour ? 3 : 1;
  h.maxval = 0;
  std::size_t pos = 2;
  if (!pnmReadNumber(data, end, pos, h.width) || !pnmReadNumber(data, end, pos, h.height)) return;
  if (!pnmSkipSpace(data, end, pos)) return;
  const std::size_t start = pos;
  bool nonZeroDigit = false;
  while (pos < end && !pnmSpace(data[pos])) {
    const std::uint8_t c = data[pos];
    if (c >= '1' && c <= '9') {
      nonZeroDigit = true;
    } else if (c != '0' && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') {
      return;
    }
    ++pos;
  }
  if (pos == start || !nonZeroDigit || pos >= end) return;
  if (!pnmSizeAllowed(h.width, h.height)) return;
  h.littleEndian = data[start] == '-';
  // Exactly one white-space byte separates the scale from the floats, whose bytes could look like
  // white space too.
  h.dataOffset = pos + 1;
  h.valid = true;
}

// Scales to 0 to 255, rounding to nearest: 7 of 15 gives (1785 + 7) / 15 = 119. Values at or above
// the maximum give 255, and that early return also keeps a maximum of 0 from reaching the
// division.
std::uint8_t pnmScale(std::uint32_t value, std::uint32_t maxval) {
  if (value >= maxval) return 255;
  if (maxval == 255) return static_cast<std::uint8_t>(value);
  return static_cast<std::uint8_t>((std::uint64_t{value} * 255 + maxval / 2) / maxval);
}

// Expects an allocated image. Returns false when the text ends early or holds something else than
// a number, with the pixels before that point already written.
bool decodePlainPnm(const std::uint8_t* data, std::size_t size, const PnmHeader& h,
                    DecodedImage& image) {
  std::size_t pos = static_cast<std::size_t>(h.dataOffset);
  const std::size_t pixels = std::size_t{h.width} * h.height;
  std::uint8_t* rgb = image.rgb.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint8_t* out = rgb + i * 3;
    if (h.kind == PnmKind::PlainBitmap) {
      if (!pnmSkipSpace(data, size, pos) || pos >= size) return false;
      // Bitmap digits may stand side by side, as in "0110", so each character is one pixel, where
      // the number reader would take them as a single value. A 1 is black.
      const std::uint8_t c = data[pos++];
      if (c != '0' && c != '1') return false;
      const std::uint8_t v = c == '1' ? 0 : 255;
      out[0] = out[1] = out[2] = v;
    } else if (h.depth == 1) {
      std::uint32_t v = 0;
      if (!pnmReadNumber(data, size, pos, v)) return false;
      out[0] = out[1] = out[2] = pnmScale(v, h.maxval);
    } else {
      for (int c = 0; c < 3; ++c) {
        std::uint32_t v = 0;
        if (!pnmReadNumber(data, size, pos, v)) return false;
        out[c] = pnmScale(v, h.maxval);
      }
    }
  }
  return true;
}

// The caller must have made sure that dataOffset does not exceed size, or avail would wrap.
bool decodeRawSamples(const std::uint8_t* data, std::size_t size, const PnmHeader& h,
                      DecodedImage& image) {
  const std::size_t avail = size - static_cast<std::size_t>(h.dataOffset);
  const std::uint8_t* p = data + h.dataOffset;
  const std::size_t pixels = std::size_t{h.width} * h.height;
  std::uint8_t* rgb = image.rgb.data();
  if (h.kind == PnmKind::RawBitmap) {
    // Rows are padded to whole bytes: a width of 10 takes 2. Dividing avail by the stride tests
    // the length without a product that could overflow.
    const std::size_t stride = (std::size_t{h.width} + 7) / 8;
    if (avail / stride < h.height) return false;
    for (std::uint32_t y = 0; y < h.height; ++y) {
      const std::uint8_t* row = p + y * stride;
      std::uint8_t* out = rgb + std::size_t{y} * h.width * 3;
      for (std::uint32_t x = 0; x < h.width; ++x) {
        // The leftmost pixel is the highest bit, and a set bit is black.
        const std::uint8_t v = (row[x / 8] >> (7 - (x % 8))) & 1 ? 0 : 255;
        out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = v;
      }
    }
    return true;
  }
  // From a maximum of 256 up, a sample takes two bytes, high byte first.
  const std::size_t sampleBytes = h.maxval <= 255 ? 1 : 2;
  const std::size_t pixelBytes = sampleBytes * h.depth;
  if (avail / pixelBytes < pixels) return false;
  const bool colour = h.tupleType == PamTupleType::Rgb || h.tupleType == PamTupleType::RgbAlpha;
  const int alphaSample = h.tupleType == PamTupleType::RgbAlpha ? 3
                          : (h.tupleType == PamTupleType::GrayscaleAlpha ||
                             h.tupleType == PamTupleType::BlackAndWhiteAlpha)
                              ? 1
                              : -1;
  std::uint8_t* alpha = image.alpha.empty() ? nullptr : image.alpha.data();
  const std::uint32_t maxval = h.maxval;
  // The common case, 8-bit RGB at maxval 255, is a plain copy.
  if (sampleBytes == 1 && maxval == 255 && h.depth == 3 && colour) {
    std::memcpy(rgb, p, pixels * 3);
    return true;
  }
  // Every sample value scaled once into a table (at most 65,536 entries), rather than a
  // division per sample; values above maxval read as 255 through the last entry.
  std::vector<std::uint8_t> scale;
  try {
    scale.resize(std::size_t{maxval} + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::uint32_t v = 0; v <= maxval; ++v) scale[v] = pnmScale(v, maxval);
  const auto sample = [&](const std::uint8_t* px, int s) -> std::uint8_t {
    const std::uint32_t v = sampleBytes == 1 ? px[s] : readBe16(px + s * 2);
    // The test comes before the lookup because a sample may exceed the maximum, and the table ends
    // at maxval.
    return v >= maxval ? 255 : scale[v];
  };
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* px = p + i * pixelBytes;
    std::uint8_t* out = rgb + i * 3;
    if (colour) {
      out[0] = sample(px, 0);
      out[1] = sample(px, 1);
      out[2] = sample(px, 2);
    } else {
      // Black-and-white samples of a P7 picture come here too. With a maximum of 1, a 1 turns into
      // 255, white, the opposite of a set bit in P4.
      out[0] = out[1] = out[2] = sample(px, 0);
    }
    if (alpha != nullptr && alphaSample >= 0) alpha[i] = sample(px, alphaSample);
  }
  return true;
}

bool decodePfmSamples(const std::uint8_t* data, std::size_t size, const PnmHeader& h,
                      DecodedImage& image) {
  const std::size_t avail = size - static_cast<std::size_t>(h.dataOffset);
  const std::size_t pixelBytes = std::size_t{4} * h.depth;
  const std::size_t pixels = std::size_t{h.width} * h.height;
  if (avail / pixelBytes < pixels) return false;
  const std::uint8_t* p = data + h.dataOffset;
  const std::size_t rowBytes = pixelBytes * h.width;
  for (std::uint32_t y = 0; y < h.height; ++y) {
    // Stored bottom row first.
    const std::uint8_t* row = p + std::size_t{h.height - 1 - y} * rowBytes;
    std::uint8_t* out = image.rgb.data() + std::size_t{y} * h.width * 3;
    for (std::uint32_t x = 0; x < h.width; ++x) {
      for (std::uint32_t c = 0; c < h.depth; ++c) {
        // Samples of a pixel lie side by side, four bytes each: with depth 3, component 1 of
        // column 2 starts at byte (2 * 3 + 1) * 4 = 28.
        const std::uint8_t* s = row + (std::size_t{x} * h.depth + c) * 4;
        const std::uint32_t bits = h.littleEndian ? readLe32(s) : readBe32(s);
        float f;
        // Copying the bits is the defined way to view an integer as a float; a pointer cast would
        // break the aliasing rules.
        std::memcpy(&f, &bits, sizeof f);
        const std::uint8_t v = linearToSrgb8(f);
        if (h.depth == 1) {
          out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = v;
        } else {
          out[x * 3 + c] = v;
        }
      }
    }
  }
  return true;
}

}  // namespace

// Picks the parser from the second byte and requires the separator after it, so "P55" is no
// picture. Null or fewer than three bytes give a header that is not valid.
PnmHeader parsePnmHeader(const std::uint8_t* data, std::size_t size) {
  PnmHeader h;
  if (data == nullptr || size < 3 || data[0] != 'P') return h;
  const std::size_t end = size < kPnmHeaderWindow ? size : kPnmHeaderWindow;
  const std::uint8_t second = data[1];
  if (second >= '1' && second <= '6') {
    if (pnmSpace(data[2])) parseClassicPnm(data, end, h);
  } else if (second == '7') {
    if (data[2] == '\n' || data[2] == '\r') parsePam(data, end, h);
  } else if (second == 'F' || second == 'f') {
    if (pnmSpace(data[2])) parsePfm(data, end, h);
  }
  return h;
}

// Null data is handled by the header parser, whose result is then not valid. The binary and float
// kinds return from inside the switch; the text kinds leave it and share the code below.
bool decodePnm(const std::uint8_t* data, std::size_t size, DecodedImage& image) {
  const PnmHeader h = parsePnmHeader(data, size);
  if (!h.valid || h.dataOffset > size) return false;
  const bool withAlpha = h.tupleType == PamTupleType::BlackAndWhiteAlpha ||
                         h.tupleType == PamTupleType::GrayscaleAlpha ||
                         h.tupleType == PamTupleType::RgbAlpha;
  switch (h.kind) {
    case PnmKind::RawBitmap:
    case PnmKind::RawGraymap:
    case PnmKind::RawPixmap:
    case PnmKind::Pam: {
      // Checked before the allocation too, so a header that lies about its data size costs
      // no picture-sized buffer.
      const std::size_t avail = size - static_cast<std::size_t>(h.dataOffset);
      // Computed in 64 bits: 4 by 2 pixels of depth 3 with a maximum of 1023 need 4 * 2 * 3 * 2 =
      // 48 bytes.
      const std::uint64_t need =
          h.kind == PnmKind::RawBitmap
              ? (std::uint64_t{h.width} + 7) / 8 * h.height
              : std::uint64_t{h.width} * h.height * h.depth * (h.maxval <= 255 ? 1 : 2);
      if (avail < need) return false;
      if (!image.allocate(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height),
                          withAlpha))
        return false;
      return decodeRawSamples(data, size, h, image);
    }
    case PnmKind::FloatRgb:
    case PnmKind::FloatGrey: {
      const std::size_t avail = size - static_cast<std::size_t>(h.dataOffset);
      // Four bytes per float, with depth 1 for grey and 3 for colour.
      if (avail < std::uint64_t{h.width} * h.height * h.depth * 4) return false;
      if (!image.allocate(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height),
                          false))
        return false;
      return decodePfmSamples(data, size, h, image);
    }
    case PnmKind::PlainBitmap:
    case PnmKind::PlainGraymap:
    case PnmKind::PlainPixmap:
      break;
  }
  // Every text sample takes at least one byte, so a picture larger than its data could ever
  // hold is refused before its buffer is made.
  const std::size_t avail = size - static_cast<std::size_t>(h.dataOffset);
  if (avail < std::uint64_t{h.width} * h.height * h.depth) return false;
  if (!image.allocate(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height),
                      false))
    return false;
  return decodePlainPnm(data, size, h, image);
}

}  // namespace tsl
