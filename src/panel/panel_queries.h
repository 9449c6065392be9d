// What commands, menus, the function bar and viewers ask of a panel: whether its cursor and
// marked entries can be copied, removed, viewed or edited, where "here" is for a command, what
// an operation works on, and the cursor entry as viewers and content panels take it. None of
// these looks further than the panel's view and model as they stand, and none changes
// anything. Without a listing (a content presentation) every listing question answers false
// or empty. GUI thread only; owned by the panel.
#pragma once

#include "archive/content_ref.h"
#include "model/marked_set.h"

#include <wx/string.h>

#include <memory>
#include <vector>

namespace tsl {

class FunctionBarPanel;
class Panel;

class PanelQueries {
 public:
  explicit PanelQueries(const Panel& panel) : panel_(panel) {}
  PanelQueries(const PanelQueries&) = delete;
  PanelQueries& operator=(const PanelQueries&) = delete;

  // The panel as the function bar sees it; made on first use, owned here.
  FunctionBarPanel* functionBarPanel();

  // A named entry with a path in a list, icons or tree (Rename, Link).
  bool hasCursorEntry() const;
  bool canCopy() const;
  bool canDelete() const;
  // The source allows removing entries at all, whatever is marked (Move).
  bool canRemoveEntries() const;
  bool hasActionableEntries() const;
  bool canViewCursorEntry() const;
  bool canEditCursorEntry() const;

  // The directory on disk that commands take as "here": for an archive the folder that holds
  // the (outermost) archive file; empty for sources that stand nowhere on disk.
  wxString currentDirectory() const;
  // The directory under the cursor (links resolved), else the shown location.
  wxString focusedDirectory() const;
  // Where copies and moves into this panel go: the directory under the cursor in a tree or
  // content presentation, else the directory the panel stands in.
  wxString destinationDirectory() const;
  // The full path of the search hit under the cursor; empty on the ".." row and for other
  // sources.
  wxString cursorHitPath() const;

  std::vector<wxString> selectedPaths() const;
  // form 0 names, 1 full paths.
  wxString selectionText(int form) const;
  // What an operation works on: the marked entries, or the cursor entry when none is marked,
  // never the ".." row; with where they come from and what the source allows.
  MarkedSet markedSet() const;

  // The cursor entry for viewers and the content panels beside this one.
  EntryFacts entryFacts() const;
  // The archive member under the cursor; empty unless a file of an archive is there.
  ArchiveMember cursorArchiveMember() const;
  ContentRef cursorContent() const;

 private:
  const Panel& panel_;
  std::shared_ptr<FunctionBarPanel> barFacet_;
};

}  // namespace tsl
