// The passes of one copied item: directories, then files, links and further hard links, then
// directory times and the removal of emptied source directories.
#include "jobs/copy_job.h"

#include "core/operation_log.h"
#include "core/permission_fixer.h"
#include "jobs/copy_job_context.h"
#include "jobs/copy_job_paths.h"
#include "jobs/job_framework.h"
#include "jobs/record_directories.h"
#include "platform/copy_file.h"
#include "platform/delete.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <system_error>

namespace tsl {

namespace {

// Items that a worker claims together: those of one parent directory, so that workers create
// their entries in different directories instead of queueing for the same directory's lock, and
// no more than kRunLength of them, so that one large directory is still shared.
constexpr std::uint64_t kRunLength = 256;

// The runs of positions [begin, end) of order: the boundaries, starting with begin and ending
// with end.
std::vector<std::uint64_t> runsOf(const WalkRecords& table, const std::vector<std::uint32_t>& order,
                                  std::uint64_t begin, std::uint64_t end) {
  std::vector<std::uint64_t> bounds{begin};
  for (std::uint64_t position = begin + 1; position < end; ++position) {
    if (table.records[order[position]].parent != table.records[order[position - 1]].parent ||
        position - bounds.back() >= kRunLength)
      bounds.push_back(position);
  }
  bounds.push_back(end);
  return bounds;
}

// A hidden name beside path that starts with the path's own name, for a link that replaces
// path only once it exists.
std::string temporaryBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const auto slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".tsln-link-%d-%u", static_cast<int>(::getpid()),
                counter.fetch_add(1));
  const std::size_t room = NAME_MAX - 1 - std::char_traits<char>::length(suffix);
  if (base.size() > room) base.resize(room);
  return (directory == "/" ? "" : directory) + "/." + base + suffix;
}

// A further hard link at destination, which exists already: the link is made under a
// temporary name and renamed over it, so a failure leaves the old destination in place.
FsResult linkReplacing(const std::string& existing, const std::string& destination) {
  const std::string temporary = temporaryBeside(destination);
  FsResult linked = recreateHardLink(existing, temporary);
  if (!linked.ok) return linked;
  if (::rename(temporary.c_str(), destination.c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return fsFailure(code);
  }
  // Renaming over another name of the same file does nothing and leaves the temporary name.
  ::unlink(temporary.c_str());
  return linked;
}

void keepWalkedTime(const std::string& directory, std::int64_t mtime) {
  if (mtime == 0) return;
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(mtime / 1000000000);
  times[1].tv_nsec = static_cast<long>(mtime % 1000000000);
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1000000000;
    times[1].tv_sec -= 1;
  }
  ::utimensat(AT_FDCWD, directory.c_str(), times, 0);
}

bool isDirectoryPath(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

CopySink CopyJob::sinkFor() {
  CopySink sink;
  sink.onBytes = [this](std::int64_t bytes) {
    progress_.bytesDone.fetch_add(bytes);
    reportProgress(false);
  };
  // A pause holds between chunks too, so a large file does not run on to its end after the
  // user paused; a cancel during the pause ends the copy.
  sink.keepGoing = [flags = flags_] { return waitWhilePaused(*flags); };
  return sink;
}

void CopyJob::raiseStop(TargetContext& context, const std::string& reason) {
  context.stop.store(true);
  std::lock_guard<std::mutex> lock(context.stopMutex);
  context.stopMessage = reason;
}

void CopyJob::runPass(TargetContext& context, const std::vector<std::uint32_t>& order,
                      const std::vector<std::uint64_t>& batches,
                      void (CopyJob::*worker)(TargetContext&, std::uint64_t, std::uint64_t)) {
  const bool parallel = order.size() >= kParallelThreshold;
  for (std::size_t k = 0; k + 1 < batches.size(); ++k) {
    if (flags_->cancel.load()) return;
    const std::uint64_t begin = batches[k];
    const std::uint64_t end = batches[k + 1];
    if (!parallel) {
      (this->*worker)(context, begin, end);
      continue;
    }
    const std::vector<std::uint64_t> runs = runsOf(*context.table, order, begin, end);
    std::atomic<std::size_t> next{0};
    auto work = [this, &context, &runs, &next, worker] {
      for (std::size_t run = next.fetch_add(1); run + 1 < runs.size(); run = next.fetch_add(1)) {
        if (flags_->cancel.load()) return;
        (this->*worker)(context, runs[run], runs[run + 1]);
      }
    };
    const std::size_t count = std::min<std::size_t>(runs.size() - 1, kMaxWorkers);
    std::vector<std::thread> threads;
    threads.reserve(count);
    try {
      for (std::size_t i = 0; i < count; ++i) threads.emplace_back(work);
    } catch (const std::system_error&) {
      // Out of threads: this thread claims what the others leave.
      work();
    }
    for (std::thread& thread : threads) thread.join();
  }
}

void CopyJob::createDirectories(TargetContext& context, std::uint64_t begin, std::uint64_t end) {
  for (std::uint64_t position = begin; position < end; ++position) {
    if (flags_->cancel.load()) return;
    if (!context.stop.load()) {
      const std::uint32_t index = context.plan.dirs[position];
      const std::string source = context.table->path(index);
      const std::string destination =
          destinationPathOf(*context.table, index, context.sourceRoot, context.destinationRoot);
      const FsResult made = createDirectoryLike(source, destination);
      if (made.ok) {
        context.done.fetch_add(1);
      } else {
        if (made.deviceFailure) raiseStop(context, made.error);
        log(OperationLog::kFailed, destination, made.error);
      }
    }
    progress_.itemsDone.fetch_add(1);
  }
}

void CopyJob::copyFiles(TargetContext& context, std::uint64_t begin, std::uint64_t end) {
  for (std::uint64_t position = begin; position < end; ++position) {
    if (flags_->cancel.load()) return;
    if (!context.stop.load()) {
      // A cancel during the wait still lets this item start; its copy stops at once.
      waitWhilePaused(*flags_);
      copyOneFile(context, context.plan.files[position]);
    }
    progress_.itemsDone.fetch_add(1);
  }
}

void CopyJob::copyOneFile(TargetContext& context, std::uint32_t index) {
  const WalkRecords& table = *context.table;
  const std::string source = table.path(index);
  const std::string destination =
      destinationPathOf(table, index, context.sourceRoot, context.destinationRoot);
  progress_.setCurrent(source);

  // A plain file is created without looking first: the name is taken in few cases, and asking
  // the file system before every file costs as much as a third of copying a small one.
  const bool linked = context.plan.sharesIdentity[index] && request_.preserveHardLinks;
  if (!context.plan.isLink[index] && !linked) {
    CopySink sink = sinkFor();
    FsResult made = copyFileContents(source, destination, sink, ExistingDestination::keep);
    if (made.alreadyExists) {
      if (!mayReplace(context, index, source, destination)) return;
      made = copyFileContents(source, destination, sink);
    }
    finishFile(context, index, source, made);
    return;
  }
  bool existed = false;
  if (!mayReplace(context, index, source, destination, &existed)) return;

  FsResult made;
  bool plainCopy = true;
  if (context.plan.isLink[index]) {
    made = recreateReparsePoint(source, destination);
    plainCopy = false;
  } else if (context.plan.sharesIdentity[index] && request_.preserveHardLinks) {
    std::uint64_t identity = 0;
    table.hardLinkIdentity(index, identity);
    std::string firstCopy;
    {
      std::lock_guard<std::mutex> lock(hardLinkMutex_);
      auto found = hardLinkFirstCopies_.find(identity);
      if (found == hardLinkFirstCopies_.end() || found->second.empty()) {
        hardLinkFirstCopies_[identity] = destination;
      } else {
        firstCopy = found->second;
      }
    }
    if (!firstCopy.empty()) {
      made = existed ? linkReplacing(firstCopy, destination)
                     : recreateHardLink(firstCopy, destination);
      if (made.ok) {
        context.hardLinksKept.fetch_add(1);
        plainCopy = false;
      } else {
        context.hardLinksCopied.fetch_add(1);
        log(OperationLog::kNote, destination,
            made.error.empty() ? std::string("was copied instead of linked")
                               : "was copied instead of linked: " + made.error);
      }
    }
  }
  if (plainCopy) {
    CopySink sink = sinkFor();
    made = copyFileContents(source, destination, sink);
  }

  finishFile(context, index, source, made);
}

bool CopyJob::mayReplace(TargetContext& context, std::uint32_t index, const std::string& source,
                         const std::string& destination, bool* existed) {
  std::int64_t destinationSize = 0, destinationTime = 0;
  bool destinationIsDirectory = false;
  if (!statForCollision(destination, destinationSize, destinationTime, destinationIsDirectory))
    return true;
  if (existed) *existed = true;
  if (isSameObject(source, destination, false)) {
    context.skipped.fetch_add(1);
    log(OperationLog::kSkipped, source,
        fmt::format("is the same file as its destination, so it was not {}",
                    request_.move ? "moved" : "copied"));
    reportProgress(false);
    return false;
  }
  const WalkRecord& record = context.table->records[index];
  if (!decideCollision(source, destination, record.size, record.mtime, destinationSize,
                       destinationTime)) {
    context.skipped.fetch_add(1);
    reportProgress(false);
    return false;
  }
  return true;
}

void CopyJob::finishFile(TargetContext& context, std::uint32_t index, const std::string& source,
                         const FsResult& made) {
  if (made.cancelled) return;
  if (!made.ok) {
    if (made.deviceFailure) raiseStop(context, made.error);
    if (made.needsPrivilege) context.symlinksNotCreated.fetch_add(1);
    context.failed.fetch_add(1);
    log(OperationLog::kFailed, source, made.error);
    return;
  }
  context.done.fetch_add(1);
  if (context.removeSources) {
    // Through descriptors: a source directory swapped for a link since the walk must not make
    // the removal reach outside the moved tree.
    RecordDirectories directories(*context.table);
    FsResult removed = deleteRecord(directories, index, false);
    if (!removed.ok && request_.permissionFixer &&
        request_.permissionFixer->tryFixParent(source, flags_)) {
      removed = deleteRecord(directories, index, false);
    }
    if (removed.ok) {
      context.sourcesRemoved.fetch_add(1);
    } else {
      context.sourcesNotRemoved.fetch_add(1);
      log(OperationLog::kFailed, source, removed.error);
    }
  }
  reportProgress(false);
}

void CopyJob::finishDirectories(TargetContext& context) {
  const WalkRecords& table = *context.table;
  RecordDirectories directories(table);
  for (const std::uint32_t index : context.plan.dirsDeepestFirst) {
    const std::string source = table.path(index);
    const std::string destination =
        destinationPathOf(table, index, context.sourceRoot, context.destinationRoot);
    applyDirectoryTimes(source, destination);
    // A move has emptied the source directory by now, which changed its time: the copy gets
    // the time the walk saw.
    if (request_.move) keepWalkedTime(destination, table.records[index].mtime);
    if (!context.removeSources || flags_->cancel.load() || context.stop.load()) continue;
    // A directory whose copy was never made keeps its source, empty or not.
    if (!isDirectoryPath(destination)) {
      context.sourcesNotRemoved.fetch_add(1);
      continue;
    }
    FsResult removed = deleteRecord(directories, index, true);
    if (!removed.ok && request_.permissionFixer &&
        request_.permissionFixer->tryFixParent(source, flags_)) {
      removed = deleteRecord(directories, index, true);
    }
    if (!removed.ok) {
      context.sourcesNotRemoved.fetch_add(1);
      log(OperationLog::kFailed, source, removed.error);
    }
  }
}

void CopyJob::finishFollowedLink(TargetContext& context) {
  if (flags_->cancel.load() || context.stop.load()) return;
  if (context.failed.load() > 0 || context.skipped.load() > 0 ||
      !context.table->unreadable.empty()) {
    context.sourcesNotRemoved.fetch_add(1);
    log(OperationLog::kFailed, context.linkPath,
        "was left where it is: not everything it leads to could be copied");
    return;
  }
  const FsResult removed = deletePath(context.linkPath);
  if (removed.ok) {
    context.sourcesRemoved.fetch_add(1);
  } else {
    context.sourcesNotRemoved.fetch_add(1);
    log(OperationLog::kFailed, context.linkPath, removed.error);
  }
}

}  // namespace tsl
