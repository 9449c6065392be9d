/*
 * Carries progress from worker threads to the owner: workers update the atomic counters and the
 * locked text, then call report, which asks the throttle whether a report is due, copies
 * everything into a snapshot and posts that. The throttle keeps no lock of its own and relies on
 * the reporter's mutex.
 */
#include "jobs/job_progress.h"

#include <utility>

namespace tsl {

void JobProgress::setCurrent(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  currentItem_ = std::move(text);
}

JobProgress::Snapshot JobProgress::snapshot() const {
  Snapshot s;
  // Relaxed loads set no order between the counters, so a snapshot may pair a new itemsDone with
  // an older itemsTotal.
  s.itemsDone = itemsDone.load(std::memory_order_relaxed);
  s.itemsTotal = itemsTotal.load(std::memory_order_relaxed);
  s.bytesDone = bytesDone.load(std::memory_order_relaxed);
  s.bytesTotal = bytesTotal.load(std::memory_order_relaxed);
  s.totalsKnown = totalsKnown.load(std::memory_order_relaxed);
  s.planning = planning.load(std::memory_order_relaxed);
  s.plannedEntries = plannedEntries.load(std::memory_order_relaxed);
  s.plannedBytes = plannedBytes.load(std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(mutex_);
  s.currentItem = currentItem_;
  return s;
}

bool ProgressThrottle::admit(int elapsedMs, bool force) {
  // With interval 100 and the last report at 250, 349 is refused and 350 passes. The initial -1
  // lets the first report through at any time.
  if (!force && lastReport >= 0 && elapsedMs - lastReport < interval) return false;
  lastReport = elapsedMs;
  return true;
}

ProgressReporter::ProgressReporter(wxEvtHandler* owner, std::shared_ptr<JobControl> control,
                                   ProgressCallback callback, const JobProgress& progress)
    : owner_(owner),
      control_(std::move(control)),
      callback_(std::move(callback)),
      progress_(progress) {}

void ProgressReporter::report(bool force) {
  if (!callback_) return;
  JobProgress::Snapshot snapshot;
  {
    // Reading the clock and asking the throttle under one lock keeps two workers from both passing
    // for the same interval.
    std::lock_guard<std::mutex> lock(mutex_);
    const int elapsed = static_cast<int>(stopwatch_.TimeInMicro().GetValue() / 1000);
    if (!throttle_.admit(elapsed, force)) return;
    snapshot = progress_.snapshot();
  }
  postDelivery(owner_, control_, callback_, std::move(snapshot));
}

}  // namespace tsl
