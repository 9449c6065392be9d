/*
 * Turns the walked records into index lists and batch boundaries for the copy passes. Hard link
 * identities are counted first, because the file loop needs those marks to decide which names must
 * wait for the second batch. Nothing here touches the file system.
 */
#include "jobs/copy_job_plan.h"

#include "jobs/copy_job_paths.h"

#include <unordered_map>
#include <unordered_set>

namespace tsl {

namespace {

// An empty batch adds no boundary. The list must already hold its leading 0, since back() is read
// unconditionally.
void closeBatch(std::vector<std::uint64_t>& batches, std::size_t end) {
  if (batches.back() != end) batches.push_back(end);
}

}  // namespace

CopyPlan buildCopyPlan(const WalkRecords& table) {
  CopyPlan plan;
  plan.dirBatches.push_back(0);
  plan.fileBatches.push_back(0);
  const std::size_t n = table.records.size();
  if (n == 0) return plan;
  plan.isLink.assign(n, 0);
  plan.sharesIdentity.assign(n, 0);

  if (!table.hardLinks.empty()) {
    std::unordered_map<std::uint64_t, std::int64_t> names;
    // Counting comes before marking, so a file whose other names lie outside the walk has a count
    // of 1 and stays an ordinary file.
    for (const auto& [index, identity] : table.hardLinks) {
      if (index < n) ++names[identity];
    }
    for (const auto& [index, identity] : table.hardLinks) {
      if (index < n && names[identity] > 1 && !plan.sharesIdentity[index]) {
        plan.sharesIdentity[index] = 1;
        ++plan.linkedCount;
      }
    }
  }

  bool anyDir = false;
  std::uint16_t previousDepth = 0;
  for (const std::uint32_t index : table.orderShallowestFirst()) {
    const WalkRecord& record = table.records[index];
    if (!record.isDirectory) continue;
    // The boundary is set before the deeper directory is added: depths 0, 1, 1, 2 give 0, 1, 3, 4.
    if (anyDir && record.depth != previousDepth) closeBatch(plan.dirBatches, plan.dirs.size());
    plan.dirs.push_back(index);
    anyDir = true;
    previousDepth = record.depth;
  }
  closeBatch(plan.dirBatches, plan.dirs.size());

  std::unordered_set<std::uint64_t> seen;
  std::vector<std::uint32_t> furtherNames;
  for (std::uint32_t index = 0; index < n; ++index) {
    const WalkRecord& record = table.records[index];
    if (record.isDirectory) continue;
    if (record.isLink) {
      plan.isLink[index] = 1;
      plan.files.push_back(index);
      continue;
    }
    // Further names add their size too, as this runs before they are set aside.
    plan.totalBytes += record.size;
    std::uint64_t identity = 0;
    // If records 4, 7 and 9 name one file, 4 succeeds in the insert and goes into the first batch,
    // while 7 and 9 wait for the second.
    if (plan.sharesIdentity[index] && table.hardLinkIdentity(index, identity) &&
        !seen.insert(identity).second) {
      furtherNames.push_back(index);
      continue;
    }
    plan.files.push_back(index);
  }
  closeBatch(plan.fileBatches, plan.files.size());
  // Appended only after the first batch is closed; without further names the second close adds
  // nothing.
  plan.files.insert(plan.files.end(), furtherNames.begin(), furtherNames.end());
  closeBatch(plan.fileBatches, plan.files.size());

  for (const std::uint32_t index : table.orderDeepestFirst()) {
    if (table.records[index].isDirectory) plan.dirsDeepestFirst.push_back(index);
  }
  plan.totalItems = static_cast<std::int64_t>(plan.dirs.size() + plan.files.size());
  return plan;
}

std::string destinationPathOf(const WalkRecords& records, std::uint32_t index,
                              const std::string& sourceRoot, const std::string& destinationRoot) {
  return rebaseUtf8Path(records.path(index), sourceRoot, destinationRoot);
}

}  // namespace tsl
