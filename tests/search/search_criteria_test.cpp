/*
 * Checks how a filled-in search form is compiled into the criteria a search runs on. The first
 * test feeds forms through compileError and compares the single message each gives, the second
 * compiles one valid form and probes the resulting matchers and copied limits. The last runs the
 * byte glob and the full matcher side by side over a grid of patterns and names, since a name must
 * get the same answer whichever of them judges it.
 */
#include "search/search_criteria.h"

#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

// The leading true marks the pattern as given whatever its text, so an empty text still reaches
// the compiler, unlike a default Pattern{}. Case is ignored unless the caller asks otherwise.
SearchForm::Pattern pattern(const char* text, bool regex = false, bool matchCase = false) {
  return {true, regex, matchCase, wxString::FromUTF8(text)};
}

wxString compileError(const SearchForm& form) {
  // Starts as true so that a refused form passes the check below only if the compiler itself
  // clears the flag.
  bool ok = true;
  wxString error;
  compileSearchCriteria(form, ok, error);
  EXPECT_EQ(ok, error.empty());
  return error;
}

TEST(SearchCriteria, TheFirstFailingCheckIsTheOneMessage) {
  struct Case {
    const char* what;
    SearchForm form;
    const char* message;  // its start; empty for a form that compiles
  };
  std::vector<Case> cases;
  cases.push_back({"nothing at all", SearchForm{}, "Enter at least one search criterion."});
  {
    SearchForm f;
    f.followLinks = true;
    f.archiveContent = true;
    cases.push_back({"only link and archive switches", f, "Enter at least one search criterion."});
  }
  {
    SearchForm f;
    // Unlike the link and archive switches above, this box counts as a criterion on its own.
    f.typeDir = true;
    cases.push_back({"only the directory box", f, ""});
  }
  {
    SearchForm f;
    f.nameMatch = pattern("(", true);
    f.textInclude = pattern("[", true);
    cases.push_back({"bad name and bad text: the name wins", f, "Invalid \"That match\" pattern."});
  }
  {
    SearchForm f;
    f.nameExclude = pattern("", true);  // nothing but the "/" was typed
    cases.push_back({"an emptied regex", f, "Invalid \"That don't match\" pattern."});
  }
  {
    SearchForm f;
    f.archExclude = pattern("[", true);
    cases.push_back({"archive exclude", f, "Invalid archive \"Excluding file\" pattern."});
  }
  {
    SearchForm f;
    f.textExclude = pattern("a(b", true);
    cases.push_back({"exclude text regex", f, "Invalid \"Excluding the text\" regex: "});
  }
  {
    SearchForm f;
    // The same kind of unbalanced brackets that fail as a regex above; with regex off they are
    // literal characters.
    f.textInclude = pattern("a[(b");
    cases.push_back({"a plain text is never refused", f, ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const wxString error = compileError(c.form);
    // An empty prefix would match any error, so forms that should compile need their own check for
    // no message at all.
    if (*c.message) {
      EXPECT_TRUE(error.StartsWith(wxString::FromUTF8(c.message))) << error;
    } else {
      EXPECT_TRUE(error.empty()) << error;
    }
  }
  // The engine's own words follow the label.
  SearchForm f;
  f.textExclude = pattern("a(b", true);
  EXPECT_TRUE(compileError(f).Matches("*regex: * at position *"));
}

TEST(SearchCriteria, MatchersTestOwnNamesAndEverythingElseIsCopied) {
  SearchForm f;
  f.nameMatch = pattern("*.TXT");
  f.nameExclude = pattern("^skip", true, true);
  f.textInclude = pattern("needle", false, true);
  f.hasSizeMax = true;
  f.sizeMax = 10;
  f.hasDateFrom = true;
  f.dateFrom = 1000;
  f.followLinks = true;
  // Starts as false, the reverse of compileError, so success has to be reported explicitly.
  bool ok = false;
  wxString error;
  const SearchCriteria c = compileSearchCriteria(f, ok, error);
  ASSERT_TRUE(ok) << error;
  EXPECT_TRUE(c.nameMatch("a.txt"));  // case ignored unless asked
  // The glob has to cover the whole name: ".txt" in the middle is not enough when ".bak" follows.
  EXPECT_FALSE(c.nameMatch("a.txt.bak"));
  EXPECT_TRUE(c.nameExclude("skip.txt"));
  EXPECT_FALSE(c.nameExclude("Skip.txt"));
  // No archive pattern was given, so the matcher stays empty and tests as false.
  EXPECT_FALSE(c.archInclude);
  EXPECT_TRUE(c.textInclude.given);
  EXPECT_EQ(c.textInclude.text, "needle");
  EXPECT_TRUE(c.textInclude.matchCase);
  EXPECT_TRUE(c.hasSizeMax);
  EXPECT_EQ(c.sizeMax, 10u);
  EXPECT_EQ(c.dateFrom, 1000);
  EXPECT_FALSE(c.hasDateTo);
  // An unset date holds the lowest value, so it means nothing until hasDateTo has been looked at.
  EXPECT_EQ(c.dateTo, std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(c.followLinks);
}

// The walk judges ASCII names on their bytes with the glob and leaves every other name to the
// full matcher: for the names it judges, both must answer alike.
TEST(SearchCriteria, ByteGlobAgreesWithTheFullMatcherOnEveryAsciiName) {
  struct Case {
    const char* glob;
    bool matchCase;
  };
  const Case globs[] = {{"*.txt", false}, {"*.TXT", false}, {"*.txt", true}, {"f?o*", false},
                        {"**a*b", true},  {"abc", false},   {"*", true},     {"?", false},
                        {"a*b*c", false}, {"*.", true},     {".*", false},   {"x ? y", true}};
  // The empty name is a boundary case: "*" takes it, while "?" needs one character.
  const char* names[] = {"a.txt",   "A.TXT", "a.txt.bak", ".txt", "foo", "FOO.c", "fo",
                         "ab",      "aXbYb", "abc",       "ABC",  "a",   "",      "name.",
                         ".hidden", "x z y", "axbxc",     "AbC",  "b"};
  for (const Case& c : globs) {
    const std::shared_ptr<const AsciiNameGlob> glob =
        AsciiNameGlob::of(pattern(c.glob, false, c.matchCase));
    ASSERT_TRUE(glob) << c.glob;
    bool ok = false;
    const NameMatcher full = makeNameMatcher(c.glob, false, c.matchCase, ok);
    ASSERT_TRUE(ok);
    for (const char* name : names) {
      const AsciiNameGlob::Verdict verdict = glob->judge(name);
      // Ruled out first, because the comparison below would count an undecided verdict as a plain
      // mismatch.
      ASSERT_NE(verdict, AsciiNameGlob::Verdict::undecided) << name;
      // For example, "f?o*" ignoring case takes "FOO.c" (F, any O, O, then ".c") but not "fo",
      // where "?" uses up the "o" and none is left for the next letter.
      EXPECT_EQ(verdict == AsciiNameGlob::Verdict::match, full(wxString::FromUTF8(name)))
          << c.glob << (c.matchCase ? " (case)" : "") << " on \"" << name << '"';
    }
    // A name of other bytes (UTF-8, or no encoding at all) is the full matcher's to judge.
    EXPECT_EQ(glob->judge("caf\xc3\xa9.txt"), AsciiNameGlob::Verdict::undecided);
    EXPECT_EQ(glob->judge("bad\xff.txt"), AsciiNameGlob::Verdict::undecided);
  }
  // Patterns the bytes cannot stand for have no glob: the full matcher does all the work.
  for (const SearchForm::Pattern& other :
       {pattern("[ab]*.txt"), pattern("a`*"), pattern("^a", true), pattern("caf\xc3\xa9*"),
        SearchForm::Pattern{}})
    EXPECT_FALSE(AsciiNameGlob::of(other)) << toUtf8(other.text);
}

}  // namespace
}  // namespace tsl
