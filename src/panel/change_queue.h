// The entries a directory watcher reported as changed since they were last applied to the
// listing, and the choice of how to apply them: reading the few queued entries again, or
// listing the whole directory afresh when the queue cannot be trusted or would cost more than
// a fresh listing; and when: a burst is gathered briefly before its first apply, and one that
// is to be listed afresh is waited out while the watcher holds its reports back, so that it
// costs one fresh listing. Pure state, no toolkit calls: the panel owns the timer, the
// watcher and the listing.
#pragma once

#include "panel/change_throttle.h"

#include <wx/string.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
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
  // The first report after a quiet spell waits this long for the rest of its burst (the
  // watcher reads at most every 50 ms): applied alone, it would cost a huge listing an apply and
  // a repaint of its own just before the burst's.
  static constexpr std::chrono::milliseconds kGather{100};
  // While the watcher holds back a burst that is to be listed afresh, whether it still goes on
  // is looked at this often.
  static constexpr std::chrono::milliseconds kQuietLook{100};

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

  // After a report: how long to wait before the deferred apply, the gathering of a burst at
  // least; nothing when a deferred apply is already pending.
  std::optional<std::chrono::milliseconds> admit(ChangeThrottle::Clock::time_point now) {
    if (timerPending_ && throttle_.waiting(now)) return std::nullopt;
    const std::chrono::milliseconds wait = throttle_.admit(now);
    if (wait.count() == 0) afterQuiet_ = true;
    timerPending_ = true;
    return std::max(wait, kGather);
  }

  // The watcher began to hold the burst's reports back; mark is what shows the directory
  // changing (its modification time), taken now.
  void holdBegan(ChangeThrottle::Clock::time_point now, std::int64_t mark) {
    heldSince_ = now;
    lastMark_ = mark;
  }

  // The deferred apply came due while the watcher holds reports back (mark taken now): zero
  // once the directory has not changed since the last look, or once the burst has been waited
  // for as long as applies are spaced; otherwise how long until the next look (a deferred apply
  // pending again).
  std::chrono::milliseconds quietWait(ChangeThrottle::Clock::time_point now, std::int64_t mark) {
    if (!heldSince_) {
      holdBegan(now, mark);
    } else if (mark == lastMark_ || now - *heldSince_ >= throttle_.interval()) {
      heldSince_.reset();
      return std::chrono::milliseconds(0);
    }
    lastMark_ = mark;
    timerPending_ = true;
    return kQuietLook;
  }

  // The deferred apply came due: false when the queue was reset meanwhile (a timer of a
  // directory the panel has left), else it counts as applied at now.
  bool timerFired(ChangeThrottle::Clock::time_point now) {
    if (!timerPending_) return false;
    timerPending_ = false;
    throttle_.ranAt(now);
    return true;
  }

  Plan plan(std::size_t rowCount) const {
    if (rescanNeeded_ || overflowed_ || names_.empty()) return Plan::Relist;
    if (afterQuiet_ && rowCount <= kLargeListing) return Plan::Relist;
    return Plan::Incremental;
  }

  // Empty once the queue overflowed.
  const std::set<wxString>& names() const { return names_; }
  bool rescanNeeded() const { return rescanNeeded_; }
  bool overflowed() const { return overflowed_; }
  bool timerPending() const { return timerPending_; }
  // The next apply is the first after a quiet spell.
  bool afterQuiet() const { return afterQuiet_; }
  // The queue gave up on names: only a fresh listing brings the listing up to date.
  bool wantsRelist() const { return rescanNeeded_ || overflowed_; }

  // After an apply: the queue never outlives it.
  void clearQueue() {
    names_.clear();
    rescanNeeded_ = false;
    overflowed_ = false;
    afterQuiet_ = false;
    heldSince_.reset();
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
  bool afterQuiet_ = false;
  std::optional<ChangeThrottle::Clock::time_point> heldSince_;
  std::int64_t lastMark_ = 0;
  ChangeThrottle throttle_;
};

}  // namespace tsl
