// Keeping a local listing current while other programs change its directory: the watcher's
// reports are queued by name and applied at most once a second, as a fresh listing where that
// is cheap or the queue cannot be trusted, and entry by entry otherwise.
#include "panel/panel_disk_follower.h"

#include "core/file_entry.h"
#include "core/format.h"
#include "core/path_key.h"
#include "core/preferences.h"
#include "core/text.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "jobs/relist_job.h"
#include "views/listing_view.h"

#include <utility>
#include <vector>

namespace tsl {

PanelDiskFollower::PanelDiskFollower(wxEvtHandler* owner, Hooks hooks)
    : hooks_(std::move(hooks)),
      watcher_(std::make_unique<DirWatcher>(true)),
      changeTimer_([this] { onChangeTimer(); }),
      relistTimer_([this] { onRelistTimer(); }),
      relistSlot_(owner) {}

PanelDiskFollower::~PanelDiskFollower() { stop(); }

void PanelDiskFollower::stop() {
  changeTimer_.Stop();
  relistTimer_.Stop();
  watcher_->onChange = nullptr;
}

FileSystemModel* PanelDiskFollower::listedFolder() const {
  const Presentation shown = hooks_.presentation();
  if (shown != Presentation::List && shown != Presentation::Icons) return nullptr;
  return hooks_.followedModel();
}

bool PanelDiskFollower::followsDisk() const { return listedFolder() && hooks_.listing(); }

void PanelDiskFollower::updateDirWatch(bool skipRelist) {
  watcher_->onChange = [this](const DirWatcher::Change& change) { onDirectoryChange(change); };
  // The tree watches its own directories; content views, archives and the other sources
  // are never watched.
  wxString target;
  if (liveUpdate && hooks_.awake()) {
    if (const FileSystemModel* folder = listedFolder()) target = folder->path();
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

void PanelDiskFollower::onDirectoryChange(const DirWatcher::Change& change) {
  // A burst brings thousands of these: each costs the GUI thread as little as it can. Once the
  // queue has let its names go and its apply is due, a further name changes nothing.
  if (changes_.overflowed() && changes_.timerPending() && !change.rescan && !change.name.empty())
    return;
  if (!followsDisk()) return;
  const wxString& shown = listedFolder()->path();
  if (change.directory != shown && !samePath(change.directory, shown)) return;
  ListingView* listing = hooks_.listing();
  changes_.add(change.name, change.rescan);
  // Once the queue has let its names go, no measured size can be trusted to belong to an
  // entry that did not change.
  if (change.rescan || change.name.empty() || changes_.overflowed()) {
    listing->clearMeasuredSizes();
  } else {
    listing->forgetMeasuredSize(joinPath(shown, change.name));
  }
  const auto wait = changes_.admit(ChangeThrottle::Clock::now());
  if (!wait) return;
  if (wait->count() > 0) {
    changeTimer_.StartOnce(static_cast<int>(wait->count()));
    return;
  }
  changeTimer_.Stop();
  applyQueuedChanges(false);
}

void PanelDiskFollower::onChangeTimer() {
  // A timer of a directory the panel has left does nothing.
  if (!changes_.timerFired(ChangeThrottle::Clock::now())) return;
  applyQueuedChanges(true);
}

void PanelDiskFollower::applyQueuedChanges(bool fromTimer) {
  if (followsDisk()) {
    const FileSystemModel& model = *listedFolder();
    if (changes_.plan(fromTimer, model.rowCount()) == ChangeQueue::Plan::Relist ||
        !model.takesChangesInPlace(changes_.names().size())) {
      startBackgroundRelist();
    } else {
      const wxString directory = model.path();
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
      hooks_.listing()->applyDelta(std::move(removed), std::move(updated));
      hooks_.rowsChanged();
      logDebug("{} changes applied to {}: {} rows", changed, toUtf8(directory), model.rowCount());
    }
  }
  changes_.clearQueue();
}

}  // namespace tsl
