// Plain-text looks at HTML that need no parser: how deeply its elements nest, as the toolkit's
// HTML window would nest them, and where markup goes into a document's head.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tsl {

// Pages nesting deeper than this are shown as their source: the toolkit's HTML window parses,
// lays out and draws each level by recursion, and a few thousand levels exhaust the stack.
inline constexpr int kHtmlNestingLimit = 256;

// How deeply the elements of html nest, counted only up to stopAbove + 1. Tags are matched the
// way the toolkit's HTML parser matches them (an end tag closes the latest open tag of its
// name, an element left open runs to the end of the one around it), so the count is never
// below the depth of the parser's recursion. Void elements and those HTML closes implicitly do
// not count when left open: the parser keeps them flat.
int htmlNestingDepth(std::string_view html, int stopAbove);

// Where markup goes into a document's head: right after an opening head tag that comes before
// any other element or text, else before the first element that is neither html nor head, or
// before the first text. Comments, declarations, processing instructions and a byte order mark
// are passed over. Works on the bytes, so a page in any ASCII-compatible encoding keeps every
// byte it had; a page that starts with a UTF-16 mark is read in code units, and the point is
// the offset of one.
std::size_t htmlInsertionPoint(std::string_view html);
// The snippet (ASCII markup) goes in at that point, in UTF-16 of the page's order when the page
// starts with such a mark.
std::string insertIntoHtml(std::string_view html, std::string_view snippet);
// Whether literal occurs in text at position, exactly.
bool startsWithAt(const wxString& text, std::size_t position, const char* literal);

}  // namespace tsl
