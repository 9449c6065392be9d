// Keeping the shown directory current: changes on disk and the refresh command list it again
// on a worker thread, at most once a second while changes keep coming.
#include "panel/panel.h"

#include "core/file_entry.h"
#include "jobs/relist_job.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "platform/dir_watcher.h"
#include "platform/file_status.h"
#include "views/listing_view.h"

namespace tsl {

void Panel::onDirectoryChanged() {
  if (dormant_ || sourceKind_ != SourceKind::Local || !model_) return;
  const auto wait = changeThrottle_.admit(ChangeThrottle::Clock::now());
  if (wait.count() == 0) {
    changeTimer_.Stop();
    startBackgroundRelist();
  } else if (!changeTimer_.IsRunning()) {
    changeTimer_.StartOnce(static_cast<int>(wait.count()));
  }
}

void Panel::startBackgroundRelist() {
  if (sourceKind_ != SourceKind::Local || !model_ || model_->path().empty()) return;
  const wxString path = model_->path();
  relistSlot_.start(path,
                    [this, path](bool listed, std::vector<FileEntry> entries, std::uint64_t hash) {
                      onRelisted(path, listed, std::move(entries), hash);
                    });
}

void Panel::onRelisted(const wxString& path, bool listed, std::vector<FileEntry> entries,
                       std::uint64_t hash) {
  if (sourceKind_ != SourceKind::Local || !model_ || model_->path() != path) return;
  if (!listed) {
    // The directory went away: stand in the nearest one that is still there.
    wxString up = path;
    while (up != "/" && !isDirectory(up, true)) up = parentDirectory(up);
    if (up != path) {
      const wxString left = parentDirectory(path) == up ? currentDirectoryName() : wxString();
      loadLocation(up, left);
    }
    return;
  }
  if (listing_) {
    listing_->replaceEntries(std::move(entries), hash);
    if (!pendingCursorName_.empty()) {
      const int row = rowOfName(pendingCursorName_);
      if (row >= 0) listing_->setCursorIndex(row);
    }
  } else {
    model_->replaceEntries(std::move(entries));
  }
  pendingCursorName_.clear();
  updateHeader();
  alignHeaderToScrollBar();
}

}  // namespace tsl
