// One Find Files search on a worker thread of its own. Hits are kept as records (HitBlock)
// without full paths (the results make them from the root) and reach the owner in batches (at
// least kBatchHits, or whatever was found kBatchMillis after the last batch, and never while
// the owner has not taken the previous one), the directory being read at most every
// kStatusMillis, and the outcome once, after the last batch. A batch comes as blocks of at most
// kChunkHits hits, each filled where the search made its hits: a batch that grew in one array
// would move its hits each time it doubled.
//
// The worker is never waited for: a search may stand in a directory of a file system that
// stopped answering, and neither a new search nor the program's end may hang on it. Destroying
// the job gives it up (nothing more is delivered) and returns at once; the worker owns what it
// reads and ends by itself. A job that was given up can equally be parked (ParkedJobs).
#pragma once

#include "core/job_control.h"
#include "core/parked_jobs.h"
#include "search/hit_block.h"
#include "search/search_criteria.h"
#include "search/search_walk.h"

#include <wx/event.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tsl {

class OwnerLink;

class SearchJob {
 public:
  // Large batches: each one costs the owner an event and a wake-up, whatever its size.
  static constexpr std::size_t kBatchHits = 2000;
  static constexpr std::size_t kChunkHits = 256;
  static constexpr int kBatchMillis = 200;
  static constexpr int kStatusMillis = 200;

  struct Request {
    wxString root;
    SearchCriteria criteria;
    SearchLimits limits;
  };

  struct Callbacks {
    std::function<void(HitBatch)> onHits;
    // The directory being read and the entries looked at so far.
    std::function<void(wxString, std::int64_t)> onStatus;
    std::function<void(SearchOutcome)> onDone;
  };

  // Starts the search at once; throws std::system_error when no thread can be made.
  static std::unique_ptr<SearchJob> start(wxEvtHandler* owner, Request request,
                                          Callbacks callbacks);

  SearchJob(wxEvtHandler* owner, Request request, Callbacks callbacks);
  ~SearchJob();
  SearchJob(const SearchJob&) = delete;
  SearchJob& operator=(const SearchJob&) = delete;

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }
  CancelToken token() const { return thread_.token(); }
  // Gives the search up as destroying it does, nothing more reaching the owner, but keeps the
  // job, whose finished flag can still be read.
  void giveUp();
  // The order the results keep their rows in, none until they chose one: from the next batch
  // on, the worker sends its hits sorted in it where it can (sortsOffGuiThread).
  void sortHitsBy(std::optional<HitSortSpec> spec);

 private:
  std::shared_ptr<OwnerLink> link_;
  // The order asked for, packed (-1: none); read by the worker as it sends a batch.
  std::shared_ptr<std::atomic<int>> sortWanted_ = std::make_shared<std::atomic<int>>(-1);
  JobThread thread_;  // last
};

// A given-up search may be kept past its owner (JobSlot::abandonAll keeps it for as long as
// its walk runs): giving it up also cuts its way back to the owner.
template <>
struct ParkedJobTraits<SearchJob> {
  static void giveUp(SearchJob& job) { job.giveUp(); }
  static bool finished(const SearchJob& job) { return job.control()->finished.load(); }
};

}  // namespace tsl
