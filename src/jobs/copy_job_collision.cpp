/*
 * Settles whether a copy may overwrite an existing destination. decide() looks in turn at an
 * approval given earlier, a remembered answer, the policy and finally the user. Several workers
 * may call it at once, so approvals and questions have separate mutexes, and a worker waiting for
 * an answer does not hold up one whose destination is approved. The question runs as a queued call
 * on the owner and shares a small state block with the waiting worker.
 */
#include "jobs/copy_job_collision.h"

#include <chrono>
#include <condition_variable>
#include <memory>

namespace tsl {

namespace {

// The rendezvous of one question: the worker waits on it, the queued call on the GUI thread
// fills it. waiting goes false when the worker gave up, so a call still queued asks nothing.
struct QuestionState {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool waiting = true;
  bool applyToAll = false;
  CopyAnswer answer = CopyAnswer::Skip;
};

// Dropped deliveries do not signal the condition variable, so a waiting worker wakes at this
// interval to look for them.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

}  // namespace

bool overwriteUnderPolicy(std::int32_t policy, std::int64_t sourceSize, std::int64_t sourceTime,
                          std::int64_t destinationSize, std::int64_t destinationTime) {
  switch (policy) {
    case CopyIfExists::OverwriteExisting:
      return true;
    case CopyIfExists::OverwriteIfNewerOrResized:
      // Equal sizes with source time 100 and destination time 200 give false; sizes 10 and 12 give
      // true whatever the times.
      return sourceSize != destinationSize || destinationTime < sourceTime;
    default:
      // Skipping, asking and unknown values all leave the destination alone.
      return false;
  }
}

CopyAnswer askCollisionOnGuiThread(wxEvtHandler* owner, const JobControl* control,
                                   const CollisionQuestion& question,
                                   const CopyCollision& collision, bool* applyToAll) {
  if (!owner || !question) return CopyAnswer::Skip;
  // Shared, because the queued call may run after the worker has given up and returned.
  auto state = std::make_shared<QuestionState>();
  owner->CallAfter([state, question, collision] {
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (!state->waiting) return;
    }
    bool all = false;
    // Asked with the mutex released; otherwise the worker could not wake from its timed wait while
    // the question is open.
    const CopyAnswer answer = question(collision, &all);
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->answer = answer;
      state->applyToAll = all;
      state->done = true;
    }
    state->answered.notify_all();
  });

  std::unique_lock<std::mutex> lock(state->mutex);
  while (!state->done) {
    state->answered.wait_for(lock, kWaitSlice);
    // done is tested first, so an answer that has just arrived still counts.
    if (!state->done && control && control->dropDeliveries.load()) {
      state->waiting = false;
      return CopyAnswer::Skip;
    }
  }
  if (applyToAll) *applyToAll = state->applyToAll;
  return state->answer;
}

CollisionDecider::CollisionDecider(std::int32_t ifExists, CollisionQuestion question,
                                   wxEvtHandler* owner)
    : ifExists_(ifExists), question_(std::move(question)), owner_(owner) {}

void CollisionDecider::approve(const std::string& destination) {
  std::lock_guard<std::mutex> lock(approvalMutex_);
  approved_.insert(destination);
}

void CollisionDecider::clearApprovals() {
  std::lock_guard<std::mutex> lock(approvalMutex_);
  approved_.clear();
}

bool CollisionDecider::decide(const std::string& source, const std::string& destination,
                              std::int64_t sourceSize, std::int64_t sourceTime,
                              std::int64_t destinationSize, std::int64_t destinationTime) {
  {
    std::lock_guard<std::mutex> lock(approvalMutex_);
    // An approval is used up by the first decision it settles.
    if (approved_.erase(destination) > 0) return true;
  }
  const std::int32_t remembered = remembered_.load();
  // A negative value means no answer has been remembered, and the job's own policy applies.
  const std::int32_t policy = remembered >= 0 ? remembered : ifExists_;
  if (policy != CopyIfExists::AskEachTime) {
    return overwriteUnderPolicy(policy, sourceSize, sourceTime, destinationSize, destinationTime);
  }
  if (!question_) return false;

  // Held until the answer is in, so the user faces one question at a time.
  std::lock_guard<std::mutex> lock(questionMutex_);
  // Another worker may have been answered "to all" while this one waited for its turn.
  if (const std::int32_t now = remembered_.load(); now >= 0)
    return now == CopyIfExists::OverwriteExisting;
  JobControl* control = control_.load();
  // Checked after the wait for the mutex, so once one worker is answered with Cancel, those queued
  // behind it ask nothing.
  if (control && (control->cancel.load() || control->dropDeliveries.load())) return false;

  CopyCollision collision{source,          destination, sourceSize,
                          destinationSize, sourceTime,  destinationTime};
  bool all = false;
  const CopyAnswer answer = askCollisionOnGuiThread(owner_, control, question_, collision, &all);
  if (answer == CopyAnswer::Cancel) {
    if (control) control->cancel.exchange(true);
    return false;
  }
  const bool overwrite = answer == CopyAnswer::Overwrite;
  // Stored while questionMutex_ is still held, so the next worker in line finds it in the recheck
  // above.
  if (all)
    remembered_.store(overwrite ? CopyIfExists::OverwriteExisting : CopyIfExists::SkipExisting);
  return overwrite;
}

}  // namespace tsl
