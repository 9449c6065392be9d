/*
 * Turns record indices of a walked table into an open directory descriptor plus a name, and runs a
 * plan's steps over that table. holder works out the keys from the root down and extendChain
 * reopens only the part that differs from the previous call, so the chain of open directories is
 * the state they share. deleteRecord and the steps of runPlanGroups reach entries this way, and
 * unreachedRecord turns a failed holder into a result. walkForPlan makes the table that such a
 * plan is built on.
 */
#include "jobs/record_directories.h"

#include "core/paths.h"
#include "jobs/copy_job_paths.h"
#include "jobs/job_framework.h"
#include "jobs/job_progress.h"
#include "platform/delete.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tsl {

namespace {

constexpr std::uint64_t kThreadedPlanSize = 1000;
// Run length when no order is given: a group of 40 positions splits into runs of 16, 16 and 8.
constexpr std::size_t kWorkerRun = 16;
constexpr std::size_t kThreadedGroupSize = 64;

}  // namespace

int RecordDirectories::holder(std::uint32_t index, std::string& name, int& error) {
  error = 0;
  if (index >= table_.records.size()) {
    error = ENOENT;
    return -1;
  }
  const WalkRecord& record = table_.records[index];
  if (record.parent >= 0) {
    name = std::string(table_.name(index));
    // The usual case: the directory reached last.
    if (!chain_.empty() && chain_.back().first == record.parent) return chain_.back().second.get();
  }

  // The keys from the root's holder down to the directory holding the record.
  std::vector<std::int64_t> wanted;
  // Record 7 in directory 3 under root 0 gives 3, 0, -2, reversed to -2, 0, 3. For root 5 itself
  // the loop adds nothing and the list is just -7. Holder keys start at -2, so they meet neither a
  // record index nor the -1 that marks a root's parent.
  for (std::int64_t i = record.parent; i >= 0; i = table_.records[i].parent) wanted.push_back(i);
  const std::int64_t root = wanted.empty() ? index : wanted.back();
  wanted.push_back(-2 - root);
  std::reverse(wanted.begin(), wanted.end());
  if (record.parent < 0) {
    std::string parent;
    if (!splitParentName(rootPath(index), parent, name)) {
      error = ENOENT;
      return -1;
    }
  }
  if (!extendChain(wanted)) {
    error = errno;
    return -1;
  }
  return chain_.back().second.get();
}

bool RecordDirectories::extendChain(const std::vector<std::int64_t>& wanted) {
  std::size_t shared = 0;
  while (shared < chain_.size() && shared < wanted.size() && chain_[shared].first == wanted[shared])
    ++shared;
  // With -2, 0, 3 open and -2, 0, 5, 6 wanted, two keys are shared: 3 is dropped, then 5 and 6 are
  // opened. wanted begins with a holder key, so chain_.back() exists whenever a record key is
  // opened below it.
  chain_.resize(shared);
  for (std::size_t k = shared; k < wanted.size(); ++k) {
    const std::int64_t key = wanted[k];
    UniqueFd next;
    if (key < 0) {
      std::string parent;
      std::string rootName;
      const std::uint32_t root = static_cast<std::uint32_t>(-2 - key);
      if (!splitParentName(rootPath(root), parent, rootName)) {
        errno = ENOENT;
        return false;
      }
      next.reset(openDirectoryPath(parent));
    } else if (table_.records[key].parent < 0) {
      std::string parent;
      std::string rootName;
      const std::string path = rootPath(static_cast<std::uint32_t>(key));
      if (!splitParentName(path, parent, rootName)) {
        errno = ENOENT;
        return false;
      }
      // "/" is held by itself.
      if (rootName == ".")
        next.reset(::fcntl(chain_.back().second.get(), F_DUPFD_CLOEXEC, 0));
      else if (options_.followRootLink)
        next.reset(openDirectoryPath(absoluteLongPath(path)));
      else
        next.reset(openDirectoryBelow(chain_.back().second.get(), rootName));
    } else {
      next.reset(openDirectoryBelow(chain_.back().second.get(),
                                    std::string(table_.name(static_cast<std::uint32_t>(key)))));
    }
    if (!next) return false;
    // Checked before the directory joins the chain, so nothing below a replaced one is reached.
    // Negative keys are exempt: the directory holding a root is not looked up as a record.
    if (key >= 0 && options_.verifyIdentity && !isRecorded(key, next.get())) {
      errno = kReplaced;
      return false;
    }
    chain_.emplace_back(key, std::move(next));
  }
  return true;
}

std::string RecordDirectories::rootPath(std::uint32_t root) const {
  std::string path(table_.name(root));
  return options_.rebase ? rebaseUtf8Path(path, options_.fromRoot, options_.toRoot) : path;
}

bool RecordDirectories::isRecorded(std::int64_t key, int fd) const {
  const WalkRecord& record = table_.records[static_cast<std::size_t>(key)];
  struct stat st {};
  // A record without an inode was listed without its status: nothing to compare.
  if (record.inode == 0) return true;
  // A failed fstat counts as a mismatch too, which extendChain reports as kReplaced.
  if (::fstat(fd, &st) != 0 || record.inode != st.st_ino) return false;
  return record.volume >= table_.volumes.size() || table_.volumes[record.volume] == st.st_dev;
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
  // Every other error, kReplaced included, is reported by its errno.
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
  // The totals keep growing after the table overflowed, so the planned counts do not show that the
  // table is complete; its overflowed flag does.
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
                   const std::function<void(std::size_t position, RecordDirectories&)>& step,
                   const std::vector<std::uint32_t>* order, std::size_t maxThreads) {
  // The positions of a group in the order the workers take them, and where each worker's
  // share (a run) begins in it.
  std::vector<std::size_t> positions;
  std::vector<std::size_t> runs;
  std::vector<std::pair<std::int64_t, std::size_t>> byDirectory;
  for (std::size_t g = 0; g + 1 < groups.size(); ++g) {
    if (control.cancel.load()) return true;
    const std::size_t begin = groups[g];
    const std::size_t end = groups[g + 1];
    positions.clear();
    runs.clear();
    if (order) {
      // One run per directory, whatever its size: the kernel makes the changes of one
      // directory one after the other, so a second thread in it only waits for its lock and
      // spins meanwhile. The threads spread over directories instead.
      byDirectory.clear();
      for (std::size_t p = begin; p < end; ++p) {
        const std::uint32_t index = (*order)[p];
        // Roots, and indices beyond the table, share the key -1 and so one run.
        const std::int64_t parent = index < table.records.size() ? table.records[index].parent : -1;
        byDirectory.emplace_back(parent, p);
      }
      // Parents 4, 2, 4, 2 at positions 0 to 3 become positions 1, 3, 0, 2, with runs starting at
      // 0 and 2. The stable sort keeps the planned order within a directory.
      std::stable_sort(byDirectory.begin(), byDirectory.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (std::size_t k = 0; k < byDirectory.size(); ++k) {
        if (k == 0 || byDirectory[k].first != byDirectory[k - 1].first) runs.push_back(k);
        positions.push_back(byDirectory[k].second);
      }
    } else {
      for (std::size_t p = begin; p < end; ++p) {
        if ((p - begin) % kWorkerRun == 0) runs.push_back(p - begin);
        positions.push_back(p);
      }
    }
    // The closing boundary: run r spans runs[r] up to runs[r + 1]. An empty group leaves the
    // single entry 0, and the worker returns at once.
    runs.push_back(positions.size());
    std::atomic<std::size_t> cursor{0};
    auto worker = [&] {
      RecordDirectories directories(table);
      for (;;) {
        // Hands each run to one worker. Relaxed order is enough, since positions and runs are
        // filled before the threads start and change only after they are joined. step itself may
        // run on several threads at once.
        const std::size_t run = cursor.fetch_add(1, std::memory_order_relaxed);
        if (run + 1 >= runs.size()) return;
        for (std::size_t k = runs[run]; k < runs[run + 1]; ++k) {
          if (control.cancel.load(std::memory_order_relaxed)) return;
          waitWhilePaused(control);
          step(positions[k], directories);
        }
      }
    };
    // A thread costs more than a short group of removals, and one run is one thread's work.
    if (count < kThreadedPlanSize || end - begin < kThreadedGroupSize || runs.size() <= 2 ||
        maxThreads <= 1) {
      // Also taken when a large plan reaches a small group: with a count of 5000, a group of 40
      // still runs here.
      worker();
      continue;
    }
    std::vector<std::thread> threads;
    // No more threads than runs: 3 runs with maxThreads 8 start 3 threads, and the calling thread
    // only waits.
    const std::size_t wanted = std::min(maxThreads, runs.size() - 1);
    for (std::size_t t = 0; t < wanted; ++t) {
      try {
        threads.emplace_back(worker);
      } catch (const std::system_error&) {
        break;  // the threads that did start (or this one) take the rest of the group
      }
    }
    if (threads.empty()) worker();
    // Joining here is what makes the next group wait for this one.
    for (std::thread& t : threads) t.join();
  }
  // A cancel during the last group ends here as well, so false does not mean that every step ran.
  return false;
}

}  // namespace tsl
