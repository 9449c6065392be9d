#include "archive/archive_open_job.h"

#include <utility>

namespace tsl {

std::unique_ptr<ArchiveOpenJob> ArchiveOpenJob::start(wxEvtHandler* owner,
                                                      const ArchiveLocation& location,
                                                      Callbacks callbacks) {
  return std::unique_ptr<ArchiveOpenJob>(new ArchiveOpenJob(owner, location, std::move(callbacks)));
}

ArchiveOpenJob::ArchiveOpenJob(wxEvtHandler* owner, const ArchiveLocation& location,
                               Callbacks callbacks)
    : owner_(owner),
      location_(location),
      callbacks_(std::move(callbacks)),
      control_(std::make_shared<JobControl>()) {
  thread_ = std::thread([this] { run(); });
}

ArchiveOpenJob::~ArchiveOpenJob() { abandonJob(control_, thread_); }

void ArchiveOpenJob::run() {
  const std::shared_ptr<JobControl> control = control_;
  const Callbacks callbacks = callbacks_;
  wxEvtHandler* const owner = owner_;

  ArchiveFileSystemModel::ProgressCallback progress;
  if (callbacks.onProgress) {
    progress = [owner, control, relay = callbacks.onProgress](int percent) {
      if (control->dropDeliveries.load()) return;
      postDelivery(owner, control, relay, percent);
    };
  }
  ArchiveFileSystemModel::DeltaCallback rows;
  if (callbacks.onDelta) {
    rows = [owner, control,
            relay = callbacks.onDelta](std::vector<ArchiveFileSystemModel::DeltaItem> batch) {
      if (control->dropDeliveries.load()) return;
      postDelivery(owner, control, relay, std::move(batch));
    };
  }
  const ArchiveFileSystemModel::KeepGoing keepGoing = [control] { return !control->cancel.load(); };

  auto built = std::make_unique<ArchiveFileSystemModel>();
  const bool opened =
      built->open(location_, keepGoing, progress, rows, ArchiveFileSystemModel::OpenScope::Browse);
  const bool cancelled = control->cancel.load();
  model = std::move(built);
  // The result is queued before the job counts as finished, so an owner that sees the flag
  // can rely on the delivery being there.
  postFinalDelivery(owner, control, callbacks.onDone, opened, cancelled);
}

}  // namespace tsl
