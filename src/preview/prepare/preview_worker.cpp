#include "preview/prepare/preview_worker.h"

#include "core/parked_jobs.h"
#include "preview/prepare/preview_preparation.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

namespace tsl {

namespace {

// A worker thread whose view has gone. Its flags are raised already; it ends once the step it
// is in returns. Destroyed when it has ended, it joins at once; destroyed before (only as the
// program ends), it is let go rather than waited for.
class ParkedThread {
 public:
  ParkedThread(std::thread thread, std::shared_ptr<JobControl> control)
      : thread_(std::move(thread)), control_(std::move(control)) {}
  ~ParkedThread() {
    if (!thread_.joinable()) return;
    if (control_->finished.load())
      thread_.join();
    else
      thread_.detach();
  }
  const std::shared_ptr<JobControl>& control() const { return control_; }

 private:
  std::thread thread_;
  std::shared_ptr<JobControl> control_;
};

// Outlives every view, so that no view waits for its thread; GUI thread only.
ParkedJobs<ParkedThread>& parkedThreads() {
  static ParkedJobs<ParkedThread> threads;
  return threads;
}

}  // namespace

struct PreviewWorker::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  Job pending;
  std::shared_ptr<JobControl> current;  // of the job now running
  bool stopping = false;
};

// The way back to the owner, cut when the worker goes: a thread left running after that
// never queues anything on a window that may no longer exist.
struct PreviewWorker::Link {
  std::mutex mutex;
  wxEvtHandler* owner = nullptr;

  void post(const std::shared_ptr<JobControl>& control, const Delivery& delivery,
            std::shared_ptr<PreparedPreview> result) {
    std::lock_guard lock(mutex);
    if (owner && !control->dropDeliveries.load())
      postDelivery(owner, control, delivery, std::move(result));
  }
  void cut() {
    std::lock_guard lock(mutex);
    owner = nullptr;
  }
};

PreviewWorker::PreviewWorker(wxEvtHandler* owner)
    : shared_(std::make_shared<Shared>()),
      link_(std::make_shared<Link>()),
      threadControl_(std::make_shared<JobControl>()) {
  link_->owner = owner;
}

PreviewWorker::~PreviewWorker() {
  Job dropped;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    dropped = std::move(shared_->pending);
    shared_->pending = nullptr;
    if (shared_->current) shared_->current->abandon();
  }
  shared_->wake.notify_one();
  link_->cut();
  if (thread_.joinable())
    parkedThreads().keep(std::make_unique<ParkedThread>(std::move(thread_), threadControl_));
}

void PreviewWorker::request(Job job) {
  Job replaced;
  {
    std::lock_guard lock(shared_->mutex);
    replaced = std::move(shared_->pending);
    shared_->pending = std::move(job);
    if (shared_->current) shared_->current->abandon();
    if (!thread_.joinable()) {
      // Out of threads, the job waits: the next request tries to start the thread again.
      try {
        thread_ = std::thread([shared = shared_, control = threadControl_] {
          run(shared);
          control->finished.exchange(true);
        });
      } catch (const std::system_error&) {
      }
    }
  }
  shared_->wake.notify_one();
}

void PreviewWorker::prepare(PreviewRequest preparation, Delivery delivery, Finish finish) {
  auto shared = std::make_shared<PreviewRequest>(std::move(preparation));
  request([shared, link = link_, delivery = std::move(delivery),
           finish = std::move(finish)](const std::shared_ptr<JobControl>& control) {
    const CancelToken cancel(control);
    std::shared_ptr<PreparedPreview> result = preparePreview(*shared, cancel);
    if (result && finish && !cancel.cancelled()) finish(*result, cancel);
    link->post(control, delivery, std::move(result));
  });
}

void PreviewWorker::cancel() {
  Job dropped;
  std::lock_guard lock(shared_->mutex);
  dropped = std::move(shared_->pending);
  shared_->pending = nullptr;
  if (shared_->current) shared_->current->abandon();
}

bool PreviewWorker::started() const {
  std::lock_guard lock(shared_->mutex);
  return thread_.joinable();
}

void PreviewWorker::run(const std::shared_ptr<Shared>& shared) {
  for (;;) {
    auto control = std::make_shared<JobControl>();
    Job job;
    {
      std::unique_lock lock(shared->mutex);
      shared->wake.wait(lock, [&] { return shared->stopping || shared->pending; });
      if (shared->stopping) return;
      job = std::move(shared->pending);
      shared->pending = nullptr;
      shared->current = control;
    }
    job(control);
    job = nullptr;
    std::lock_guard lock(shared->mutex);
    shared->current.reset();
  }
}

std::size_t parkedPreviewWorkers() {
  parkedThreads().reap();
  return parkedThreads().parkedCount();
}

bool waitForParkedPreviewWorkers(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!parkedThreads().allFinished() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return parkedPreviewWorkers() == 0;
}

}  // namespace tsl
