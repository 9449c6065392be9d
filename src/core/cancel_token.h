// The flags a background job shares with its owner, and the token through which long calls
// learn that they should stop. Free of the toolkit, so every layer may take a token.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace tsl {

struct JobControl;

// Holds a job while its paused flag is set, checking every 50 ms; leaves at once when cancel
// is set. Returns false when the wait ended on a cancel (or cancel was set already), true
// otherwise. Callers decide whether an item is still handled after a cancel.
bool waitWhilePaused(const JobControl& control);

// What a long call is handed to learn that it should stop: the one way cancellation travels
// from the jobs down through the archive, platform and format layers. It holds its own
// reference to the flags, so it may outlive whoever made it and be copied freely into other
// threads. A default-made token never asks to stop. Pass it by const reference into loops:
// a test is a null check and an atomic load or two.
class CancelToken {
 public:
  CancelToken() = default;
  explicit CancelToken(std::shared_ptr<const JobControl> control) : control_(std::move(control)) {}

  bool cancelled() const;
  // The test between units of work: false once the owner wants a stop. A token that holds
  // while paused does not return while its job is paused (unless cancelled meanwhile), so
  // a long unit such as one large file stops between its pieces when the user pauses.
  bool keepGoing() const;
  // This token, made to hold in keepGoing while its job is paused.
  CancelToken holdingWhilePaused() const {
    CancelToken held = *this;
    held.holdWhilePaused_ = true;
    return held;
  }

 private:
  std::shared_ptr<const JobControl> control_;
  bool holdWhilePaused_ = false;
};

struct JobControl {
  // Stop as soon as possible; tested between units of work.
  std::atomic<bool> cancel{false};
  // Results are no longer wanted: queued deliveries do nothing when they run.
  std::atomic<bool> dropDeliveries{false};
  // The worker has stopped working, so destroying the job will not wait for work.
  std::atomic<bool> finished{false};
  // Workers hold before their next item while this is set (the only flag ever cleared).
  std::atomic<bool> paused{false};
  // Flags made within another's reach (CancelSource's linked form): tokens of these flags
  // also report the outer cancel. A job's own flags have none.
  CancelToken outer;

  // Gives the job up without waiting for it: dropDeliveries first, then cancel.
  void abandon() {
    dropDeliveries.exchange(true);
    cancel.exchange(true);
  }
};

inline bool CancelToken::cancelled() const {
  return control_ &&
         (control_->cancel.load(std::memory_order_relaxed) || control_->outer.cancelled());
}

inline bool CancelToken::keepGoing() const {
  if (!control_) return true;
  if (holdWhilePaused_ && control_->paused.load(std::memory_order_relaxed))
    return waitWhilePaused(*control_) && !control_->outer.cancelled();
  return !cancelled();
}

// A stop flag owned by whoever stops something that is not a job (a queue's worker, a walk
// that ends at a limit, a test): it hands out tokens as a job does and raises them all at
// once. Made from an outer token, its tokens stop on either cancel, so a call can end early
// for reasons of its own without losing its caller's cancel.
class CancelSource {
 public:
  CancelSource() : control_(std::make_shared<JobControl>()) {}
  explicit CancelSource(CancelToken outer) : CancelSource() { control_->outer = std::move(outer); }

  CancelToken token() const { return CancelToken(control_); }
  void cancel() { control_->cancel.store(true); }
  // Its own cancel or the outer one.
  bool cancelled() const { return control_->cancel.load() || control_->outer.cancelled(); }

 private:
  std::shared_ptr<JobControl> control_;
};

}  // namespace tsl
