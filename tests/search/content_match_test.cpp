#include "search/content_match.h"

#include "search/search_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

using test::searchPattern;

bool findIn(const std::string& text, const SearchForm::Pattern& pattern) {
  const ContentPattern compiled(pattern);
  return compiled.find(text.data(), static_cast<std::int64_t>(text.size()), CancelToken());
}

// The same text fed in pieces of `piece` bytes.
bool streamIn(const std::string& text, const SearchForm::Pattern& pattern, std::size_t piece,
              std::int64_t* searched = nullptr) {
  const ContentPattern compiled(pattern);
  StreamTextMatcher stream(compiled);
  for (std::size_t at = 0; at < text.size(); at += piece)
    stream.feed(text.data() + at, std::min(piece, text.size() - at), CancelToken());
  const bool found = stream.finish();
  if (searched) *searched = stream.bytesSearched();
  return found;
}

TEST(ContentPattern, FindsWhatTheTextSearchFinds) {
  struct Case {
    std::string text;
    SearchForm::Pattern pattern;
    bool found;
  };
  const std::vector<Case> cases = {
      {"xxNEEDLExx", searchPattern("needle", false, false), true},
      {"xxNEEDLExx", searchPattern("needle", false, true), false},
      {"ends with a Ne-Dl", searchPattern("ne-dl", false, false), true},
      {"ne-d", searchPattern("ne-dl", false, false), false},
      {"\xc3\x84rger", searchPattern("\xc3\xa4rger", false, false), false},  // only A-Z fold
      {"a\nb", searchPattern("a.b", true), false},                           // one line at a time
      {"a\r\nb a-b", searchPattern("a.b", true), true},
      {"xxx", searchPattern("y*", true), false},                 // an empty match finds nothing
      {"\xff\xfe needle", searchPattern("ne+dle", true), true},  // bytes that are not UTF-8
      {"", searchPattern("^$", true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + toUtf8(c.pattern.text));
    EXPECT_EQ(findIn(c.text, c.pattern), c.found);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}})
      EXPECT_EQ(streamIn(c.text, c.pattern, piece), c.found) << piece;
  }
}

// The scan looks at two of the needle's bytes at many places at once before it compares the
// whole needle: a needle at any place (the first, one inside a block of places, the last few
// places that fill no block) is found in either case when case is ignored, in its own case
// only otherwise, and a copy with any one byte changed is never found.
TEST(ContentPattern, APlainTextIsFoundAtEveryPlaceAndNoNearMissIs) {
  const std::string filler = "0123456789 ;(){}\n\t-=+bckyw,.";
  const auto flipCase = [](std::string text) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 32);
      else if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c + 32);
    }
    return text;
  };
  for (const std::string needle : {"pthread_mutex_t", "x", "Qz", "aaaa", "_m\xc3\xa9"}) {
    for (const bool matchCase : {true, false}) {
      const ContentPattern pattern(searchPattern(needle.c_str(), false, matchCase));
      const auto found = [&](const std::string& text) {
        return pattern.find(text.data(), static_cast<std::int64_t>(text.size()), CancelToken());
      };
      for (const std::size_t size : {needle.size(), std::size_t{17}, std::size_t{70}}) {
        std::string blank;
        while (blank.size() < size) blank += filler;
        blank.resize(size);
        for (std::size_t at = 0; at + needle.size() <= size; ++at) {
          SCOPED_TRACE(needle + (matchCase ? " (case)" : "") + " at " + std::to_string(at) +
                       " of " + std::to_string(size));
          std::string text = blank;
          text.replace(at, needle.size(), needle);
          EXPECT_TRUE(found(text));
          std::string flipped = blank;
          flipped.replace(at, needle.size(), flipCase(needle));
          EXPECT_EQ(found(flipped), !matchCase || flipCase(needle) == needle);
          for (std::size_t i = 0; i < needle.size(); ++i) {
            std::string miss = text;
            miss[at + i] = '\x01';
            EXPECT_FALSE(found(miss)) << "byte " << i << " changed";
          }
        }
      }
    }
  }
}

TEST(ContentPattern, ARegexSeesOnlyTheFirstFourMebibytesOfALine) {
  std::string line(5 * 1024 * 1024, 'x');
  line.replace(1024 * 1024, 6, "early!");
  line.replace(4 * 1024 * 1024 + 100, 6, "late!!");
  for (const bool stream : {false, true}) {
    SCOPED_TRACE(stream);
    const auto found = [&](const char* re) {
      return stream ? streamIn(line, searchPattern(re, true), 128 * 1024)
                    : findIn(line, searchPattern(re, true));
    };
    EXPECT_TRUE(found("ear+ly!"));
    EXPECT_FALSE(found("lat+e!!"));
  }
  // Streamed in archive-sized pieces, each byte of the line window is searched once.
  std::int64_t searched = 0;
  streamIn(line, searchPattern("nowhere", true), 128 * 1024, &searched);
  EXPECT_EQ(searched, ContentPattern::kMaxLineBytes);
  // A line feed after the window starts a line that is searched again.
  EXPECT_TRUE(streamIn(line + "\nlate!!", searchPattern("lat+e!!", true), 128 * 1024));
}

TEST(ContentPattern, AStreamMatchNeverSpansTwoStreams) {
  const ContentPattern plain(searchPattern("needle"));
  StreamTextMatcher stream(plain);
  stream.feed("nee", 3, CancelToken());
  EXPECT_FALSE(stream.finish());
  stream.reset();
  EXPECT_FALSE(stream.feed("dle", 3, CancelToken()));
  EXPECT_TRUE(stream.feed("..needle", 8, CancelToken()));
}

}  // namespace
}  // namespace tsl
