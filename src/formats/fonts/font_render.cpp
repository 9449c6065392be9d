/*
 * Turns text or a single glyph into a picture with straight colour and alpha. Each drawing call
 * sizes the face, has FreeType rasterise a glyph into the face's glyph slot, and copies it out as
 * a PlacedGlyph before another load overwrites the slot. The copies are blended onto a
 * premultiplied GlyphCanvas, converted to straight colour, and finally resampled or magnified.
 * Until that last step positions are in the pixels of the sized face, not of the output. The
 * current size and the slot are shared state of the face, so calls must not overlap.
 */
#include "formats/fonts/font_render.h"

#include "formats/fonts/font_file.h"
#include "formats/fonts/font_source.h"
#include "formats/common/image_enlarge.h"
#include "formats/common/image_resampler.h"

#include FT_BITMAP_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tsl {

namespace {

// Divides by 255, rounding to nearest: 127 gives 254 / 255 = 0 and 128 gives 255 / 255 = 1. For
// 255 * c the result is exactly c, so full coverage keeps the colour.
std::uint32_t renderDiv255(std::uint32_t v) { return (v + 127) / 255; }

// No line or glyph the font view shows comes near this; a hostile font's claimed extents that
// do are refused like an allocation that failed, before anything that size is asked for.
constexpr std::int64_t kMaxRenderPixels = std::int64_t{1} << 21;

// The sides are tested before the product, so the multiplication stays within 2^42 and cannot
// overflow.
bool renderSizeFits(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxRenderPixels && height <= kMaxRenderPixels &&
         width * height <= kMaxRenderPixels;
}

// Ascent and descent of the sized face in its own pixels, rounded up; a face that states
// neither gets the usual 4 : 1 split of the size.
void faceLineExtent(FT_Face face, double px, std::int32_t& ascent, std::int32_t& descent) {
  ascent = static_cast<std::int32_t>((face->size->metrics.ascender + 63) >> 6);
  // FreeType's descender is negative below the baseline, so -200 becomes 263 >> 6 = 4 pixels, a
  // positive count rounded up.
  descent = static_cast<std::int32_t>((63 - face->size->metrics.descender) >> 6);
  if (ascent + descent <= 0) {
    ascent = static_cast<std::int32_t>(std::ceil(0.8 * px));
    descent = static_cast<std::int32_t>(std::ceil(0.2 * px));
  }
}

// FreeType rasterises whatever box an outline claims; a hostile glyph can claim gigabytes.
bool outlineFitsRender(FT_GlyphSlot slot) {
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return true;
  FT_BBox box{};
  FT_Outline_Get_CBox(&slot->outline, &box);
  // The box is in 64ths of a pixel and is widened to whole pixels: xMin -10 floors to -1 and xMax
  // 650 rounds up to 11, a width of 12.
  const std::int64_t width = ((static_cast<std::int64_t>(box.xMax) + 63) >> 6) - (box.xMin >> 6);
  const std::int64_t height = ((static_cast<std::int64_t>(box.yMax) + 63) >> 6) - (box.yMin >> 6);
  return width <= kMaxRenderPixels && height <= kMaxRenderPixels &&
         width * height <= kMaxRenderPixels;
}

// A colour load is tried first so that colour strikes and layered glyphs come out in colour;
// a face that refuses it gets a plain load.
bool loadRenderedGlyph(FT_Face face, FT_UInt glyph, FT_Int32 base) {
  for (const FT_Int32 flags : {static_cast<FT_Int32>(base | FT_LOAD_COLOR), base}) {
    if (FT_Load_Glyph(face, glyph, flags) != 0) continue;
    if (face->glyph->format == FT_GLYPH_FORMAT_BITMAP) return true;
    if (outlineFitsRender(face->glyph) && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0)
      return true;
  }
  return false;
}

// Brings a finished picture to its output size: resampled for smooth faces, magnified for
// plain strikes, with the baseline following.
bool finishRendered(RenderedText& out, bool smooth, double scale, std::int32_t top,
                    std::int32_t magnification) {
  // A hostile face's top can be anything; the baseline saturates rather than wraps.
  const double baseline =
      smooth ? std::round(top * scale) : static_cast<double>(top) * magnification;
  out.baseline = static_cast<std::int32_t>(std::clamp(baseline, -2147483648.0, 2147483647.0));
  return smooth ? scaleImage(out, scale) : magnifyImage(out, magnification);
}

}  // namespace

void RenderedText::reset() {
  width = 0;
  height = 0;
  rgb.clear();
  alpha.clear();
  baseline = 0;
  truncated = false;
}

bool setPixelSize(FT_Face face, bool colourBitmaps, double px, double& scale) {
  scale = 1;
  // At 72 dpi a point equals a pixel, so px * 64 is the size in the 26.6 units FreeType expects:
  // 12.5 becomes 800. The scale stays 1, as the outline is drawn at the requested size.
  if (FT_IS_SCALABLE(face) && !colourBitmaps)
    return FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(px * 64)), 72, 72) == 0;
  if (face->num_fixed_sizes <= 0 || face->available_sizes == nullptr) return false;
  int chosen = -1;
  double chosenSize = 0;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    const double size = face->available_sizes[i].y_ppem / 64.0;
    bool better = chosen < 0;
    if (!better && colourBitmaps) {
      const bool fits = size >= px;
      const bool chosenFits = chosenSize >= px;
      // A strike of at least px beats a smaller one; among those that fit the smallest wins,
      // otherwise the largest. For strikes 20, 32 and 64 at px 24 the choice goes from 20 to 32,
      // and 64 is passed over; the scale is then 24 / 32 = 0.75.
      better = fits ? (!chosenFits || size < chosenSize) : (!chosenFits && size > chosenSize);
    } else if (!better) {
      better = std::fabs(size - px) < std::fabs(chosenSize - px);
    }
    if (better) {
      chosen = i;
      chosenSize = size;
    }
  }
  if (FT_Select_Size(face, chosen) != 0) return false;
  if (colourBitmaps) scale = chosenSize > 0 ? px / chosenSize : 1;
  return true;
}

bool copyGlyphBitmap(FT_Library library, FT_GlyphSlot slot, PlacedGlyph& glyph) {
  const FT_Bitmap& bitmap = slot->bitmap;
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = static_cast<std::int32_t>(bitmap.width);
  glyph.rows = static_cast<std::int32_t>(bitmap.rows);
  glyph.bgra = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
  glyph.pixels.clear();
  // A broken strike can leave a sized bitmap without its buffer: nothing to draw.
  if (bitmap.buffer == nullptr) glyph.width = glyph.rows = 0;
  if (glyph.width == 0 || glyph.rows == 0) return true;

  FT_Bitmap converted;
  FT_Bitmap_Init(&converted);
  const FT_Bitmap* source = &bitmap;
  unsigned levels = 255;
  // Other formats, such as 1-bit strikes, are expanded to one byte per pixel, but their values
  // then run from 0 to num_grays - 1 rather than to 255.
  if (!glyph.bgra && !(bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256)) {
    if (FT_Bitmap_Convert(library, &bitmap, &converted, 1) != 0) {
      FT_Bitmap_Done(library, &converted);
      return false;
    }
    source = &converted;
    levels = static_cast<unsigned>(std::max<int>(converted.num_grays, 2) - 1);
  }
  const std::size_t rowBytes = static_cast<std::size_t>(glyph.width) * (glyph.bgra ? 4 : 1);
  // The pitch may exceed rowBytes through padding, which is why rows are copied one at a time; a
  // shorter pitch would let a row read into its neighbour or beyond the buffer.
  bool ok = source->buffer != nullptr && static_cast<unsigned>(std::abs(source->pitch)) >= rowBytes;
  if (ok) {
    try {
      glyph.pixels.resize(rowBytes * static_cast<std::size_t>(glyph.rows));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (ok) {
    const std::size_t stride = static_cast<std::size_t>(std::abs(source->pitch));
    for (std::int32_t i = 0; i < glyph.rows; ++i) {
      // A negative pitch means the buffer holds its rows bottom-up.
      const std::size_t sourceRow = source->pitch < 0 ? static_cast<std::size_t>(glyph.rows - 1 - i)
                                                      : static_cast<std::size_t>(i);
      const unsigned char* from = source->buffer + sourceRow * stride;
      std::uint8_t* to = glyph.pixels.data() + static_cast<std::size_t>(i) * rowBytes;
      if (glyph.bgra || levels == 255) {
        std::memcpy(to, from, rowBytes);
      } else {
        // Stretches the levels to the full range: a 1-bit pixel, with levels 1, gives 0 or 255;
        // with four greys, levels 3, the value 2 becomes 2 * 255 / 3 = 170.
        for (std::size_t k = 0; k < rowBytes; ++k)
          to[k] = static_cast<std::uint8_t>(std::min(255u, from[k] * 255u / levels));
      }
    }
  } else {
    glyph.pixels.clear();
  }
  FT_Bitmap_Done(library, &converted);
  return ok;
}

bool GlyphCanvas::create(std::int32_t width, std::int32_t height) {
  // Cleared before the checks, so after a failure the canvas has size 0 and composite finds every
  // pixel outside it.
  width_ = 0;
  height_ = 0;
  pixels_.clear();
  if (!renderSizeFits(width, height)) return false;
  try {
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

void GlyphCanvas::composite(const PlacedGlyph& glyph, std::int32_t xOffset,
                            std::int32_t baselineRow, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue) {
  const std::size_t bytes = glyph.bgra ? 4 : 1;
  if (glyph.width <= 0 || glyph.rows <= 0 ||
      glyph.pixels.size() < static_cast<std::size_t>(glyph.width) * glyph.rows * bytes)
    return;
  const std::int64_t originX = static_cast<std::int64_t>(xOffset) + glyph.penX + glyph.left;
  const std::int64_t originY = static_cast<std::int64_t>(baselineRow) - glyph.top;
  const std::uint32_t colour[3] = {red, green, blue};
  for (std::int32_t i = 0; i < glyph.rows; ++i) {
    const std::int64_t y = originY + i;
    if (y < 0 || y >= height_) continue;
    for (std::int32_t k = 0; k < glyph.width; ++k) {
      const std::int64_t x = originX + k;
      if (x < 0 || x >= width_) continue;
      const std::uint8_t* g =
          glyph.pixels.data() + (static_cast<std::size_t>(i) * glyph.width + k) * bytes;
      std::uint8_t* c = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
      // Source-over on premultiplied values: the glyph's channel is added to the canvas channel
      // weighted by 255 - a. Red 100 at alpha 128 over red 200 gives 100 + 100 = 200. The cap is
      // needed because a font's channel may be larger than its alpha.
      if (glyph.bgra) {
        const std::uint32_t a = g[3];
        if (a == 0) continue;
        // BGRA in, RGBA on the canvas: the glyph's third byte is red.
        c[0] = static_cast<std::uint8_t>(
            std::min<std::uint32_t>(255, g[2] + renderDiv255(c[0] * (255 - a))));
        c[1] = static_cast<std::uint8_t>(
            std::min<std::uint32_t>(255, g[1] + renderDiv255(c[1] * (255 - a))));
        c[2] = static_cast<std::uint8_t>(
            std::min<std::uint32_t>(255, g[0] + renderDiv255(c[2] * (255 - a))));
        c[3] = static_cast<std::uint8_t>(
            std::min<std::uint32_t>(255, a + renderDiv255(c[3] * (255 - a))));
      } else {
        const std::uint32_t m = g[0];
        if (m == 0) continue;
        // No cap is needed here: the first term is at most m and the second at most 255 - m.
        for (int ch = 0; ch < 3; ++ch)
          c[ch] = static_cast<std::uint8_t>(renderDiv255(m * colour[ch]) +
                                            renderDiv255(c[ch] * (255 - m)));
        c[3] = static_cast<std::uint8_t>(m + renderDiv255(c[3] * (255 - m)));
      }
    }
  }
}

bool GlyphCanvas::toImage(DecodedImage& image) const {
  if (!image.allocate(width_, height_, true)) return false;
  const std::size_t count = static_cast<std::size_t>(width_) * height_;
  for (std::size_t p = 0; p < count; ++p) {
    const std::uint32_t a = pixels_[p * 4 + 3];
    image.alpha[p] = static_cast<std::uint8_t>(a);
    // Undoes the premultiplication: 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128. Alpha 0
    // has no colour to recover and would divide by zero, so it becomes black.
    for (int ch = 0; ch < 3; ++ch) {
      const std::uint32_t c = pixels_[p * 4 + ch];
      image.rgb[p * 3 + ch] =
          a == 0 ? 0
                 : static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
    }
  }
  return true;
}

bool magnifyImage(DecodedImage& image, std::int32_t factor) {
  if (factor <= 1 || image.width <= 0 || image.height <= 0) return true;
  const std::int64_t width = static_cast<std::int64_t>(image.width) * factor;
  const std::int64_t height = static_cast<std::int64_t>(image.height) * factor;
  if (!renderSizeFits(width, height)) return false;
  const bool withAlpha = !image.alpha.empty();
  // The larger picture is built apart and moved in at the end, so a failed allocation leaves the
  // caller's picture as it was.
  DecodedImage large;
  if (!large.allocate(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                      withAlpha))
    return false;
  for (std::int64_t y = 0; y < height; ++y) {
    // Integer division picks the source: with factor 3, output rows 0 to 2 read row 0 and rows 3
    // to 5 read row 1.
    const std::size_t sourceRow = static_cast<std::size_t>(y / factor) * image.width;
    for (std::int64_t x = 0; x < width; ++x) {
      const std::size_t from = sourceRow + static_cast<std::size_t>(x / factor);
      const std::size_t to = static_cast<std::size_t>(y * width + x);
      std::memcpy(&large.rgb[to * 3], &image.rgb[from * 3], 3);
      if (withAlpha) large.alpha[to] = image.alpha[from];
    }
  }
  image.width = large.width;
  image.height = large.height;
  image.rgb = std::move(large.rgb);
  image.alpha = std::move(large.alpha);
  return true;
}

bool scaleImage(DecodedImage& image, double factor) {
  if (std::fabs(factor - 1) < 0.001 || image.width <= 0 || image.height <= 0) return true;
  // Written as a negated comparison so that NaN is refused along with zero and negative factors.
  if (!(factor > 0) || !std::isfinite(factor)) return false;
  const double w = std::max(1.0, std::round(image.width * factor));
  const double h = std::max(1.0, std::round(image.height * factor));
  // The doubles are capped before the cast, since converting one beyond the 64-bit range is
  // undefined; 1e12 is still far above the pixel limit and is refused.
  if (!renderSizeFits(static_cast<std::int64_t>(std::min(w, 1e12)),
                      static_cast<std::int64_t>(std::min(h, 1e12))))
    return false;
  const auto width = static_cast<std::int32_t>(w);
  const auto height = static_cast<std::int32_t>(h);
  const bool withAlpha = !image.alpha.empty();
  DecodedImage scaled;
  if (!scaled.allocate(width, height, withAlpha)) return false;
  // Decided from the rounded sides, not the factor: a 10 by 10 picture at 1.02 stays 10 by 10 and
  // takes the reducing path.
  const bool grows = width > image.width || height > image.height;
  const auto resample = grows ? enlargePixels : reducePixels;
  if (!resample(image.rgb.data(), withAlpha ? image.alpha.data() : nullptr, image.width,
                image.height, scaled.rgb.data(), withAlpha ? scaled.alpha.data() : nullptr, width,
                height, {}))
    return false;
  image.width = width;
  image.height = height;
  image.rgb = std::move(scaled.rgb);
  image.alpha = std::move(scaled.alpha);
  return true;
}

bool FontFile::lineMetrics(double px, std::int32_t& ascent, std::int32_t& descent,
                           std::int32_t magnification) {
  ascent = 0;
  descent = 0;
  Source& s = *source_;
  double scale = 1;
  if (!(px > 0) || s.face == nullptr || !setPixelSize(s.face, s.colourBitmaps, px, scale))
    return false;
  std::int32_t a = 0;
  std::int32_t d = 0;
  faceLineExtent(s.face, px, a, d);
  const bool smooth = facts_.scalable || facts_.colour;
  // Smooth faces ignore the magnification. A plain strike with ascent 11 at magnification 2
  // reports 22; a colour strike with ascent 40 at scale 0.75 reports 30.
  const double f = (smooth ? 1 : std::max(1, magnification)) * scale;
  ascent = static_cast<std::int32_t>(std::lround(a * f));
  descent = static_cast<std::int32_t>(std::lround(d * f));
  return true;
}

bool FontFile::renderText(const std::u32string& text, double px, std::int32_t maxWidth,
                          std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          RenderedText& out, std::int32_t magnification) {
  out.reset();
  Source& s = *source_;
  double scale = 1;
  if (maxWidth < 1 || !(px > 0) || s.face == nullptr ||
      !setPixelSize(s.face, s.colourBitmaps, px, scale))
    return false;
  const bool smooth = facts_.scalable || facts_.colour;
  const std::int32_t magnify = smooth ? 1 : std::max(1, magnification);
  // This is maxWidth converted to the face's own pixels, in which the layout runs: 300 output
  // pixels are 150 at magnification 2, or 400 at scale 0.75.
  const std::int64_t budget =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(maxWidth / (magnify * scale))));
  std::int32_t faceAscent = 0;
  std::int32_t faceDescent = 0;
  faceLineExtent(s.face, px, faceAscent, faceDescent);
  std::int64_t ascent = faceAscent;
  std::int64_t descent = faceDescent;
  const FT_Int32 base = smooth ? FT_LOAD_TARGET_LIGHT : FT_LOAD_DEFAULT;
  const bool kerning = FT_HAS_KERNING(s.face);

  std::vector<PlacedGlyph> placed;
  FT_Pos pen = 0;
  FT_UInt previous = 0;
  try {
    for (const char32_t cp : text) {
      const FT_UInt glyph = FT_Get_Char_Index(s.face, cp);
      // Glyph 0 stands for an unmapped character, so kerning applies between two mapped
      // neighbours.
      if (kerning && previous != 0 && glyph != 0) {
        FT_Vector delta{};
        if (FT_Get_Kerning(s.face, previous, glyph, FT_KERNING_DEFAULT, &delta) == 0)
          pen += delta.x;
      }
      // The pen is in 64ths of a pixel. Layout stops once it reaches the budget, so later
      // characters are not rasterised; a glyph that starts before the limit is kept and cut at the
      // canvas edge.
      if ((pen >> 6) >= budget) {
        out.truncated = true;
        break;
      }
      if (!loadRenderedGlyph(s.face, glyph, base)) {
        previous = glyph;
        continue;
      }
      PlacedGlyph g;
      g.penX = static_cast<std::int32_t>((pen + 32) >> 6);
      if (!copyGlyphBitmap(s.library, s.face->glyph, g)) return false;
      ascent = std::max<std::int64_t>(ascent, g.top);
      descent = std::max<std::int64_t>(descent, static_cast<std::int64_t>(g.rows) - g.top);
      placed.push_back(std::move(g));
      pen += s.face->glyph->advance.x;
      previous = glyph;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }

  std::int64_t width = (pen + 63) >> 6;
  std::int64_t minX = 0;
  if (!placed.empty()) {
    std::int64_t maxX = width;
    for (const PlacedGlyph& g : placed) {
      // A negative left bearing can start a glyph before column 0. With minX -2 everything is
      // later shifted right by 2, and the width grows to match.
      minX = std::min<std::int64_t>(minX, static_cast<std::int64_t>(g.penX) + g.left);
      maxX = std::max<std::int64_t>(maxX, static_cast<std::int64_t>(g.penX) + g.left + g.width);
    }
    width = maxX - minX;
  }
  if (width > budget) {
    out.truncated = true;
    width = budget;
  }
  const std::int64_t height = std::max<std::int64_t>(1, ascent + descent);
  GlyphCanvas canvas;
  if (!renderSizeFits(std::max<std::int64_t>(1, width), height) || -minX > kMaxRenderPixels ||
      !canvas.create(static_cast<std::int32_t>(std::max<std::int64_t>(1, width)),
                     static_cast<std::int32_t>(height)))
    return false;
  for (const PlacedGlyph& g : placed)
    canvas.composite(g, static_cast<std::int32_t>(-minX), static_cast<std::int32_t>(ascent), red,
                     green, blue);
  if (!canvas.toImage(out)) return false;
  return finishRendered(out, smooth, scale, static_cast<std::int32_t>(ascent), magnify);
}

bool FontFile::renderGlyph(std::uint32_t code, bool isGlyphIndex, double px, std::uint8_t red,
                           std::uint8_t green, std::uint8_t blue, RenderedText& out,
                           std::int32_t magnification) {
  out.reset();
  Source& s = *source_;
  double scale = 1;
  if (!(px > 0) || s.face == nullptr || !setPixelSize(s.face, s.colourBitmaps, px, scale))
    return false;
  const bool smooth = facts_.scalable || facts_.colour;
  // An unmapped code point yields glyph 0, so the face's missing-glyph shape is drawn.
  const FT_UInt glyph = isGlyphIndex ? code : FT_Get_Char_Index(s.face, code);
  if (!loadRenderedGlyph(s.face, glyph, smooth ? FT_LOAD_TARGET_LIGHT : FT_LOAD_DEFAULT))
    return false;
  PlacedGlyph g;
  if (!copyGlyphBitmap(s.library, s.face->glyph, g)) return false;
  if (g.width == 0 || g.rows == 0) return true;
  // Dropping the bearing and putting the baseline at row top places the bitmap's first pixel at
  // (0, 0), so a canvas of exactly the glyph's size holds it.
  g.left = 0;
  GlyphCanvas canvas;
  if (!canvas.create(g.width, g.rows)) return false;
  canvas.composite(g, 0, g.top, red, green, blue);
  if (!canvas.toImage(out)) return false;
  return finishRendered(out, smooth, scale, g.top, smooth ? 1 : std::max(1, magnification));
}

}  // namespace tsl
