#include "formats/fonts/sample_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tsl {
namespace {

std::vector<char32_t> range(char32_t first, char32_t last) {
  std::vector<char32_t> out;
  for (char32_t c = first; c <= last; ++c) out.push_back(c);
  return out;
}

std::vector<char32_t> withPangram(std::vector<char32_t> extra = {}) {
  std::vector<char32_t> out = range(U'A', U'Z');
  const auto lower = range(U'a', U'z');
  out.insert(out.end(), lower.begin(), lower.end());
  out.insert(out.end(), extra.begin(), extra.end());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ChooseSampleText, FallsBackFromTheFontsOwnTextToThePangramToWhatItHas) {
  const std::u32string pangram = U"The quick brown fox jumps over the lazy dog";
  // The face's own text when it covers it.
  EXPECT_EQ(chooseSampleText("Ab", withPangram()), U"Ab");
  // The second letter missing: the pangram.
  EXPECT_EQ(chooseSampleText("A\xC3\xA9", withPangram()), pangram);
  // The pangram missing a letter too: the first 40 printable code points.
  const auto noZ = [] {
    auto v = withPangram();
    v.erase(std::find(v.begin(), v.end(), U'z'));
    return v;
  }();
  const std::u32string first40 = chooseSampleText("A\xC3\xA9", noZ);
  EXPECT_EQ(first40.size(), 40U);
  EXPECT_EQ(first40.front(), U'A');
  // Spaces need no glyph.
  EXPECT_EQ(chooseSampleText("   ", {}), U"   ");
  // Nothing to draw at all.
  EXPECT_EQ(chooseSampleText("", {}), U"");
  EXPECT_EQ(chooseSampleText("x", range(0, 0x20)), U"");
  // A symbol face: its first 40 code points.
  const auto symbols = range(0xF020, 0xF047);
  EXPECT_EQ(chooseSampleText("", range(0xF020, 0xF0FF)),
            std::u32string(symbols.begin(), symbols.end()));
  // Control, soft hyphen and wide spaces are left out of the run.
  std::vector<char32_t> mixed = {0x41, 0x7F, 0xA0, 0xAD, 0x2003, 0x3000, 0x42};
  EXPECT_EQ(chooseSampleText("", mixed), U"AB");
}

TEST(ChooseSampleText, DecodesBrokenUtf8Leniently) {
  std::vector<char32_t> covered = withPangram({0xFFFD});
  EXPECT_EQ(chooseSampleText("\xE2\x82"
                             "A",
                             covered),
            std::u32string(U"\uFFFD\uFFFDA"));
  // A sequence cut by the end of the text, a stray continuation, bytes F8 and up.
  EXPECT_EQ(chooseSampleText("A\xC3", covered), std::u32string(U"A\uFFFD"));
  EXPECT_EQ(chooseSampleText("\x80"
                             "B\xFF",
                             covered),
            std::u32string(U"\uFFFDB\uFFFD"));
  EXPECT_EQ(chooseSampleText("\xF0\x9F\x98\x80", {0x1F600}), std::u32string(U"\U0001F600"));
}

}  // namespace
}  // namespace tsl
