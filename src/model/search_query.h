// The query syntax of every field where the user types a text pattern: a leading "/" makes
// the rest a regular expression, and a trailing "/i" or "/c" forces case to be ignored or
// matched. Search dialogs, Find Files and filter name conditions all read it here.
#pragma once

#include <wx/string.h>

namespace tsl {

class Regex;

struct SearchQuery {
  bool regex = false;
  wxString text;  // what is searched for, without the syntax marks
  bool matchCase = false;
};

// Never fails; nothing else is interpreted (no trimming, no escapes) and the text may be
// empty. Without a suffix the case preferences decide.
SearchQuery parseSearchQuery(const wxString& typed);

// Compiles pattern as every text search does (UTF-8, Unicode properties, invalid UTF-8
// tolerated, multi-line; caseless unless matchCase), so that a dialog rejects exactly what the
// search would. On failure error reads "{message} at position {offset}".
bool compileSearchRegex(const wxString& pattern, bool matchCase, Regex& out, wxString& error);

}  // namespace tsl
