// What one panel shows on behalf of another: the entry under a cursor opened beside it, a tree
// kept in step with a listing, a search hit shown in its directory, a path a content view
// offers; and the presentation switch that keeps a panel to navigate in.
#include "panel/panel_manager.h"

#include "core/paths.h"
#include "model/file_system_model.h"
#include "views/listing_view.h"

#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>

namespace tsl {

namespace {

bool showsListing(const Panel* panel) {
  return panel && (panel->presentation() == Presentation::List ||
                   panel->presentation() == Presentation::Icons);
}

bool isLocalListing(const Panel* panel) { return panel && panel->locator().isLocalListing(); }

// A typed or offered path with its %NAME% references and a leading "~" expanded, made
// normal; empty unless it is absolute.
wxString absoluteExpandedPath(const wxString& text) {
  const wxString expanded = expandTilde(expandEnvironment(text));
  if (!expanded.StartsWith("/")) return {};
  return longPathString(expanded);
}

// A normal absolute path split into the directory that holds it and its name; the root has
// no name and is its own directory.
struct SplitPath {
  wxString directory;
  wxString name;
};

SplitPath splitPath(const wxString& path) {
  const wxString trimmed = trimTrailingSeparators(path);
  const std::size_t slash = trimmed.find_last_of('/');
  if (trimmed == "/" || slash == wxString::npos) return {trimmed, wxString()};
  return {slash == 0 ? wxString("/") : trimmed.substr(0, slash), trimmed.substr(slash + 1)};
}

}  // namespace

void PanelManager::openBeside(int direction) {
  Panel* activeOne = activePanel();
  Panel* target = panelInDirection(active_, direction);
  if (!activeOne || !target) return;

  if (activeOne->presentation() == Presentation::Tree) {
    if (!showsListing(target)) return;
    const wxString directory = activeOne->queries().focusedDirectory();
    if (!directory.empty()) target->navigateTo(directory);
    return;
  }
  if (!isLocalListing(activeOne)) return;

  if (target->presentation() == Presentation::Tree) {
    const wxString directory = activeOne->queries().focusedDirectory();
    if (!directory.empty()) target->revealInTree(directory);
    return;
  }
  if (!showsListing(target)) return;

  const ContentRef item = activeOne->queries().cursorContent();
  if (item.valid && item.isDirectory && !item.isParent && !item.localPath.empty()) {
    target->navigateTo(activeOne->queries().focusedDirectory());
    return;
  }
  // A file: the same directory beside, with the cursor on the same entry.
  target->navigateTo(activeOne->modelPath(), item.valid ? item.name : wxString());
}

void PanelManager::syncTreePanel() {
  Panel* activeOne = activePanel();
  if (!isLocalListing(activeOne)) return;
  Panel* tree = nullptr;
  for (Panel* panel : panels_) {
    if (panel != activeOne && panel->presentation() == Presentation::Tree) {
      tree = panel;
      break;
    }
  }
  if (!tree) return;
  const ContentRef item = activeOne->queries().cursorContent();
  if (item.valid && !item.isParent && item.isDirectory && !item.localPath.empty()) {
    tree->showTreeAt(activeOne->modelPath(), item.localPath);
  } else {
    wxBell();
  }
}

bool PanelManager::goToFoundEntry(bool beside) {
  Panel* activeOne = activePanel();
  if (!activeOne) return false;
  const wxString path = activeOne->queries().cursorHitPath();
  if (path.empty()) return false;

  Panel* target = activeOne;
  if (beside) {
    if (!activeOne->source().listsHits()) return false;
    target = panelInDirection(active_, kDirectionAcrossUpper);
    if (!isLocalListing(target)) {
      // Not the one across: the only other local listing, when there is exactly one.
      target = nullptr;
      int found = 0;
      for (Panel* panel : panels_) {
        if (panel == activeOne || !isLocalListing(panel)) continue;
        target = panel;
        ++found;
      }
      if (found != 1) return false;
    }
  }
  const SplitPath split = splitPath(path);
  target->navigateTo(split.directory, split.name);
  return true;
}

bool PanelManager::showPathInPanel(Panel* panel, const wxString& path, bool intoDirectory) {
  if (!panel || !panel->IsShownOnScreen() || !showsListing(panel) || panel->source().listsHits()) {
    return false;
  }
  const wxString absolute = absoluteExpandedPath(path);
  if (absolute.empty()) return false;
  // Back (Alt+Left) returns to where the panel stood.
  panel->history().record();
  if (intoDirectory) return panel->navigateTo(absolute);
  const SplitPath split = splitPath(absolute);
  return panel->navigateTo(split.directory, split.name);
}

bool PanelManager::setPanelPresentation(int index, Presentation presentation) {
  Panel* panel = panelAt(index);
  if (!panel) return false;
  if (!isContentPresentation(presentation)) {
    panel->setPresentation(presentation);
  } else {
    if (!isContentPresentation(panel->presentation())) {
      const auto nonContent = std::count_if(panels_.begin(), panels_.end(), [](Panel* p) {
        return !isContentPresentation(p->presentation());
      });
      // Something must stay to navigate in and lead the content panels.
      if (nonContent < 2) return false;
    }
    if (panel->setPresentation(presentation)) feedContentPanel(panel);
  }
  setActiveIndex(index);
  // The new view takes the keys typed right after the switch; once the window has laid the
  // view out, the focus is given again, in case the toolkit moved it meanwhile — unless a key
  // typed meanwhile moved on to another panel (a web page given the keys would keep them).
  panel->focusView();
  wxWeakRef<Panel> weak(panel);
  afterEvents([this, weak] {
    if (weak && activePanel() == weak.get()) weak->focusView();
  });
  return true;
}

void PanelManager::addTabToAllSlots(const PanelTab& tab) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    Panel* panel = panelForSlot(slot);
    if (panel && panel->tabBar().tabs().find(tab) < 0) panel->tabBar().tabs().add(tab);
  }
}

}  // namespace tsl
