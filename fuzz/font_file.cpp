// Font files from disks and archives, opened from memory as archive members are: every face
// and named instance is selected in turn, so the name, spacing and axis readers see each.
#include "formats/font_file.h"
#include "formats/sample_text.h"
#include "fuzz_targets.h"

#include <algorithm>
#include <memory>
#include <string>

namespace tsl {

int fuzzFontFile(const std::uint8_t* data, std::size_t size) {
  FontFile font;
  if (!font.openBytes(std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size)))
    return 0;
  std::size_t sum = 0;
  // A hostile collection may claim thousands of faces; a few are enough to reach the readers.
  const std::size_t faces = std::min<std::size_t>(font.faces().size(), 8);
  for (std::size_t i = 0; i < faces; ++i) {
    if (!font.selectFace(i)) continue;
    const FontFacts& f = font.facts();
    sum += f.family.size() + f.format.size() + f.spacing.exceptions.size() + f.axes.size();
    sum += chooseSampleText(f.sampleText, font.codePoints()).size();
  }
  return sum == static_cast<std::size_t>(-1) ? 1 : 0;
}

}  // namespace tsl
