#include "jobs/load_job.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace tsl {

struct LoadJob::Shared {
  std::mutex mutex;
  std::condition_variable ended;
  // Cleared when the job is given up, under the mutex, so the worker never queues a call on
  // an owner that may be gone.
  wxEvtHandler* owner = nullptr;
  Callback callback;
  bool done = false;
  std::optional<LocationRead> result;
  std::shared_ptr<JobControl> control;

  // Under the mutex: queues the delivery of the result.
  void postLocked(const std::shared_ptr<Shared>& self) {
    if (!owner || !callback) return;
    owner->CallAfter([self] { self->deliver(); });
  }

  // On the GUI thread.
  void deliver() {
    Callback call;
    std::optional<LocationRead> taken;
    {
      std::lock_guard lock(mutex);
      if (control->dropDeliveries.load() || !result) return;
      taken = std::move(result);
      result.reset();
      call = callback;
    }
    if (call) call(std::move(*taken));
  }
};

std::unique_ptr<LoadJob> LoadJob::start(wxEvtHandler* owner, LocationReader reader,
                                        Callback callback) {
  return std::make_unique<LoadJob>(owner, std::move(reader), std::move(callback));
}

LoadJob::LoadJob(wxEvtHandler* owner, LocationReader reader, Callback callback)
    : shared_(std::make_shared<Shared>()), control_(std::make_shared<JobControl>()) {
  shared_->owner = owner;
  shared_->callback = std::move(callback);
  shared_->control = control_;
  std::thread([shared = shared_, reader = std::move(reader)] {
    LocationRead read;
    if (reader && !shared->control->cancel.load()) read = reader(shared->control->cancel);
    {
      std::lock_guard lock(shared->mutex);
      shared->result = std::move(read);
      shared->done = true;
      shared->postLocked(shared);
    }
    shared->control->finished.store(true);
    shared->ended.notify_all();
  }).detach();
}

LoadJob::~LoadJob() {
  control_->dropDeliveries.store(true);
  control_->cancel.store(true);
  std::optional<LocationRead> unwanted;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
    shared_->callback = nullptr;
    // A model read for nobody goes here, on the thread that owns models, not on the worker.
    unwanted = std::move(shared_->result);
    shared_->result.reset();
  }
}

void LoadJob::deliverTo(wxEvtHandler* owner, Callback callback) {
  std::lock_guard lock(shared_->mutex);
  shared_->owner = owner;
  shared_->callback = std::move(callback);
  if (shared_->done) shared_->postLocked(shared_);
}

bool LoadJob::waitFinished(std::chrono::milliseconds timeout) {
  std::unique_lock lock(shared_->mutex);
  return shared_->ended.wait_for(lock, timeout, [this] { return shared_->done; });
}

std::optional<LocationRead> LoadJob::takeResult() {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->done || !shared_->result) return std::nullopt;
  std::optional<LocationRead> taken = std::move(shared_->result);
  shared_->result.reset();
  return taken;
}

}  // namespace tsl
