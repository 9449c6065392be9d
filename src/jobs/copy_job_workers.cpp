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

constexpr const char* kChangedText =
    "changed while it was being copied: it is no longer the folder that was planned (a link or "
    "another folder took its place), so nothing inside it was copied";
constexpr const char* kChangedOnTheWayText =
    "was not copied: a folder on its way changed while the copy ran (a link or another folder "
    "took its place)";
constexpr const char* kLinkInTheWayText =
    "is a symbolic link where a folder would go, so it was left alone and nothing was copied "
    "into what it leads to";
constexpr const char* kLinkReplacedText =
    "was a symbolic link; the link was replaced by the copied folder";

// Why a destination entry could not be reached through the directories above it.
FsResult unreachedDestination(int error) {
  if (error == ENOTDIR || error == ELOOP) {
    return fsFailure(std::string(
        "was not copied: a folder on its way in the destination is not a folder (a link or a "
        "file stands there)"));
  }
  return fsFailure(error);
}

// A hidden name beside name in its directory that starts with the name itself, for a link
// that replaces name only once it exists.
std::string temporaryBeside(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  std::string base = name;
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".tsln-link-%d-%u", static_cast<int>(::getpid()),
                counter.fetch_add(1));
  const std::size_t room = NAME_MAX - 1 - std::char_traits<char>::length(suffix);
  if (base.size() > room) base.resize(room);
  return "." + base + suffix;
}

// A further hard link name in dirFd to the file at existing (a copy made before).
FsResult linkAt(const std::string& existing, int dirFd, const std::string& name) {
  if (::linkat(AT_FDCWD, existing.c_str(), dirFd, name.c_str(), 0) != 0) return fsFailure(errno);
  return fsSuccess();
}

// A further hard link at name, which exists already: the link is made under a temporary name
// and renamed over it, so a failure leaves the old destination in place.
FsResult linkReplacing(const std::string& existing, int dirFd, const std::string& name) {
  const std::string temporary = temporaryBeside(name);
  FsResult linked = linkAt(existing, dirFd, temporary);
  if (!linked.ok) return linked;
  if (::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) {
    const int code = errno;
    ::unlinkat(dirFd, temporary.c_str(), 0);
    return fsFailure(code);
  }
  // Renaming over another name of the same file does nothing and leaves the temporary name.
  ::unlinkat(dirFd, temporary.c_str(), 0);
  return linked;
}

void keepWalkedTime(int dirFd, const std::string& name, std::int64_t mtime) {
  if (mtime == 0) return;
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(mtime / 1000000000);
  times[1].tv_nsec = static_cast<long>(mtime % 1000000000);
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1000000000;
    times[1].tv_sec -= 1;
  }
  ::utimensat(dirFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool isDirectoryAt(int dirFd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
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
  sink.cancel = thread_.token().holdingWhilePaused();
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

RecordDirectories::Options CopyJob::sourceReach() const {
  RecordDirectories::Options options;
  options.followRootLink = request_.followLinks;
  options.verifyIdentity = true;
  return options;
}

RecordDirectories::Options CopyJob::destinationReach(const TargetContext& context) const {
  RecordDirectories::Options options;
  options.rebase = true;
  options.fromRoot = context.sourceRoot;
  options.toRoot = context.destinationRoot;
  return options;
}

void CopyJob::createDirectories(TargetContext& context, std::uint64_t begin, std::uint64_t end) {
  RecordDirectories sources(*context.table, sourceReach());
  RecordDirectories destinations(*context.table, destinationReach(context));
  for (std::uint64_t position = begin; position < end; ++position) {
    if (flags_->cancel.load()) return;
    if (!context.stop.load()) {
      const std::uint32_t index = context.plan.dirs[position];
      const std::int32_t parent = context.table->records[index].parent;
      if (parent >= 0 && context.leftOut[static_cast<std::uint32_t>(parent)]) {
        // Passed over with its directory, which said why.
        context.leftOut[index] = 1;
        context.skipped.fetch_add(1);
      } else if (!createOneDirectory(context, index, sources, destinations)) {
        context.leftOut[index] = 1;
      }
    }
    progress_.itemsDone.fetch_add(1);
  }
}

bool CopyJob::createOneDirectory(TargetContext& context, std::uint32_t index,
                                 RecordDirectories& sources, RecordDirectories& destinations) {
  const WalkRecords& table = *context.table;
  const WalkRecord& record = table.records[index];
  const std::string source = table.path(index);
  const std::string destination =
      destinationPathOf(table, index, context.sourceRoot, context.destinationRoot);

  // The source must still be the directory the walk found: one swapped for a link (or for
  // another directory) since would hand its contents over as the tree's own.
  std::string sourceName;
  int error = 0;
  const int sourceDir = sources.holder(index, sourceName, error);
  struct stat st {};
  const bool followed = record.parent < 0 && request_.followLinks;
  const bool found = sourceDir >= 0 && ::fstatat(sourceDir, sourceName.c_str(), &st,
                                                 followed ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
  if (!found) error = sourceDir >= 0 ? errno : error;
  const bool replaced =
      found ? !S_ISDIR(st.st_mode) || (record.inode != 0 && record.inode != st.st_ino)
            : error == ENOTDIR || error == ELOOP || error == RecordDirectories::kReplaced;
  if (replaced) {
    context.failed.fetch_add(1);
    log(OperationLog::kFailed, source, kChangedText);
    return false;
  }

  std::string destinationName;
  const int destinationDir = destinations.holder(index, destinationName, error);
  if (destinationDir < 0) {
    const FsResult unreached = unreachedDestination(error);
    if (unreached.deviceFailure) raiseStop(context, unreached.error);
    log(OperationLog::kFailed, destination, unreached.error);
    return true;
  }
  const unsigned mode = found ? static_cast<unsigned>(st.st_mode) : 0u;
  FsResult made = createDirectoryAt(destinationDir, destinationName, mode);
  if (made.alreadyExists) {
    // A link where the directory would go: the copy never goes on through it (it leads out of
    // the destination), so it is a collision like any other, and an overwrite replaces the
    // link itself by the directory.
    std::int64_t linkSize = 0, linkTime = 0;
    bool leadsToDirectory = false;
    statForCollisionAt(destinationDir, destinationName, linkSize, linkTime, leadsToDirectory);
    if (!decideCollision(source, destination, 0, record.mtime, linkSize, linkTime)) {
      if (!cancelled()) {
        context.skipped.fetch_add(1);
        log(OperationLog::kSkipped, destination, kLinkInTheWayText);
      }
      reportProgress(false);
      return false;
    }
    if (::unlinkat(destinationDir, destinationName.c_str(), 0) != 0) {
      made = fsFailure(errno);
    } else {
      made = createDirectoryAt(destinationDir, destinationName, mode);
      if (made.ok) log(OperationLog::kNote, destination, kLinkReplacedText);
    }
    if (made.alreadyExists) made = fsFailure(EEXIST);
  }
  if (made.ok) {
    context.done.fetch_add(1);
  } else {
    if (made.deviceFailure) raiseStop(context, made.error);
    log(OperationLog::kFailed, destination, made.error);
  }
  return true;
}

void CopyJob::copyFiles(TargetContext& context, std::uint64_t begin, std::uint64_t end) {
  RecordDirectories sources(*context.table, sourceReach());
  RecordDirectories destinations(*context.table, destinationReach(context));
  for (std::uint64_t position = begin; position < end; ++position) {
    if (flags_->cancel.load()) return;
    if (!context.stop.load()) {
      // A cancel during the wait still lets this item start; its copy stops at once.
      waitWhilePaused(*flags_);
      copyOneFile(context, context.plan.files[position], sources, destinations);
    }
    progress_.itemsDone.fetch_add(1);
  }
}

void CopyJob::copyOneFile(TargetContext& context, std::uint32_t index, RecordDirectories& sources,
                          RecordDirectories& destinations) {
  const WalkRecords& table = *context.table;
  const std::int32_t parent = table.records[index].parent;
  if (parent >= 0 && context.leftOut[static_cast<std::uint32_t>(parent)]) {
    context.skipped.fetch_add(1);
    return;
  }
  const std::string source = table.path(index);
  const std::string destination =
      destinationPathOf(table, index, context.sourceRoot, context.destinationRoot);
  progress_.setCurrent(source);

  std::string sourceName, destinationName;
  int error = 0;
  const int sourceDir = sources.holder(index, sourceName, error);
  if (sourceDir < 0) {
    context.failed.fetch_add(1);
    log(OperationLog::kFailed, source,
        error == ENOTDIR || error == ELOOP || error == RecordDirectories::kReplaced
            ? std::string(kChangedOnTheWayText)
            : fsFailure(error).error);
    return;
  }
  const int destinationDir = destinations.holder(index, destinationName, error);
  if (destinationDir < 0) {
    const FsResult unreached = unreachedDestination(error);
    if (unreached.deviceFailure) raiseStop(context, unreached.error);
    context.failed.fetch_add(1);
    log(OperationLog::kFailed, destination, unreached.error);
    return;
  }
  // A root reached through a link the user chose to follow is read as what it leads to.
  const bool followSource = parent < 0 && request_.followLinks;

  // A plain file is created without looking first: the name is taken in few cases, and asking
  // the file system before every file costs as much as a third of copying a small one.
  const bool linked = context.plan.sharesIdentity[index] && request_.preserveHardLinks;
  if (!context.plan.isLink[index] && !linked) {
    CopySink sink = sinkFor();
    FsResult made = copyFileAt(sourceDir, sourceName, destinationDir, destinationName, sink,
                               ExistingDestination::keep, followSource);
    if (made.alreadyExists) {
      if (!mayReplace(context, index, source, destination, sourceDir, sourceName, destinationDir,
                      destinationName))
        return;
      made = copyFileAt(sourceDir, sourceName, destinationDir, destinationName, sink,
                        ExistingDestination::replace, followSource);
    }
    finishFile(context, index, source, made, sources);
    return;
  }
  bool existed = false;
  if (!mayReplace(context, index, source, destination, sourceDir, sourceName, destinationDir,
                  destinationName, &existed))
    return;

  FsResult made;
  bool plainCopy = true;
  if (context.plan.isLink[index]) {
    made = recreateLinkAt(sourceDir, sourceName, destinationDir, destinationName);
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
      made = existed ? linkReplacing(firstCopy, destinationDir, destinationName)
                     : linkAt(firstCopy, destinationDir, destinationName);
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
    made = copyFileAt(sourceDir, sourceName, destinationDir, destinationName, sink,
                      ExistingDestination::replace, followSource);
  }

  finishFile(context, index, source, made, sources);
}

bool CopyJob::mayReplace(TargetContext& context, std::uint32_t index, const std::string& source,
                         const std::string& destination, int sourceDir,
                         const std::string& sourceName, int destinationDir,
                         const std::string& destinationName, bool* existed) {
  std::int64_t destinationSize = 0, destinationTime = 0;
  bool destinationIsDirectory = false;
  if (!statForCollisionAt(destinationDir, destinationName, destinationSize, destinationTime,
                          destinationIsDirectory))
    return true;
  if (existed) *existed = true;
  const bool followSource = context.table->records[index].parent < 0 && request_.followLinks;
  if (isSameObjectAt(sourceDir, sourceName, destinationDir, destinationName, followSource)) {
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
    if (!cancelled()) context.skipped.fetch_add(1);
    reportProgress(false);
    return false;
  }
  return true;
}

void CopyJob::finishFile(TargetContext& context, std::uint32_t index, const std::string& source,
                         const FsResult& made, RecordDirectories& sources) {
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
    FsResult removed = deleteRecord(sources, index, false);
    if (!removed.ok && request_.permissionFixer &&
        request_.permissionFixer->tryFixParent(source, flags_)) {
      removed = deleteRecord(sources, index, false);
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
  RecordDirectories sources(table, sourceReach());
  RecordDirectories destinations(table, destinationReach(context));
  for (const std::uint32_t index : context.plan.dirsDeepestFirst) {
    const std::string source = table.path(index);
    if (context.leftOut[index]) {
      if (context.removeSources) context.sourcesNotRemoved.fetch_add(1);
      continue;
    }
    std::string sourceName, destinationName;
    int error = 0;
    const int destinationDir = destinations.holder(index, destinationName, error);
    const int sourceDir = sources.holder(index, sourceName, error);
    const bool followed = table.records[index].parent < 0 && request_.followLinks;
    struct stat st {};
    if (destinationDir >= 0 && sourceDir >= 0 &&
        ::fstatat(sourceDir, sourceName.c_str(), &st, followed ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
      applyDirectoryTimesAt(destinationDir, destinationName, st);
    }
    // A move has emptied the source directory by now, which changed its time: the copy gets
    // the time the walk saw.
    if (request_.move && destinationDir >= 0)
      keepWalkedTime(destinationDir, destinationName, table.records[index].mtime);
    if (!context.removeSources || flags_->cancel.load() || context.stop.load()) continue;
    // A directory whose copy was never made keeps its source, empty or not.
    if (destinationDir < 0 || !isDirectoryAt(destinationDir, destinationName)) {
      context.sourcesNotRemoved.fetch_add(1);
      continue;
    }
    FsResult removed = deleteRecord(sources, index, true);
    if (!removed.ok && request_.permissionFixer &&
        request_.permissionFixer->tryFixParent(source, flags_)) {
      removed = deleteRecord(sources, index, true);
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
