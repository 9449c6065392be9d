// Tests of file names against globs and regular expressions typed by the user.
#pragma once

#include <wx/string.h>

#include <functional>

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

}  // namespace tsl
