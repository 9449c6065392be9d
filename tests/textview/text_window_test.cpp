#include "textview/large_text_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tsl {
namespace {

// Lines of 64 bytes, so that every line feed sits at a multiple of 64 minus one.
std::string lines64(std::int64_t size) {
  std::string text(static_cast<std::size_t>(size), 'a');
  for (std::int64_t at = 63; at < size; at += 64) text[static_cast<std::size_t>(at)] = '\n';
  return text;
}

TEST(TextWindow, CutsOnLineFeedsWithinReachAndNeverFurther) {
  const std::int64_t h = LargeTextView::kFullHalf, w = LargeTextView::kFullWidth;
  const std::int64_t r = LargeTextView::kSnapReach;
  const std::int64_t size = 20 * w, middle = 10 * w;
  const std::string lines = lines64(size);
  const std::string flat(static_cast<std::size_t>(size), 'x');
  const std::string small = lines64(w / 2);
  struct Case {
    const char* what;
    const std::string& text;
    std::int64_t offset;
    std::int64_t half, width;
    TextWindow expected;
  };
  const Case cases[] = {
      {"a small file is one window", small, 0, h, w, {0, w / 2}},
      {"top of lines ends after a line feed", lines, 0, h, w, {0, w + 64}},
      {"quick window at the top",
       lines,
       0,
       LargeTextView::kQuickHalf,
       LargeTextView::kQuickWidth,
       {0, LargeTextView::kQuickWidth + 64}},
      {"middle starts after a line feed", lines, middle, h, w, {middle - h, middle - h + w + 64}},
      {"the end is not widened", lines, size, h, w, {size - w, size}},
      {"no line feed: one reach beyond both edges",
       flat,
       middle,
       h,
       w,
       {middle - h - r, middle - h + w + r}},
      {"no line feed at the end", flat, size, h, w, {size - w - r, size}},
      {"no line feed near the start", flat, h + 5, h, w, {0, 5 + w + r}},
  };
  for (const Case& c : cases) {
    bool failed = true;
    const TextWindow got =
        computeTextWindow(c.text.data(), static_cast<std::int64_t>(c.text.size()), c.offset, c.half,
                          c.width, LargeTextView::kSnapReach, &failed);
    EXPECT_FALSE(failed) << c.what;
    EXPECT_EQ(got.start, c.expected.start) << c.what;
    EXPECT_EQ(got.end, c.expected.end) << c.what;
  }
}

// UTF-16 windows cut on the line feeds of code units, and where no line feed is within reach,
// on a code unit that does not split a surrogate pair. UTF-8 windows without a line feed are
// not cut inside a character either.
TEST(TextWindow, CutsWholeCharactersOfEachEncoding) {
  const std::int64_t h = LargeTextView::kFullHalf, w = LargeTextView::kFullWidth;
  const std::int64_t r = LargeTextView::kSnapReach;
  const std::int64_t size = 20 * w, middle = 10 * w;
  // Little-endian lines of 32 units whose line feed unit is 0x0A 0x00, with a 0x0A byte at an
  // odd offset in every unit before it (U+0A61) that must not be taken for one.
  std::string lines;
  while (static_cast<std::int64_t>(lines.size()) < size)
    for (int unit = 0; unit < 32; ++unit) lines += unit == 31 ? std::string("\n\0", 2) : "a\n";
  // Surrogate pairs throughout: a cut at an even offset may fall between the two units.
  std::string pairs;
  while (static_cast<std::int64_t>(pairs.size()) < size)
    pairs += std::string("\x3D\xD8\x00\xDE", 4);
  std::string accents;
  while (static_cast<std::int64_t>(accents.size()) < size) accents += "\xE2\x82\xAC";
  struct Case {
    const char* what;
    const std::string& text;
    TextEncoding encoding;
    std::int64_t offset;
    TextWindow expected;
  };
  const Case cases[] = {
      {"UTF-16 lines", lines, TextEncoding::Utf16LE, middle + 1, {middle - h, middle - h + w + 64}},
      {"UTF-16 pairs, start on a low surrogate",
       pairs,
       TextEncoding::Utf16LE,
       middle + 2,
       {middle + 2 - h - r + 2, middle + 2 - h + w + r - 2}},
      {"UTF-16 pairs, aligned",
       pairs,
       TextEncoding::Utf16LE,
       middle,
       {middle - h - r, middle - h + w + r}},
      {"UTF-8 three-byte characters",
       accents,
       TextEncoding::Utf8,
       middle,
       {middle - h - r + 2, middle - h + w + r - 1}},
  };
  for (const Case& c : cases) {
    bool failed = true;
    const TextWindow got =
        computeTextWindow(c.text.data(), size, c.offset, h, w, r, &failed, c.encoding);
    EXPECT_FALSE(failed) << c.what;
    EXPECT_EQ(got.start, c.expected.start) << c.what;
    EXPECT_EQ(got.end, c.expected.end) << c.what;
  }
}

TEST(TextWindow, LongestLineCountsRunsAcrossChunks) {
  struct Case {
    std::string bytes;
    std::int64_t before;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"", 0, 0},     {"abc", 0, 3},   {"abc", 5, 8}, {"ab\ncdef\ng", 0, 4}, {"ab\ncdef\ng", 9, 11},
      {"\n\n", 0, 0}, {"xyz\n", 0, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(longestLineIn(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()), c.before),
              c.expected)
        << c.bytes << " after " << c.before;
  }
}

// A hole of zeros shows one row of NUL marks and then empty lines, byte for byte, so that
// neither one line nor its marks grow with the hole; a few NULs inside text stay NULs.
TEST(TextWindow, HolesOfNulBytesShowOneRowOfMarks) {
  const std::int64_t h = kShownHoleRun;
  const std::string hole(h, '\0');
  const std::string marks(h - 1, '\0');
  const auto lines = [](std::int64_t count) { return std::string(count, '\n'); };
  struct Case {
    std::string bytes;
    std::int64_t nulsBefore;
    std::string shown;
    std::int64_t nulsAfter;
  };
  const Case cases[] = {
      {std::string("a\0b", 3), 0, std::string("a\0b", 3), 0},
      {"a" + hole + "b", 0, "a" + marks + lines(1) + "b", 0},
      {"a" + hole.substr(1) + "b", 0, "a" + hole.substr(1) + "b", 0},
      // A run that began in the bytes before goes on where it was.
      {hole.substr(2) + "b", 2, marks.substr(2) + lines(1) + "b", 0},
      {hole + "b", h, lines(h) + "b", 0},
      {"a" + hole + hole, 0, "a" + marks + lines(h + 1), 2 * h},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    std::int64_t nuls = c.nulsBefore;
    showHolesAsLineBreaks(bytes.data(), static_cast<std::int64_t>(bytes.size()), nuls);
    EXPECT_EQ(bytes, c.shown) << c.bytes.size() << " bytes after " << c.nulsBefore;
    EXPECT_EQ(nuls, c.nulsAfter);
  }
}

// Text that runs into a hole is text; a NUL among the words, a short run of them (a binary
// header) or a NUL in UTF-16 is not.
TEST(TextWindow, OnlyNulBytesOutsideHolesMakeBytesBinary) {
  const std::int64_t h = kShownHoleRun;
  const std::string hole(h, '\0');
  struct Case {
    std::string bytes;
    std::int64_t within;
    bool binary;
  };
  const Case cases[] = {
      {"plain text\n", 8000, false},
      {"log\n" + hole, 8000, false},
      {"log\n" + hole + "more\n" + hole + "end\n", 8000, false},
      {"log\n" + hole.substr(1) + "end\n", 8000, true},
      {std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02",
                   17) +
           hole,
       8000, true},
      {std::string("h\0i\0\n\0", 6), 8000, true},
      // A run that starts inside the probe is measured past it; one after it is not looked at.
      {"abc" + hole, 4, false},
      {"abcd" + std::string(3, '\0'), 4, false},
      {"abc" + std::string(3, '\0'), 4, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        hasNulOutsideHoles(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()), c.within),
        c.binary)
        << c.bytes.size() << " bytes within " << c.within;
  }
}

}  // namespace
}  // namespace tsl
