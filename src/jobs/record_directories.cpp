#include "jobs/record_directories.h"

#include "jobs/job_framework.h"
#include "jobs/job_progress.h"
#include "platform/delete.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

namespace tsl {

namespace {

constexpr std::uint64_t kThreadedPlanSize = 1000;
constexpr std::size_t kMaxWorkers = 8;

}  // namespace

int RecordDirectories::holder(std::uint32_t index, std::string& name, int& error) {
  error = 0;
  if (index >= table_.records.size()) {
    error = ENOENT;
    return -1;
  }
  const WalkRecord& record = table_.records[index];
  std::int64_t key = record.parent;
  if (record.parent < 0) {
    std::string parent;
    if (!splitParentName(std::string(table_.name(index)), parent, name)) {
      error = ENOENT;
      return -1;
    }
    key = -2 - static_cast<std::int64_t>(index);
    if (key == cachedKey_ && cached_) return cached_.get();
    cachedKey_ = -1;
    cached_.reset(openDirectoryPath(parent));
    if (!cached_) {
      error = errno;
      return -1;
    }
    cachedKey_ = key;
    return cached_.get();
  }

  name = std::string(table_.name(index));
  if (key == cachedKey_ && cached_) return cached_.get();
  cachedKey_ = -1;
  cached_.reset();

  // The chain from the parent up to its root, walked down again from the root's holder.
  std::vector<std::uint32_t> chain;
  for (std::int64_t i = record.parent; i >= 0; i = table_.records[i].parent) {
    chain.push_back(static_cast<std::uint32_t>(i));
  }
  const std::uint32_t root = chain.back();
  std::string parent;
  std::string rootName;
  if (!splitParentName(std::string(table_.name(root)), parent, rootName)) {
    error = ENOENT;
    return -1;
  }
  UniqueFd current(openDirectoryPath(parent));
  if (current && rootName != ".") current.reset(openDirectoryBelow(current.get(), rootName));
  for (std::size_t k = chain.size() - 1; current && k-- > 0;) {
    current.reset(openDirectoryBelow(current.get(), std::string(table_.name(chain[k]))));
  }
  if (!current) {
    error = errno;
    return -1;
  }
  cached_ = std::move(current);
  cachedKey_ = key;
  return cached_.get();
}

FsResult unreachedRecord(int error) {
  if (error == ENOENT) {
    FsResult gone = fsSuccess();
    gone.alreadyGone = true;
    return gone;
  }
  if (error == ENOTDIR || error == ELOOP) {
    return fsFailure(std::string(
        "was left alone: a directory on its way is no longer a directory (a link or a file "
        "took its place)"));
  }
  return fsFailure(error);
}

FsResult deleteRecord(RecordDirectories& dirs, std::uint32_t index, bool asDirectory) {
  std::string name;
  int error = 0;
  const int dirFd = dirs.holder(index, name, error);
  if (dirFd < 0) return unreachedRecord(error);
  return deleteEntryAt(dirFd, name, asDirectory);
}

std::shared_ptr<WalkRecords> walkForPlan(const std::string& path, const CancelToken& cancel,
                                         JobProgress& progress, ProgressReporter& report,
                                         const AccessDeniedCallback& accessDenied,
                                         bool followRootLink) {
  progress.planning.store(true);
  progress.setCurrent(path);
  report.report(true);
  auto table = std::make_shared<WalkRecords>();
  walkTree(
      path, cancel,
      [&progress, &report](const DirTotals& totals) {
        progress.plannedEntries.store(totals.files + totals.directories);
        progress.plannedBytes.store(totals.bytes);
        report.report(false);
      },
      table.get(), accessDenied, followRootLink);
  progress.planning.store(false);
  return table;
}

bool runPlanGroups(const WalkRecords& table, const std::vector<std::uint64_t>& groups,
                   std::uint64_t count, const JobControl& control,
                   const std::function<void(std::size_t position, RecordDirectories&)>& step) {
  for (std::size_t g = 0; g + 1 < groups.size(); ++g) {
    if (control.cancel.load()) return true;
    const std::size_t begin = groups[g];
    const std::size_t end = groups[g + 1];
    std::atomic<std::size_t> cursor{begin};
    auto worker = [&] {
      RecordDirectories directories(table);
      for (;;) {
        const std::size_t position = cursor.fetch_add(1);
        if (position >= end || control.cancel.load()) break;
        waitWhilePaused(control);
        step(position, directories);
      }
    };
    if (count < kThreadedPlanSize) {
      worker();
      continue;
    }
    std::vector<std::thread> threads;
    const std::size_t wanted = std::min(kMaxWorkers, end - begin);
    for (std::size_t t = 0; t < wanted; ++t) {
      try {
        threads.emplace_back(worker);
      } catch (const std::system_error&) {
        break;  // the threads that did start (or this one) take the rest of the group
      }
    }
    if (threads.empty()) worker();
    for (std::thread& t : threads) t.join();
  }
  return false;
}

}  // namespace tsl
