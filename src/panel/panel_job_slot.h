// One kind of background job a panel runs (relist, free space, search, scans). A new job never
// waits for the old one: the old one is abandoned and parked, and it is destroyed (joining its
// thread) only once its finished flag shows the join will not block, or when the slot goes.
#pragma once

#include "core/job_control.h"

#include <memory>
#include <utility>
#include <vector>

class wxWindow;

namespace tsl {

template <typename Job>
class PanelJobSlot {
 public:
  explicit PanelJobSlot(wxWindow* owner) : owner_(owner) {}
  PanelJobSlot(const PanelJobSlot&) = delete;
  PanelJobSlot& operator=(const PanelJobSlot&) = delete;

  // Every flag is raised before the first join, so the threads wind down side by side.
  ~PanelJobSlot() {
    abandon(current_.get());
    for (auto& job : parked_) abandon(job.get());
    parked_.clear();
    current_.reset();
  }

  // Frees the parked jobs that finished, then gives up the current one without waiting.
  void park() {
    std::erase_if(parked_, [](const std::unique_ptr<Job>& job) {
      const auto& control = job->control();
      return !control || control->finished.load();
    });
    if (!current_) return;
    abandon(current_.get());
    parked_.push_back(std::move(current_));
  }

  // Parks the current job and starts a new one through Job::start(owner, args...).
  template <typename... Args>
  Job* start(Args&&... args) {
    park();
    current_ = Job::start(owner_, std::forward<Args>(args)...);
    return current_.get();
  }

  // Parks the current job and makes one started elsewhere the current one.
  Job* adopt(std::unique_ptr<Job> job) {
    park();
    current_ = std::move(job);
    return current_.get();
  }

  Job* current() const { return current_.get(); }
  bool running() const {
    return current_ && current_->control() && !current_->control()->finished.load();
  }
  std::size_t parkedCount() const { return parked_.size(); }

 private:
  static void abandon(Job* job) {
    if (job == nullptr || !job->control()) return;
    job->control()->dropDeliveries.exchange(true);
    job->control()->cancel.exchange(true);
  }

  wxWindow* owner_;
  std::unique_ptr<Job> current_;
  std::vector<std::unique_ptr<Job>> parked_;
};

}  // namespace tsl
