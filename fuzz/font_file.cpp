// Font files from disks and archives, opened from memory as archive members are: every face
// and named instance is selected in turn, so the name, spacing and axis readers see each, and
// each draws its sample line and a few glyphs as the font view does.
#include "formats/fonts/font_file.h"
#include "formats/fonts/sample_text.h"
#include "fuzz_targets.h"

#include <algorithm>
#include <memory>
#include <string>

namespace tsl {

int fuzzFontFile(const std::uint8_t* data, std::size_t size) {
  FontFile font;
  if (!font.openBytes(
          std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size)))
    return 0;
  std::size_t sum = 0;
  // A hostile collection may claim thousands of faces; a few are enough to reach the readers.
  const std::size_t faces = std::min<std::size_t>(font.faces().size(), 8);
  for (std::size_t i = 0; i < faces; ++i) {
    if (!font.selectFace(i)) continue;
    const FontFacts& f = font.facts();
    sum += f.family.size() + f.format.size() + f.spacing.exceptions.size() + f.axes.size();
    const std::u32string sample = chooseSampleText(f.sampleText, font.codePoints());
    sum += sample.size();
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    if (font.lineMetrics(14, ascent, descent, 2)) sum += static_cast<std::size_t>(ascent);
    RenderedText out;
    // Sizes that reach both a colour strike's reduction and its enlargement; widths kept small
    // so that one input stays quick.
    for (const double px : {9.0, 23.5}) {
      if (font.renderText(sample, px, 160, 10, 20, 30, out, 2)) sum += out.rgb.size();
      if (font.renderGlyph(1, true, px, 200, 100, 0, out, 3)) sum += out.alpha.size();
    }
    if (!sample.empty() && font.renderGlyph(sample.front(), false, 31, 0, 0, 0, out, 1))
      sum += out.alpha.size();
  }
  return sum == static_cast<std::size_t>(-1) ? 1 : 0;
}

}  // namespace tsl
