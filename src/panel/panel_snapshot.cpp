#include "panel/panel_snapshot.h"

#include "panel/panel.h"
#include "panel/panel_place_host.h"

#include "archive/archive_model.h"
#include "core/path_key.h"
#include "core/paths.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "model/local_file_system_model.h"
#include "platform/file_status.h"
#include "views/file_list_view.h"

#include <wx/utils.h>

#include <cstddef>
#include <utility>

namespace tsl {

namespace {

// The deepest folder of path that still exists; empty when not even the root does.
wxString snapshotExistingAncestor(const wxString& path) {
  wxString candidate = trimTrailingSeparators(path);
  while (!candidate.empty()) {
    const wxString up = parentDirectory(candidate);
    if (up.empty() || up == candidate) break;
    candidate = up;
    if (isDirectory(candidate, 1)) return candidate;
  }
  return {};
}

}  // namespace

bool sameSnapshot(const PanelSnapshot& a, const PanelSnapshot& b) {
  if (a.source != b.source || a.path != b.path || a.presentation != b.presentation ||
      !(a.sortKey == b.sortKey) || a.attributesKind != b.attributesKind ||
      a.attributesPaths != b.attributesPaths || a.attributesFlag != b.attributesFlag ||
      a.activeTab != b.activeTab || a.tabs.size() != b.tabs.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.tabs.size(); ++i) {
    if (!sameTab(a.tabs[i], b.tabs[i])) return false;
  }
  return true;
}

Panel::Snapshot Panel::snapshot() const {
  if (heldSnapshot_) {
    // Tabs of a hidden panel may have changed meanwhile (a saved filter went away).
    Snapshot held = *heldSnapshot_;
    held.tabs = tabBar_.tabs().tabs;
    held.activeTab = tabBar_.heldTabIndex();
    return held;
  }
  Snapshot shot;
  if (const ArchiveFileSystemModel* archive = model_ ? model_->archiveModel() : nullptr) {
    // A nested archive still lies in the folder of the outermost archive file.
    shot.source = SourceKind::Local;
    shot.path = parentDirectory(archive->location().archivePath);
  } else {
    shot.source = source().savedKind();
    if (panelSource(shot.source).savesLeftDirectory()) {
      shot.path = lastLocalDirectory_;
    } else {
      shot.path = model_ ? source().savedPath(*model_) : wxString();
    }
  }
  shot.presentation = presentation_;
  if (const auto* list = dynamic_cast<const FileListView*>(listing_)) {
    shot.sortKey = list->sortKey();
  } else {
    shot.sortKey = SortKey{savedSortColumn_, savedSortAscending_};
  }
  shot.attributesKind = lastAttributes.kind;
  shot.attributesPaths = lastAttributes.paths;
  shot.attributesFlag = lastAttributes.recursive;
  shot.activeTab = tabBar_.activeTabIndex();
  shot.tabs = tabBar_.tabs().tabs;
  return shot;
}

void Panel::restoreSnapshot(const Snapshot& snapshot) {
  if (dormant_) {
    // Nothing is listed and no view is built: a hidden panel stays as cheap as it was.
    tabBar_.holdTabs(snapshot.tabs, snapshot.activeTab);
    heldSnapshot_ = snapshot;
    needsFirstLocation_ = false;
    return;
  }

  savedSortColumn_ = snapshot.sortKey.key;
  savedSortAscending_ = snapshot.sortKey.ascending;
  presentation_ = snapshot.presentation;
  lastAttributes =
      LastAttributes{snapshot.attributesKind, snapshot.attributesPaths, snapshot.attributesFlag};
  modelNotLoaded_ = false;
  rebuildView();

  const bool savedNoHistory = history_.quiet;
  history_.quiet = true;
  tabBar_.beginRestoring();
  tabBar_.restoreTabs(snapshot.tabs, snapshot.activeTab);

  const bool listingPresentation = !isContentPresentation(presentation_);
  // Archives and search results are kept as the folder they stand in.
  const PanelSource& saved = panelSource(panelSource(snapshot.source).savedKind());
  if (!saved.restore(placeHost(), snapshot.path)) {
    if (!saved.listsDirectory() || snapshot.path.empty()) {
      switchSource(saved.kind());
    } else if (listingPresentation) {
      restoreLocalPath(snapshot.path);
    } else {
      installSource(saved.kind(), makeLocalModel(snapshot.path));
      modelNotLoaded_ = true;
      chrome_.updateHeader();
    }
  }

  needsFirstLocation_ = false;
  history_.quiet = savedNoHistory;
  tabBar_.endRestoring();
}

void Panel::applyHeldSnapshot() {
  Snapshot held = std::move(*heldSnapshot_);
  heldSnapshot_.reset();
  needsFirstLocation_ = false;
  held.tabs = tabBar_.tabs().tabs;
  held.activeTab = tabBar_.releaseHeldTab();
  restoreSnapshot(held);
}

void Panel::restoreLocalPath(const wxString& path) {
  // A local model already showing a folder reads the new one itself: its listing stays until
  // the new one arrives, and a restore on the folder shown keeps what belongs to that folder.
  // Otherwise the model stands for the folder before it is read, so a read that fails is left
  // to the fallbacks below and never sends the panel home on the way.
  if (!source().listsDirectory() || !model_ || !model_->localFolder() || modelPath().empty()) {
    installSource(SourceKind::Local, makeLocalModel(path));
  }
  // The read runs off the GUI thread, so a folder that is gone is learnt of only when it
  // fails; the fallbacks are kept out of the directory history like the first try.
  loadLocation(path, wxString(), [this, path] {
    const bool savedNoHistory = history_.quiet;
    history_.quiet = true;
    const wxString ancestor = snapshotExistingAncestor(path);
    if (!ancestor.empty() && !samePath(ancestor, path)) {
      loadLocation(ancestor, wxString(), [this] {
        const bool keep = history_.quiet;
        history_.quiet = true;
        loadLocation(wxGetHomeDir());
        history_.quiet = keep;
      });
    } else {
      loadLocation(wxGetHomeDir());
    }
    history_.quiet = savedNoHistory;
  });
}

void Panel::loadDeferredModel() {
  const wxString path = modelPath();
  const bool savedNoHistory = history_.quiet;
  history_.quiet = true;
  tabBar_.beginRestoring();
  restoreLocalPath(path);
  history_.quiet = savedNoHistory;
  tabBar_.endRestoring();
}

}  // namespace tsl
