/*
 * Checks a QOI header, then rebuilds the pixels one by one and hands finished rows to a
 * RowReducer, which fills the image at full or reduced size. The running pixel, the table of 64
 * earlier pixels and the pending run carry over from row to row, so rows must be decoded in order
 * from the first. False can be returned after rows have gone to the reducer, so the image counts
 * only on true.
 */
#include "formats/pictures/qoi.h"

#include "core/byte_order.h"
#include "formats/common/row_reducer.h"

#include <array>
#include <vector>

namespace tsl {

namespace {

constexpr std::uint32_t kQoiMaxSide = 32'768;
// Two sides at their limit would give 2^30 pixels, eight times this cap, so the product is tested
// as well.
constexpr std::uint64_t kQoiMaxPixels = 134'217'728;

struct QoiPixel {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

}  // namespace

QoiHeader parseQoiHeader(const std::uint8_t* data, std::size_t size) {
  QoiHeader header;
  if (data == nullptr || size < 14 || !hasTag(data, "qoif")) return header;
  const std::uint32_t width = readBe32(data + 4);
  const std::uint32_t height = readBe32(data + 8);
  const std::uint8_t channels = data[12];
  const std::uint8_t space = data[13];
  if (width < 1 || width > kQoiMaxSide || height < 1 || height > kQoiMaxSide) return header;
  if (std::uint64_t{width} * height > kQoiMaxPixels) return header;
  if ((channels != 3 && channels != 4) || space > 1) return header;
  header.valid = true;
  header.width = width;
  header.height = height;
  header.channels = channels;
  header.linear = space == 1;
  return header;
}

bool decodeQoi(const std::uint8_t* data, std::size_t size, DecodedImage& image) {
  return decodeQoiToFit(data, size, 0, 0, image);
}

bool decodeQoiToFit(const std::uint8_t* data, std::size_t size, std::int64_t fitWidth,
                    std::int64_t fitHeight, DecodedImage& image) {
  const QoiHeader header = parseQoiHeader(data, size);
  if (!header.valid) return false;
  // No chunk byte gives more than 62 pixels (a run), so data too short for the picture even
  // at that rate is refused before its buffer is made.
  if ((size - 14) * 62 < std::uint64_t{header.width} * header.height) return false;
  const bool withAlpha = header.channels == 4;
  const int factor = reductionFactor(header.width, header.height, fitWidth, fitHeight);
  RowReducer reducer;
  std::vector<std::uint8_t> rowRgb;
  std::vector<std::uint8_t> rowAlpha;
  try {
    rowRgb.resize(std::size_t{header.width} * 3);
    if (withAlpha) rowAlpha.resize(header.width);
  } catch (...) {
    return false;
  }
  if (!reducer.start(static_cast<std::int32_t>(header.width),
                     static_cast<std::int32_t>(header.height), factor, withAlpha, image))
    return false;

  std::array<QoiPixel, 64> seen{};
  // The running pixel starts opaque while the table starts all zero, so an index chunk naming an
  // unused slot yields transparent black.
  QoiPixel px{0, 0, 0, 255};
  unsigned run = 0;
  std::size_t pos = 14;
  std::uint8_t* rgb = rowRgb.data();
  std::uint8_t* alpha = withAlpha ? rowAlpha.data() : nullptr;
  for (std::uint32_t y = 0; y < header.height; ++y) {
    for (std::size_t i = 0; i < header.width; ++i) {
      if (run > 0) {
        --run;
      } else {
        if (pos >= size) return false;
        const std::uint8_t b1 = data[pos++];
        if (b1 == 0xFE) {
          if (size - pos < 3) return false;
          px.r = data[pos];
          px.g = data[pos + 1];
          px.b = data[pos + 2];
          pos += 3;
        } else if (b1 == 0xFF) {
          if (size - pos < 4) return false;
          px.r = data[pos];
          px.g = data[pos + 1];
          px.b = data[pos + 2];
          px.a = data[pos + 3];
          pos += 4;
        } else {
          switch (b1 >> 6) {
            case 0:
              px = seen[b1 & 0x3F];
              break;
            case 1:
              // Two-bit differences are stored with a bias of 2, so they span -2..1. The cast
              // wraps modulo 256: red 1 with bits 00 becomes 255.
              px.r = static_cast<std::uint8_t>(px.r + ((b1 >> 4) & 3) - 2);
              px.g = static_cast<std::uint8_t>(px.g + ((b1 >> 2) & 3) - 2);
              px.b = static_cast<std::uint8_t>(px.b + (b1 & 3) - 2);
              break;
            case 2: {
              if (pos >= size) return false;
              const std::uint8_t b2 = data[pos++];
              // Green moves by -32..31, and red and blue move relative to green. Bytes 0xA5 0x9A
              // give green +5, red 5 - 8 + 9 = +6 and blue 5 - 8 + 10 = +7.
              const int vg = (b1 & 0x3F) - 32;
              px.g = static_cast<std::uint8_t>(px.g + vg);
              px.r = static_cast<std::uint8_t>(px.r + vg - 8 + (b2 >> 4));
              px.b = static_cast<std::uint8_t>(px.b + vg - 8 + (b2 & 0x0F));
              break;
            }
            default:
              // Counts the pixels still to come after this one: 0xC0 leaves 0 and 0xFD leaves 61.
              // 0xFE and 0xFF were taken above, so a run ends at 62 pixels.
              run = b1 & 0x3F;
              break;
          }
        }
        // A run chunk stores its pixel too, which matters when it opens the stream: opaque black
        // then enters slot 255 * 11 % 64 = 53.
        seen[(px.r * 3 + px.g * 5 + px.b * 7 + px.a * 11) % 64] = px;
      }
      rgb[i * 3] = px.r;
      rgb[i * 3 + 1] = px.g;
      rgb[i * 3 + 2] = px.b;
      if (alpha != nullptr) alpha[i] = px.a;
    }
    reducer.addRow(rgb, alpha);
  }
  return true;
}

}  // namespace tsl
