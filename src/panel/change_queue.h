// The entries a directory watcher reported as changed since they were last applied to the
// listing, and the choice of how to apply them: reading the few queued entries again, or
// listing the whole directory afresh when the queue cannot be trusted or would cost more than
// a fresh listing. Pure state, no toolkit calls: the panel owns the timer and the listing.
#pragma once

#include "panel/change_throttle.h"

#include <wx/string.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <vector>

namespace tsl {

class ChangeQueue {
 public:
  // A listing of more rows than this is worth updating name by name even for the first report
  // after a quiet spell; a smaller one is cheaper to read again than to reason about.
  static constexpr std::size_t kLargeListing = 10240;
  // Past this many names, reading them one by one costs more than one fresh listing.
  static constexpr std::size_t kQueueLimit = 512;

  enum class Plan { Relist, Incremental };

  // One report. An empty name says something changed that names no entry (or the watcher lost
  // track); the next apply then lists the whole directory.
  // Once the queue holds more names than are worth reading one by one, its names are let go
  // and further ones cost nothing: a burst of thousands ends in one fresh listing.
  void add(const wxString& name, bool rescan) {
    if (rescan || name.empty()) {
      rescanNeeded_ = true;
      return;
    }
    if (overflowed_) return;
    names_.insert(name);
    if (names_.size() > kQueueLimit) {
      overflowed_ = true;
      names_.clear();
    }
  }

  // After a report: zero when the queue is to be applied now (counted as applied at now);
  // otherwise how long to wait before the deferred apply. Nothing when a deferred apply is
  // already pending.
  std::optional<std::chrono::milliseconds> admit(ChangeThrottle::Clock::time_point now) {
    if (timerPending_ && throttle_.waiting(now)) return std::nullopt;
    const std::chrono::milliseconds wait = throttle_.admit(now);
    timerPending_ = wait.count() > 0;
    return wait;
  }

  // The deferred apply came due: false when the queue was reset meanwhile (a timer of a
  // directory the panel has left), else it counts as applied at now.
  bool timerFired(ChangeThrottle::Clock::time_point now) {
    if (!timerPending_) return false;
    timerPending_ = false;
    throttle_.ranAt(now);
    return true;
  }

  Plan plan(bool fromTimer, std::size_t rowCount) const {
    if (rescanNeeded_ || overflowed_ || names_.empty()) return Plan::Relist;
    if (!fromTimer && rowCount <= kLargeListing) return Plan::Relist;
    return Plan::Incremental;
  }

  // Empty once the queue overflowed.
  const std::set<wxString>& names() const { return names_; }
  bool rescanNeeded() const { return rescanNeeded_; }
  bool overflowed() const { return overflowed_; }
  bool timerPending() const { return timerPending_; }

  // After an apply: the queue never outlives it.
  void clearQueue() {
    names_.clear();
    rescanNeeded_ = false;
    overflowed_ = false;
  }

  // Another directory (or none) is watched now: nothing of the old one carries over.
  void reset() {
    clearQueue();
    timerPending_ = false;
    throttle_.reset();
  }

 private:
  // wxString's own order: exact and case-sensitive, so "a" and "A" stay two entries.
  std::set<wxString> names_;
  bool rescanNeeded_ = false;
  bool overflowed_ = false;
  bool timerPending_ = false;
  ChangeThrottle throttle_;
};

}  // namespace tsl
