/*
 * Checks searchText against answers worked out in other ways: tables written by hand, a model that
 * tries one position at a time, std::string's own find and rfind, and offsets noted while a text
 * is being built. Most tests pass loose arguments through one helper, while those that need an
 * encoding or a mapped file fill in the request themselves. Starts, offsets and lengths count
 * bytes, and -1 stands for no match. A forward search may return a match lying exactly at its
 * start, a backward one only a match that begins before it. Several texts are sized so that
 * matches lie across block edges or beyond the regex line limit.
 */
#include "textview/text_search.h"

#include "core/job_control.h"
#include "platform/mapped_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {
namespace {

using Status = TextSearchResult::Status;

// Builds the request and runs the search on the calling thread. The request only points into text,
// which is enough even for a temporary string because the search is over before the call's full
// expression ends. Encoding and mapped keep their defaults, so tests about those build their own
// request.
TextSearchResult search(const std::string& text, const char* pattern, bool regex, bool matchCase,
                        std::int64_t start, bool forward, bool wrap,
                        const JobControl* cancel = nullptr) {
  TextSearchRequest request;
  request.data = text.data();
  request.length = static_cast<std::int64_t>(text.size());
  // The pattern goes through wxString, so it must be valid UTF-8 here: FromUTF8 turns invalid
  // input into an empty string, and an empty pattern finds nothing.
  request.pattern = wxString::FromUTF8(pattern);
  request.regex = regex;
  request.matchCase = matchCase;
  request.start = start;
  request.forward = forward;
  request.wrap = wrap;
  return searchText(request, cancel);
}

TEST(SearchTextTest, FindsByDirectionCaseWordsAndWrap) {
  struct Case {
    const char* what;
    std::string text;
    const char* pattern;
    bool regex;
    bool matchCase;
    std::int64_t start;
    bool forward;
    bool wrap;
    std::int64_t offset;  // -1: not found
    std::int64_t length;
    // True when the match came from the second pass, on the other side of the start. A search that
    // wraps and still finds nothing expects false.
    bool wrapped;
  };
  // The two matches lie at 2 and 7, so the starts 3, 7 and 8 below fall inside the first, on the
  // second and just past where the second begins.
  const std::string twice = "xxabcxxabc";
  // By bytes: x at 0, the small letter at 1 and 2, the space at 3, the capital at 4 and 5.
  // Ignoring case, a plain search for the capital must pass the small letter and answer 4, while a
  // regex folds it and answers 1.
  const std::string accents = "x\xC3\xA9 \xC3\x89";  // "xé É"
  // A regex takes its matches from the start of the line, not from the search start: in "aaa" the
  // pattern "aa" matches 0 to 2 and the leftover "a" cannot match, so a search from 1 reports
  // nothing although "aa" also stands at 1. Empty matches are passed over: "a*" in "bbaab" gives
  // offset 2, length 2, not an empty match at 0.
  const Case cases[] = {
      {"plain forward from 0", twice, "abc", false, true, 0, true, false, 2, 3, false},
      {"plain forward from inside the first", twice, "abc", false, true, 3, true, false, 7, 3,
       false},
      {"plain forward past the last", twice, "abc", false, true, 8, true, false, -1, 0, false},
      {"plain forward wraps", twice, "abc", false, true, 8, true, true, 2, 3, true},
      {"plain backward skips a match at the start", twice, "abc", false, true, 7, false, false, 2,
       3, false},
      {"plain backward wraps", twice, "abc", false, true, 2, false, true, 7, 3, true},
      {"ignored case folds ASCII", "xAbC", "ABC", false, false, 0, true, false, 1, 3, false},
      {"matched case does not fold", "xAbC abc", "abc", false, true, 0, true, false, 5, 3, false},
      {"only ASCII folds in a plain search", accents, "\xC3\x89", false, false, 0, true, false, 4,
       2, false},
      {"regex folds Unicode case", accents, "\xC3\x89", true, false, 0, true, false, 1, 2, false},
      {"whole words through a regex", "cat concat cat", "\\bcat\\b", true, true, 1, true, false, 11,
       3, false},
      {"empty plain pattern", twice, "", false, true, 0, true, true, -1, 0, false},
      {"empty regex pattern", twice, "", true, true, 0, true, true, -1, 0, false},
      {"needle longer than the text", "ab", "abc", false, true, 0, true, true, -1, 0, false},
      {"start below 0 is clamped", twice, "abc", false, true, -5, true, false, 2, 3, false},
      {"forward from the end needs a wrap", twice, "abc", false, true, 10, true, false, -1, 0,
       false},
      {"regex skips empty matches", "bbaab", "a*", true, true, 0, true, false, 2, 2, false},
      {"regex overlapping match is not reported", "aaa", "aa", true, true, 1, true, false, -1, 0,
       false},
      {"regex from the line start", "aaa", "aa", true, true, 0, true, false, 0, 2, false},
      {"anchor at a line start", "a\nb", "^b", true, true, 0, true, false, 2, 1, false},
      {"a match before the start in the start's line is passed", "a\nb\nb", "^b", true, true, 3,
       true, false, 4, 1, false},
      {"a line feed never matches", "a\nb", "a\\nb", true, true, 0, true, false, -1, 0, false},
      {"CR stays in the line", "word\r\nx", "word$", true, true, 0, true, false, -1, 0, false},
      {"optional CR before the anchor", "word\r\nx", "word\\r?$", true, true, 0, true, false, 0, 5,
       false},
      {"regex backward from the end", "x1 x2\nx3", "x\\d", true, true, 8, false, false, 6, 2,
       false},
      {"regex backward from inside", "x1 x2\nx3", "x\\d", true, true, 5, false, false, 3, 2, false},
      {"regex backward wraps", "x1 x2\nx3", "x\\d", true, true, 0, false, true, 6, 2, true},
      {"invalid regex finds nothing", twice, "(", true, true, 0, true, true, -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TextSearchResult r =
        search(c.text, c.pattern, c.regex, c.matchCase, c.start, c.forward, c.wrap);
    // The expected status follows from the offset, so a row cannot contradict itself; a row
    // without a match must give -1 as offset and 0 as length.
    EXPECT_EQ(r.status, c.offset < 0 ? Status::notFound : Status::found);
    EXPECT_EQ(r.offset, c.offset);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.wrapped, c.wrapped);
    EXPECT_FALSE(r.lineTruncated);
  }
}

TEST(SearchTextTest, ARegexSeesOnlyTheFirstFourMebibytesOfALine) {
  std::string text(5 * 1024 * 1024, 'a');
  // Overwrites six bytes with six, so the length stays 5 MiB and the word starts ten bytes before
  // the end, more than 4 MiB into the only line.
  text.replace(text.size() - 10, 6, "needle");
  const TextSearchResult regex = search(text, "needle", true, true, 0, true, true);
  EXPECT_EQ(regex.status, Status::notFound);
  // This flag is what tells "not in the text" from "not in the part that was looked at".
  EXPECT_TRUE(regex.lineTruncated);
  const TextSearchResult plain = search(text, "needle", false, true, 0, true, true);
  EXPECT_EQ(plain.status, Status::found);
  EXPECT_EQ(plain.offset, static_cast<std::int64_t>(text.size()) - 10);
  EXPECT_FALSE(plain.lineTruncated);
}

TEST(SearchTextTest, ACancelledSearchReportsCancelledEvenAfterAMatch) {
  JobControl control;
  // Raised before the search begins, so the outcome does not depend on timing. The text matches at
  // offset 0, and cancelled must still win over found.
  control.cancel = true;
  for (bool regex : {false, true}) {
    const TextSearchResult r = search("abc abc", "abc", regex, true, 0, true, true, &control);
    EXPECT_EQ(r.status, Status::cancelled) << (regex ? "regex" : "plain");
  }
}

// A regular expression that needs deep backtracking on a long line is still found, also where
// the engine's fast path runs out of its room for it.
TEST(SearchTextTest, ADeeplyBacktrackingPatternOnALongLineIsStillFound) {
  // The first line takes two bytes, so the match starts at 2; it covers 20000 letters and the
  // final c, 20001 bytes. Each round of the group is one more step the engine may have to back out
  // of.
  const std::string text = "x\n" + std::string(20000, 'a') + "c\n";
  const TextSearchResult r = search(text, "(a|b)*c", true, true, 0, true, false);
  EXPECT_EQ(r.status, Status::found);
  EXPECT_EQ(r.offset, 2);
  EXPECT_EQ(r.length, 20001);
}

// The plain search tests many positions at once; every answer must still be the one a search
// one position at a time gives, whichever block edge the match or the start falls on.
TEST(SearchTextTest, PlainSearchAgreesWithAPositionByPositionSearch) {
  // The seed is fixed and the standard defines this generator's output, so each run searches the
  // same text and a failure can be repeated.
  std::mt19937 random(7);
  std::string text(3000, ' ');
  // Few letters in both cases make short needles and near misses frequent. The line feed and the
  // lone byte above 0x7F check that a plain search neither stops at lines nor needs valid UTF-8.
  // The size less one leaves out the terminating null.
  const char alphabet[] = "abAB \n\xC3";
  for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
  // Folds A to Z only, as the plain search is expected to; other bytes compare as they are.
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // Does no bounds check: the caller must leave room for the whole needle after the position,
  // which the limit in the model below ensures.
  const auto matchesAt = [&](const std::string& needle, std::size_t at, bool matchCase) {
    for (std::size_t j = 0; j < needle.size(); ++j) {
      const char t = text[at + j];
      if (matchCase ? t != needle[j] : fold(t) != fold(needle[j])) return false;
    }
    return true;
  };
  const auto expected = [&](const std::string& needle, std::int64_t start, bool forward,
                            bool matchCase) -> std::int64_t {
    // The last position where the needle still fits: 2998 for a needle of two bytes in 3000.
    const auto last = static_cast<std::int64_t>(text.size() - needle.size());
    if (forward) {
      for (std::int64_t i = std::max<std::int64_t>(start, 0); i <= last; ++i)
        if (matchesAt(needle, static_cast<std::size_t>(i), matchCase)) return i;
    } else {
      // Begins one before the start, since a match at the start itself does not count backwards.
      // From start 0 that is -1, the loop does not run and the answer is -1; from 3000 the limit
      // brings it back to where the needle fits.
      for (std::int64_t i = std::min(start - 1, last); i >= 0; --i)
        if (matchesAt(needle, static_cast<std::size_t>(i), matchCase)) return i;
    }
    return -1;
  };
  for (const char* needle : {"a", "aB", "ab a", "bbA", "a\nb", "abba b", "aaaaaaaaaaaaaaaaaab"}) {
    for (bool matchCase : {false, true}) {
      for (bool forward : {true, false}) {
        // The step of 37 shares no factor with a power of two, so the 82 starts cover every
        // remainder modulo 64, and with it every place a start can take in a block of 16, 32 or 64
        // bytes.
        for (std::int64_t start = 0; start <= 3000; start += 37) {
          const std::int64_t want = expected(needle, start, forward, matchCase);
          const TextSearchResult r = search(text, needle, false, matchCase, start, forward, false);
          ASSERT_EQ(r.offset, want)
              << needle << " from " << start << (forward ? " forward" : " back")
              << (matchCase ? " matching case" : "");
          ASSERT_EQ(r.status, want < 0 ? Status::notFound : Status::found);
        }
      }
    }
  }
}

// A text large enough to be scanned by two threads at once gives the same answers as one
// would: the first match in the scan's order, not the first either thread happens to find, with
// matches in the first and last block, straddling a block's edge and where the second thread
// starts; forward and back, from starts between them, with the wrap, and in a mapped file.
TEST(SearchTextTest, ALargeTextFindsTheFirstMatchInScanOrder) {
  constexpr std::int64_t kBlock = 16 * 1024 * 1024;
  // The odd remainder leaves the last block only partly filled.
  std::string text(5 * kBlock + 12345, 'a');
  // The second match has three bytes on each side of a block's edge, the fourth has one before the
  // edge and five after it, and the last ends exactly with the text.
  const std::int64_t at[] = {100, kBlock - 3, 2 * kBlock + 7, 3 * kBlock - 1,
                             static_cast<std::int64_t>(text.size()) - 6};
  for (std::int64_t offset : at) text.replace(static_cast<std::size_t>(offset), 6, "needle");
  const auto expected = [&](std::int64_t start, bool forward, bool wrap) -> std::int64_t {
    // rfind accepts a match that begins at the position it is given, hence the start less one.
    // Start 0 needs its own branch: -1 cast to size_t is npos, which would search the whole text.
    std::size_t found = forward     ? text.find("needle", static_cast<std::size_t>(start))
                        : start > 0 ? text.rfind("needle", static_cast<std::size_t>(start - 1))
                                    : std::string::npos;
    if (found == std::string::npos && wrap)
      found = forward ? text.find("needle") : text.rfind("needle");
    return found == std::string::npos ? -1 : static_cast<std::int64_t>(found);
  };
  // 101 and 2 * kBlock + 8 each lie one byte past the beginning of a match: forwards that match
  // must be skipped, backwards it is the answer.
  const std::int64_t starts[] = {
      0, 101, kBlock, 2 * kBlock + 8, 3 * kBlock + 1, static_cast<std::int64_t>(text.size())};
  for (bool forward : {true, false}) {
    for (bool wrap : {false, true}) {
      for (std::int64_t start : starts) {
        // The pattern is in capitals with case ignored, so folding is covered too. The model may
        // look for small letters because the text holds no other form of the word.
        const TextSearchResult r = search(text, "NEEDLE", false, false, start, forward, wrap);
        EXPECT_EQ(r.offset, expected(start, forward, wrap))
            << "from " << start << (forward ? " forward" : " back") << (wrap ? " wrapping" : "");
      }
    }
  }
  // Each "needle" is followed by an "a" or by the end of the text, so every one is a near miss and
  // the whole text has to be scanned.
  EXPECT_EQ(search(text, "needles", false, true, 0, true, true).status, Status::notFound);

  test::TempDir dir;
  const std::string path = dir.writeFile("large.log", text);
  // Declared after the directory, so the mapping is released before the directory object is
  // destroyed.
  MappedFile mapped;
  ASSERT_TRUE(mapped.openPath(path));
  TextSearchRequest request;
  request.data = reinterpret_cast<const char*>(mapped.data());
  request.length = mapped.size();
  request.pattern = "needle";
  request.start = 3 * kBlock;
  request.forward = false;
  request.mapped = true;
  // The match begins one byte before the start and runs five bytes past it: the start limits where
  // a backward match may begin, not where it ends.
  EXPECT_EQ(searchText(request, nullptr).offset, 3 * kBlock - 1);
}

// Text as a view shows it when its bytes are not UTF-8 (UTF-16, or stray Windows-1252 bytes):
// what is found is what the view shows, at the offsets and lengths of the file's bytes, also
// where a match runs across the edge between two of the blocks decoded at a time.
TEST(SearchTextTest, DecodedTextIsFoundWhereItsBytesLie) {
  enum class Form { Utf16LEMarked, Utf16BE, Windows1252, Utf8 };
  // Handles characters up to U+FFFF only: UTF-16 gets one two-byte unit per character and no
  // surrogate pairs. Small e with acute, U+00E9, becomes E9 00 in little endian, 00 E9 in big
  // endian, E9 in Windows-1252 and C3 A9 in UTF-8.
  const auto encode = [](std::u32string_view text, Form form) {
    std::string out;
    for (const char32_t c : text) {
      if (form == Form::Utf16LEMarked || form == Form::Utf16BE) {
        const char high = static_cast<char>(c >> 8);
        const char low = static_cast<char>(c & 0xFF);
        out += form == Form::Utf16BE ? std::string{high, low} : std::string{low, high};
      } else if (form == Form::Windows1252 && c >= 0x80) {
        // The euro sign is the one character here whose Windows-1252 byte differs from its code
        // point; another one from the range 0x80 to 0x9F would need its own mapping.
        out += c == U'\u20AC' ? '\x80' : static_cast<char>(c);  // Latin-1 letters keep their code
      } else {
        out += wxString(static_cast<wchar_t>(c)).utf8_string();
      }
    }
    return out;
  };
  constexpr std::int64_t kBlock = 1 << 20;
  struct Case {
    const char* what;
    const char* pattern;
    bool regex;
    bool matchCase;
    bool forward;
    std::u32string_view found;  // the text the match shows; the text has it once, save Caf\u00e9
    bool last;                  // the last of the text's matches, not the first
  };
  const Case cases[] = {
      {"ASCII", "lait", false, true, true, U"lait", false},
      {"ASCII ignoring case", "LAIT", false, false, true, U"lait", false},
      {"non-ASCII", "Caf\u00e9", false, true, true, U"Caf\u00e9", false},
      {"non-ASCII backward", "Caf\u00e9", false, true, false, U"Caf\u00e9", true},
      {"only ASCII letters fold", "caf\u00c9", false, false, true, U"CAF\u00c9", false},
      {"across a block edge", "Gr\u00fc\u00dfe", false, true, true, U"Gr\u00fc\u00dfe", false},
      {"across a block edge backward", "Gr\u00fc\u00dfe", false, true, false, U"Gr\u00fc\u00dfe",
       false},
      {"the euro sign", "\u20ac5", false, true, true, U"\u20ac5", false},
      {"regex folds every letter", "gr\u00dc\\w+", true, false, true, U"Gr\u00fc\u00dfe", false},
      {"regex backward", "Caf.\\b", true, true, false, U"Caf\u00e9", true},
  };
  for (const Form form : {Form::Utf16LEMarked, Form::Utf16BE, Form::Windows1252, Form::Utf8}) {
    SCOPED_TRACE(static_cast<int>(form));
    // The byte order mark is part of the searched bytes, so it shifts each recorded offset by two.
    std::string bytes = form == Form::Utf16LEMarked ? "\xFF\xFE" : "";
    // Maps each piece to the byte offsets where it was added, in ascending order, which is why
    // front and back are the first and last match. Only whole pieces are recorded: a word a case
    // looks for must be added by itself, not inside a longer piece.
    std::map<std::u32string, std::vector<std::int64_t>> at;
    const auto add = [&](std::u32string_view piece) {
      at[std::u32string(piece)].push_back(static_cast<std::int64_t>(bytes.size()));
      bytes += encode(piece, form);
    };
    add(U"Un caf\u00e9 au ");
    add(U"lait");
    add(U" et un ");
    add(U"Caf\u00e9");
    add(U".\n");
    // Up to the first block's edge, which then falls inside the \u00fc.
    const std::string before = encode(U"Gr", form);
    // The padding grows by whole lines of two characters, so no character is cut: four bytes a
    // step in UTF-16, two in the other forms.
    const std::string shortLine = encode(U"x\n", form);
    while (bytes.size() + before.size() + 1 < std::size_t{kBlock}) bytes += shortLine;
    add(U"Gr\u00fc\u00dfe");
    add(U"\n");
    // Guards the setup: if the word did not begin before the edge with text going on beyond it,
    // the cases about a block edge would pass without testing one.
    ASSERT_LT(at[U"Gr\u00fc\u00dfe"][0], kBlock);
    ASSERT_GT(bytes.size(), std::size_t{kBlock});
    // Filler up to two and a half blocks puts the remaining words in a later block than the first
    // ones. It must not contain anything the patterns match.
    const std::string filler = encode(U"filler line\n", form);
    while (bytes.size() < std::size_t{kBlock} * 5 / 2) bytes += filler;
    add(U"\n");
    add(U"CAF\u00c9");
    add(U" ");
    add(U"Caf\u00e9");
    add(U" ");
    add(U"\u20ac5");
    add(U"\n");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const std::vector<std::int64_t>& places = at[std::u32string(c.found)];
      ASSERT_FALSE(places.empty());
      const std::int64_t expected = c.last ? places.back() : places.front();
      TextSearchRequest request;
      request.data = bytes.data();
      request.length = static_cast<std::int64_t>(bytes.size());
      request.pattern = wxString::FromUTF8(c.pattern);
      request.regex = c.regex;
      request.matchCase = c.matchCase;
      // A backward search starts at the very end, so that a match in the last bytes counts as
      // well.
      request.start = c.forward ? 0 : request.length;
      request.forward = c.forward;
      // Windows-1252 text is passed as Utf8 on purpose: its accented bytes are not valid UTF-8,
      // and the search must still find what they show.
      request.encoding = form == Form::Utf16BE         ? TextEncoding::Utf16BE
                         : form == Form::Utf16LEMarked ? TextEncoding::Utf16LE
                                                       : TextEncoding::Utf8;
      const TextSearchResult r = searchText(request, nullptr);
      ASSERT_EQ(r.status, Status::found);
      EXPECT_EQ(r.offset, expected);
      EXPECT_EQ(r.length, static_cast<std::int64_t>(encode(c.found, form).size()));
      // Searching on from the match finds the next one, or none.
      request.start = c.forward ? r.offset + r.length : r.offset;
      const TextSearchResult next = searchText(request, nullptr);
      // The expected offset was taken from this same list, so find cannot miss and stepping one
      // further is valid.
      const auto later = std::find(places.begin(), places.end(), expected) + 1;
      if (c.forward && later != places.end()) {
        EXPECT_EQ(next.offset, *later);
      } else if (!c.forward && places.size() > 1 && c.last) {
        // The match before the last. A backward case not marked as last ends in the branch below,
        // so its text may occur only once.
        EXPECT_EQ(next.offset, places[places.size() - 2]);
      } else {
        EXPECT_EQ(next.status, Status::notFound);
      }
    }
  }
}

// A file cut short while it is searched through its mapping ends the search as unreadable
// instead of taking the program down, for both kinds of search.
TEST(SearchTextTest, AMappedFileCutShortIsReportedAsUnreadable) {
  // The larger file is scanned by two threads; it is cut inside the second one's first block.
  const std::pair<std::int64_t, std::int64_t> sizes[] = {{1 << 20, 4096}, {80 << 20, 20 << 20}};
  for (const auto& [size, cut] : sizes) {
    test::TempDir dir;
    // The word stands behind all the padding and so beyond the cut: no search can find it before
    // it reaches the missing part.
    const std::string path =
        dir.writeFile("cut.log", std::string(static_cast<std::size_t>(size), 'x') + "needle\n");
    MappedFile mapped;
    ASSERT_TRUE(mapped.openPath(path));
    // The cut comes after the mapping was opened, so mapped.size() still gives the old length
    // while the pages past the new end have no file behind them; on Linux, reading one raises
    // SIGBUS.
    ASSERT_EQ(::truncate(path.c_str(), cut), 0);
    for (bool regex : {false, true}) {
      TextSearchRequest request;
      request.data = reinterpret_cast<const char*>(mapped.data());
      request.length = mapped.size();
      request.pattern = "needle";
      request.regex = regex;
      request.forward = true;
      request.wrap = true;
      // Marks the bytes as coming from a file mapping, which is the situation this test is about;
      // the request otherwise looks like one over ordinary memory.
      request.mapped = true;
      const TextSearchResult r = searchText(request, nullptr);
      EXPECT_EQ(r.status, Status::unreadable) << (regex ? "regex" : "plain") << " of " << size;
      EXPECT_EQ(r.offset, -1);
    }
  }
}

}  // namespace
}  // namespace tsl
