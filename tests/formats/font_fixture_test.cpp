#include "formats/fonts/font_file.h"
#include "support/build_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace tsl::font_fixture_test {
namespace {

std::string fixturePath(const std::string& name) {
  return tsl::test::sourceDir().string() + "/tests/formats/fixtures/fonts/" + name;
}

// Opened both ways the program opens fonts: from a path and from bytes (archive members).
void checkBothWays(const std::string& name, void (*check)(const FontFacts&)) {
  SCOPED_TRACE(name);
  FontFile byPath;
  ASSERT_TRUE(byPath.openPath(fixturePath(name)));
  check(byPath.facts());
  std::ifstream in(fixturePath(name), std::ios::binary);
  auto bytes = std::make_shared<std::string>(std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>());
  FontFile byBytes;
  ASSERT_TRUE(byBytes.openBytes(bytes));
  check(byBytes.facts());
}

void checkNames(const FontFacts& f) {
  // The Windows German family beats the Mac Roman English one; of two US English full names
  // the first in the table wins; a name only in Mac Roman decodes 0xA5 as a bullet.
  EXPECT_EQ(f.family, "Windows Familie");
  EXPECT_EQ(f.fullName, "Alpha Full");
  EXPECT_EQ(f.designer, "Bullet \u2022 Designer");
  EXPECT_EQ(f.licence, "First licence line");
  EXPECT_EQ(f.embedding, "Preview and print, no subsetting, bitmaps only");
  EXPECT_EQ(f.format, "TrueType");
}

TEST(FontFixtures, NameTableChoicesAndContainers) {
  struct Case {
    const char* file;
    const char* container;
  };
  for (const Case& c :
       {Case{"names.ttf", ""}, Case{"names.woff", "WOFF"}, Case{"names.woff2", "WOFF2"}}) {
    checkBothWays(c.file, checkNames);
    FontFile font;
    ASSERT_TRUE(font.openPath(fixturePath(c.file)));
    EXPECT_EQ(font.facts().container, c.container) << c.file;
  }
}

TEST(FontFixtures, FormatsAndTheirOwnNames) {
  checkBothWays("installable.ttf", [](const FontFacts& f) {
    EXPECT_EQ(f.embedding, "Installable");
    EXPECT_EQ(f.version, "1.5");
    EXPECT_EQ(f.container, "");
  });
  checkBothWays("cff.otf", [](const FontFacts& f) {
    EXPECT_EQ(f.format, "OpenType, PostScript outlines");
    EXPECT_EQ(f.embedding, "Editable");
    EXPECT_EQ(f.family, "Tiny CFF");
    EXPECT_TRUE(f.scalable);
  });
  checkBothWays("resource.dfont", [](const FontFacts& f) {
    EXPECT_EQ(f.container, "Mac resource");
    EXPECT_EQ(f.family, "Tiny Installable");
    EXPECT_EQ(f.format, "TrueType");
  });
  checkBothWays("hand.bdf", [](const FontFacts& f) {
    EXPECT_EQ(f.format, "BDF bitmap");
    EXPECT_EQ(f.copyright, "Copyright Tiny Hand Fonts");
    EXPECT_EQ(f.foundry, "Tiny Foundry");
    EXPECT_EQ(f.embedding, "");
    EXPECT_FALSE(f.scalable);
    EXPECT_EQ(f.bitmapSizes, std::vector<std::int32_t>({8}));
    EXPECT_EQ(f.characterCount, 2);
  });
  checkBothWays("tiny.pfa", [](const FontFacts& f) {
    EXPECT_EQ(f.format, "PostScript Type 1");
    EXPECT_EQ(f.fullName, "Tiny Type One Book");
    EXPECT_EQ(f.version, "001.000");
    EXPECT_EQ(f.copyright, "Tiny Type One notice");
    EXPECT_EQ(f.postscriptName, "TinyType1-Book");
  });
  checkBothWays("strikes.ttf", [](const FontFacts& f) {
    EXPECT_EQ(f.format, "OpenType, bitmap glyphs");
    EXPECT_TRUE(f.colour);
    EXPECT_TRUE(f.scalable);
    EXPECT_EQ(f.bitmapSizes, std::vector<std::int32_t>({64, 160}));
  });
}

TEST(FontFixtures, ColourStrikeChoiceAndScale) {
  // Strikes of 64 and 160 pixels: the smallest not smaller than the request, else the largest,
  // then resized by request / strike. Each strike's "A" is a square half its size in its own
  // colour, so the colour tells which strike was drawn.
  struct Case {
    double px;
    int side;  // the square's side after the resize
    std::uint8_t red;
  };
  FontFile font;
  ASSERT_TRUE(font.openPath(fixturePath("strikes.ttf")));
  for (const Case& c : {Case{40, 20, 200}, Case{64, 32, 200}, Case{100, 50, 20}, Case{160, 80, 20},
                        Case{200, 100, 20}}) {
    SCOPED_TRACE(c.px);
    RenderedText out;
    ASSERT_TRUE(font.renderGlyph(U'A', false, c.px, 0, 0, 0, out, 1));
    EXPECT_EQ(out.width, c.side);
    EXPECT_EQ(out.height, c.side);
    ASSERT_FALSE(out.alpha.empty());
    const std::size_t middle = static_cast<std::size_t>(out.height / 2) * out.width + out.width / 2;
    EXPECT_EQ(out.alpha[middle], 255);
    EXPECT_EQ(out.rgb[middle * 3], c.red);
  }
}

TEST(FontFixtures, HandMadeGlyphsDrawAsWritten) {
  // The BDF "A" as its rows were written (one bit per pixel), each pixel repeated 3 × 3.
  const char* const rows[] = {"..#...", ".#.#..", "#...#.", "#...#.",
                              "#####.", "#...#.", "#...#.", "......"};
  FontFile bdf;
  ASSERT_TRUE(bdf.openPath(fixturePath("hand.bdf")));
  RenderedText out;
  ASSERT_TRUE(bdf.renderGlyph(U'A', false, 8, 9, 9, 9, out, 3));
  ASSERT_EQ(out.width, 18);
  ASSERT_EQ(out.height, 24);
  EXPECT_EQ(out.baseline, 21);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      ASSERT_EQ(out.alpha[static_cast<std::size_t>(y) * out.width + x],
                rows[y / 3][x / 3] == '#' ? 255 : 0)
          << x << "," << y;

  // The Type 1 "A" is a 300 × 700 unit box from x 100: at 100 pixels, 30 × 70 solid pixels.
  FontFile type1;
  ASSERT_TRUE(type1.openPath(fixturePath("tiny.pfa")));
  ASSERT_TRUE(type1.renderGlyph(U'A', false, 100, 0, 0, 0, out, 1));
  EXPECT_EQ(out.width, 30);
  EXPECT_EQ(out.height, 70);
  EXPECT_EQ(out.baseline, 70);
  EXPECT_TRUE(std::all_of(out.alpha.begin(), out.alpha.end(), [](auto a) { return a == 255; }));
  ASSERT_TRUE(type1.renderText(U"AA", 100, 1000, 0, 0, 0, out, 1));
  EXPECT_EQ(out.width, 100);
}

}  // namespace
}  // namespace tsl::font_fixture_test
