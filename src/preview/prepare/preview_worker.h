// The background thread of a panel's file view: it runs one preparation at a time and keeps
// at most one more waiting. The newest request always wins: a new one throws the waiting one
// away unrun and cancels the running one, whose result is then never delivered.
//
// A preparation may block for as long as a file system does (a hung mount). The view that goes
// away (a panel closing, a presentation switched) must not wait for it on the GUI thread, so
// the worker's destructor parks the thread in a process-wide holder instead of joining it: the
// thread ends by itself once its step returns, and is joined only then. Everything the thread
// touches is owned by the thread, and the way back to the view is cut first, so a preparation
// that ends after its view is gone reaches nothing.
#pragma once

#include "core/job_control.h"
#include "preview/prepare/preview_request.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

class wxEvtHandler;

namespace tsl {

class PreviewWorker {
 public:
  using Job = std::function<void(const std::shared_ptr<JobControl>&)>;
  // Receives a prepared preview on the GUI thread.
  using Delivery = std::function<void(std::shared_ptr<PreparedPreview>)>;
  // Works on a prepared preview on the thread before it is delivered.
  using Finish = std::function<void(PreparedPreview&, const CancelToken&)>;

  // owner: the window the results are queued on.
  explicit PreviewWorker(wxEvtHandler* owner);
  // Drops the waiting job, cancels the running one, cuts the way back to the owner and parks
  // the thread; never waits for it.
  ~PreviewWorker();
  PreviewWorker(const PreviewWorker&) = delete;
  PreviewWorker& operator=(const PreviewWorker&) = delete;

  // Replaces the waiting job, cancels the running one and starts the thread on first use.
  void request(Job job);
  // The job of a preparation: prepares the request under the job's flags and queues the result
  // for delivery on the owner, unless the job was superseded or the worker is gone by then.
  // finish, when given, runs on the prepared preview first.
  void prepare(PreviewRequest request, Delivery delivery, Finish finish = {});
  // Drops the waiting job and cancels the running one; the worker then idles.
  void cancel();

  bool started() const;

 private:
  struct Shared;
  struct Link;

  static void run(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Link> link_;
  std::shared_ptr<JobControl> threadControl_;  // finished once the thread's loop has ended
  std::thread thread_;
};

// Parked worker threads still running. GUI thread.
std::size_t parkedPreviewWorkers();
// Gives the parked threads up to timeout to end and joins those that did; true when none is
// left. For the end of the program, which must not wait for a hung file system for long.
bool waitForParkedPreviewWorkers(std::chrono::milliseconds timeout);

}  // namespace tsl
