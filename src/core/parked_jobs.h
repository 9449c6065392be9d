// The park discipline for jobs that may block for seconds: a new job never waits for the old
// one. The old job is given up without a join and kept until its finished flag shows that
// destroying it will not block; destroying the holder joins whatever is left, after every
// job's flags have been raised, so the threads wind down side by side.
#pragma once

#include "core/job_control.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tsl {

// How the holder gives up a job and asks whether its work is over. Any job with a
// control() accessor fits; other kinds of job specialise it.
template <typename Job>
struct ParkedJobTraits {
  static void giveUp(Job& job) {
    if (const auto& control = job.control()) control->abandon();
  }
  static bool finished(const Job& job) {
    const auto& control = job.control();
    return !control || control->finished.load();
  }
};

template <typename Job, typename Traits = ParkedJobTraits<Job>>
class ParkedJobs {
 public:
  ParkedJobs() = default;
  ParkedJobs(const ParkedJobs&) = delete;
  ParkedJobs& operator=(const ParkedJobs&) = delete;
  ~ParkedJobs() { clear(); }

  // Parks the current job and makes next the current one.
  void replace(std::unique_ptr<Job> next) {
    park();
    current_ = std::move(next);
  }

  // Destroys the parked jobs whose work is over, then gives up the current one without
  // waiting for it.
  void park() {
    reap();
    if (!current_) return;
    Traits::giveUp(*current_);
    parked_.push_back(std::move(current_));
  }

  // Keeps the current job, whose result is in, until its work is over, without raising any
  // of its flags.
  void retire() {
    reap();
    if (current_) parked_.push_back(std::move(current_));
  }

  // Keeps a job that still works and delivers until its work is over.
  void keep(std::unique_ptr<Job> job) {
    reap();
    if (job) parked_.push_back(std::move(job));
  }

  // Gives up the current job and every kept one, destroying none of them.
  void giveUpAll() {
    if (current_) Traits::giveUp(*current_);
    for (auto& job : parked_) Traits::giveUp(*job);
  }

  // Destroys every parked job whose work is over.
  void reap() {
    std::erase_if(parked_, [](const std::unique_ptr<Job>& job) { return Traits::finished(*job); });
  }

  // Gives up every job, then destroys the parked ones in order and the current one last,
  // joining each thread.
  void clear() {
    giveUpAll();
    parked_.clear();
    current_.reset();
  }

  Job* current() const { return current_.get(); }
  bool running() const { return current_ && !Traits::finished(*current_); }
  // No job, current or parked, is still working.
  bool allFinished() const {
    if (running()) return false;
    for (const auto& job : parked_)
      if (!Traits::finished(*job)) return false;
    return true;
  }
  std::size_t parkedCount() const { return parked_.size(); }

 private:
  std::unique_ptr<Job> current_;
  std::vector<std::unique_ptr<Job>> parked_;
};

}  // namespace tsl
