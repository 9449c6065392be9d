#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

using namespace std::string_literals;

TEST(TextBridges, RoundTripsUtf8IncludingEmbeddedNul) {
  const std::string bytes = "a\0b \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"s;
  const wxString text = fromUtf8(bytes);
  ASSERT_EQ(text.length(), 9u);
  EXPECT_EQ(text[1], wxUniChar(0));
  EXPECT_EQ(toUtf8(text), bytes);
  EXPECT_EQ(fromUtf8Chars("\xC3\xA9t\xC3\xA9"), wxString::FromUTF8("\xC3\xA9t\xC3\xA9"));
  EXPECT_TRUE(fromUtf8Chars(nullptr).empty());
  EXPECT_TRUE(toUtf8(wxString()).empty());
}

TEST(TextBridges, StrictUtf8RejectsBrokenInputWhole) {
  for (const std::string& bad :
       {"\xC3\x28"s, "ok\xE9"s, "\xED\xA0\x80"s, "\xC0\xAF"s, "\xF0\x9F\x98"s}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(fromUtf8(bad).empty());
    EXPECT_TRUE(fromUtf8Chars(bad.c_str()).empty());
  }
}

TEST(FileNameBridges, InvalidBytesRoundTripExactly) {
  const std::string names[] = {
      "plain.txt"s,
      "caf\xC3\xA9"s,
      "\xE9t\xE9.txt"s,
      "\xFF"s,
      "\x80\x81\xFE"s,
      "mixed \xC3\xA9 and \xE9 and \xC3"s,
      "\xED\xA0\x80"s,
      "\xF0\x9F\x98"s,
      "\xC0\xAF"s,
      // Real characters in the private-use block that stands for raw bytes.
      "\xF4\x80\x80\x80"s,
      "x\xF4\x80\x83\xBF"s,
  };
  wxString reused = "a longer name than any of these, whose storage is reused";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const wxString shown = fromFileName(name);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(toFileName(shown), name);
    // What the toolkit shows must itself be valid text, never a lone surrogate.
    EXPECT_FALSE(toUtf8(shown).empty());
    assignFileName(name, reused);
    EXPECT_EQ(reused, shown);
  }
}

TEST(FileNameBridges, ValidNamesMatchStrictBridge) {
  const std::string name = "r\xC3\xA9sum\xC3\xA9 \xF0\x9F\x98\x80";
  EXPECT_EQ(fromFileName(name), fromUtf8(name));
  EXPECT_EQ(toFileName(fromUtf8(name)), name);
  EXPECT_TRUE(fromFileName("").empty());
  EXPECT_TRUE(toFileName(wxString()).empty());
}

TEST(FileNameBridges, DisplayShowsRawBytesAsReplacementCharacters) {
  const wxString name = fromFileName("caf\xC3\xA9 \xE9\xFF.txt");
  EXPECT_EQ(toUtf8(displayFileName(name)), "caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD.txt");
  EXPECT_EQ(displayFileName(fromFileName("plain")), "plain");
}

TEST(FileNameBridges, DisplayShowsControlCharactersAsVisibleSymbols) {
  struct Case {
    std::string name;   // file-system bytes
    std::string shown;  // UTF-8
  };
  const Case cases[] = {
      {"two\nlines", "two\xE2\x90\x8Alines"},          // U+240A
      {"cr\rtab\t", "cr\xE2\x90\x8Dtab\xE2\x90\x89"},  // U+240D, U+2409
      {"\x1b[31mred", "\xE2\x90\x9B[31mred"},          // an escape sequence stays inert
      {std::string("nul\0", 4), "nul\xE2\x90\x80"},
      {"del\x7f", "del\xE2\x90\xA1"},
      // Line breaks beyond ASCII: NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
      {"a\xC2\x85"
       "b\xE2\x80\xA8"
       "c\xE2\x80\xA9",
       "a\xE2\x90\xA4"
       "b\xE2\x90\xA4"
       "c\xE2\x90\xA4"},
      // A literal backslash-n is a name of its own and is shown as typed.
      {"back\\n", "back\\n"},
      {"\xff\n", "\xEF\xBF\xBD\xE2\x90\x8A"},
      // Controls of text direction (U+202E would make this read "rtl-exe.txt") become a
      // dotted square, U+2B1A.
      {"rtl-\xE2\x80\xAEtxt.exe", "rtl-\xE2\xAC\x9Atxt.exe"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",  // U+202A..U+202D
       "\xE2\xAC\x9A\xE2\xAC\x9A\xE2\xAC\x9A\xE2\xAC\x9A"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",  // U+2066..U+2069
       "\xE2\xAC\x9A\xE2\xAC\x9A\xE2\xAC\x9A\xE2\xAC\x9A"},
      {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",  // U+200E, U+200F, U+061C
       "\xE2\xAC\x9A\xE2\xAC\x9A\xE2\xAC\x9A"},
      // Their neighbours are characters of their own: a zero-width joiner (emoji sequences)
      // and U+2065, U+206A stay.
      {"\xE2\x80\x8D\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x80\x8D\xE2\x81\xA5\xE2\x81\xAA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const wxString name = fromFileName(c.name);
    const wxString shown = displayFileName(name);
    EXPECT_EQ(toUtf8(shown), c.shown);
    EXPECT_EQ(shown.length(), name.length()) << "one character for one";
    EXPECT_EQ(toFileName(name), c.name) << "the name itself is untouched";
  }
  // Copied text keeps the name's own characters; only raw bytes are replaced.
  EXPECT_EQ(toUtf8(fileNameAsText(fromFileName("a\nb\xff"))), "a\nb\xEF\xBF\xBD");
}

TEST(WxStringFormatter, WritesUtf8WithStringSpec) {
  const wxString w = fromUtf8("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(fmt::format("[{}]", w), "[\xC3\xA9t\xC3\xA9]");
  EXPECT_EQ(fmt::format("[{:>6}]", wxString("ab")), "[    ab]");
  EXPECT_EQ(fmt::format("[{:*<{}}]", wxString("ab"), 5), "[ab***]");
  EXPECT_EQ(fmt::format("[{:.{}}]", wxString("abcdef"), 3), "[abc]");
  EXPECT_EQ(fmt::format("[{:^7.2}]", wxString("abcdef")), "[  ab   ]");
}

}  // namespace
}  // namespace tsl
