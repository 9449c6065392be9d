/*
 * Checks the table behind languageFor: which lexer number and which keyword list a file name and
 * its extension lead to. The first test walks a list of names and compares lexer, word count and
 * spacing; the second pins a few words at the ends and in the middle of the lists. The tests share
 * no state, so they can run in any order.
 */
#include "textview/styled_text.h"

#include <gtest/gtest.h>
#include <wx/string.h>

#include <cstring>
#include <sstream>
#include <string>

namespace tsl {
namespace {

// Splits on whitespace of any length, so a doubled blank would not change the count; the test that
// uses it looks for stray blanks separately.
std::size_t wordCount(const char* words) {
  std::istringstream in(words);
  std::size_t n = 0;
  for (std::string word; in >> word;) ++n;
  return n;
}

TEST(LanguageForTest, PicksTheLexerByExtensionThenByWholeName) {
  struct Case {
    const char* name;
    const char* extension;
    int lexer;
    std::size_t words;  // 0: no keyword set
  };
  const Case cases[] = {
      {"main.cpp", "cpp", 3, 67},
      {"App.php", "php", 3, 67},
      {"x.m", "m", 3, 67},
      {"tool.pyi", "pyi", 2, 35},
      {"a.jsonc", "jsonc", 120, 3},
      {"icon.svg", "svg", 5, 0},
      {"run.zsh", "zsh", 62, 30},
      {"init.lua", "lua", 15, 22},
      {"ci.yml", "yml", 48, 0},
      {"app.desktop", "desktop", 9, 0},
      {"deps.cmake", "cmake", 80, 0},
      {"rules.mak", "mak", 11, 0},
      // Whole names count only when the extension matched nothing, ignoring case.
      {"cmakelists.txt", "txt", 80, 0},
      {"CMakeLists.txt", "txt", 80, 0},
      {"makefile", "", 11, 0},
      {"MAKEFILE", "", 11, 0},
      {"GNUmakefile", "", 11, 0},
      {"README", "txt", 1, 0},
      {"notes", "", 1, 0},
      {"Makefile.am", "am", 1, 0},
      // The caller lower-cases the extension; an unchanged one is not recognised.
      {"DATA.JSON", "JSON", 1, 0},
      // An extension decides before the whole name does.
      {"Makefile.py", "py", 2, 35},
  };
  for (const Case& c : cases) {
    // Adds the file name to a failure's message, since the checks below are the same lines for
    // each case.
    SCOPED_TRACE(c.name);
    const SourceLanguage language = languageFor(wxString::FromUTF8(c.name), c.extension);
    EXPECT_EQ(language.lexer, c.lexer);
    if (c.words == 0) {
      EXPECT_EQ(language.keywords, nullptr);
    } else {
      // ASSERT, not EXPECT: the lines below read through the pointer, so the test has to stop here
      // when it is null.
      ASSERT_NE(language.keywords, nullptr);
      EXPECT_EQ(wordCount(language.keywords), c.words);
      // Single blanks only: the control splits keyword sets on them.
      EXPECT_EQ(std::strstr(language.keywords, "  "), nullptr);
      EXPECT_NE(language.keywords[0], ' ');
      EXPECT_NE(language.keywords[std::strlen(language.keywords) - 1], ' ');
    }
  }
}

TEST(LanguageForTest, KeywordListsHoldTheWordsTheLexersColour) {
  EXPECT_STREQ(languageFor("a.json", "json").keywords, "true false null");
  const std::string c = languageFor("a.c", "c").keywords;
  // rfind with position 0 can match only at the start, so this asks whether the list begins with
  // these words.
  EXPECT_EQ(c.rfind("alignas alignof ", 0), 0u);
  EXPECT_NE(c.find(" wchar_t while"), std::string::npos);
  const std::string python = languageFor("a.py", "py").keywords;
  EXPECT_NE(python.find(" None "), std::string::npos);
  // "with yield" is 10 characters long, so this compares exactly the list's tail.
  EXPECT_EQ(python.substr(python.size() - 10), "with yield");
}

}  // namespace
}  // namespace tsl
