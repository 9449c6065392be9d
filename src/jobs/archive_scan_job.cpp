/*
 * Reads an archive's member table on a thread of its own and hands percentages, partial tables and
 * the final table to the owner as posted deliveries. The constructor starts the thread, and run()
 * chooses the reader by whether a member path was given.
 */
#include "jobs/archive_scan_job.h"

#include "archive/archive_model.h"

#include <utility>

namespace tsl {

std::unique_ptr<ArchiveScanJob> ArchiveScanJob::start(wxEvtHandler* owner, Request request,
                                                      Callbacks callbacks) {
  return std::make_unique<ArchiveScanJob>(owner, std::move(request), std::move(callbacks));
}

ArchiveScanJob::ArchiveScanJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
    : owner_(owner), request_(std::move(request)), callbacks_(std::move(callbacks)) {
  // Started in the constructor body, when the owner, request and callbacks that run() reads are
  // already in place.
  thread_.start([this] { run(); });
}

void ArchiveScanJob::run() {
  const std::shared_ptr<JobControl>& control = thread_.control();
  const Callbacks& callbacks = callbacks_;
  wxEvtHandler* const owner = owner_;

  ManifestProgress progress;
  if (callbacks.onProgress || callbacks.onPartial) {
    // The archive model already keeps these calls rare (and attaches a table only after the
    // count has grown by half), so the relay adds no throttle of its own.
    progress = [owner, control, &callbacks](int percent, const Manifest* partial) {
      // Tested before the posting below, so no table is copied for a delivery that would be
      // dropped.
      if (control->dropDeliveries.load()) return;
      if (partial != nullptr && callbacks.onPartial) {
        postDelivery(owner, control, callbacks.onPartial, percent, Manifest(*partial));
      } else if (callbacks.onProgress) {
        // A partial table that arrives without an onPartial callback ends up here as a plain
        // percentage.
        postDelivery(owner, control, callbacks.onProgress, percent);
      }
    };
  }
  const CancelToken cancel = thread_.token();

  Manifest manifest =
      request_.memberPath.empty()
          ? readManifest(request_.location, cancel, request_.limit, progress, request_.sizes)
          : readNestedManifest(request_.location, request_.memberPath, cancel, request_.limit,
                               progress, request_.sizes);
  postFinalDelivery(owner, control, callbacks.onDone, std::move(manifest), thread_.cancelled());
}

}  // namespace tsl
