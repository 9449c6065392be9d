// Completion of a path while it is typed into a path field: after each change the text is split
// into the directory typed so far and a partial name, the directory is listed through the
// field's locator source, and the names that begin with the partial name (ignoring case) are
// offered in a small list below the field, followed by the entries of the field's histories that
// lie in the same directory and begin the same way.
//
// The field keeps the keyboard focus throughout and forwards its keys here; the list only
// answers to those calls and to clicks.
#pragma once

#include "core/history_list.h"
#include "ui/locator_source.h"

#include <wx/string.h>
#include <wx/popupwin.h>
#include <wx/weakref.h>

#include <cstdint>
#include <functional>
#include <vector>

class wxKeyEvent;
class wxMouseEvent;
class wxTextCtrl;
class wxWindow;

namespace tsl {

class CompletionList;

struct CompletionCandidate {
  wxString text;       // what the field shows when the candidate is taken
  wxString lowerName;  // listed entries: the name lower-cased; empty for history entries
  wxString key;        // history entries: completionKey of the expanded entry; else empty
  bool isDirectory = false;
};

struct NameIndexEntry {
  wxString name;
  wxString lowerName;
  bool isDirectory = false;
};

// The comparison form of a history entry (after "~" expansion): the path without trailing
// separators ("/" stays). Paths compare exactly, so letter case is kept.
wxString completionKey(const wxString& text);

// The listed names sorted for completion: directories first, then by name ignoring case
// (exact order breaking ties). With directoriesOnly every entry counts as a directory.
std::vector<NameIndexEntry> buildNameIndex(const std::vector<LocatorEntry>& entries,
                                           bool directoriesOnly);

// The index entries whose name begins with a partial name, ignoring case: one range of
// directories and one of files, in index order. Finding them costs two binary searches,
// however large the directory; the candidates' texts are made only when they are needed.
struct NameMatches {
  std::size_t dirsBegin = 0;
  std::size_t dirsEnd = 0;
  std::size_t filesBegin = 0;
  std::size_t filesEnd = 0;

  std::size_t size() const { return (dirsEnd - dirsBegin) + (filesEnd - filesBegin); }
  // Position in the index of match i (below size()).
  std::size_t at(std::size_t i) const {
    const std::size_t dirs = dirsEnd - dirsBegin;
    return i < dirs ? dirsBegin + i : filesBegin + (i - dirs);
  }
};

NameMatches matchNames(const std::vector<NameIndexEntry>& index, const wxString& partial);

// Appends the entries of the histories of kinds (in order, newest entry first) that lie within
// directory and whose remainder begins with partial ignoring case; skipped are empty entries,
// "Drives", entries already offered as a listed name of index and repeated entries.
void appendHistoryCandidates(const wxString& directory, const wxString& partial,
                             const std::vector<HistoryKind>& kinds,
                             const std::vector<NameIndexEntry>& index,
                             std::vector<CompletionCandidate>& out);

// The row the list shows for a candidate: its text as the user sees it, with "/" after a
// directory unless every row is one.
wxString completionRow(const CompletionCandidate& candidate, bool directoriesOnly);

class PathCompletion {
 public:
  // parent: the dialog, parent of the list window. field and source are not owned and must
  // outlive the completion. onChange runs each time the completion has changed the field's
  // text itself.
  PathCompletion(wxWindow* parent, wxTextCtrl* field, LocatorSource* source, bool directoriesOnly,
                 std::vector<HistoryKind> historyKinds, std::function<void()> onChange);
  ~PathCompletion();

  PathCompletion(const PathCompletion&) = delete;
  PathCompletion& operator=(const PathCompletion&) = delete;

  // After every change the user made to the field's text; typed: the change came from typing a
  // printable character.
  void onTextChanged(bool typed);

  // Shows, refills and places the list below the field; hides it without candidates.
  void showList();
  // Keys while the list is shown (Esc, Tab, Up, Down); true when the key was used.
  bool handleListKey(const wxKeyEvent& event);
  // Highlights a candidate and puts its text into the field; -1 brings the typed text back.
  void selectCandidate(std::int32_t index);

  bool isListShown() const;
  bool listHasFocus() const;
  void hideList();

  void setDirectoriesOnly(bool directoriesOnly) { directoriesOnly_ = directoriesOnly; }

  // Listed names first, then history entries.
  std::size_t candidateCount() const { return matches_.size() + history_.size(); }
  CompletionCandidate candidate(std::size_t index) const;
  std::size_t listingCount() const { return matches_.size(); }
  std::int32_t selected() const { return selected_; }
  CompletionList* list() const { return list_; }

 private:
  void refreshCandidates(const wxString& directory, bool rooted, const wxString& partial);
  void autoAccept(const wxString& text, const wxString& partial);
  void setFieldText(const wxString& text);
  void onListClick(wxMouseEvent& event);

  wxWindow* parent_;
  wxTextCtrl* field_;
  LocatorSource* source_;
  bool directoriesOnly_;
  std::vector<HistoryKind> historyKinds_;
  std::function<void()> onChange_;
  // Both belong to the dialog; the weak reference notices when the dialog destroyed them.
  wxWeakRef<wxPopupWindow> listWindow_;
  CompletionList* list_ = nullptr;
  LocatorEntries listing_;
  std::vector<NameIndexEntry> nameIndex_;
  NameMatches matches_;                       // the listed candidates, in nameIndex_
  std::vector<CompletionCandidate> history_;  // the history candidates after them
  wxString filledText_;
  std::size_t typedLength_ = 0;
  bool filledIsDirectory_ = false;
  wxString head_;
  wxString lastText_;
  std::int32_t selected_ = -1;
  bool updating_ = false;
};

}  // namespace tsl
