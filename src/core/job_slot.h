// The jobs of one kind that one owner runs (a panel's reads of a location, a file view's
// scans of an archive): the current one and those given up that may still run. A new job
// never waits for the old one: the old one is given up and parked, and destroyed (joining its
// thread) only once its finished flag shows the join will not block, or when the slot goes.
//
// Threading: a slot lives on the thread that starts its jobs (the GUI thread) and is used
// from there only; the jobs' own threads never see it. Lifetime: destroying the slot gives up
// and joins whatever it still holds, unless abandonAll handed that to a keeper first.
#pragma once

#include "core/parked_jobs.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tsl {

template <typename Job, typename Traits = ParkedJobTraits<Job>>
class JobSlot {
 public:
  JobSlot() = default;
  JobSlot(const JobSlot&) = delete;
  JobSlot& operator=(const JobSlot&) = delete;

  // Gives up the current job, then makes Job::start(args...) the current one. (A template, so
  // that an owner may hold a slot of a job type it has only declared.)
  template <typename... Args>
  Job* start(Args&&... args) {
    jobs_->park();
    jobs_->replace(Job::start(std::forward<Args>(args)...));
    return jobs_->current();
  }
  // Gives up the current job and makes one started elsewhere the current one.
  Job* adopt(std::unique_ptr<Job> job) {
    jobs_->replace(std::move(job));
    return jobs_->current();
  }

  // As ParkedJobs: park gives the current job up, retire keeps it (its result is in) without
  // raising its flags, keep holds one more that still delivers.
  void park() { jobs_->park(); }
  void retire() { jobs_->retire(); }
  void keep(std::unique_ptr<Job> job) { jobs_->keep(std::move(job)); }
  void giveUpAll() { jobs_->giveUpAll(); }
  void reap() { jobs_->reap(); }
  void clear() { jobs_->clear(); }

  Job* current() const { return jobs_->current(); }
  bool running() const { return jobs_->running(); }
  bool allFinished() const { return jobs_->allFinished(); }
  std::size_t parkedCount() const { return jobs_->parkedCount(); }

  // Gives up every job and keeps those still running for as long as the program runs, so that
  // an owner going away (a panel closed, a presentation switched) never waits for a job stuck
  // on a hung mount. Their deliveries must not reach the owner: such jobs deliver elsewhere,
  // and every delivery of a given-up job is dropped. The slot is empty and usable afterwards.
  void abandonAll() {
    jobs_->giveUpAll();
    // Never destroyed: a job still stuck when the program ends is not waited for either.
    static auto* const kept = new std::vector<std::unique_ptr<Holder>>();
    std::erase_if(*kept, [](const std::unique_ptr<Holder>& held) { return held->allFinished(); });
    if (!jobs_->allFinished()) kept->push_back(std::move(jobs_));
    jobs_ = std::make_unique<Holder>();
  }

 private:
  using Holder = ParkedJobs<Job, Traits>;
  // Held apart so that abandonAll can hand the jobs on whole.
  std::unique_ptr<Holder> jobs_ = std::make_unique<Holder>();
};

}  // namespace tsl
