// Tests of file names against globs and regular expressions typed by the user.
#pragma once

#include "core/cancel_token.h"

#include <wx/string.h>

#include <functional>
#include <unordered_set>
#include <vector>

namespace tsl {

// Answers whether a name matches. An empty function means there is no matcher. Copies share
// the compiled pattern, and a matcher may be called from several threads at once.
using NameMatcher = std::function<bool(const wxString&)>;

// A glob must match the whole name: "*" is any run of characters without "/", "?" one such
// character, "[...]" a class, and "`" escapes the next character. A regular expression
// matches anywhere in the name. `ok` is false (and the matcher empty) for an empty or
// invalid pattern.
NameMatcher makeNameMatcher(const wxString& pattern, bool isRegex, bool matchCase, bool& ok);

// The forgiving form behind select-by-mask: always ignores case; "/" starts a regular
// expression; a glob that does not compile is retried with a closing "]" and then matched
// as literal text.
NameMatcher makeMaskMatcher(const wxString& mask, bool& ok);

// What a pattern makes of one name. Every match runs under the match limits, and a name that
// reaches them is neither a match nor a miss: it cost too much to tell.
enum class NameVerdict { noMatch, match, tooCostly };
using NameJudge = std::function<NameVerdict(const wxString&)>;

// makeMaskMatcher's mask, judged with the limits told apart; the same sharing across threads.
NameJudge makeMaskJudge(const wxString& mask, bool& ok);

// A mask tried on a list of names.
struct MaskMatches {
  int count = 0;  // names that matched, each time one occurs
  std::unordered_set<wxString> matched;
  bool complete = false;   // every name was tried
  bool tooCostly = false;  // a name reached the limits, so the count is unknown
};

// Tries judge on the names in order. cancel is tested before each name; a
// cancel, or the first name that costs too much, ends the trying with complete false.
// Any thread.
MaskMatches matchNames(const NameJudge& judge, const std::vector<wxString>& names,
                       const CancelToken& cancel);

}  // namespace tsl
