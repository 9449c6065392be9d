// What a copy does with a destination that already exists: the records put to the user, the
// policies chosen in the copy dialog, the question asked on the GUI thread while a worker
// waits, and the decision shared by all workers of one copy.
//
// The copy job and the archive copy job both use these; the overwrite prompt answers the
// question through the CollisionQuestion callback.
#pragma once

#include "core/job_control.h"

#include <wx/event.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace tsl {

// An existing destination, as the overwrite prompt shows it: the destination's facts are
// "Existing", the source's "New". Paths are file-system bytes; times are nanoseconds since 1970.
struct CopyCollision {
  std::string source;
  std::string destination;
  std::int64_t sourceSize = 0;
  std::int64_t destinationSize = 0;
  std::int64_t sourceTime = 0;
  std::int64_t destinationTime = 0;
};

// The prompt's answer; "Overwrite All" and "Skip All" come back as Overwrite or Skip with the
// apply-to-all flag set.
enum class CopyAnswer : std::int32_t { Overwrite = 0, Skip = 1, Cancel = 2 };

// What to do with an existing destination, as the copy dialog offers it. Stored as int32 in
// requests; a remembered "to all" answer uses the same coding (1 skip, 2 overwrite).
struct CopyIfExists {
  enum Value : std::int32_t {
    AskEachTime = 0,
    SkipExisting = 1,
    OverwriteExisting = 2,
    OverwriteIfNewerOrResized = 3,
  };
};

// Runs on the GUI thread; sets *applyToAll for the "All" answers.
using CollisionQuestion = std::function<CopyAnswer(const CopyCollision&, bool* applyToAll)>;

// The verdict of the policies that need no question: SkipExisting never overwrites,
// OverwriteExisting always does, OverwriteIfNewerOrResized does when the sizes differ or the
// destination is older. Any other policy gives false.
bool overwriteUnderPolicy(std::int32_t policy, std::int64_t sourceSize, std::int64_t sourceTime,
                          std::int64_t destinationSize, std::int64_t destinationTime);

// Puts the collision to question on the GUI thread (a queued call on owner) and waits for the
// answer, looking every 100 ms whether the owner has stopped wanting deliveries; then it gives
// up with Skip, and the still-queued call asks nothing. A cancel request alone does not end
// the wait: the question is on screen and the user answers it. *applyToAll (when given) gets
// the answer's flag.
CopyAnswer askCollisionOnGuiThread(wxEvtHandler* owner, const JobControl* control,
                                   const CollisionQuestion& question,
                                   const CopyCollision& collision, bool* applyToAll);

// The collision decision of one copy job, shared by its worker threads. One question is on
// screen at a time; an answer given "to all" holds for every later collision of the job, also
// for those other workers were about to ask. A destination whose overwrite was approved before
// (by the move's rename attempt) is not asked about again.
class CollisionDecider {
 public:
  CollisionDecider(std::int32_t ifExists, CollisionQuestion question, wxEvtHandler* owner);

  CollisionDecider(const CollisionDecider&) = delete;
  CollisionDecider& operator=(const CollisionDecider&) = delete;

  // The job's flags; until attached every question is asked and nothing is given up.
  void attach(JobControl* control) { control_.store(control); }

  // For a destination known to exist: true to overwrite it. A Cancel answer raises the job's
  // cancel flag and gives false; while the job is cancelled or abandoned nothing is asked.
  bool decide(const std::string& source, const std::string& destination, std::int64_t sourceSize,
              std::int64_t sourceTime, std::int64_t destinationSize, std::int64_t destinationTime);

  // Marks one destination as already approved; the next decide for it says yes without asking.
  void approve(const std::string& destination);
  // Forgets every approval (at the start of each target).
  void clearApprovals();

  // -1 until "Skip All" (1) or "Overwrite All" (2).
  std::int32_t rememberedAnswer() const { return remembered_.load(); }

 private:
  const std::int32_t ifExists_;
  const CollisionQuestion question_;
  wxEvtHandler* const owner_;
  std::atomic<JobControl*> control_{nullptr};
  // Written only under questionMutex_; read without it for the quick policy test.
  std::atomic<std::int32_t> remembered_{-1};
  std::mutex questionMutex_;
  std::mutex approvalMutex_;
  std::set<std::string> approved_;
};

}  // namespace tsl
