// The pieces a FontFile draws text and glyphs with: the rendered picture with its baseline, one
// rasterised glyph, the canvas glyphs are composited on, and the two ways a finished picture is
// brought to its final size (crisp whole-number magnification for plain bitmap strikes, smooth
// resampling for colour strikes). FreeType types stay in the reader's own sources.
#pragma once

#include "formats/common/decoded_image.h"

#include <cstdint>
#include <vector>

namespace tsl {

// Straight (not premultiplied) colour, always with alpha.
struct RenderedText : DecodedImage {
  // Output pixels from the top row down to the baseline.
  std::int32_t baseline = 0;
  // The text did not fit in the width it was given.
  bool truncated = false;

  void reset();
};

struct PlacedGlyph {
  // Pen position of the glyph's origin on the line, whole pixels.
  std::int32_t penX = 0;
  std::int32_t left = 0;
  // Rows above the baseline.
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t rows = 0;
  // Premultiplied B, G, R, A per pixel; otherwise one coverage byte per pixel.
  bool bgra = false;
  // Rows top-down, without gaps.
  std::vector<std::uint8_t> pixels;
};

// Premultiplied R, G, B, A per pixel, rows top-down; transparent when made.
class GlyphCanvas {
 public:
  // False when the pixels cannot be had.
  bool create(std::int32_t width, std::int32_t height);
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

  // Draws the glyph with its origin at (xOffset + penX, baselineRow); what falls outside the
  // canvas is dropped. Coverage glyphs take the colour given; colour glyphs keep their own.
  void composite(const PlacedGlyph& glyph, std::int32_t xOffset, std::int32_t baselineRow,
                 std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  // Straight colour with alpha; false when the image cannot be allocated.
  bool toImage(DecodedImage& image) const;

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// Every pixel repeated factor × factor times; a factor of 1 or less, or an empty image, leaves
// the image as it is. False, with the image unchanged, when the larger one cannot be had.
bool magnifyImage(DecodedImage& image, std::int32_t factor);

// Resampled by a real factor (each side at least 1 pixel): area average when shrinking,
// bicubic when growing. A factor within 0.001 of 1, or an empty image, changes nothing.
bool scaleImage(DecodedImage& image, double factor);

}  // namespace tsl
