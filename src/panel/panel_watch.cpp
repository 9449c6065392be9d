// Keeping a local listing current while other programs change its directory: the watcher's
// reports are queued by name and applied at most once a second, as a fresh listing where that
// is cheap or the queue cannot be trusted, and entry by entry otherwise. A burst too large to
// follow by name is left unread in the watcher until it has passed, then listed afresh once.
#include "panel/panel_disk_follower.h"

#include "core/file_entry.h"
#include "core/format.h"
#include "core/path_key.h"
#include "core/preferences.h"
#include "core/text.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "platform/file_status.h"
#include "jobs/relist_job.h"
#include "views/listing_view.h"

#include <chrono>
#include <utility>
#include <vector>

namespace tsl {

namespace {

// What shows that entries still come, go or are renamed in a directory whose reports are held
// back: its modification time, which each of them moves (a stat, where asking the watcher how
// much it holds unread costs a walk over all of it).
std::int64_t changeMark(const wxString& directory) {
  return modifiedNanoseconds(directory).value_or(-1);
}

// The clock a local directory's modification time is taken from, in the same units.
std::int64_t markClock() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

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

void PanelDiskFollower::watchAfterRead(const std::optional<FolderStamp>& stamp) {
  updateDirWatch(true);
  if (!stamp || lastWatched_.empty()) return;
  // The folder's time moves with every entry added, removed or renamed, though only by the
  // clock's tick: one already moved within a second before the read may move again unseen.
  constexpr std::int64_t kTickDoubt = 1'000'000'000;
  const std::optional<std::int64_t> now = modifiedNanoseconds(lastWatched_);
  if (now && *now == stamp->modified && stamp->modified < stamp->taken - kTickDoubt) return;
  logDebug("{} changed while it was read: relisting", toUtf8(lastWatched_));
  startBackgroundRelist();
}

void PanelDiskFollower::onDirectoryChange(const DirWatcher::Change& change) {
  if (!followsDisk()) return;
  const wxString& shown = listedFolder()->path();
  if (change.directory != shown && !samePath(change.directory, shown)) return;
  ListingView* listing = hooks_.listing();
  const bool relistDue = changes_.add(change.name, change.rescan);
  // Once the queue has let its names go, no measured size can be trusted to belong to an
  // entry that did not change.
  if (relistDue) {
    listing->clearMeasuredSizes();
  } else {
    listing->forgetMeasuredSize(joinPath(shown, change.name));
  }
  const ChangeThrottle::Clock::time_point now = ChangeThrottle::Clock::now();
  if (relistDue) {
    // A fresh listing follows: the rest of the burst is worth nothing by name, and reading it
    // would cost the GUI thread more than that listing.
    watcher_->hold();
    changes_.holdBegan(now, changeMark(shown));
  }
  const auto wait = changes_.admit(now);
  if (wait) changeTimer_.StartOnce(static_cast<int>(wait->count()));
}

void PanelDiskFollower::onChangeTimer() {
  const ChangeThrottle::Clock::time_point now = ChangeThrottle::Clock::now();
  // A timer of a directory the panel has left does nothing.
  if (!changes_.timerFired(now)) return;
  if (watcher_->holding()) {
    // The burst is listed once it has passed, or once a listing has lagged long enough.
    const std::chrono::milliseconds wait =
        changes_.quietWait(now, changeMark(lastWatched_), markClock());
    if (wait.count() > 0) {
      changeTimer_.StartOnce(static_cast<int>(wait.count()));
      return;
    }
  }
  applyQueuedChanges();
}

void PanelDiskFollower::applyQueuedChanges() {
  if (followsDisk()) {
    const FileSystemModel& model = *listedFolder();
    if (changes_.plan(model.rowCount()) == ChangeQueue::Plan::Relist ||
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
  // Whatever it held back is past: no listing shown, or one read after it.
  watcher_->resume();
  changes_.clearQueue();
}

}  // namespace tsl
