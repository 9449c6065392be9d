// The work of copying one walked item, ordered into batches: directories level by level
// (shallowest first, so every parent exists before its children), then the files in at most
// two batches, the second holding the further names of files with several hard links so that
// their first copy exists when they are linked.
#pragma once

#include "jobs/plan_walk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tsl {

struct CopyPlan {
  std::vector<std::uint32_t> dirs;         // directory records, shallowest first
  std::vector<std::uint64_t> dirBatches;   // boundaries into dirs: 0, then the end of each depth
  std::vector<std::uint32_t> files;        // every other record
  std::vector<std::uint64_t> fileBatches;  // boundaries into files: 0, then at most two ends
  std::vector<std::uint32_t> dirsDeepestFirst;
  // Per record index, one byte each: several worker threads read them at once.
  std::vector<std::uint8_t> isLink;
  std::vector<std::uint8_t> sharesIdentity;  // another record names the same file
  std::int64_t totalBytes = 0;               // sizes of the files that are not links
  std::int64_t totalItems = 0;               // dirs plus files
  std::int64_t linkedCount = 0;              // records with sharesIdentity set
};

CopyPlan buildCopyPlan(const WalkRecords& records);

// Where the record's item goes: its path moved from sourceRoot to destinationRoot.
std::string destinationPathOf(const WalkRecords& records, std::uint32_t index,
                              const std::string& sourceRoot, const std::string& destinationRoot);

}  // namespace tsl
