/*
 * Draws text and glyphs through FontFile and compares size, baseline, alpha and colour with the
 * same font drawn directly through FreeType. ReferenceFace holds the second copy of the font;
 * referenceLine lays out a whole line of outline glyphs with it, and referenceStrikeGlyph fetches
 * one glyph of a bitmap strike. The reference face keeps a current size and one glyph slot, so a
 * size has to be set before metrics are read, and each load overwrites the pixels of the last. The
 * closing test feeds hand-made pixels to the canvas and the image helpers and needs no font.
 */
#include "formats/fonts/font_file.h"
#include "formats/fonts/font_render.h"

#include "formats/system_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tsl::font_render_test {
namespace {

namespace fs = std::filesystem;
using test::kDejaVu;
using test::kEmoji;
using test::kPcf;
using test::kTerminus;

// A font that does not open comes back as null, so the tests assert on the pointer before using
// it.
std::unique_ptr<FontFile> openFont(const char* path) {
  auto font = std::make_unique<FontFile>();
  if (!font->openPath(path)) return nullptr;
  return font;
}

// The same face opened straight through FreeType, to draw what the reader should draw.
struct ReferenceFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // If either FreeType call fails, face stays null, which the destructor allows for.
  explicit ReferenceFace(const char* path) {
    if (FT_Init_FreeType(&library) == 0) FT_New_Face(library, path, 0, &face);
  }
  // The face goes first: FT_Done_FreeType also destroys the faces of its library, so the other
  // order would release the face twice.
  ~ReferenceFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  // Both handles are owned here; a copy would free them a second time.
  ReferenceFace(const ReferenceFace&) = delete;
  ReferenceFace& operator=(const ReferenceFace&) = delete;

  // Coverage (or BGRA) of the rendered slot, rows top-down, 1-bit bitmaps expanded to 0/255.
  std::vector<std::uint8_t> slotPixels(int& bytesPerPixel) const {
    // The slot belongs to the face and changes with the next load, so the pixels are copied out,
    // tightly packed without the row padding.
    const FT_Bitmap& b = face->glyph->bitmap;
    bytesPerPixel = b.pixel_mode == FT_PIXEL_MODE_BGRA ? 4 : 1;
    std::vector<std::uint8_t> out;
    for (unsigned r = 0; r < b.rows; ++r) {
      // Rows are pitch bytes apart, which can be more than the width needs. The row number is made
      // signed first because pitch is signed and an unsigned product would wrap for a negative
      // one.
      const unsigned char* row = b.buffer + static_cast<long>(r) * b.pitch;
      for (unsigned x = 0; x < b.width; ++x) {
        if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
          // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 7 - 2 = 5.
          out.push_back((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0);
        } else if (bytesPerPixel == 4) {
          out.insert(out.end(), row + x * 4, row + x * 4 + 4);
        } else {
          out.push_back(row[x]);
        }
      }
    }
    return out;
  }
};

// A line of coverage glyphs laid out by the reference face: alpha plane, size and baseline.
struct ReferenceLine {
  int width = 0;
  int height = 0;
  int ascent = 0;
  // Left edge of the line relative to the pen's start: 0, or negative when a glyph hangs out to
  // the left.
  int minX = 0;
  // Coverage from 0 to 1, row by row from the top, kept as doubles so that overlaps add no
  // rounding of their own.
  std::vector<double> alpha;
};

// Lays the text out in two passes: the first renders each glyph and moves the pen, the second
// blends them, once the extent of the whole line is known.
ReferenceLine referenceLine(ReferenceFace& ref, const std::u32string& text, double px) {
  // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: 16.5 becomes 1056. The
  // zero width means the same as the height.
  FT_Set_Char_Size(ref.face, 0, std::lround(px * 64), 72, 72);
  struct Glyph {
    int x, top, w, h;
    std::vector<std::uint8_t> cover;
  };
  std::vector<Glyph> glyphs;
  ReferenceLine line;
  // Both metrics round outwards to whole pixels. The descender is negative below the baseline, so
  // -300 gives (63 + 300) >> 6 = 5 rows, where 300 / 64 is about 4.7.
  line.ascent = static_cast<int>((ref.face->size->metrics.ascender + 63) >> 6);
  int descent = static_cast<int>((63 - ref.face->size->metrics.descender) >> 6);
  long pen = 0;
  FT_UInt previous = 0;
  for (char32_t cp : text) {
    const FT_UInt index = FT_Get_Char_Index(ref.face, cp);
    // Index 0 is the missing glyph, and also stands for "no glyph yet", so neither case is kerned.
    if (previous && index && FT_HAS_KERNING(ref.face)) {
      FT_Vector k{};
      FT_Get_Kerning(ref.face, previous, index, FT_KERNING_DEFAULT, &k);
      pen += k.x;
    }
    // The load target decides the hinting and with it the coverage, so another target here would
    // change the pixels that the reader is held to.
    FT_Load_Glyph(ref.face, index, FT_LOAD_TARGET_LIGHT);
    FT_Render_Glyph(ref.face->glyph, FT_RENDER_MODE_NORMAL);
    int bpp = 1;
    const FT_GlyphSlot s = ref.face->glyph;
    // The pen stays in 1/64 pixel and only the drawing position is rounded to the nearest pixel: a
    // pen of 100 gives 132 >> 6 = 2. Rounding the pen itself would let errors add up along the
    // line.
    glyphs.push_back({static_cast<int>((pen + 32) >> 6) + s->bitmap_left, s->bitmap_top,
                      static_cast<int>(s->bitmap.width), static_cast<int>(s->bitmap.rows),
                      ref.slotPixels(bpp)});
    // A glyph reaching above the face's ascender or below its descender makes the line taller
    // instead of being cut.
    line.ascent = std::max(line.ascent, s->bitmap_top);
    descent = std::max(descent, static_cast<int>(s->bitmap.rows) - s->bitmap_top);
    pen += s->advance.x;
    previous = index;
  }
  // The line is at least as wide as the pen's travel, rounded up; ink reaching beyond that on
  // either side widens it below.
  int maxX = static_cast<int>((pen + 63) >> 6);
  for (const Glyph& g : glyphs) {
    line.minX = std::min(line.minX, g.x);
    maxX = std::max(maxX, g.x + g.w);
  }
  line.width = maxX - line.minX;
  line.height = line.ascent + descent;
  line.alpha.assign(static_cast<std::size_t>(line.width) * line.height, 0.0);
  for (const Glyph& g : glyphs)
    for (int r = 0; r < g.h; ++r)
      for (int c = 0; c < g.w; ++c) {
        const double m = g.cover[r * g.w + c] / 255.0;
        // The glyph's top is measured up from the baseline, so its first row is ascent - top;
        // subtracting minX moves the leftmost ink to column 0.
        double& a = line.alpha[(line.ascent - g.top + r) * line.width + (g.x - line.minX + c)];
        // Overlapping glyphs blend as "over": half coverage on half coverage gives 0.5 + 0.5 × 0.5
        // = 0.75.
        a = m + a * (1 - m);
      }
  return line;
}

TEST(FontRender, OutlineTextMatchesFreeTypeWithKerning) {
  TSL_NEED_SYSTEM_FONT(kDejaVu);
  const auto font = openFont(kDejaVu);
  ASSERT_NE(font, nullptr);
  ReferenceFace ref(kDejaVu);
  ASSERT_NE(ref.face, nullptr);
  // "AV" and "To" are kerned pairs; "j" first hangs left of the origin.
  const std::u32string text = U"jAVATo wavy!";
  for (double px : {9.0, 16.5, 40.0}) {
    SCOPED_TRACE(px);
    const ReferenceLine want = referenceLine(ref, text, px);
    RenderedText out;
    // The magnification of 3 must have no effect on an outline face: the sizes expected below are
    // those of the plain line.
    ASSERT_TRUE(font->renderText(text, px, 10000, 200, 30, 10, out, 3));
    EXPECT_FALSE(out.truncated);
    ASSERT_EQ(out.width, want.width);
    ASSERT_EQ(out.height, want.height);
    EXPECT_EQ(out.baseline, want.ascent);
    ASSERT_EQ(out.alpha.size(), want.alpha.size());
    for (std::size_t p = 0; p < want.alpha.size(); ++p) {
      ASSERT_NEAR(out.alpha[p], want.alpha[p] * 255, 1.0) << "pixel " << p;
      // Colour means nothing where alpha is 0. The slack is about 1.5 at alpha 255 and 129 at
      // alpha 1.
      if (out.alpha[p] > 0) {
        // Straight colour from integer premultiplied sums: faint pixels round coarsely.
        const double slack = 1 + 128.0 / out.alpha[p];
        ASSERT_NEAR(out.rgb[p * 3], 200, slack);
        ASSERT_NEAR(out.rgb[p * 3 + 1], 30, slack);
        ASSERT_NEAR(out.rgb[p * 3 + 2], 10, slack);
      }
    }
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    ASSERT_TRUE(font->lineMetrics(px, ascent, descent, 3));
    // The reference face still has the size that referenceLine set for px.
    EXPECT_EQ(ascent, (ref.face->size->metrics.ascender + 63) >> 6);
    EXPECT_EQ(descent, (63 - ref.face->size->metrics.descender) >> 6);
  }
  // The hook of the j reaches left of the pen's start: the picture grew to the left.
  FT_Set_Char_Size(ref.face, 0, 40 * 64, 72, 72);
  FT_Load_Char(ref.face, U'j', FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER);
  EXPECT_LT(ref.face->glyph->bitmap_left, 0);
  RenderedText i;
  RenderedText j;
  ASSERT_TRUE(font->renderText(U"i", 40, 1000, 0, 0, 0, i, 1));
  ASSERT_TRUE(font->renderText(U"j", 40, 1000, 0, 0, 0, j, 1));
  EXPECT_EQ(i.baseline, j.baseline);
  FT_Set_Char_Size(ref.face, 0, 40 * 64, 72, 72);
  FT_Load_Char(ref.face, U'j', FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER);
  const FT_GlyphSlot slot = ref.face->glyph;
  const long right =
      std::max<long>((slot->advance.x + 63) >> 6, slot->bitmap_left + slot->bitmap.width);
  // The picture runs from the hook's left edge to the advance or the ink, whichever ends later: a
  // left of -2 and a right of 11 would give 13.
  EXPECT_EQ(j.width, right - slot->bitmap_left);
  // The kerning was really applied: "AV" is narrower than A and V side by side.
  RenderedText av;
  RenderedText a;
  RenderedText v;
  ASSERT_TRUE(font->renderText(U"AV", 40, 1000, 0, 0, 0, av, 1));
  ASSERT_TRUE(font->renderText(U"A", 40, 1000, 0, 0, 0, a, 1));
  ASSERT_TRUE(font->renderText(U"V", 40, 1000, 0, 0, 0, v, 1));
  // Rounding each advance up can make the two single widths add up to one pixel more than an
  // unkerned pair, so only a width below the sum minus one shows kerning.
  EXPECT_LT(av.width, a.width + v.width - 1);
}

TEST(FontRender, TextLimitsAndEmptyResults) {
  TSL_NEED_SYSTEM_FONT(kDejaVu);
  TSL_NEED_SYSTEM_FONT(kPcf);
  const auto dejavu = openFont(kDejaVu);
  const auto pcf = openFont(kPcf);
  ASSERT_NE(dejavu, nullptr);
  ASSERT_NE(pcf, nullptr);
  RenderedText out;
  // Stale values go in first, to show that a refused call resets the result instead of leaving the
  // last one standing.
  out.truncated = true;
  out.baseline = 7;
  EXPECT_FALSE(dejavu->renderText(U"abc", 16, 0, 0, 0, 0, out, 1));
  EXPECT_EQ(out.width, 0);
  EXPECT_EQ(out.baseline, 0);
  EXPECT_FALSE(out.truncated);
  EXPECT_FALSE(dejavu->renderText(U"abc", 0, 100, 0, 0, 0, out, 1));
  EXPECT_FALSE(dejavu->renderGlyph(U'a', false, -1, 0, 0, 0, out, 1));
  std::int32_t ascent = 5;
  std::int32_t descent = 5;
  EXPECT_FALSE(dejavu->lineMetrics(0, ascent, descent, 1));
  EXPECT_EQ(ascent + descent, 0);

  // Empty text: one transparent column as tall as the line.
  ASSERT_TRUE(dejavu->renderText(U"", 20, 100, 0, 0, 0, out, 1));
  ASSERT_TRUE(dejavu->lineMetrics(20, ascent, descent, 1));
  EXPECT_EQ(out.width, 1);
  EXPECT_EQ(out.height, ascent + descent);
  EXPECT_EQ(out.baseline, ascent);
  EXPECT_FALSE(out.truncated);
  EXPECT_TRUE(std::all_of(out.alpha.begin(), out.alpha.end(), [](auto a) { return a == 0; }));

  // Too long: cut at the width given; a magnified bitmap face at budget × magnification.
  const std::u32string longText(200, U'W');
  ASSERT_TRUE(dejavu->renderText(longText, 20, 97, 0, 0, 0, out, 1));
  EXPECT_TRUE(out.truncated);
  EXPECT_EQ(out.width, 97);
  ASSERT_TRUE(pcf->renderText(longText, 13, 25, 0, 0, 0, out, 2));
  EXPECT_TRUE(out.truncated);
  // The limit of 25 at magnification 2 becomes 12.5 strike pixels, rounded up to 13, so the
  // picture comes out at 26, one pixel over the limit.
  EXPECT_EQ(out.width, 13 * 2);
  // Exactly as wide as the limit still fits.
  ASSERT_TRUE(pcf->renderText(U"WW", 13, 12, 0, 0, 0, out, 1));
  // Two cells of 6 pixels fill the limit of 12 exactly; only going past it counts as truncation.
  EXPECT_FALSE(out.truncated);
  EXPECT_EQ(out.width, 12);

  // A space has no pixels.
  out.truncated = true;
  // A glyph without ink is a success with an empty picture, not a failure, and it clears the
  // truncated flag set above.
  EXPECT_TRUE(dejavu->renderGlyph(U' ', false, 20, 0, 0, 0, out, 1));
  EXPECT_EQ(out.width, 0);
  EXPECT_TRUE(out.rgb.empty());
  EXPECT_FALSE(out.truncated);
  // A bitmap font's space may be a blank cell: drawn, but with nothing to see.
  EXPECT_TRUE(pcf->renderGlyph(U' ', false, 13, 0, 0, 0, out, 2));
  // This holds for an empty picture as well as for a blank cell, so either outcome passes.
  EXPECT_TRUE(std::all_of(out.alpha.begin(), out.alpha.end(), [](auto a) { return a == 0; }));
}

// Reference glyph through FreeType: pixels (coverage or BGRA), size and top.
struct ReferenceGlyph {
  int width = 0;
  int rows = 0;
  // Rows from the baseline up to the glyph's top edge, which is what the reader reports as the
  // baseline.
  int top = 0;
  int bytes = 1;
  std::vector<std::uint8_t> pixels;
};

// Leaves the strike selected, and the callers later read that strike's metrics from the face. A
// glyph that does not load returns with width 0 and one byte per pixel, which the callers'
// assertions catch.
ReferenceGlyph referenceStrikeGlyph(ReferenceFace& ref, int strike, char32_t cp) {
  ReferenceGlyph g;
  FT_Select_Size(ref.face, strike);
  if (FT_Load_Char(ref.face, cp, FT_LOAD_COLOR) != 0) return g;
  g.width = static_cast<int>(ref.face->glyph->bitmap.width);
  g.rows = static_cast<int>(ref.face->glyph->bitmap.rows);
  g.top = ref.face->glyph->bitmap_top;
  g.pixels = ref.slotPixels(g.bytes);
  return g;
}

// Needs a face with at least one strike. On a tie the earlier strike stays, because only a
// strictly smaller distance replaces it.
int nearestStrike(FT_Face face, double px) {
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i)
    if (std::fabs(face->available_sizes[i].y_ppem / 64.0 - px) <
        std::fabs(face->available_sizes[best].y_ppem / 64.0 - px))
      best = i;
  return best;
}

TEST(FontRender, PlainStrikesAreMagnifiedCrisply) {
  struct Case {
    const char* path;
    double px;
    std::int32_t magnification;
    int expectedStrikePx;  // 0: whichever is nearest
  };
  // 6x13 has one 13-pixel strike; Terminus has several and the nearest is taken.
  const Case cases[] = {
      {kPcf, 20, 2, 13}, {kPcf, 13, 1, 13}, {kTerminus, 17, 3, 0}, {kTerminus, 24, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.px));
    // Moves on to the next case rather than skipping the test, so one absent font does not hide
    // the others.
    if (!fs::exists(c.path)) continue;
    const auto font = openFont(c.path);
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->facts().scalable);
    ReferenceFace ref(c.path);
    const int strike = nearestStrike(ref.face, c.px);
    if (c.expectedStrikePx) {
      EXPECT_EQ((ref.face->available_sizes[strike].y_ppem + 32) >> 6, c.expectedStrikePx);
    }
    // A magnification of 0 is expected to draw like 1.
    const int m = std::max(1, c.magnification);
    for (char32_t cp : {U'g', U'M', U'@'}) {
      const ReferenceGlyph want = referenceStrikeGlyph(ref, strike, cp);
      ASSERT_GT(want.width, 0);
      RenderedText out;
      ASSERT_TRUE(font->renderGlyph(cp, false, c.px, 10, 20, 30, out, c.magnification));
      ASSERT_EQ(out.width, want.width * m);
      ASSERT_EQ(out.height, want.rows * m);
      EXPECT_EQ(out.baseline, want.top * m);
      for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
          // Each strike pixel becomes an m × m block: at m = 2, output pixel (5, 3) comes from
          // strike pixel (2, 1).
          const std::size_t at = static_cast<std::size_t>(y) * out.width + x;
          // One-bit strikes come out as full coverage or none.
          ASSERT_EQ(out.alpha[at], want.pixels[(y / m) * want.width + x / m]) << x << "," << y;
          if (out.alpha[at] != 0) {
            ASSERT_EQ(out.rgb[at * 3 + 2], 30);
          }
        }
    }
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    ASSERT_TRUE(font->lineMetrics(c.px, ascent, descent, c.magnification));
    // The ascent is rounded up at the strike's size and then multiplied, so it stays a whole
    // number of magnified pixels.
    EXPECT_EQ(ascent, ((ref.face->size->metrics.ascender + 63) >> 6) * m);
    RenderedText line;
    ASSERT_TRUE(font->renderText(U"Hg", c.px, 1000, 0, 0, 0, line, c.magnification));
    // Sizes divisible by m show that the line is magnified as a whole, with no glyph placed
    // between strike pixels.
    EXPECT_EQ(line.width % m, 0);
    EXPECT_EQ(line.height % m, 0);
    EXPECT_EQ(line.baseline % m, 0);
  }
}

TEST(FontRender, ColourStrikeIsResampledToTheSize) {
  TSL_NEED_SYSTEM_FONT(kEmoji);
  const auto font = openFont(kEmoji);
  ASSERT_NE(font, nullptr);
  ReferenceFace ref(kEmoji);
  ASSERT_GT(ref.face->num_fixed_sizes, 0);
  const double strike = ref.face->available_sizes[0].y_ppem / 64.0;
  const ReferenceGlyph want = referenceStrikeGlyph(ref, 0, U'\U0001F600');
  ASSERT_EQ(want.bytes, 4);

  // At the strike's own size: the strike's pixels, premultiplied BGRA turned into straight RGBA.
  RenderedText out;
  // The magnification of 4 must not count for a colour strike; the size alone decides the scale,
  // here 1.
  ASSERT_TRUE(font->renderGlyph(0x1F600, false, strike, 0, 0, 0, out, 4));
  ASSERT_EQ(out.width, want.width);
  ASSERT_EQ(out.height, want.rows);
  EXPECT_EQ(out.baseline, want.top);
  double sumR = 0;
  double sumB = 0;
  double sumA = 0;
  for (std::size_t p = 0; p < static_cast<std::size_t>(want.width) * want.rows; ++p) {
    const std::uint8_t* g = &want.pixels[p * 4];
    ASSERT_EQ(out.alpha[p], g[3]);
    // A fully transparent pixel has no colour to recover, and the division below would be by zero.
    if (g[3] == 0) continue;
    // Dividing by alpha undoes the premultiplication, and adding half of alpha rounds to nearest:
    // 64 at alpha 128 gives (16320 + 64) / 128 = 128. The tolerance of 0 asks for exactly this
    // rounding.
    ASSERT_NEAR(out.rgb[p * 3], std::min(255, (g[2] * 255 + g[3] / 2) / g[3]), 0) << p;
    ASSERT_NEAR(out.rgb[p * 3 + 2], std::min(255, (g[0] * 255 + g[3] / 2) / g[3]), 0) << p;
    sumR += g[2];
    sumB += g[0];
    sumA += g[3];
  }

  // Smaller and larger than the strike: resized by px / strike, the baseline with it, the
  // alpha-weighted colour kept.
  for (double px : {strike * 0.625, strike * 1.25}) {
    SCOPED_TRACE(px);
    const double scale = px / strike;
    ASSERT_TRUE(font->renderGlyph(0x1F600, false, px, 0, 0, 0, out, 4));
    EXPECT_EQ(out.width, std::lround(want.width * scale));
    EXPECT_EQ(out.height, std::lround(want.rows * scale));
    EXPECT_EQ(out.baseline, std::lround(want.top * scale));
    double r = 0;
    double b = 0;
    double a = 0;
    for (std::size_t p = 0; p < out.alpha.size(); ++p) {
      r += out.rgb[p * 3] * out.alpha[p] / 255.0;
      b += out.rgb[p * 3 + 2] * out.alpha[p] / 255.0;
      a += out.alpha[p];
    }
    // The alpha total grows with the area, so it is divided by the scale squared, about 0.39 at
    // 0.625, before comparing.
    EXPECT_NEAR(a / (scale * scale), sumA, sumA * 0.02);
    EXPECT_NEAR(r / a, sumR / sumA, 3.0);
    EXPECT_NEAR(b / a, sumB / sumA, 3.0);
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    ASSERT_TRUE(font->lineMetrics(px, ascent, descent, 4));
    // The strike's ascent is first rounded up to whole pixels, then scaled and rounded to nearest;
    // the other order can differ by a pixel.
    EXPECT_EQ(ascent, std::lround(((ref.face->size->metrics.ascender + 63) >> 6) * scale));
  }
  // A line of emoji: the width limit is in output pixels, after the scale.
  ASSERT_TRUE(font->renderText(U"\U0001F600\U0001F600\U0001F600", strike / 2, 40, 0, 0, 0, out, 1));
  EXPECT_TRUE(out.truncated);
  // At half the strike's size 40 output pixels cover 80 strike pixels, and rounding on the way may
  // shift the result by one.
  EXPECT_NEAR(out.width, 40, 1);
}

TEST(FontRender, CanvasAndImageHelpers) {
  // Coverage over coverage, then straight colour out.
  GlyphCanvas canvas;
  ASSERT_TRUE(canvas.create(3, 2));
  PlacedGlyph cover;
  cover.width = 2;
  cover.rows = 1;
  cover.top = 1;
  cover.left = -1;  // the first pixel falls off the canvas
  cover.penX = 0;
  cover.pixels = {255, 128};
  canvas.composite(cover, 0, 1, 255, 0, 0);
  DecodedImage image;
  ASSERT_TRUE(canvas.toImage(image));
  EXPECT_EQ(image.alpha[0], 128);
  EXPECT_EQ(image.rgb[0], 255);
  EXPECT_EQ(image.rgb[2], 0);
  // Converting to an image leaves the canvas as it was, so further glyphs go on top of the first.
  canvas.composite(cover, 1, 1, 0, 0, 255);
  PlacedGlyph colour;
  colour.bgra = true;
  colour.width = 1;
  colour.rows = 1;
  colour.top = 0;
  colour.penX = 2;
  colour.pixels = {100, 0, 0, 128};  // premultiplied blue at half alpha
  canvas.composite(colour, 0, 1, 255, 255, 255);
  ASSERT_TRUE(canvas.toImage(image));
  ASSERT_EQ(image.width, 3);
  ASSERT_EQ(image.alpha.size(), 6U);
  // Pixel 0: full blue over the half red hides it; pixel 1: blue at half; pixel 5: the colour
  // glyph's blue (its first byte) at half.
  EXPECT_EQ(image.alpha[0], 255);
  EXPECT_EQ(image.rgb[0], 0);
  EXPECT_EQ(image.rgb[2], 255);
  EXPECT_EQ(image.alpha[1], 128);
  EXPECT_EQ(image.rgb[3 + 2], 255);
  EXPECT_EQ(image.alpha[5], 128);
  // Pixel 5 starts at byte 15. Its red is 0 although white was passed as the text colour: a colour
  // glyph keeps its own colours.
  EXPECT_EQ(image.rgb[15], 0);
  // Premultiplied 100 at alpha 128 becomes (25500 + 64) / 128 = 199 in whole numbers.
  EXPECT_EQ(image.rgb[17], 199);
  EXPECT_EQ(image.alpha[3], 0);
  EXPECT_EQ(image.rgb[9], 0);

  DecodedImage small;
  ASSERT_TRUE(small.allocate(2, 1, true));
  small.rgb = {1, 2, 3, 4, 5, 6};
  small.alpha = {7, 8};
  EXPECT_TRUE(magnifyImage(small, 1));
  EXPECT_EQ(small.width, 2);
  ASSERT_TRUE(magnifyImage(small, 3));
  ASSERT_EQ(small.width, 6);
  ASSERT_EQ(small.height, 3);
  EXPECT_EQ(small.alpha,
            std::vector<std::uint8_t>({7, 7, 7, 8, 8, 8, 7, 7, 7, 8, 8, 8, 7, 7, 7, 8, 8, 8}));
  // Output pixel 3 is the first one copied from the second source pixel, whose red is 4.
  EXPECT_EQ(small.rgb[3 * 3], 4);
  EXPECT_TRUE(scaleImage(small, 1.0005));
  // 6 × 1.0005 rounds back to 6.
  EXPECT_EQ(small.width, 6);
  ASSERT_TRUE(scaleImage(small, 0.01));
  // 6 × 0.01 would round to nothing; a side never shrinks below one pixel.
  EXPECT_EQ(small.width, 1);
  EXPECT_EQ(small.height, 1);
  // Sizes no font view asks for fail whole, leaving the picture as it was.
  ASSERT_TRUE(magnifyImage(small, 2));
  EXPECT_FALSE(magnifyImage(small, 1 << 20));
  EXPECT_FALSE(scaleImage(small, 1e9));
  // The 1 × 1 picture was doubled to 2 × 2, and both refused calls left it so.
  EXPECT_EQ(small.width, 2);
  EXPECT_EQ(small.alpha.size(), 4U);
  DecodedImage empty;
  // A picture without pixels counts as a success and stays empty.
  EXPECT_TRUE(magnifyImage(empty, 4));
  EXPECT_TRUE(scaleImage(empty, 2));
  EXPECT_EQ(empty.width, 0);
}

}  // namespace
}  // namespace tsl::font_render_test
