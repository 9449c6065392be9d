// The editor's search and replace entry points: what the search dialog, F3 and the replace
// dialog reach. Until the replace engine is in, a search remembers its query (so the function
// bar offers it again) and a request to replace only beeps.
#include "viewerwindows/editor_window.h"

#include <wx/stc/stc.h>
#include <wx/utils.h>

namespace tsl {

void EditorWindow::openSearch() { wxBell(); }

void EditorWindow::openReplace() { wxBell(); }

void EditorWindow::searchAgain(bool forward) {
  if (!lastPattern_.empty() && editor_)
    beginTextSearch(lastPattern_, lastRegex_, lastMatchCase_, forward);
}

void EditorWindow::beginTextSearch(const wxString& pattern, bool regex, bool matchCase,
                                   bool /*forward*/) {
  if (!editor_ || pattern.empty()) return;
  lastPattern_ = pattern;
  lastRegex_ = regex;
  lastMatchCase_ = matchCase;
  if (searchCallback_)
    searchCallback_(false, false);
  else
    wxBell();
}

void EditorWindow::setSearchCallback(std::function<void(bool found, bool lineTruncated)> callback) {
  searchCallback_ = std::move(callback);
}

}  // namespace tsl
