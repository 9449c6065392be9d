#include "textview/text_replace.h"

#include "textview/text_search.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

namespace tsl {
namespace {

// sed run on the same bytes: the reference every way of replacing must agree with.
std::string sedOutput(const std::string& text, const std::string& script, bool utf8Locale) {
  test::TempDir dir;
  const std::string input = dir.writeFile("input", text);
  std::string quoted;
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const std::string command =
      fmt::format("LC_ALL={} sed -E -e '{}' '{}'", utf8Locale ? "C.UTF-8" : "C", quoted, input);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  char buffer[4096];
  for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
    out.append(buffer, n);
  return out;
}

std::string applyAll(const std::string& text, const TextReplaceQuery& query, int* count = nullptr) {
  const TextReplaceAll all =
      replaceAllMatches(text.data(), static_cast<std::int64_t>(text.size()), query);
  if (count) *count = static_cast<int>(all.count);
  if (all.count == 0) return text;
  std::string out = text;
  out.replace(static_cast<size_t>(all.offset), static_cast<size_t>(all.length), all.text);
  return out;
}

// Find from the start, then find again from the end of each match, until the search wraps;
// every match framed in brackets, as sed's s/x/[&]/g frames them.
std::string framedBySearch(const std::string& text, const TextReplaceQuery& query) {
  std::string out;
  std::int64_t copied = 0;
  TextSearchRequest request;
  request.data = text.data();
  request.length = static_cast<std::int64_t>(text.size());
  request.pattern = query.find;
  request.regex = query.regex;
  request.matchCase = query.matchCase;
  request.wrap = true;
  while (true) {
    const TextSearchResult found = searchText(request, nullptr);
    if (found.status != TextSearchResult::Status::found || found.wrapped) break;
    out.append(text, static_cast<size_t>(copied), static_cast<size_t>(found.offset - copied));
    out += '[' + text.substr(static_cast<size_t>(found.offset), static_cast<size_t>(found.length)) +
           ']';
    copied = found.offset + found.length;
    request.start = copied;
  }
  return out + text.substr(static_cast<size_t>(copied));
}

// Replace once, again and again, each time after the text the last one inserted, until the
// next match would be behind it (the search wrapped).
std::string replacedOneByOne(std::string text, const TextReplaceQuery& query) {
  std::int64_t start = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    const TextReplacement next =
        findReplacement(text.data(), static_cast<std::int64_t>(text.size()), start, query);
    if (next.offset < start) break;
    text.replace(static_cast<size_t>(next.offset), static_cast<size_t>(next.length), next.text);
    start = next.offset + static_cast<std::int64_t>(next.text.size());
  }
  return text;
}

TEST(TextReplaceTest, FindReplaceOnceAndReplaceAllAgreeWithSed) {
  struct Case {
    const char* what;
    std::string text;
    const char* find;
    const char* replacement;
    bool regex;
    bool matchCase;
    // The same substitution for sed -E, without the g and I flags.
    const char* sedPattern;
    const char* sedReplacement;
    bool utf8Locale;
    // Finding never shows an empty match, so replacing one by one reaches only the non-empty
    // ones; such patterns are compared through Replace All alone.
    bool emptyMatches;
  };
  const Case cases[] = {
      {"plain, matching case", "foo bar Foo\nfoo", "foo", "baz", false, true, "foo", "baz", false,
       false},
      {"plain folds ASCII only", "Foo fOO \xC3\xA9 \xC3\x89 foo", "foo", "x", false, false, "foo",
       "x", false, false},
      {"plain accented letter keeps its other case", "\xC3\xA9 \xC3\x89", "\xC3\xA9", "e", false,
       false, "\xC3\xA9", "e", false, false},
      {"plain replacement is literal", "a x b", "x", "$1\\1", false, true, "x", "$1\\\\1", false,
       false},
      {"plain at the very end", "xxab", "ab", "Z", false, true, "ab", "Z", false, false},
      {"plain replacement holding the pattern", "xxx", "x", "xx", false, true, "x", "xx", false,
       false},
      {"groups swapped", "key: value\nname: x\n", "(\\w+): (\\w+)", "$2=$1", true, true,
       "(\\w+): (\\w+)", "\\2=\\1", false, false},
      {"named group and a dollar", "cost 12, 7", "(?<n>\\d+)", "$$${n}", true, true, "([0-9]+)",
       "$\\1", false, false},
      {"backreference in the pattern", "aaa ba aa", "(a)\\1", "<$1>", true, true, "(a)\\1", "<\\1>",
       false, false},
      {"unset group inserts nothing", "ab b", "(a)?b", "[$1]", true, true, "(a)?b", "[\\1]", false,
       false},
      {"spaces do not merge lines", "a  b \n\n  c \t\nd\n", "\\s+", " ", true, true, "\\s+", " ",
       false, false},
      {"end anchor at the very end", "ab\ncb", "b$", "B", true, true, "b$", "B", false, false},
      {"empty matches as sed replaces them", "baaac\n\nxa", "a*", "X", true, true, "a*", "X", false,
       true},
      {"line starts, none after the last line feed", "a\n\nb\n", "^", "> ", true, true, "^", "> ",
       false, true},
      {"line ends", "a\nb", "$", ";", true, true, "$", ";", false, true},
      {"multibyte characters", "h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC", "[\xC3\xA9\xC3\xB6]|.$",
       "_", true, true, "[\xC3\xA9\xC3\xB6]|.$", "_", true, false},
      {"regex folds Unicode case", "\xC3\xA9 \xC3\x89 E", "\xC3\xA9", "e", true, false, "\xC3\xA9",
       "e", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TextReplaceQuery query{wxString::FromUTF8(c.find), wxString::FromUTF8(c.replacement),
                                 c.regex, c.matchCase};
    const std::string flags = c.matchCase ? "g" : "gI";
    const std::string replaced = sedOutput(
        c.text, fmt::format("s/{}/{}/{}", c.sedPattern, c.sedReplacement, flags), c.utf8Locale);
    EXPECT_EQ(applyAll(c.text, query), replaced) << "Replace All";
    if (c.emptyMatches) continue;
    EXPECT_EQ(framedBySearch(c.text, query),
              sedOutput(c.text, fmt::format("s/{}/[&]/{}", c.sedPattern, flags), c.utf8Locale))
        << "find and find again";
    EXPECT_EQ(replacedOneByOne(c.text, query), replaced) << "replace once, again and again";
  }
}

// GNU sed puts the replacement of an empty match between the bytes of a multibyte character,
// which leaves text that is no longer UTF-8; the empty matches here fall between characters.
TEST(TextReplaceTest, EmptyMatchesNeverSplitACharacter) {
  EXPECT_EQ(applyAll("\xC3\xA9x\xE2\x82\xAC", {"y*", "-", true, true}),
            "-\xC3\xA9-x-\xE2\x82\xAC-");
}

TEST(TextReplaceTest, ReplacesNothingWhenItCannot) {
  const std::string text = "word: one\nword: two";
  int count = -1;
  struct Case {
    const char* what;
    TextReplaceQuery query;
  };
  const Case cases[] = {
      {"a group the pattern lacks", {"(\\w+):", "$2", true, true}},
      {"an invalid pattern", {"(", "x", true, true}},
      {"an empty pattern", {"", "x", false, true}},
      {"no match", {"absent", "x", false, true}},
      {"a pattern needing a line feed", {"one\\nword", "x", true, true}},
      {"a catastrophic pattern stops at the match limit", {"^(\\w+\\s?)*$", "x", true, true}},
  };
  const std::string slow = std::string(40, 'a') + "!";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& subject = std::string(c.what).starts_with("a catastrophic") ? slow : text;
    EXPECT_EQ(applyAll(subject, c.query, &count), subject);
    EXPECT_EQ(count, 0);
    EXPECT_LT(findReplacement(subject.data(), static_cast<std::int64_t>(subject.size()), 0, c.query)
                  .offset,
              0);
  }
}

// A regular expression sees a long line only up to its first 4 MiB, as a search does: what lies
// beyond stays as it is, also for Replace All.
TEST(TextReplaceTest, ALongLineIsReplacedOnlyAsFarAsASearchSees) {
  std::string text(static_cast<size_t>(kMaxSearchedLineBytes) + 10, 'a');
  text[10] = 'x';
  text[text.size() - 5] = 'x';
  text += "\nx";
  int count = 0;
  const std::string replaced = applyAll(text, {"x", "y", true, true}, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(replaced[10], 'y');
  EXPECT_EQ(replaced[text.size() - 7], 'x') << "beyond the first 4 MiB of its line";
  EXPECT_EQ(replaced.back(), 'y');
  EXPECT_EQ(applyAll(text, {"x", "y", false, true}, &count).find('x'), std::string::npos)
      << "a plain pattern sees the whole text, as a plain search does";
}

// The inserted text is what the next replacement starts after, and a selected match is passed.
TEST(TextReplaceTest, ReplacingOnceContinuesAfterTheStartAndWraps) {
  const std::string text = "aXa aXa";
  const std::string regexText = "x/a x/a";
  TextReplacement next = findReplacement(regexText.data(), 7, 0, {"x/a", "[$0]", true, true});
  EXPECT_EQ(next.offset, 0);
  EXPECT_EQ(next.text, "[x/a]");
  next = findReplacement(text.data(), 7, 1, {"a", "b", false, true});
  EXPECT_EQ(next.offset, 2);
  next = findReplacement(text.data(), 7, 7, {"a", "b", false, true});
  EXPECT_EQ(next.offset, 0) << "wraps to the start";
  next = findReplacement(text.data(), 7, 1, {"(?<=X)a", "<$0>", true, true});
  EXPECT_EQ(next.offset, 2) << "look-behind sees the text before the match";
  EXPECT_EQ(next.text, "<a>");
}

}  // namespace
}  // namespace tsl
