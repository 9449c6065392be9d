/*
 * Checks name matching by glob, by expression and by the mask a user types, and the regular
 * expression class with its search and replace. The matcher tests build a callable from a pattern
 * and run it on names, with plain globs also compared against an equivalent expression. The judge
 * tests add a third answer for names too costly to decide, and show how counting stops there. The
 * regex tests compile first and then search, reading the match offsets from the object after each
 * call.
 */
#include "model/name_mask.h"
#include "model/regex.h"

#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

// One pattern tried on one name; the pattern and the name are UTF-8 and are converted before use.
struct NameCase {
  const char* pattern;
  bool isRegex;
  bool matchCase;
  const char* name;
  bool expected;
};

// A glob has to cover the whole name, while an expression may match any part of it: "txt" finds
// "notes.txt.bak" as an expression but not as a glob. The backquote takes the special meaning from
// the character after it, so "`*" matches only a name that is a single star.
TEST(NameMatcherTest, MatchesGlobsWholeAndExpressionsAnywhere) {
  const NameCase cases[] = {
      {"*.txt", false, false, "A.TXT", true},
      {"*.txt", false, true, "A.TXT", false},
      {"*.txt", false, true, "a.txt", true},
      {"txt", true, true, "notes.txt.bak", true},
      {"txt", false, true, "notes.txt.bak", false},
      {"`*", false, true, "*", true},
      {"`*", false, true, "a*", false},
      {"?.c", false, true, "x.c", true},
      {"?.c", false, true, "xy.c", false},
      {"[ab]*", false, true, "bee", true},
      {"[ab]*", false, true, "cat", false},
      // "*" never crosses the separator.
      {"*", false, true, "dir/file", false},
      // A backslash is an ordinary file-name character in a glob.
      {"a\\b", false, true, "a\\b", true},
      // Unicode case folding and properties.
      {"ÉTÉ*", false, false, "été.md", true},
      {"^\\w+$", true, true, "naïve", true},
      {"^a.c$", true, false, "ABC", true},
  };
  for (const NameCase& c : cases) {
    bool ok = false;
    const NameMatcher matcher = makeNameMatcher(fromUtf8(c.pattern), c.isRegex, c.matchCase, ok);
    // Stops before the call below, since calling an empty matcher would throw.
    ASSERT_TRUE(ok) << c.pattern;
    ASSERT_TRUE(matcher) << c.pattern;
    EXPECT_EQ(matcher(fromUtf8(c.name)), c.expected) << c.pattern << " on " << c.name;
  }
}

// Plain masks are compared with names directly; they must agree with the same mask spelled
// as an anchored expression, whatever the stars have to skip and whatever the case.
TEST(NameMatcherTest, PlainGlobsAgreeWithTheirExpression) {
  // The masks put stars at the start, in the middle, at the end and side by side. "a*a" must not
  // match "a", because its two letters need two separate characters.
  const char* const globs[] = {"*.tmp", "IMG_*", "a*a", "*a*b*", "?*?",
                               "**.x",  "a?c*",  "*",   "a\\?"};
  // The name "a\" is there for the mask "a\?", which needs one more character after the backslash
  // and so matches only "a\b".
  const char* const names[] = {"a",   "aa", "IMG_1.TMP", "img_2.tmp", "x.tmp.bak", "abab", "ba",
                               "a.x", ".x", "ac",        "abcde",     "a\\b",      "a\\",  "x.TmP"};
  for (const char* glob : globs) {
    // Spells the glob as an anchored expression: "a?c*" becomes "^a[^/]c[^/]*$". Only the dot and
    // the backslash are escaped, so a new glob in the list with another character special to
    // expressions needs its own branch here.
    std::string expression = "^";
    for (const char* c = glob; *c; ++c) {
      if (*c == '*')
        expression += "[^/]*";
      else if (*c == '?')
        expression += "[^/]";
      else if (*c == '.' || *c == '\\')
        expression += std::string("\\") + *c;
      else
        expression += *c;
    }
    expression += "$";
    for (const bool matchCase : {false, true}) {
      bool ok = false;
      const NameMatcher direct = makeNameMatcher(glob, false, matchCase, ok);
      ASSERT_TRUE(ok) << glob;
      // The reference goes through the expression path, so a mistake in the direct comparison
      // cannot hide by being made on both sides.
      const NameMatcher reference = makeNameMatcher(expression, true, matchCase, ok);
      ASSERT_TRUE(ok) << expression;
      for (const char* name : names)
        EXPECT_EQ(direct(name), reference(name)) << glob << " on " << name << " case " << matchCase;
    }
  }
}

// Names outside plain ASCII go through the full matcher: Unicode case folding, a wildcard
// over a character of several bytes, and a raw byte of a name that is not UTF-8.
TEST(NameMatcherTest, PlainGlobsOnNamesBeyondAscii) {
  bool ok = false;
  // U+212A is the Kelvin sign, which Unicode folds to the letter k. It therefore matches "k*" when
  // case is ignored and fails when case counts.
  EXPECT_TRUE(makeNameMatcher("k*", false, false, ok)(fromUtf8("\u212Aelvin")));
  EXPECT_FALSE(makeNameMatcher("k*", false, true, ok)(fromUtf8("\u212Aelvin")));
  // The accented letter takes two bytes in UTF-8 but counts as one character for "?".
  EXPECT_TRUE(makeNameMatcher("?.md", false, true, ok)(fromUtf8("\u00E9.md")));
  EXPECT_TRUE(makeNameMatcher("x?y", false, true, ok)(fromFileName(std::string("x\xFFy"))));
  // Two raw bytes that are not UTF-8 count as two characters, so a single "?" cannot cover both.
  EXPECT_FALSE(makeNameMatcher("x?y", false, true, ok)(fromFileName(std::string("x\xFF\xFEy"))));
}

TEST(NameMatcherTest, EmptyOrInvalidPatternsGiveNoMatcher) {
  for (const auto& [pattern, isRegex] :
       {std::pair{"", false}, std::pair{"", true}, std::pair{"(", true}, std::pair{"a[", true}}) {
    // Starts as true, so the check below shows that the call itself cleared it.
    bool ok = true;
    EXPECT_FALSE(makeNameMatcher(pattern, isRegex, true, ok)) << pattern;
    EXPECT_FALSE(ok) << pattern;
  }
}

TEST(NameMatcherTest, NameThatIsNotUtf8StillMatchesGlobs) {
  // 0xE9 followed by a dot is not valid UTF-8, so this name only survives because it is converted
  // as a file name and not as UTF-8 text.
  const wxString name = fromFileName(std::string("caf\xE9.txt"));
  ASSERT_FALSE(name.empty());
  bool ok = false;
  EXPECT_TRUE(makeNameMatcher("*.txt", false, false, ok)(name));
  EXPECT_TRUE(makeNameMatcher("^caf", true, false, ok)(name));
  EXPECT_TRUE(makeNameMatcher("caf?.txt", false, false, ok)(name));
  // The raw byte is not taken for a plain "e".
  EXPECT_FALSE(makeNameMatcher("^cafe", true, false, ok)(name));
}

TEST(NameMatcherTest, CatastrophicExpressionEndsWithoutMatching) {
  // Without a backtracking limit each takes about 2^254 steps on this name.
  const wxString name = wxString('a', 254) + "!";
  for (const char* pattern : {"^(a+)+$", "(a+)+$", "^(\\w+\\s?)+$"}) {
    bool ok = false;
    const NameMatcher matcher = makeNameMatcher(pattern, true, true, ok);
    ASSERT_TRUE(ok) << pattern;
    EXPECT_FALSE(matcher(name)) << pattern;
  }
  bool ok = false;
  // The same expression still matches a harmless name, so the limit applies to the work done and
  // not to the pattern.
  EXPECT_TRUE(makeNameMatcher("^(a+)+$", true, true, ok)("aaaa"));
}

TEST(NameMatcherTest, CopiesShareTheCompiledPattern) {
  bool ok = false;
  // Declared outside the block so that it outlives the matcher it is copied from.
  NameMatcher copy;
  {
    const NameMatcher original = makeNameMatcher("*.jpg", false, false, ok);
    copy = original;
  }
  EXPECT_TRUE(copy("photo.JPG"));
}

// A mask that starts with "/" is an expression, and any other mask is a glob; both ignore case
// here. That is why "/^a.c$" matches "ABC", and "/b" is found in the middle of "abc".
TEST(MaskMatcherTest, ForgivesWhatAGlobCannotSay) {
  struct MaskCase {
    const char* mask;
    const char* name;
    bool expected;
  };
  const MaskCase cases[] = {
      {"*.TXT", "a.txt", true},
      {"/^a.c$", "ABC", true},
      {"/b", "abc", true},
      // An unterminated class is closed for the user.
      {"[abc", "a", true},
      {"[abc", "c", true},
      {"[abc", "d", false},
      // A literal mask with \E still matches only itself (case aside).
      {"x\\E[", "X\\E[", true},
      {"x\\E[", "x\\E", false},
  };
  for (const MaskCase& c : cases) {
    bool ok = false;
    const NameMatcher matcher = makeMaskMatcher(c.mask, ok);
    ASSERT_TRUE(ok) << c.mask;
    EXPECT_EQ(matcher(c.name), c.expected) << c.mask << " on " << c.name;
    // The judge is built from the same mask and has to agree with the matcher on each name.
    const NameJudge judge = makeMaskJudge(c.mask, ok);
    ASSERT_TRUE(ok) << c.mask;
    EXPECT_EQ(judge(c.name), c.expected ? NameVerdict::match : NameVerdict::noMatch) << c.mask;
  }
}

// The count of select-by-mask: a name that takes an expression to its limits is neither a
// match nor a miss, and the count ends there instead of guessing (or spending as long again on
// every other such name).
TEST(MaskMatcherTest, MatchingNamesStopsAtTheFirstNameTooCostlyToJudge) {
  // Much shorter than the 254 letters used above, yet already enough to reach the limit.
  const wxString costly = wxString('a', 28) + "!";
  bool ok = false;
  const NameJudge judge = makeMaskJudge("/(a+)+$", ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(judge(costly), NameVerdict::tooCostly);
  EXPECT_EQ(judge("aaa"), NameVerdict::match);
  EXPECT_EQ(judge("b!"), NameVerdict::noMatch);

  // The costly name is second, so the count ends as incomplete although "aa" after it would have
  // matched.
  const MaskMatches stopped = matchNames(judge, {"aaa", costly, "aa"}, {});
  EXPECT_TRUE(stopped.tooCostly);
  EXPECT_FALSE(stopped.complete);

  // The same name twice (a tree's folders) counts twice; matched holds it once.
  const MaskMatches all = matchNames(judge, {"aaa", "b!", "aaa", "a"}, {});
  EXPECT_TRUE(all.complete);
  EXPECT_FALSE(all.tooCostly);
  // "aaa" twice and "a" once make 3, while "b!" is a plain miss and does not end the count.
  EXPECT_EQ(all.count, 3);
  EXPECT_EQ(all.matched, (std::unordered_set<wxString>{"aaa", "a"}));

  // Cancelled while the first name is judged: the second is never tried.
  CancelSource source;
  // Cancels from inside the judge, so the request arrives while a name is being worked on.
  const NameJudge cancelling = [&](const wxString& name) {
    source.cancel();
    return judge(name);
  };
  const MaskMatches cancelled = matchNames(cancelling, {"aaa", "a"}, source.token());
  EXPECT_FALSE(cancelled.complete);
  // The verdict already under way is still counted; cancelling takes effect before the next name.
  EXPECT_EQ(cancelled.count, 1);
  EXPECT_FALSE(matchNames({}, {"a"}, {}).complete) << "no judge, no count";
}

TEST(MaskMatcherTest, EmptyMaskSlashAloneAndInvalidExpressionGiveNoMatcher) {
  for (const char* mask : {"", "/", "/("}) {
    bool ok = true;
    EXPECT_FALSE(makeMaskMatcher(mask, ok)) << mask;
    EXPECT_FALSE(ok) << mask;
  }
}

TEST(RegexTest, CompileFailureNamesThePosition) {
  Regex regex;
  wxString error;
  ASSERT_TRUE(regex.compile("ab", true, false, error));
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(regex.compile("ab(c", true, false, error));
  // Position 4 is the end of the four-character pattern, where the closing bracket was still
  // expected.
  EXPECT_TRUE(error.EndsWith(" at position 4")) << error;
  EXPECT_FALSE(regex.hasPattern());
  // "ab" would be found in "abc", so a failed compile must also discard the pattern compiled
  // before it.
  EXPECT_FALSE(regex.search("abc", 3, 0));
}

TEST(RegexTest, SearchRecordsByteOffsetsAndRespectsTheStart) {
  Regex regex;
  wxString error;
  ASSERT_TRUE(regex.compile("b+", false, false, error));
  const std::string text = "ä aBBb b";
  ASSERT_TRUE(regex.search(text.data(), text.size(), 0));
  // The bytes are two for the first letter, one for the space and one for "a", which puts the
  // first "B" at 4. The match runs over "BBb" because case is ignored.
  EXPECT_EQ(regex.matchStart, 4);  // "ä" is two bytes
  EXPECT_EQ(regex.matchLength, 3);
  // Byte 7 is the space after that run, so the search goes on to the last "b" at 8.
  ASSERT_TRUE(regex.search(text.data(), text.size(), 7));
  EXPECT_EQ(regex.matchStart, 8);
  // A start beyond the end is refused, and the length of the last match is reset with it.
  EXPECT_FALSE(regex.search(text.data(), text.size(), text.size() + 1));
  EXPECT_EQ(regex.matchLength, 0);
  EXPECT_FALSE(regex.search(nullptr, 0, 0));

  ASSERT_TRUE(regex.compile("$", true, false, error));
  // Starting exactly at the end is allowed and can still give an empty match.
  ASSERT_TRUE(regex.search(text.data(), text.size(), text.size()));
  EXPECT_EQ(regex.matchStart, static_cast<int64_t>(text.size()));
  EXPECT_EQ(regex.matchLength, 0);
}

TEST(RegexTest, MultilineAnchorsAtLineStarts) {
  Regex regex;
  wxString error;
  const std::string text = "one\ntwo";
  ASSERT_TRUE(regex.compile("^two", true, false, error));
  EXPECT_FALSE(regex.search(text.data(), text.size(), 0));
  // The third argument turns on line mode, in which "^" also matches after a newline; "two" starts
  // at byte 4.
  ASSERT_TRUE(regex.compile("^two", true, true, error));
  EXPECT_TRUE(regex.search(text.data(), text.size(), 0));
  EXPECT_EQ(regex.matchStart, 4);
}

TEST(RegexTest, SearchInInvalidUtf8FindsTheValidParts) {
  Regex regex;
  wxString error;
  ASSERT_TRUE(regex.compile("end", true, false, error));
  const std::string text = "\xff\xfe bad bytes then end";
  ASSERT_TRUE(regex.search(text.data(), text.size(), 0));
  // Offsets still count the invalid bytes, so the result is the place of "end" in the original
  // text.
  EXPECT_EQ(regex.matchStart, static_cast<int64_t>(text.size() - 3));
}

TEST(RegexTest, CatastrophicSearchEndsWithoutMatching) {
  Regex regex;
  wxString error;
  // The text below holds no "y", so the nested repeats could be split in a vast number of ways
  // before giving up.
  ASSERT_TRUE(regex.compile("(x+x+)+y", true, false, error));
  const std::string text(5000, 'x');
  EXPECT_FALSE(regex.search(text.data(), text.size(), 0));
}

TEST(RegexTest, ReplaceFirstOrAllAndGrowsTheBuffer) {
  Regex regex;
  wxString error;
  ASSERT_TRUE(regex.compile("(o)", true, false, error));
  wxString text = "foo boo";
  // Returns the number of replacements and changes the string in place. "$1" stands for the text
  // of the first group.
  EXPECT_EQ(regex.replace(&text, "[$1]", false), 1);
  EXPECT_EQ(text, "f[o]o boo");
  // Four letters "o" are left, one of them between the brackets added by the first call.
  EXPECT_EQ(regex.replace(&text, "0", true), 4);
  EXPECT_EQ(text, "f[0]0 b00");

  wxString none = "xyz";
  EXPECT_EQ(regex.replace(&none, "!", true), 0);
  EXPECT_EQ(none, "xyz");
  EXPECT_EQ(regex.replace(nullptr, "!", true), 0);

  // Far longer than the subject plus the first buffer's 64 spare bytes.
  wxString grow = "oooo";
  EXPECT_EQ(regex.replace(&grow, wxString(wxUniChar(0xE9), 100) + "$$", true), 4);
  // "$$" writes one dollar sign, so each of the 4 letters becomes 100 + 1 characters.
  EXPECT_EQ(grow.length(), 4u * 101u);
  EXPECT_TRUE(grow.StartsWith(wxString(wxUniChar(0xE9), 100) + "$"));

  ASSERT_TRUE(regex.compile("(?<w>b)", true, false, error));
  wxString named = "abc";
  // A group can be named in the replacement as well as numbered.
  EXPECT_EQ(regex.replace(&named, "<${w}>", true), 1);
  EXPECT_EQ(named, "a<b>c");
}

}  // namespace
}  // namespace tsl
