// The progress of a file operation (delete, copy and move, copy out of an archive,
// attributes): counters its threads update without locks, and the report step that posts a
// copy of them to the owner at most every 100 ms, plus forced reports at the edges of
// each phase.
#pragma once

#include "core/job_control.h"

#include <wx/stopwatch.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tsl {

struct JobProgress {
  struct Snapshot {
    std::int64_t itemsDone = 0;
    std::int64_t itemsTotal = 0;
    std::int64_t bytesDone = 0;
    std::int64_t bytesTotal = 0;
    bool totalsKnown = false;  // bytesTotal means something
    bool planning = false;     // only plannedEntries and plannedBytes count yet
    std::int64_t plannedEntries = 0;
    std::int64_t plannedBytes = 0;
    std::string currentItem;  // UTF-8 (file-system bytes of a path)
  };

  std::atomic<std::int64_t> itemsDone{0};
  std::atomic<std::int64_t> itemsTotal{0};
  std::atomic<std::int64_t> bytesDone{0};
  std::atomic<std::int64_t> bytesTotal{0};
  std::atomic<bool> totalsKnown{false};
  std::atomic<bool> planning{false};
  std::atomic<std::int64_t> plannedEntries{0};
  std::atomic<std::int64_t> plannedBytes{0};

  // Callable from any thread.
  void setCurrent(std::string text);
  // The counters are read one by one, so they need not be from one instant; the text is.
  Snapshot snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::string currentItem_;
};

using ProgressCallback = std::function<void(JobProgress::Snapshot)>;

// The throttle rule alone, so it can be checked without a clock: an unforced report passes
// when none passed before or at least interval ms passed since the last one; a forced report
// always passes. Every report that passes restarts the interval.
struct ProgressThrottle {
  int interval = 100;
  int lastReport = -1;

  bool admit(int elapsedMs, bool force);
};

// The report step of one job. Several worker threads may call report at once; at most one
// unforced snapshot per interval leaves, and posting happens outside every lock.
class ProgressReporter {
 public:
  ProgressReporter(wxEvtHandler* owner, std::shared_ptr<JobControl> control,
                   ProgressCallback callback, const JobProgress& progress);

  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  void report(bool force);

 private:
  wxEvtHandler* owner_;
  std::shared_ptr<JobControl> control_;
  ProgressCallback callback_;
  const JobProgress& progress_;
  std::mutex mutex_;
  wxStopWatch stopwatch_;
  ProgressThrottle throttle_;
};

}  // namespace tsl
