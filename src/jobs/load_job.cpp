#include "jobs/load_job.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace tsl {

struct LoadJob::Shared {
  std::mutex mutex;
  std::condition_variable ended;
  // Cleared when the job is given up, under the mutex, so the worker never queues a call on
  // an owner that may be gone.
  wxEvtHandler* owner = nullptr;
  Callbacks callbacks;
  bool done = false;
  std::optional<LocationRead> result;
  std::shared_ptr<JobControl> control;

  // Under the mutex: queues the delivery of the result.
  void postLocked(const std::shared_ptr<Shared>& self) {
    if (!owner || !callbacks.loaded) return;
    owner->CallAfter([self] { self->deliver(); });
  }

  // On the GUI thread.
  void deliver() {
    std::function<void(LocationRead)> call;
    std::optional<LocationRead> taken;
    {
      std::lock_guard lock(mutex);
      if (control->dropDeliveries.load() || !result) return;
      taken = std::move(result);
      result.reset();
      call = callbacks.loaded;
    }
    if (call) call(std::move(*taken));
  }
};

std::unique_ptr<LoadJob> LoadJob::start(wxEvtHandler* owner, Request request, Callbacks callbacks) {
  return std::make_unique<LoadJob>(owner, std::move(request), std::move(callbacks));
}

LoadJob::LoadJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
    : shared_(std::make_shared<Shared>()) {
  shared_->owner = owner;
  shared_->callbacks = std::move(callbacks);
  shared_->control = thread_.control();
  // The worker holds the shared state, never the job: the job may be gone long before a
  // hanging read returns.
  thread_.startDetached(
      [shared = shared_, token = thread_.token(), reader = std::move(request.reader)] {
        LocationRead read;
        if (reader && !token.cancelled()) read = reader(token);
        {
          std::lock_guard lock(shared->mutex);
          shared->result = std::move(read);
          shared->done = true;
          shared->postLocked(shared);
        }
        shared->ended.notify_all();
      });
}

LoadJob::~LoadJob() {
  // The worker was detached, so this raises the flags and returns at once.
  thread_.abandon();
  std::optional<LocationRead> unwanted;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
    shared_->callbacks = {};
    // A model read for nobody goes here, on the thread that owns models, not on the worker.
    unwanted = std::move(shared_->result);
    shared_->result.reset();
  }
}

void LoadJob::deliverTo(wxEvtHandler* owner, Callbacks callbacks) {
  std::lock_guard lock(shared_->mutex);
  shared_->owner = owner;
  shared_->callbacks = std::move(callbacks);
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
