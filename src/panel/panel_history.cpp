/*
 * Walks a panel through the directory history that all panels share. Recording stores the text
 * location() gives for what the panel shows; back, forward and a picked entry settle the list's
 * cursor first and then hand the entry's text to goToLocation, which alone changes what is on
 * screen. The same text serves as record, comparison key and destination, so location() and
 * goToLocation must agree on how a place is written.
 */
#include "panel/panel_history.h"

#include "core/history_list.h"
#include "core/path_key.h"
#include "model/drive_list_model.h"
#include "panel/panel.h"
#include "views/tree_view.h"

#include <wx/utils.h>

namespace tsl {

namespace {

HistoryList& sharedDirectoryHistory() { return HistoryList::get(HistoryKind::Directories); }

}  // namespace

wxString PanelHistory::location() const {
  if (const DriveListModel* drives = panel_.drives().model()) {
    return drives->hostMode() ? wxString() : wxString("Drives");
  }
  if (panel_.presentation() == Presentation::Tree) {
    const TreeView* tree = panel_.treeView();
    return tree ? tree->cursorPath() : wxString();
  }
  return panel_.modelPath();
}

void PanelHistory::record() {
  if (!panel_.source().recordsShownLocation()) return;
  const wxString text = location();
  if (!text.empty()) sharedDirectoryHistory().record(text);
}

const std::vector<wxString>& PanelHistory::entries() const {
  return sharedDirectoryHistory().entries();
}

int PanelHistory::position() const { return sharedDirectoryHistory().cursor(); }

bool PanelHistory::isAtPosition() const {
  const wxString current = sharedDirectoryHistory().current();
  return !current.empty() && samePath(location(), current);
}

// The shared cursor may stand on an entry this panel does not show. With the cursor on /b and the
// panel at /c, the first step goes to /b without moving the cursor; the next finds the panel at
// its position and takes the entry before /b. forward() works the same way.
void PanelHistory::back() {
  HistoryList& history = sharedDirectoryHistory();
  const wxString text = isAtPosition() ? history.previous() : history.current();
  goToLocation(text, false, false);
}

void PanelHistory::forward() {
  HistoryList& history = sharedDirectoryHistory();
  const wxString text = isAtPosition() ? history.next() : history.current();
  goToLocation(text, false, false);
}

void PanelHistory::goToEntry(int index, bool rootFlag) {
  HistoryList& history = sharedDirectoryHistory();
  if (index < 0 || index >= static_cast<int>(history.entries().size())) return;
  history.setCursor(index);
  goToLocation(history.entries()[static_cast<size_t>(index)], rootFlag,
               !rootFlag && panel_.presentation() == Presentation::Tree);
}

void PanelHistory::goToLocation(const wxString& text, bool rootFlag, bool insideOnly) {
  if (text.empty()) return;
  quiet = true;
  TreeView* tree = panel_.presentation() == Presentation::Tree ? panel_.treeView() : nullptr;
  // The same word location() returns for the drive list. It is tested before the tree, so this
  // entry opens the drive list even from a tree panel.
  if (text == "Drives") {
    panel_.drives().show();
  } else if (tree) {
    if (rootFlag) {
      tree->showTree(text);
    } else if (!insideOnly || tree->containsPath(text)) {
      tree->revealPath(text);
    } else {
      wxBell();
    }
  } else {
    panel_.navigateTo(text);
  }
  quiet = false;
}

}  // namespace tsl
