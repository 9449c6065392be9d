// One measurement of directory sizes at a time for one owner. Starting another abandons the
// running one without waiting for it; abandoned measurements are kept until their threads have
// ended, and can be joined at once when an operation is about to change what they walk, or
// when an answer must not be outlived by a walk that is still counting.
#pragma once

#include "core/parked_jobs.h"
#include "jobs/measure_job.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class wxEvtHandler;

namespace tsl {

class MeasureRunner {
 public:
  using OnMeasured = std::function<void(std::vector<MeasureJob::Measured>)>;
  using OnDone = std::function<void(bool)>;

  // owner receives the deliveries; it must outlive the runner.
  explicit MeasureRunner(wxEvtHandler* owner) : owner_(owner) {}
  MeasureRunner(const MeasureRunner&) = delete;
  MeasureRunner& operator=(const MeasureRunner&) = delete;
  // Raises every job's flags first, so that all of them wind down at once, then joins them.
  ~MeasureRunner() = default;

  // Drops the current measurement and starts one over paths. Nothing of the dropped one is
  // delivered any more, not even a batch that was already queued. keepWalkTable: see
  // MeasureJob::Request.
  void start(std::vector<wxString> paths, MeasureJob::Callbacks callbacks, bool followLinks = false,
             bool keepWalkTable = false) {
    MeasureJob::Request request;
    request.paths = std::move(paths);
    request.followLinks = followLinks;
    request.keepWalkTable = keepWalkTable;
    jobs_.replace(MeasureJob::start(owner_, std::move(request), std::move(callbacks)));
  }

  void start(std::vector<wxString> paths, OnMeasured onMeasured, OnDone onDone,
             bool keepWalkTable = false) {
    MeasureJob::Callbacks callbacks;
    callbacks.onMeasured = std::move(onMeasured);
    callbacks.onDone = std::move(onDone);
    start(std::move(paths), std::move(callbacks), false, keepWalkTable);
  }

  // Abandons the running measurement without waiting for its thread, and frees the abandoned
  // ones whose threads have ended.
  void cancel() { jobs_.park(); }

  // Abandons every measurement and waits until each thread has ended.
  void cancelAndWait() { jobs_.clear(); }

  bool running() const { return jobs_.running(); }
  // Measurements abandoned and not yet destroyed.
  std::size_t parkedCount() const { return jobs_.parkedCount(); }
  // The current measurement's flags; null when there is none.
  std::shared_ptr<JobControl> currentControl() const {
    return jobs_.current() ? jobs_.current()->control() : nullptr;
  }

 private:
  wxEvtHandler* owner_;
  ParkedJobs<MeasureJob> jobs_;
};

}  // namespace tsl
