/*
 * Checks how typed search text is split into pattern, kind and case rule, and how a pattern is
 * then compiled.
 */
#include "model/search_query.h"

#include "core/preferences.h"
#include "model/regex.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

// A leading "/" marks an expression, and a final "/c" or "/i" sets the case rule. "/a.c/i" loses
// both and leaves "a.c". Only one suffix is taken, so "x/c/i" leaves "x/c". "/i" alone is read as
// a suffix on empty plain text, not as an expression.
TEST(SearchQueryTest, ReadsMarksAndSuffixes) {
  struct Case {
    const char* typed;
    bool regex;
    const char* text;
    bool matchCase;
  };
  // With the default preferences: plain text ignores case, expressions match it.
  const Case cases[] = {
      {"abc", false, "abc", false},
      {"/abc", true, "abc", true},
      {"abc/c", false, "abc", true},
      {"/a.c/i", true, "a.c", false},
      {"abc/I", false, "abc/I", false},
      {"x/c/i", false, "x/c", false},
      {"/", true, "", true},
      {"/i", false, "", false},
      {"//x", true, "/x", true},
      {" /x ", false, " /x ", false},
      {"", false, "", false},
  };
  for (const Case& c : cases) {
    const SearchQuery query = parseSearchQuery(c.typed);
    EXPECT_EQ(query.regex, c.regex) << c.typed;
    EXPECT_EQ(query.text, c.text) << c.typed;
    EXPECT_EQ(query.matchCase, c.matchCase) << c.typed;
  }
}

TEST(SearchQueryTest, PreferencesDecideOnlyWithoutASuffix) {
  // These are global preferences. The values set at the end are the defaults that the other tests
  // rely on.
  caseInsensitiveText = false;
  caseInsensitiveRegex = true;
  EXPECT_TRUE(parseSearchQuery("abc").matchCase);
  EXPECT_FALSE(parseSearchQuery("/abc").matchCase);
  EXPECT_FALSE(parseSearchQuery("abc/i").matchCase);
  EXPECT_TRUE(parseSearchQuery("/abc/c").matchCase);
  caseInsensitiveText = true;
  caseInsensitiveRegex = false;
}

TEST(CompileSearchRegexTest, ReportsTheEnginesMessageWithItsPosition) {
  Regex regex;
  wxString error;
  EXPECT_FALSE(compileSearchRegex("(", true, regex, error));
  EXPECT_TRUE(error.Contains(" at position ")) << error;
  EXPECT_TRUE(compileSearchRegex("a.c", false, regex, error));
  // With case ignored, the pattern is found from the second character on.
  EXPECT_TRUE(regex.search("xABC", 4, 0));
}

}  // namespace
}  // namespace tsl
