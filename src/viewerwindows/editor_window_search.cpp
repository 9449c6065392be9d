// The editor's search and replace: what the search dialog, F3 and the replace dialog reach.
// Searching is the read-only windows' search over the editing control; replacing goes through
// the text replace engine, each replacement one undo step.
#include "viewerwindows/editor_window.h"

#include "textview/text_replace.h"

#include <wx/stc/stc.h>

namespace tsl {

void EditorWindow::openSearch() {
  {
    TextSearchDialog dialog(this, this);
    dialog.ShowModal();
  }
  CallAfter([this] {
    if (editor_) editor_->SetFocus();
  });
}

void EditorWindow::openReplace() {
  {
    TextReplaceDialog dialog(this, this);
    dialog.ShowModal();
  }
  CallAfter([this] {
    if (editor_) editor_->SetFocus();
  });
}

void EditorWindow::searchAgain(bool forward) {
  if (!lastPattern_.empty() && editor_)
    beginTextSearch(lastPattern_, lastRegex_, lastMatchCase_, forward);
}

void EditorWindow::beginTextSearch(const wxString& pattern, bool regex, bool matchCase,
                                   bool forward) {
  if (!editor_ || pattern.empty()) return;
  // Kept here rather than only in the search itself: the function bar offers it to F3.
  lastPattern_ = pattern;
  lastRegex_ = regex;
  lastMatchCase_ = matchCase;
  search_.find(*this, *editor_, pattern, regex, matchCase, forward);
}

void EditorWindow::setSearchCallback(std::function<void(bool found, bool lineTruncated)> callback) {
  search_.setCallback(std::move(callback));
}

int EditorWindow::replaceOnce(const wxString& find, const wxString& replacement, bool regex,
                              bool matchCase) {
  if (!editor_) return 0;
  const int count = replaceOnceIn(*editor_, {find, replacement, regex, matchCase});
  // The title and the Save button read the control's state now rather than wait for its
  // save-point notice, so they are right whichever way the engine made the edit.
  updateTitle();
  return count;
}

int EditorWindow::replaceAll(const wxString& find, const wxString& replacement, bool regex,
                             bool matchCase) {
  if (!editor_) return 0;
  const int count = replaceAllIn(*editor_, {find, replacement, regex, matchCase});
  updateTitle();
  return count;
}

}  // namespace tsl
