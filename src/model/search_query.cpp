/*
 * Turns typed text into a pattern, a regex flag and a case choice, and compiles such patterns as
 * multi-line.
 */
#include "model/search_query.h"

#include "core/preferences.h"
#include "model/regex.h"

namespace tsl {

SearchQuery parseSearchQuery(const wxString& typed) {
  SearchQuery query;
  wxString rest = typed;
  int forcedCase = -1;  // -1: the preference decides, 0: ignore, 1: match
  if (rest.EndsWith("/i")) {
    rest.RemoveLast(2);
    forcedCase = 0;
  } else if (rest.EndsWith("/c")) {
    rest.RemoveLast(2);
    forcedCase = 1;
  }
  // The suffix is already gone, so "/a+/i" gives the regex "a+" with case ignored, and "/i" alone
  // gives an empty plain text.
  if (!rest.empty() && rest[0] == '/') {
    query.regex = true;
    query.text = rest.Mid(1);
  } else {
    query.text = rest;
  }
  if (forcedCase >= 0) {
    query.matchCase = forcedCase == 1;
  } else {
    query.matchCase = query.regex ? !caseInsensitiveRegex : !caseInsensitiveText;
  }
  return query;
}

bool compileSearchRegex(const wxString& pattern, bool matchCase, Regex& out, wxString& error) {
  return out.compile(pattern, matchCase, true, error);
}

}  // namespace tsl
