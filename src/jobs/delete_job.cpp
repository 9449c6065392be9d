#include "jobs/delete_job.h"

#include "core/operation_log.h"
#include "core/permission_fixer.h"
#include "core/text.h"
#include "jobs/job_framework.h"
#include "jobs/record_directories.h"
#include "model/path_relations.h"
#include "platform/delete.h"
#include "platform/dir_reader.h"
#include "platform/trash.h"
#include "platform/volumes.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

namespace tsl {

namespace {

constexpr const char* kTrashName = "Trash";
// How many removals go by between two updates of the current item.
constexpr std::size_t kProgressStride = 32;
// Selections of this many items go to the Trash on kTrashWorkers threads.
constexpr std::size_t kThreadedTrashSize = 1000;
constexpr std::size_t kTrashWorkers = 4;
// Threads removing a planned tree, each in directories of its own. Removals on one file system
// share its journal and free-space records, so more threads mostly wait for each other and spin
// meanwhile: eight took twice rm -rf's processor time where two take a quarter more, and two
// still overlap their waits for the disk enough to finish before rm -rf does.
constexpr std::size_t kRemovalThreads = 2;

std::string canonicalPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::vector<std::string> kernelMountPoints() {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> out;
  for (MountEntry& m : parseMountInfo(text.str())) out.push_back(std::move(m.mountPoint));
  return out;
}

// The mounts at or below canonical, relative to it.
std::vector<std::string> mountsBelow(const std::string& canonical,
                                     const std::vector<std::string>& mounts) {
  std::vector<std::string> out;
  if (canonical.empty()) return out;
  const std::string prefix = canonical == "/" ? "/" : canonical + "/";
  for (const std::string& m : mounts) {
    if (m == canonical) {
      out.emplace_back();
    } else if (m.compare(0, prefix.size(), prefix) == 0) {
      out.push_back(canonical == "/" ? m : m.substr(canonical.size()));
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool isRealDirectory(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits a Trash target around the mounts inside it: what can go to the Trash whole, and the
// directories that must stay because they are, or hold, a mount point.
void splitForRecycle(const std::string& path, const std::string& canonical,
                     const std::vector<std::string>& mounts, std::vector<std::string>& recycle,
                     std::vector<std::string>& kept) {
  if (!isRealDirectory(path) || mountsBelow(canonical, mounts).empty()) {
    recycle.push_back(path);
    return;
  }
  kept.push_back(path);
  const std::set<std::string> mountSet(mounts.begin(), mounts.end());
  DirReaderPtr reader = openDirReader(path);
  RawDirEntry entry;
  while (reader->next(entry)) {
    const std::string child = path + (path.back() == '/' ? "" : "/") + entry.name;
    const std::string canonicalChild = canonical + (canonical == "/" ? "" : "/") + entry.name;
    if (entry.isDirectory && mountSet.count(canonicalChild)) {
      kept.push_back(child);
    } else {
      splitForRecycle(child, canonicalChild, mounts, recycle, kept);
    }
  }
}

}  // namespace

std::vector<std::string> mountPointsBelow(const std::string& path) {
  return mountsBelow(canonicalPath(path), kernelMountPoints());
}

DeletePlan buildDeletePlan(const WalkRecords& records,
                           const std::vector<std::string>& mountedBelow) {
  DeletePlan plan;
  const std::size_t n = records.records.size();
  // 1: a mount point; 2: inside one; 3: holds one.
  std::vector<std::uint8_t> keep(n, 0);
  std::set<std::string> mountedSet(mountedBelow.begin(), mountedBelow.end());
  std::string rootName;
  for (std::uint32_t i = 0; i < n; ++i) {
    const WalkRecord& r = records.records[i];
    if (r.parent < 0) rootName = std::string(records.name(i));
    if (r.parent >= 0 && keep[r.parent] != 0 && keep[r.parent] != 3) {
      keep[i] = 2;
      continue;
    }
    if (!r.isDirectory) continue;
    bool mounted = records.isMountPoint(i);
    if (!mounted && !mountedSet.empty()) {
      std::string relative = records.path(i).substr(rootName.size());
      if (!relative.empty() && relative[0] != '/') relative.insert(relative.begin(), '/');
      mounted = mountedSet.count(relative) != 0;
    }
    if (!mounted) continue;
    keep[i] = 1;
    plan.mountPoints.push_back(records.path(i));
    for (std::int32_t p = r.parent; p >= 0 && keep[p] == 0; p = records.records[p].parent) {
      keep[p] = 3;
    }
  }

  plan.order.reserve(n);
  plan.isDirectoryAt.reserve(n);
  plan.groups.push_back(0);
  auto closeGroup = [&plan] {
    if (plan.order.size() != plan.groups.back()) plan.groups.push_back(plan.order.size());
  };
  std::vector<std::vector<std::uint32_t>> directoriesByDepth;
  for (std::uint32_t i = 0; i < n; ++i) {
    const WalkRecord& r = records.records[i];
    if (keep[i] != 0) {
      ++plan.kept;
      continue;
    }
    if (r.isDirectory) {
      if (directoriesByDepth.size() <= r.depth) directoriesByDepth.resize(r.depth + 1u);
      directoriesByDepth[r.depth].push_back(i);
      continue;
    }
    plan.order.push_back(i);
    plan.isDirectoryAt.push_back(0);
    plan.fileBytes += r.size;
  }
  closeGroup();
  for (std::size_t d = directoriesByDepth.size(); d-- > 0;) {
    for (std::uint32_t i : directoriesByDepth[d]) {
      plan.order.push_back(i);
      plan.isDirectoryAt.push_back(1);
    }
    closeGroup();
  }
  plan.count = plan.order.size();
  return plan;
}

std::unique_ptr<DeleteJob> DeleteJob::start(wxEvtHandler* owner, Request request,
                                            Callbacks callbacks) {
  return std::make_unique<DeleteJob>(owner, std::move(request), std::move(callbacks));
}

DeleteJob::DeleteJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
    : owner_(owner),
      targets_(std::move(request.targets)),
      recycle_(request.recycle),
      log_(std::move(request.log)),
      permissionFixer_(std::move(request.permissionFixer)),
      onProgress_(std::move(callbacks.onProgress)),
      onResult_(std::move(callbacks.onResult)) {
  thread_.start([this] { run(); });
}

void DeleteJob::log(std::int32_t kind, const std::string& path, std::string message) const {
  if (log_) log_->add(kind, path, std::move(message));
}

void DeleteJob::run() {
  const std::shared_ptr<JobControl> control = thread_.control();
  const ResultCallback onResult = onResult_;
  ProgressReporter report(owner_, control, onProgress_, progress_);

  const std::vector<std::size_t> kept = outermostTargets(targets_);

  Result result;
  if (recycle_) {
    runRecycle(kept, result, report);
  } else {
    runPermanent(kept, result, report);
  }
  postFinalDelivery(owner_, control, onResult, std::move(result));
}

void DeleteJob::runRecycle(const std::vector<std::size_t>& kept, Result& result,
                           ProgressReporter& report) {
  const JobControl& control = *thread_.control();
  std::vector<std::string> recycle;
  std::vector<std::string> keptPaths;
  const std::vector<std::string> mounts = kernelMountPoints();
  for (std::size_t index : kept) {
    const std::string path = toFileName(targets_[index].path);
    // Only a directory can hold a mount; resolving every file's path would cost more than
    // moving it.
    if (!isRealDirectory(path)) {
      recycle.push_back(path);
      continue;
    }
    splitForRecycle(path, canonicalPath(path), mounts, recycle, keptPaths);
  }
  for (const std::string& path : keptPaths) {
    log(OperationLog::kSkipped, path,
        std::string("a mounted filesystem is here or inside it, so it stays — everything "
                    "around it went to the ") +
            kTrashName);
  }
  result.mountPointsKept += static_cast<std::int64_t>(keptPaths.size());
  progress_.itemsTotal.store(static_cast<std::int64_t>(recycle.size()));
  result.total += static_cast<std::int64_t>(recycle.size());
  report.report(true);

  // Each move is a handful of system calls on its own file, so a long selection is shared
  // among a few threads; the Trash gives each item a name of its own whatever the order.
  const bool shared = recycle.size() >= kThreadedTrashSize;
  std::atomic<std::size_t> next{0};
  std::atomic<std::int64_t> done{0};
  std::atomic<std::int64_t> failed{0};
  auto worker = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= recycle.size()) return;
      waitWhilePaused(control);
      if (control.cancel.load()) return;
      const std::string& path = recycle[i];
      if (!shared || i % kProgressStride == 0) {
        progress_.setCurrent(path);
        report.report(false);
      }
      const FsResult moved = moveToRecycleBin(fromFileName(path));
      if (moved.ok) {
        done.fetch_add(1, std::memory_order_relaxed);
      } else {
        failed.fetch_add(1, std::memory_order_relaxed);
        std::string message = std::string("could not be moved to the ") + kTrashName;
        if (moved.error.empty()) {
          message += " (there is none on that filesystem, or the item holds a mount point)";
        } else {
          message += ": " + moved.error;
        }
        log(OperationLog::kFailed, path, std::move(message));
      }
      progress_.itemsDone.fetch_add(1, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> threads;
  if (shared) {
    for (std::size_t t = 1; t < kTrashWorkers; ++t) {
      try {
        threads.emplace_back(worker);
      } catch (const std::system_error&) {
        break;  // the threads that did start, and this one, take the rest
      }
    }
  }
  worker();
  for (std::thread& t : threads) t.join();
  result.done += done.load();
  result.failed += failed.load();
  result.cancelled = control.cancel.load();
  report.report(true);
}

void DeleteJob::runPermanent(const std::vector<std::size_t>& kept, Result& result,
                             ProgressReporter& report) {
  const JobControl& control = *thread_.control();
  struct Planned {
    std::size_t target;
    std::shared_ptr<WalkRecords> table;
    DeletePlan plan;
  };
  std::vector<Planned> planned;
  std::vector<std::size_t> files;
  std::int64_t count = 0;
  std::int64_t byteSum = 0;
  const std::vector<std::string> mounts = kernelMountPoints();

  for (std::size_t index : kept) {
    const Target& target = targets_[index];
    const std::string path = toFileName(target.path);
    if (!target.isDirectory) {
      files.push_back(index);
      ++count;
      byteSum += target.size;
      continue;
    }
    // Refused before walking: deleting everything inside "/", the home directory or a mount
    // point would be as bad as deleting it.
    if (std::string reason = protectedDeleteReason(path); !reason.empty()) {
      log(OperationLog::kFailed, path, std::move(reason));
      ++result.failed;
      continue;
    }
    std::shared_ptr<WalkRecords> table = target.records;
    // An earlier count (a panel's, kept for a while) would leave whatever was added since
    // behind, and the directories holding it with it.
    if (table && !table->overflowed && !walkStillCurrent(*table)) table.reset();
    if (!table) {
      table = walkForPlan(path, thread_.token(), progress_, report, {}, false);
      if (control.cancel.load()) break;
    }
    if (table->overflowed) {
      log(OperationLog::kFailed, path,
          "is too large to plan: the walk ran past what the record structure can address, so "
          "the paths it holds can no longer be trusted. Delete it in parts.");
      ++result.failed;
      continue;
    }
    DeletePlan plan = buildDeletePlan(*table, mountsBelow(canonicalPath(path), mounts));
    for (const std::string& p : table->unreadable) {
      // What lies on a mounted file system stays anyway; its unreadable parts are no news.
      const bool onMount =
          std::any_of(plan.mountPoints.begin(), plan.mountPoints.end(), [&p](const std::string& m) {
            return p == m ||
                   (p.size() > m.size() && p.compare(0, m.size(), m) == 0 && p[m.size()] == '/');
          });
      if (onMount) continue;
      ++result.unreadable;
      log(OperationLog::kSkipped, p, "could not be read, so nothing inside it was deleted.");
    }
    for (const std::string& p : plan.mountPoints) {
      log(OperationLog::kSkipped, p,
          "a different filesystem is mounted here, so it stays with everything in it, and so "
          "do the directories that hold it");
    }
    count += static_cast<std::int64_t>(plan.count);
    byteSum += plan.fileBytes;
    planned.push_back(Planned{index, std::move(table), std::move(plan)});
  }

  progress_.itemsTotal.store(count);
  result.total += count;
  if (byteSum > 0) {
    progress_.bytesTotal.store(byteSum);
    progress_.totalsKnown.store(true);
  }
  report.report(true);

  for (const Planned& p : planned) {
    if (control.cancel.load()) break;
    const WalkRecords& table = *p.table;
    const DeletePlan& plan = p.plan;
    // One byte per record: several workers set flags of different records at once.
    std::vector<std::uint8_t> removed(table.records.size(), 0);
    std::atomic<std::int64_t> succeeded{0};
    std::atomic<std::int64_t> failedHere{0};

    // Through descriptors, not by path: a directory of the tree swapped for a link since the
    // walk must not lead the removal outside the tree.
    // The path is built, and the shared progress touched, only every kProgressStride items
    // (and for a failure): an unlink takes a few microseconds, and the workers would otherwise
    // spend as long again queueing for the progress lock.
    auto step = [&](std::size_t position, RecordDirectories& directories) {
      const std::uint32_t index = plan.order[position];
      if (position % kProgressStride == 0) {
        progress_.setCurrent(table.path(index));
        report.report(false);
      }
      const bool asDirectory = plan.isDirectoryAt[position] != 0;
      FsResult outcome = deleteRecord(directories, index, asDirectory);
      if (!outcome.ok && permissionFixer_ &&
          permissionFixer_->tryFixParent(table.path(index), thread_.control().get())) {
        outcome = deleteRecord(directories, index, asDirectory);
      }
      if (outcome.ok) {
        removed[index] = 1;
        if (!asDirectory && table.records[index].size != 0)
          progress_.bytesDone.fetch_add(table.records[index].size, std::memory_order_relaxed);
        succeeded.fetch_add(1, std::memory_order_relaxed);
      } else {
        log(OperationLog::kFailed, table.path(index), outcome.error);
        failedHere.fetch_add(1, std::memory_order_relaxed);
      }
      progress_.itemsDone.fetch_add(1, std::memory_order_relaxed);
    };

    bool interrupted =
        runPlanGroups(table, plan.groups, plan.count, control, step, &plan.order, kRemovalThreads);
    if (!plan.groups.empty() && control.cancel.load()) interrupted = true;

    result.done += succeeded.load();
    result.failed += failedHere.load();
    result.cancelled = result.cancelled || interrupted;
    result.mountPointsKept += static_cast<std::int64_t>(plan.mountPoints.size());
    if (interrupted || control.cancel.load()) {
      auto remaining = std::make_shared<WalkRecords>(table.withoutRemoved(removed));
      const wxString& key = targets_[p.target].path;
      result.remainingTotals[key] = tableTotals(*remaining);
      result.remainingRecords[key] = std::move(remaining);
    }
  }

  for (std::size_t index : files) {
    waitWhilePaused(control);
    if (control.cancel.load()) break;
    const Target& target = targets_[index];
    const std::string path = toFileName(target.path);
    progress_.setCurrent(path);
    report.report(false);
    const FsResult outcome = deletePath(path);
    if (outcome.ok) {
      ++result.done;
      progress_.bytesDone.fetch_add(target.size);
    } else {
      ++result.failed;
      log(OperationLog::kFailed, path, outcome.error);
    }
    progress_.itemsDone.fetch_add(1);
  }

  result.cancelled = result.cancelled || control.cancel.load();
  result.bytes = progress_.snapshot().bytesDone;
  report.report(true);
}

}  // namespace tsl
