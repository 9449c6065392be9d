#include "search/search_criteria.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

SearchForm::Pattern pattern(const char* text, bool regex = false, bool matchCase = false) {
  return {true, regex, matchCase, wxString::FromUTF8(text)};
}

wxString compileError(const SearchForm& form) {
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
    f.textInclude = pattern("a[(b");
    cases.push_back({"a plain text is never refused", f, ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const wxString error = compileError(c.form);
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
  bool ok = false;
  wxString error;
  const SearchCriteria c = compileSearchCriteria(f, ok, error);
  ASSERT_TRUE(ok) << error;
  EXPECT_TRUE(c.nameMatch("a.txt"));  // case ignored unless asked
  EXPECT_FALSE(c.nameMatch("a.txt.bak"));
  EXPECT_TRUE(c.nameExclude("skip.txt"));
  EXPECT_FALSE(c.nameExclude("Skip.txt"));
  EXPECT_FALSE(c.archInclude);
  EXPECT_TRUE(c.textInclude.given);
  EXPECT_EQ(c.textInclude.text, "needle");
  EXPECT_TRUE(c.textInclude.matchCase);
  EXPECT_TRUE(c.hasSizeMax);
  EXPECT_EQ(c.sizeMax, 10u);
  EXPECT_EQ(c.dateFrom, 1000);
  EXPECT_FALSE(c.hasDateTo);
  EXPECT_EQ(c.dateTo, std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(c.followLinks);
}

}  // namespace
}  // namespace tsl
