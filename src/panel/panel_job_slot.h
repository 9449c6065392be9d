// One kind of background job a panel runs (relist, free space, search, scans): a job slot
// (core/job_slot.h) whose jobs deliver to the panel.
#pragma once

#include "core/job_slot.h"

#include <memory>
#include <utility>

class wxEvtHandler;

namespace tsl {

template <typename Job>
class PanelJobSlot : public JobSlot<Job> {
 public:
  // owner: the panel the jobs deliver to.
  explicit PanelJobSlot(wxEvtHandler* owner) : owner_(owner) {}

  // Parks the current job and starts a new one as the current job. (A template, so that a
  // panel may hold a slot of a job type it has only declared.)
  template <typename J = Job>
  J* start(typename J::Request request, typename J::Callbacks callbacks) {
    return JobSlot<Job>::start(owner_, std::move(request), std::move(callbacks));
  }

 private:
  wxEvtHandler* owner_;
};

}  // namespace tsl
