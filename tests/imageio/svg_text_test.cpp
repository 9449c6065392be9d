// The text of SVG pictures as the decoder process draws it, beside librsvg's own renderer
// (rsvg-convert) on the same files: several fonts, sizes, weights and scripts, and a family
// that is not installed, which falls back as fontconfig says. Both draw with the same libraries
// and the desktop's fonts, whichever they are, so the drawings agree pixel for pixel; a decoder
// that cannot read a font draws empty boxes or nothing where the reference draws glyphs.
#include "imageio/picture_decoder.h"

#include "support/rsvg_reference.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

// A channel may differ by this much (rounding of the straight colours the decoder hands over);
// no pixel may differ by more.
constexpr int kTolerance = 2;

struct TextCase {
  const char* name;
  int width, height;  // the picture's own size, its longer side 1,024: drawn as it is
  const char* text;   // the <text> elements
  wxSize box;         // 0 × 0: the whole picture; else fitted into the box
};

std::string svgOf(const TextCase& c) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(c.width) +
         "' height='" + std::to_string(c.height) + "'><rect width='100%' height='100%' " +
         "fill='white'/>" + c.text + "</svg>";
}

TEST(SvgTextInTheDecoder, IsDrawnAsLibrsvgDrawsIt) {
  if (!test::haveRsvgConvert()) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  const TextCase cases[] = {
      {"Latin, sans-serif, 120 px",
       1024,
       256,
       "<text x='20' y='170' font-size='120' font-family='sans-serif'>Agnes</text>",
       {0, 0}},
      {"Latin, serif and monospace, small sizes",
       1024,
       256,
       "<text x='8' y='20' font-size='9' font-family='serif'>The quick brown fox, 9 px</text>"
       "<text x='8' y='60' font-size='14' font-family='monospace'>0O1lI| {}[] 14 px</text>"
       "<text x='8' y='120' font-size='28' font-family='serif'>Hamburgefonstiv</text>",
       {0, 0}},
      {"bold, italic and a named family",
       1024,
       256,
       "<text x='10' y='80' font-size='48' font-family='DejaVu Sans' "
       "font-weight='bold'>Bold Agnes</text>"
       "<text x='10' y='180' font-size='48' font-family='DejaVu Serif' "
       "font-style='italic'>Italic Agnes</text>",
       {0, 0}},
      {"Greek and Cyrillic",
       1024,
       256,
       "<text x='10' y='90' font-size='56' font-family='serif'>Ελληνικά αβγδ</text>"
       "<text x='10' y='200' font-size='56' font-family='sans-serif'>Кириллица жщю</text>",
       {0, 0}},
      {"Arabic, right to left and joined",
       1024,
       256,
       "<text x='40' y='150' font-size='72' font-family='sans-serif'>مرحبا بالعالم</text>",
       {0, 0}},
      {"Chinese, Japanese and Korean",
       1024,
       256,
       "<text x='10' y='150' font-size='72' font-family='sans-serif'>漢字 かな 한글</text>",
       {0, 0}},
      {"a family not installed falls back",
       1024,
       256,
       "<text x='10' y='150' font-size='64' font-family='No Such Family'>Fallback</text>",
       {0, 0}},
      {"fitted into a box, half size",
       1024,
       512,
       "<text x='20' y='300' font-size='160' font-family='sans-serif'>Agnes</text>",
       {512, 512}},
  };
  test::TempDir dir;
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = svgOf(c);
    PictureRequest request;
    request.source = PictureSource::bytes(svg.data(), svg.size());
    request.want = c.box.x > 0 ? PictureWant::Fitted : PictureWant::Full;
    request.box = c.box;
    const PictureResult drawn = PictureDecoder::instance().decode(request);
    ASSERT_TRUE(drawn.ok()) << pictureFailureName(drawn.failure);
    const int width = drawn.image.GetWidth(), height = drawn.image.GetHeight();
    const double scale = c.box.x > 0 ? 0.5 : 1.0;
    ASSERT_EQ(width, static_cast<int>(c.width * scale));
    ASSERT_EQ(height, static_cast<int>(c.height * scale));
    const std::vector<std::uint8_t> reference =
        test::rsvgRgb(dir.writeFile("text.svg", svg), width, height, dir / "reference.png");
    ASSERT_FALSE(reference.empty()) << "rsvg-convert drew nothing";
    const test::DrawingDifference d = test::compareDrawings(drawn.image.GetData(), reference.data(),
                                                            reference.size() / 3, kTolerance);
    EXPECT_EQ(d.beyond, 0u) << d.beyond << " of " << d.pixels << " pixels differ by more than "
                            << kTolerance << " (at most " << d.largest << ", mean " << d.mean
                            << "); ink " << d.inkA << " here, " << d.inkB << " in the reference";
    // The reference drew text at all: a case without ink would compare nothing.
    EXPECT_GT(d.inkB, 100u);
  }
}

}  // namespace
}  // namespace tsl
