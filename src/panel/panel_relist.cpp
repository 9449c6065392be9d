// Reading the shown directory again in the background and catching up after file operations.
#include "panel/panel.h"
#include "panel/search_results_place.h"

#include "core/format.h"
#include "core/path_key.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/text.h"
#include "jobs/relist_job.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "model/path_relations.h"
#include "platform/file_status.h"
#include "views/listing_view.h"

#include <algorithm>
#include <utility>

namespace tsl {

namespace {

// A directory that vanished gets this long to come back (a build tool or a checkout that
// deletes and recreates it) before the panel leaves it.
constexpr int kVanishedRetryMs = 1000;

// A text of its own for a worker: wxString keeps conversion caches that two threads must
// not share.
wxString ownCopy(const wxString& text) { return wxString(text.wc_str()); }

bool related(const wxString& a, const wxString& b) {
  return pathContains(a, b) || pathContains(b, a);
}

}  // namespace

bool Panel::isRelisting() const { return relistSlot_.running(); }

void Panel::startBackgroundRelist() {
  if (!followsDisk()) return;
  const wxString path = model_->path();
  if (path.empty()) return;
  ++relistsStarted_;
  // The worker sorts the listing as the panel shows it now; should the order change before it
  // arrives, the model sorts it again as it takes it.
  const ListingSort sortedBy{model_->sortKey(), model_->sortAscending(),
                             FileSystemModel::collationInForce()};
  relistSlot_.start(
      {ownCopy(path), sortedBy},
      {[this, path, sortedBy](bool ok, std::vector<FileEntry> entries, std::uint64_t hash) {
        onRelistDone(path, ok, std::move(entries), hash, sortedBy);
      }});
}

void Panel::onRelistDone(const wxString& path, bool ok, std::vector<FileEntry> entries,
                         std::uint64_t hash, const ListingSort& sortedBy) {
  if (!followsDisk()) return;
  if (!samePath(model_->path(), path)) {
    // The panel has moved on; the name belonged to the directory it left.
    pendingCursorName_.clear();
    return;
  }
  if (ok) {
    listing_->replaceEntries(std::move(entries), hash, sortedBy);
    logDebug("relisted {}: {} rows", toUtf8(path), model_->rowCount());
    chrome_.alignHeaderToScrollBar();
    updateDirWatch(false);
    if (!pendingCursorName_.empty()) {
      const int row = rowOfName(pendingCursorName_);
      pendingCursorName_.clear();
      if (row >= 0) listing_->setCursorIndex(row);
    }
    return;
  }
  // A directory that still exists but cannot be read keeps its listing as it was.
  if (!isDirectory(path, 1) && !relistTimer_.IsRunning()) relistTimer_.StartOnce(kVanishedRetryMs);
}

void Panel::onRelistTimer() {
  if (!(presentation_ == Presentation::List || presentation_ == Presentation::Icons) ||
      !source().followsChanges() || !model_) {
    return;
  }
  if (isDirectory(model_->path(), 1)) {
    startBackgroundRelist();
  } else {
    goToExistingAncestor();
  }
}

void Panel::goToExistingAncestor() {
  if (!model_) return;
  wxString path = trimTrailingSeparators(model_->path());
  wxString found;
  for (;;) {
    const wxString up = parentDirectory(path);
    if (up.empty() || up == path) break;
    path = up;
    if (isDirectory(path, 1)) {
      found = path;
      break;
    }
  }
  if (found.empty()) found = "/";
  loadLocation(found);
}

void Panel::refreshAfterOperation(const std::vector<wxString>& changedPaths) {
  if (!model_ || !listing_ || changedPaths.empty()) return;
  if (SearchResultsPlace* search = searchPlace()) {
    search->refreshHits(changedPaths);
    return;
  }
  if (!source().followsChanges()) return;
  const wxString shown = model_->path();
  if (presentation_ == Presentation::List || presentation_ == Presentation::Icons) {
    const bool affected = std::any_of(changedPaths.begin(), changedPaths.end(),
                                      [&](const wxString& p) { return related(p, shown); });
    if (!affected) return;
    if (isDirectory(shown, 1)) {
      startBackgroundRelist();
      // The operation made the watcher let go of the directory; it watches it again.
      updateDirWatch(false);
    } else {
      goToExistingAncestor();
    }
    return;
  }
  if (presentation_ != Presentation::Tree) return;
  if (listing_->checkRootGone(changedPaths)) return;
  std::vector<wxString> directories;
  for (const wxString& p : changedPaths) {
    if (!pathContains(shown, p)) continue;
    directories.push_back(p);
    const wxString parent = parentDirectory(p);
    if (!parent.empty() && parent != p) directories.push_back(parent);
  }
  listing_->directoriesChanged(std::move(directories));
}

}  // namespace tsl
