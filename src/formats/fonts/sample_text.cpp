/*
 * Builds the specimen line in three attempts. The preferred text is first decoded to code points,
 * with broken bytes replaced, and kept if the face covers it. The pangram is tried next, and last
 * comes a run taken from the covered list itself. The coverage test searches that list by halving,
 * so the list must be sorted.
 */
#include "formats/fonts/sample_text.h"

#include <algorithm>

namespace tsl {

namespace {

constexpr char32_t kSampleReplacement = 0xFFFD;
constexpr std::u32string_view kPangram = U"The quick brown fox jumps over the lazy dog";

// Font names and sample strings are often slightly broken; every bad byte becomes one
// replacement character so the rest of the text still shows.
std::u32string decodeLenient(std::string_view text) {
  // A sequence that fails consumes just its lead byte, and decoding resumes at the next one. E2 82
  // 41 therefore gives two replacements and then "A", while the whole sequence E2 82 AC builds
  // 0x02, 0x82 and finally U+20AC.
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    std::size_t count = 0;
    char32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
      count = 1;
      value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      count = 2;
      value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      count = 3;
      value = lead & 0x07;
    }
    // The sequence must end inside the text: its last byte sits at i + count.
    bool whole = count > 0 && i + count < text.size();
    for (std::size_t k = 1; whole && k <= count; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) whole = false;
      value = (value << 6) | (next & 0x3F);
    }
    if (whole) {
      out.push_back(value);
      i += count + 1;
    } else {
      out.push_back(kSampleReplacement);
      ++i;
    }
  }
  return out;
}

// True for an empty line too, which is why the caller tests for emptiness first.
bool coversAll(std::u32string_view line, const std::vector<char32_t>& covered) {
  return std::all_of(line.begin(), line.end(), [&](char32_t c) {
    return c == U' ' || std::binary_search(covered.begin(), covered.end(), c);
  });
}

// Turns down controls, blanks, the soft hyphen and the zero-width and direction marks, which would
// leave gaps in the run.
bool printableSample(char32_t c) {
  return !(c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || (c >= 0x2000 && c <= 0x200F) ||
           c == 0x3000);
}

}  // namespace

std::u32string chooseSampleText(std::string_view preferred, const std::vector<char32_t>& covered) {
  std::u32string line = decodeLenient(preferred);
  if (!line.empty() && coversAll(line, covered)) return line;
  if (coversAll(kPangram, covered)) return std::u32string(kPangram);
  // May end up shorter than 40, or empty when the face covers nothing printable.
  std::u32string run;
  for (const char32_t c : covered) {
    if (!printableSample(c)) continue;
    run.push_back(c);
    if (run.size() == 40) break;
  }
  return run;
}

}  // namespace tsl
