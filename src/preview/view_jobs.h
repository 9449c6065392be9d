// How the file view and the presenters of its kinds hold their background jobs. A job reaches
// its view only through queued calls that are dropped once the job was given up; nothing waits
// for a retired job on the GUI thread.
#pragma once

#include "core/job_slot.h"
#include "core/parked_jobs.h"

class wxEvtHandler;

namespace tsl {

// How a view gives up a job: as any job, and a member read may be held back by its buffer,
// where it would never see the flag.
template <class Job>
struct ViewJobTraits {
  static void giveUp(Job& job) {
    ParkedJobTraits<Job>::giveUp(job);
    if constexpr (requires { job.cancelBuffer(); }) job.cancelBuffer();
  }
  static bool finished(const Job& job) { return ParkedJobTraits<Job>::finished(job); }
};

// The background jobs of one kind. The current job is given up when another starts or the
// view resets; when the view goes, abandonAll hands whatever still runs to a holder that
// outlives it, and the jobs deliver to the application, never to the view.
template <class Job>
using ViewJobSlot = JobSlot<Job, ViewJobTraits<Job>>;

// Where the jobs deliver: not the view, which may be gone before a job stuck on a hung mount
// ends, and not the application, which may be gone too when the program ends. Never
// destroyed; every delivery still checks that its job was not given up.
wxEvtHandler* viewJobDeliveries();

}  // namespace tsl
