#include "jobs/archive_scan_job.h"

#include <utility>

namespace tsl {

std::unique_ptr<ArchiveScanJob> ArchiveScanJob::start(wxEvtHandler* owner,
                                                      const ArchiveLocation& location,
                                                      const wxString& memberPath,
                                                      std::uint64_t limit, Callbacks callbacks) {
  return std::unique_ptr<ArchiveScanJob>(
      new ArchiveScanJob(owner, location, memberPath, limit, std::move(callbacks)));
}

ArchiveScanJob::ArchiveScanJob(wxEvtHandler* owner, const ArchiveLocation& location,
                               const wxString& memberPath, std::uint64_t limit, Callbacks callbacks)
    : owner_(owner),
      location_(location),
      memberPath_(memberPath),
      limit_(limit),
      callbacks_(std::move(callbacks)),
      control_(std::make_shared<JobControl>()) {
  thread_ = std::thread([this] { run(); });
}

ArchiveScanJob::~ArchiveScanJob() { abandonJob(control_, thread_); }

void ArchiveScanJob::run() {
  const std::shared_ptr<JobControl> control = control_;
  const Callbacks callbacks = callbacks_;
  wxEvtHandler* const owner = owner_;

  ArchiveFileSystemModel::ManifestProgress progress;
  if (callbacks.onProgress || callbacks.onPartial) {
    // The archive model already keeps these calls rare (and attaches a table only after the
    // count has grown by half), so the relay adds no throttle of its own.
    progress = [owner, control, callbacks](int percent, const Manifest* partial) {
      if (control->dropDeliveries.load()) return;
      if (partial != nullptr && callbacks.onPartial) {
        postDelivery(owner, control, callbacks.onPartial, percent, Manifest(*partial));
      } else if (callbacks.onProgress) {
        postDelivery(owner, control, callbacks.onProgress, percent);
      }
    };
  }
  const ArchiveFileSystemModel::KeepGoing keepGoing = [control] { return !control->cancel.load(); };

  Manifest manifest =
      memberPath_.empty()
          ? ArchiveFileSystemModel::readManifest(location_, keepGoing, limit_, progress)
          : ArchiveFileSystemModel::readNestedManifest(location_, memberPath_, keepGoing, limit_,
                                                       progress);
  const bool cancelled = control->cancel.load();
  postFinalDelivery(owner, control, callbacks.onDone, std::move(manifest), cancelled);
}

}  // namespace tsl
