/*
 * Runs one archive opening on a worker thread and relays what it yields to the owner. Construction
 * starts the thread at once; run() wraps the callbacks in posting relays, builds the model, stores
 * it in the job and only then queues the final delivery.
 */
#include "archive/archive_open_job.h"

#include <utility>

namespace tsl {

std::unique_ptr<ArchiveOpenJob> ArchiveOpenJob::start(wxEvtHandler* owner, Request request,
                                                      Callbacks callbacks) {
  return std::make_unique<ArchiveOpenJob>(owner, std::move(request), std::move(callbacks));
}

ArchiveOpenJob::ArchiveOpenJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
    : owner_(owner), request_(std::move(request)), callbacks_(std::move(callbacks)) {
  thread_.start([this] { run(); });
}

void ArchiveOpenJob::run() {
  const std::shared_ptr<JobControl>& control = thread_.control();
  const Callbacks& callbacks = callbacks_;
  wxEvtHandler* const owner = owner_;

  ArchiveFileSystemModel::ProgressCallback progress;
  if (callbacks.onProgress) {
    // Captures copies of the owner pointer, the shared control and the callback instead of this,
    // so the relay itself never reaches back into the job.
    progress = [owner, control, relay = callbacks.onProgress](int percent) {
      if (control->dropDeliveries.load()) return;
      postDelivery(owner, control, relay, percent);
    };
  }
  ArchiveFileSystemModel::DeltaCallback rows;
  if (callbacks.onDelta) {
    rows = [owner, control, relay = callbacks.onDelta](ArchiveFileSystemModel::DeltaRows batch) {
      if (control->dropDeliveries.load()) return;
      postDelivery(owner, control, relay, std::move(batch));
    };
  }
  auto built = std::make_unique<ArchiveFileSystemModel>();
  built->setCollation(request_.collation);
  const bool opened = built->open(request_.location, thread_.token(), progress, rows,
                                  ArchiveFileSystemModel::OpenScope::Browse);
  const bool cancelled = thread_.cancelled();
  // Stored even when the open failed or was cancelled, so the model is set before onDone whatever
  // its two flags say.
  model = std::move(built);
  // The result is queued before the job counts as finished, so an owner that sees the flag
  // can rely on the delivery being there.
  postFinalDelivery(owner, control, callbacks.onDone, opened, cancelled);
}

}  // namespace tsl
