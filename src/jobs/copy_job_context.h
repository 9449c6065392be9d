// The state one item of a copy shares between the job thread and its worker threads while its
// passes run. Private to the copy job's sources.
#pragma once

#include "jobs/copy_job.h"
#include "jobs/copy_job_plan.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tsl {

struct CopyJob::TargetContext {
  // Raised by the first error that concerns the whole destination; every later item of every
  // pass of this target is passed over.
  std::atomic<bool> stop{false};
  std::mutex stopMutex;
  std::string stopMessage;

  std::atomic<std::int64_t> done{0};
  std::atomic<std::int64_t> skipped{0};
  std::atomic<std::int64_t> failed{0};
  std::atomic<std::int64_t> hardLinksKept{0};
  std::atomic<std::int64_t> hardLinksCopied{0};
  std::atomic<std::int64_t> symlinksNotCreated{0};
  std::atomic<std::int64_t> sourcesRemoved{0};
  std::atomic<std::int64_t> sourcesNotRemoved{0};

  std::string sourceRoot;
  std::string destinationRoot;
  std::shared_ptr<WalkRecords> table;
  CopyPlan plan;
  // A move removes each source once its copy is made. Not when the item was a followed
  // symbolic link: what it leads to is not the item's to remove, only the link is.
  bool removeSources = false;
  bool followedLink = false;
  std::string linkPath;
  // Per record: nothing of it, nor of anything below it, is copied (its directory was not
  // made because a link stands in its place, or its source changed underneath). Written in a
  // directory pass, read by the later passes; one byte each, as workers write at once.
  std::vector<std::uint8_t> leftOut;
};

}  // namespace tsl
