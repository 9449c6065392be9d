// Keeping the shown directory current: changes on disk and the refresh command list it again
// on a worker thread, at most once a second while changes keep coming.
#include "panel/panel.h"

#include "core/file_entry.h"
#include "jobs/load_job.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "platform/dir_watcher.h"
#include "platform/file_status.h"
#include "views/listing_view.h"

#include <utility>

namespace tsl {

void Panel::onDirectoryChanged() {
  if (dormant_ || !source().followsChanges() || !model_) return;
  const auto wait = changeThrottle_.admit(ChangeThrottle::Clock::now());
  if (wait.count() == 0) {
    changeTimer_.Stop();
    startBackgroundRelist();
  } else if (!changeTimer_.IsRunning()) {
    changeTimer_.StartOnce(static_cast<int>(wait.count()));
  }
}

void Panel::startBackgroundRelist() {
  if (!source().followsChanges() || !model_ || model_->path().empty()) return;
  const wxString path = model_->path();
  LocationReader reader = model_->reader(path, true);
  if (!reader) return;
  relistSlot_.start({std::move(reader)},
                    {[this, path](LocationRead read) { onRelisted(path, std::move(read)); }});
}

void Panel::onRelisted(const wxString& path, LocationRead read) {
  if (!source().followsChanges() || !model_ || model_->path() != path) return;
  if (!read.model) {
    // The directory went away: stand in the nearest one that is still there.
    wxString up = path;
    while (up != "/" && !isDirectory(up, true)) up = parentDirectory(up);
    if (up != path) {
      const wxString left = parentDirectory(path) == up ? currentDirectoryName() : wxString();
      loadLocation(up, left);
    }
    return;
  }
  model_->passOnTo(*read.model);
  // The view keeps cursor, marks and scrolling by name as it takes the fresh listing; one
  // equal to what it shows it leaves alone, and the model shown stays.
  std::unique_ptr<FileSystemModel> previous;
  if (!listing_) {
    previous = std::exchange(model_, std::move(read.model));
  } else if (listing_->replaceModel(read.model.get(),
                                    SortKey{read.model->sortKey(), read.model->sortAscending()},
                                    read.listingHash)) {
    previous = std::exchange(model_, std::move(read.model));
  }
  if (listing_ && !pendingCursorName_.empty()) putCursorOn(pendingCursorName_);
  pendingCursorName_.clear();
  updateHeader();
  alignHeaderToScrollBar();
}

}  // namespace tsl
