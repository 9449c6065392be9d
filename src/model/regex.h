// The program's one layer over PCRE2: compiled regular expressions for text search and
// replace. Every match runs under match and depth limits, so a pattern the user typed can
// never freeze the program: a pattern that reaches a limit simply does not match.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <memory>

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

namespace tsl {

// Options every compiled pattern gets: UTF-8, Unicode properties for \d \s \w \b and the
// POSIX classes, and subjects with invalid UTF-8 searched rather than rejected.
inline constexpr uint32_t kRegexCompileOptions = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;

// The match context with the program's match and depth limits, shared by every match.
// Read-only after its creation, so any thread may pass it to pcre2_match.
pcre2_match_context* limitedMatchContext();

class Regex {
 public:
  // Drops any earlier pattern, then compiles this one. On failure `error` reads
  // "{message} at position {byte offset}" and the object has no pattern.
  bool compile(const wxString& pattern, bool matchCase, bool multiline, wxString& error);

  // Searches bytes[startOffset, length) once. Records the match's byte offset and length.
  bool search(const char* bytes, int64_t length, int64_t startOffset);

  // Replaces the first match, or every match, in `text` with PCRE2's standard substitution
  // syntax ($1, ${name}, $$). Returns the number of replacements; 0 leaves the text alone.
  int replace(wxString* text, const wxString& replacement, bool all);

  bool hasPattern() const { return static_cast<bool>(code); }

  std::shared_ptr<pcre2_code> code;
  std::shared_ptr<pcre2_match_data> matchData;
  int64_t matchStart = 0;
  int64_t matchLength = 0;
};

}  // namespace tsl
