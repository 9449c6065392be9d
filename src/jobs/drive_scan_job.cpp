#include "jobs/drive_scan_job.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tsl {

struct DriveScanJob::Shared {
  std::mutex mutex;
  // Cleared under the mutex when the job goes, so no drive thread queues a call on an owner
  // that may be gone.
  wxEvtHandler* owner = nullptr;
  std::function<void(wxString, VolumeFacts)> onFacts;
  std::shared_ptr<JobControl> control;
  std::size_t waiting = 0;

  void answer(const wxString& root, VolumeFacts facts) {
    std::lock_guard lock(mutex);
    if (owner) postDelivery(owner, control, onFacts, root, std::move(facts));
    // The last answer is queued before anyone can see the scan finished.
    if (--waiting == 0) control->finished.exchange(true);
  }
};

std::unique_ptr<DriveScanJob> DriveScanJob::start(wxEvtHandler* owner, Request request,
                                                  Callbacks callbacks) {
  return std::make_unique<DriveScanJob>(owner, std::move(request), std::move(callbacks));
}

DriveScanJob::DriveScanJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
    : shared_(std::make_shared<Shared>()) {
  shared_->owner = owner;
  shared_->onFacts = std::move(callbacks.onFacts);
  shared_->control = thread_.control();
  shared_->waiting = request.roots.size();
  if (request.roots.empty()) {
    shared_->control->finished.exchange(true);
    return;
  }
  FactsReader reader =
      request.readFacts ? std::move(request.readFacts)
                        : FactsReader([](const wxString& root) { return readVolumeFacts(root); });
  for (const wxString& root : request.roots) {
    // wxString's reference counting is not safe across threads: each thread gets its own copy.
    wxString own(root.wc_str());
    try {
      std::thread([shared = shared_, reader, own] {
        VolumeFacts facts = reader(own);
        shared->answer(own, std::move(facts));
      }).detach();
    } catch (const std::system_error&) {
      // No thread to ask the drive on: it counts as a drive that could not be read.
      shared_->answer(own, VolumeFacts{});
    }
  }
}

DriveScanJob::~DriveScanJob() {
  thread_.abandon();
  std::lock_guard lock(shared_->mutex);
  shared_->owner = nullptr;
}

}  // namespace tsl
