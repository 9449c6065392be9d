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
  // A burst the watcher holds back to be listed afresh counts as passed once the directory has
  // not changed for this long, and is looked at no more often while it goes on: each look wakes
  // the GUI thread.
  static constexpr std::chrono::milliseconds kQuietLook{100};

  enum class Plan { Relist, Incremental };

  // One report. An empty name says something changed that names no entry (or the watcher lost
  // track); the next apply then lists the whole directory.
  // Once the queue holds more names than are worth reading one by one, its names are let go
  // and further ones cost nothing: a burst of thousands ends in one fresh listing.
  // True once the queue has given up on names: only a fresh listing brings the listing up to
  // date, whatever else is reported before it.
  bool add(const wxString& name, bool rescan) {
    if (rescan || name.empty()) {
      rescanNeeded_ = true;
    } else if (!overflowed_) {
      names_.insert(name);
      if (names_.size() > kQueueLimit) {
        overflowed_ = true;
        names_.clear();
      }
    }
    return rescanNeeded_ || overflowed_;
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
    lastLook_ = now;
    lastMark_ = mark;
    markSeenSince_ = now;
    ageTrusted_ = true;
  }

  // The deferred apply came due while the watcher holds reports back. mark is the directory's
  // modification time and markNow the system clock, both in nanoseconds and taken now. Zero once
  // the directory has been quiet for kQuietLook, or once the burst has been waited for as long
  // as applies are spaced; otherwise how long until the next look (a deferred apply pending
  // again): the moment it will have been quiet that long unless it changes again meanwhile.
  // The age of mark tells at the first look after a burst that it has passed, where telling it
  // by the same mark seen at two looks needs one more; a directory whose clock disagrees with
  // this one's (a file server's) is judged by the looks alone.
  std::chrono::milliseconds quietWait(ChangeThrottle::Clock::time_point now, std::int64_t mark,
                                      std::int64_t markNow) {
    using std::chrono::milliseconds;
    // The coarse clock a modification time is taken from lags the system clock by a tick.
    constexpr std::chrono::nanoseconds kClockSlack = milliseconds(20);
    if (!heldSince_) holdBegan(now, mark);
    const std::chrono::nanoseconds age(markNow - mark);
    if (mark != lastMark_) {
      // This change came after the last look: an older time is from a clock that runs behind.
      if (age > now - lastLook_ + kClockSlack) ageTrusted_ = false;
      lastMark_ = mark;
      markSeenSince_ = now;
    }
    lastLook_ = now;
    const std::chrono::nanoseconds quietFor =
        std::max<std::chrono::nanoseconds>(now - markSeenSince_, ageTrusted_ ? age : age.zero());
    if (quietFor >= kQuietLook || now - *heldSince_ >= throttle_.interval()) {
      heldSince_.reset();
      return milliseconds(0);
    }
    timerPending_ = true;
    return std::max(std::chrono::ceil<milliseconds>(kQuietLook - quietFor), milliseconds(1));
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
  bool timerPending() const { return timerPending_; }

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
  ChangeThrottle::Clock::time_point lastLook_;
  std::int64_t lastMark_ = 0;
  // When lastMark_ was first seen.
  ChangeThrottle::Clock::time_point markSeenSince_;
  // The directory's clock agrees with this one as far as the looks of this hold could tell.
  bool ageTrusted_ = true;
  ChangeThrottle throttle_;
};

}  // namespace tsl
