// The way back from a worker that nobody waits for to the window it reports to. A worker that
// may hang for as long as the network or a file system does is let go when its job is given
// up; it may still finish long after the job and even its owner are gone. It posts through
// this link, which the job cuts when it goes, so nothing is ever queued on a window that no
// longer exists.
#pragma once

#include "core/job_control.h"

#include <wx/event.h>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace tsl {

class OwnerLink {
 public:
  OwnerLink(wxEvtHandler* owner, std::shared_ptr<JobControl> control)
      : owner_(owner), control_(std::move(control)) {}

  // Queues callback(values...) on the owner unless the link was cut; any thread.
  template <typename... Params, typename... Args>
  void post(const std::function<void(Params...)>& callback, Args... values) {
    std::lock_guard lock(mutex_);
    if (owner_) postDelivery(owner_, control_, callback, std::move(values)...);
  }

  // As post, then marks the job finished, so "finished" never shows before the last delivery.
  template <typename... Params, typename... Args>
  void postFinal(const std::function<void(Params...)>& callback, Args... values) {
    std::lock_guard lock(mutex_);
    if (owner_) postDelivery(owner_, control_, callback, std::move(values)...);
    control_->finished.exchange(true);
  }

  // From now on nothing is posted. Called by the job as it goes, on the owner's thread.
  void cut() {
    std::lock_guard lock(mutex_);
    owner_ = nullptr;
  }

  const std::shared_ptr<JobControl>& control() const { return control_; }

 private:
  std::mutex mutex_;
  wxEvtHandler* owner_;
  std::shared_ptr<JobControl> control_;
};

}  // namespace tsl
