// Reading the shown directory again in the background and catching up after file operations.
#include "panel/panel_disk_follower.h"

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

bool PanelDiskFollower::isRelisting() const { return relistSlot_.running(); }

void PanelDiskFollower::startBackgroundRelist() {
  if (!followsDisk()) return;
  const FileSystemModel& model = *listedFolder();
  const wxString path = model.path();
  if (path.empty()) return;
  // The reports held back unread are older than the listing about to be read; from here on the
  // watcher reports again, before the worker reads a single entry.
  watcher_->resume();
  ++relistsStarted_;
  // The worker sorts the listing as the panel shows it now; should the order change before it
  // arrives, the model sorts it again as it takes it.
  const ListingSort sortedBy{model.sortKey(), model.sortAscending(),
                             FileSystemModel::collationInForce()};
  relistSlot_.start(
      {ownCopy(path), sortedBy},
      {[this, path, sortedBy](bool ok, std::vector<FileEntry> entries, std::uint64_t hash) {
        onRelistDone(path, ok, std::move(entries), hash, sortedBy);
      }});
}

void PanelDiskFollower::onRelistDone(const wxString& path, bool ok, std::vector<FileEntry> entries,
                                     std::uint64_t hash, const ListingSort& sortedBy) {
  if (!followsDisk()) return;
  FileSystemModel& model = *listedFolder();
  if (!samePath(model.path(), path)) {
    // The panel has moved on; the name belonged to the directory it left.
    cursorName_.clear();
    return;
  }
  if (ok) {
    ListingView* listing = hooks_.listing();
    listing->replaceEntries(std::move(entries), hash, sortedBy);
    logDebug("relisted {}: {} rows", toUtf8(path), model.rowCount());
    hooks_.rowsChanged();
    updateDirWatch(false);
    if (!cursorName_.empty()) {
      const int row = model.rowOfName(cursorName_);
      cursorName_.clear();
      if (row >= 0) listing->setCursorIndex(row);
    }
    return;
  }
  // A directory that still exists but cannot be read keeps its listing as it was.
  if (!isDirectory(path, 1) && !relistTimer_.IsRunning()) relistTimer_.StartOnce(kVanishedRetryMs);
}

void PanelDiskFollower::relistOnto(const wxString& name) {
  cursorName_ = name;
  startBackgroundRelist();
}

void PanelDiskFollower::dropQueuedChanges() {
  changeTimer_.Stop();
  changes_.reset();
  watcher_->resume();
  cursorName_.clear();
}

void PanelDiskFollower::onRelistTimer() {
  const FileSystemModel* folder = listedFolder();
  if (!folder) return;
  if (isDirectory(folder->path(), 1)) {
    startBackgroundRelist();
  } else {
    goToExistingAncestor();
  }
}

void PanelDiskFollower::goToExistingAncestor() {
  const FileSystemModel* model = hooks_.followedModel();
  if (!model) return;
  wxString path = trimTrailingSeparators(model->path());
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
  hooks_.showDirectory(found);
}

void PanelDiskFollower::refreshAfterOperation(const std::vector<wxString>& changedPaths) {
  ListingView* listing = hooks_.listing();
  if (!listing || changedPaths.empty()) return;
  if (hooks_.placeCatchesUp(changedPaths)) return;
  const FileSystemModel* model = hooks_.followedModel();
  if (!model) return;
  const wxString shown = model->path();
  const Presentation presentation = hooks_.presentation();
  if (presentation == Presentation::List || presentation == Presentation::Icons) {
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
  if (presentation != Presentation::Tree) return;
  if (listing->checkRootGone(changedPaths)) return;
  std::vector<wxString> directories;
  for (const wxString& p : changedPaths) {
    if (!pathContains(shown, p)) continue;
    directories.push_back(p);
    const wxString parent = parentDirectory(p);
    if (!parent.empty() && parent != p) directories.push_back(parent);
  }
  listing->directoriesChanged(std::move(directories));
}

}  // namespace tsl
