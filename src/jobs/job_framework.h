// What every background job shares beyond its flags (core/job_control.h): the wait of a
// paused file operation, the keep-going test handed to long library calls, the handle through
// which the progress dialog steers a file operation, and the parking of jobs that may block.
//
// A job class follows one shape: owner window, inputs, callbacks, its own state, then
//   std::shared_ptr<JobControl> control_;  // made in the constructor
//   std::thread thread_;                   // started as the constructor's very last step
// a public `const std::shared_ptr<JobControl>& control() const`, and a destructor that calls
// abandonJob(control_, thread_) before anything else is destroyed. Its run() posts the last
// delivery with postFinalDelivery, so "finished" is never visible before the result is queued.
#pragma once

#include "core/job_control.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tsl {

// Holds a file operation while its paused flag is set, checking every 50 ms; leaves at once
// when cancel is set. Returns false when the wait ended on a cancel (or cancel was set
// already), true otherwise. Callers decide whether an item is still handled after a cancel.
bool waitWhilePaused(const JobControl& control);

// A test that stays true while the job's cancel flag is clear; it holds its own reference to
// the flags, so it may outlive the job object.
std::function<bool()> keepGoingTest(std::shared_ptr<JobControl> control);

// The progress dialog's view of a running file operation, whatever its kind.
class RunningJob {
 public:
  virtual ~RunningJob() = default;
  // Asks the job to stop; its result still arrives.
  virtual void cancel() = 0;
  // Nothing of the job is delivered any more, and it stops.
  virtual void abandon() = 0;
  virtual void setPaused(bool paused) = 0;
  // True once the job's work is over, and when the handle holds no job.
  virtual bool finished() const = 0;
};

// Owns one job; destroying the handle destroys the job, which abandons it and joins its thread.
template <typename Job>
class RunningJobOf final : public RunningJob {
 public:
  RunningJobOf() = default;
  explicit RunningJobOf(std::unique_ptr<Job> job) : job_(std::move(job)) {}

  void cancel() override {
    if (JobControl* c = flags()) c->cancel.exchange(true);
  }
  void abandon() override {
    if (JobControl* c = flags()) {
      c->dropDeliveries.exchange(true);
      c->cancel.exchange(true);
    }
  }
  void setPaused(bool paused) override {
    if (JobControl* c = flags()) c->paused.store(paused);
  }
  bool finished() const override {
    const JobControl* c = flags();
    return c == nullptr || c->finished.load();
  }

  Job* job() const { return job_.get(); }
  // Destroys the job now (joining its thread).
  void reset() { job_.reset(); }

 private:
  JobControl* flags() const { return job_ && job_->control() ? job_->control().get() : nullptr; }

  std::unique_ptr<Job> job_;
};

// The park discipline for jobs that may block for seconds: a new job does not wait for the
// old one. The current job is given up without a join and kept until its finished flag shows
// that destroying it will not block; destroying the holder joins whatever is left.
template <typename Job>
class ParkedJobs {
 public:
  ParkedJobs() = default;
  ParkedJobs(const ParkedJobs&) = delete;
  ParkedJobs& operator=(const ParkedJobs&) = delete;
  ~ParkedJobs() { clear(); }

  // Reaps finished parked jobs, parks the current one and makes next the current job.
  void replace(std::unique_ptr<Job> next) {
    reap();
    park();
    current_ = std::move(next);
  }

  // Gives up the current job without waiting for it.
  void park() {
    if (!current_) return;
    if (const auto& c = current_->control()) {
      c->dropDeliveries.exchange(true);
      c->cancel.exchange(true);
    }
    parked_.push_back(std::move(current_));
  }

  // Destroys every parked job whose work is over.
  void reap() {
    std::erase_if(parked_, [](const std::unique_ptr<Job>& job) {
      const auto& c = job->control();
      return !c || c->finished.load();
    });
  }

  // Destroys the current and every parked job, joining each thread.
  void clear() {
    current_.reset();
    parked_.clear();
  }

  Job* current() const { return current_.get(); }
  std::size_t parkedCount() const { return parked_.size(); }

 private:
  std::unique_ptr<Job> current_;
  std::vector<std::unique_ptr<Job>> parked_;
};

}  // namespace tsl
