// Search and replace over text held as UTF-8 bytes, for the editor and its replace dialog.
// Replacing follows the rules of finding (textview/text_search.h): a plain pattern is compared
// byte for byte, folding only the ASCII letters when case is ignored; a regular expression sees
// one line at a time, cut to its first kMaxSearchedLineBytes bytes, so Replace All never
// changes text that a search would not have shown, and no match can span a line feed.
//
// The byte functions know no window; the two control functions apply them to a styled-text
// control as one undo step each.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>

class wxStyledTextCtrl;

namespace tsl {

struct TextReplaceQuery {
  wxString find;         // without the query's syntax marks; empty replaces nothing
  wxString replacement;  // with regex, $1, ${1}, ${name} and $$ are expanded; else literal
  bool regex = false;
  bool matchCase = false;
};

// One match and the bytes that take its place.
struct TextReplacement {
  std::int64_t offset = -1;  // -1: nothing to replace
  std::int64_t length = 0;
  std::string text;
};

// The first match at or after start, wrapping to the beginning once, as a forward search from
// there finds it, and its replacement. Nothing (offset -1) when there is no match, the pattern
// does not compile, or the replacement names a group the pattern does not have.
TextReplacement findReplacement(const char* data, std::int64_t length, std::int64_t start,
                                const TextReplaceQuery& query);

// Every match replaced at once: the bytes [offset, offset + length) of the text are to be
// replaced by text, which covers the first match to the end of the last one.
struct TextReplaceAll {
  std::int64_t count = 0;  // 0: the text stays as it is
  std::int64_t offset = -1;
  std::int64_t length = 0;
  std::string text;
};

// Plain patterns: the matches left to right, none overlapping, over the whole text. Regular
// expressions: line by line, as sed's s///g does within a line: an empty match is replaced
// too (so ^ and $ reach every line), except right after the previous match. A replacement
// that names a missing group replaces nothing (count 0).
TextReplaceAll replaceAllMatches(const char* data, std::int64_t length,
                                 const TextReplaceQuery& query);

// The next match after the control's selection replaced as one undo step, the inserted text
// selected and scrolled into view; 1, or 0 when nothing was replaced.
int replaceOnceIn(wxStyledTextCtrl& control, const TextReplaceQuery& query);

// Every match replaced as one undo step; the number of replacements. After a regular
// expression the caret goes to the start of the text; after a plain text the control keeps
// its caret and selection where its edit leaves them.
int replaceAllIn(wxStyledTextCtrl& control, const TextReplaceQuery& query);

}  // namespace tsl
