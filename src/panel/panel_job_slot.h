// One kind of background job a panel runs (relist, free space, search, scans). A new job never
// waits for the old one: the old one is abandoned and parked, and it is destroyed (joining its
// thread) only once its finished flag shows the join will not block, or when the slot goes.
#pragma once

#include "core/parked_jobs.h"

#include <memory>
#include <utility>

class wxEvtHandler;

namespace tsl {

template <typename Job>
class PanelJobSlot : public ParkedJobs<Job> {
 public:
  // owner: the panel the jobs deliver to.
  explicit PanelJobSlot(wxEvtHandler* owner) : owner_(owner) {}

  // Parks the current job and starts a new one as the current job. (A template, so that a
  // panel may hold a slot of a job type it has only declared.)
  template <typename J = Job>
  J* start(typename J::Request request, typename J::Callbacks callbacks) {
    this->replace(Job::start(owner_, std::move(request), std::move(callbacks)));
    return this->current();
  }

  // Parks the current job and makes one started elsewhere the current one.
  Job* adopt(std::unique_ptr<Job> job) {
    this->replace(std::move(job));
    return this->current();
  }

 private:
  wxEvtHandler* owner_;
};

}  // namespace tsl
