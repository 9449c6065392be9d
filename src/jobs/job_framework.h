// What every file operation shares beyond its thread, flags and the wait of a paused operation
// (core/job_control.h): the handle through which the progress dialog steers it.
#pragma once

#include "core/job_control.h"
#include "core/parked_jobs.h"

#include <memory>
#include <utility>

namespace tsl {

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
    if (JobControl* c = flags()) c->abandon();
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

}  // namespace tsl
