// Keeping a local listing current while other programs change its directory: the watcher's
// reports are queued by name and applied at most once a second, as a fresh listing where that
// is cheap or the queue cannot be trusted, and entry by entry otherwise.
#include "panel/panel.h"

#include "core/file_entry.h"
#include "core/format.h"
#include "core/path_key.h"
#include "core/preferences.h"
#include "core/text.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "platform/dir_watcher.h"
#include "views/listing_view.h"

#include <utility>
#include <vector>

namespace tsl {

bool Panel::followsDisk() const {
  return (presentation_ == Presentation::List || presentation_ == Presentation::Icons) &&
         source().followsChanges() && model_ && listing_;
}

void Panel::updateDirWatch(bool skipRelist) {
  if (!watcher_) return;
  watcher_->onChange = [this](const DirWatcher::Change& change) { onDirectoryChange(change); };
  // The tree watches its own directories; content views, archives and the other sources
  // are never watched.
  wxString target;
  if (!dormant_ && liveUpdate &&
      (presentation_ == Presentation::List || presentation_ == Presentation::Icons) &&
      source().followsChanges() && model_ && !modelNotLoaded_) {
    target = model_->path();
  }
  const bool moved = !samePath(target, lastWatched_);
  if (moved) {
    changeTimer_.Stop();
    relistTimer_.Stop();
    changes_.reset();
    lastWatched_ = target;
  }
  if (target.empty()) {
    watcher_->clear();
    return;
  }
  watcher_->watch({target});
  // Nobody watched this directory until now: whatever changed meanwhile is caught up with.
  if (!skipRelist && moved) startBackgroundRelist();
}

void Panel::rewatch() { updateDirWatch(false); }

void Panel::onDirectoryChange(const DirWatcher::Change& change) {
  if (!followsDisk() || !samePath(change.directory, model_->path())) return;
  if (change.rescan || change.name.empty()) {
    listing_->clearMeasuredSizes();
  } else {
    listing_->forgetMeasuredSize(joinPath(model_->path(), change.name));
  }
  changes_.add(change.name, change.rescan);
  const auto wait = changes_.admit(ChangeThrottle::Clock::now());
  if (!wait) return;
  if (wait->count() > 0) {
    changeTimer_.StartOnce(static_cast<int>(wait->count()));
    return;
  }
  changeTimer_.Stop();
  applyQueuedChanges(false);
}

void Panel::onChangeTimer() {
  // A timer of a directory the panel has left does nothing.
  if (!changes_.timerFired(ChangeThrottle::Clock::now())) return;
  applyQueuedChanges(true);
}

void Panel::applyQueuedChanges(bool fromTimer) {
  if (followsDisk()) {
    if (changes_.plan(fromTimer, model_->rowCount()) == ChangeQueue::Plan::Relist) {
      startBackgroundRelist();
    } else {
      const wxString directory = model_->path();
      std::vector<wxString> removed;
      std::vector<FileEntry> updated;
      for (const wxString& name : changes_.names()) {
        FileEntry entry;
        // A name that is gone again by now (created and deleted within the second) is
        // simply not there.
        if (loadEntry(directory, name, entry)) {
          updated.push_back(std::move(entry));
        } else {
          removed.push_back(name);
        }
      }
      const size_t changed = removed.size() + updated.size();
      listing_->applyDelta(std::move(removed), std::move(updated));
      chrome_.alignHeaderToScrollBar();
      logDebug("{} changes applied to {}: {} rows", changed, toUtf8(directory), model_->rowCount());
    }
  }
  changes_.clearQueue();
}

}  // namespace tsl
