// One measurement of directory sizes at a time for one owner. Starting another abandons the
// running one without waiting for it; abandoned measurements are kept until their threads have
// ended, and can be joined at once when an operation is about to change what they walk.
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

  explicit MeasureRunner(wxEvtHandler* owner) : owner_(owner) {}

  void start(std::vector<wxString> paths, OnMeasured onMeasured, OnDone onDone) {
    MeasureJob::Request request;
    request.paths = std::move(paths);
    MeasureJob::Callbacks callbacks;
    callbacks.onMeasured = std::move(onMeasured);
    callbacks.onDone = std::move(onDone);
    jobs_.replace(MeasureJob::start(owner_, std::move(request), std::move(callbacks)));
  }

  // Abandons the running measurement: nothing of it is delivered any more.
  void cancel() { jobs_.park(); }

  // Abandons every measurement and waits until each thread has ended.
  void cancelAndJoin() { jobs_.clear(); }

  bool running() const { return jobs_.running(); }
  // Measurements abandoned and not yet destroyed.
  std::size_t parkedCount() const { return jobs_.parkedCount(); }

 private:
  wxEvtHandler* owner_;
  ParkedJobs<MeasureJob> jobs_;
};

}  // namespace tsl
