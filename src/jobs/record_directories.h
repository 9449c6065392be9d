// Reaching the entries of a planned table through directory descriptors.
//
// A job that changes or removes what its walk planned works long after the walk: by then a
// directory of the tree may have been replaced by a symbolic link to somewhere else. Going by
// each record's full path would follow that link out of the tree. Here every directory below
// the place that holds a root is opened from the one above it without following links, so a
// step that meets a link fails instead, and the entry itself is handled relative to the
// directory that really holds it.
//
// One object per thread: it keeps the directories on the way to the one it reached last
// open, since consecutive records mostly share that directory and the next one mostly shares
// its parents.
#pragma once

#include "jobs/plan_walk.h"
#include "platform/dir_descriptors.h"
#include "platform/fs_result.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tsl {

class RecordDirectories {
 public:
  // Where a directory on the way was found to be another one than the walk recorded (see
  // Options::verifyIdentity), as the error of holder.
  static constexpr int kReplaced = EREMCHG;

  struct Options {
    // The same tree's places elsewhere: each root's path moved from fromRoot to toRoot (as
    // rebaseUtf8Path does), so a copy reaches its destination entries one directory at a time.
    bool rebase = false;
    std::string fromRoot;
    std::string toRoot;
    // A root that is a symbolic link is reached as what it leads to (a link the user chose to
    // follow); otherwise such a root fails as any other link on the way.
    bool followRootLink = false;
    // Every directory opened must be the very one the walk recorded (device and inode), so a
    // directory swapped for another since is refused with kReplaced.
    bool verifyIdentity = false;
  };

  explicit RecordDirectories(const WalkRecords& table) : table_(table) {}
  RecordDirectories(const WalkRecords& table, Options options)
      : table_(table), options_(std::move(options)) {}
  RecordDirectories(const RecordDirectories&) = delete;
  RecordDirectories& operator=(const RecordDirectories&) = delete;

  // The directory holding record index, with the record's name in it. A root is held by the
  // directory its path names (reached as the path says: that is where the user chose it);
  // every record below a root is reached from there one directory at a time. -1 with the
  // errno in error when a step fails: ENOTDIR or ELOOP for a directory that is no longer one,
  // ENOENT for one that is gone. The descriptor stays owned here and is valid until the next
  // call.
  int holder(std::uint32_t index, std::string& name, int& error);

 private:
  // Opens the rest of wanted (keys as in chain_) below what chain_ already holds; false with
  // errno when a step fails, chain_ then ending at the last directory reached.
  bool extendChain(const std::vector<std::int64_t>& wanted);
  // The path of a root as this object reaches it.
  std::string rootPath(std::uint32_t root) const;
  bool isRecorded(std::int64_t key, int fd) const;

  const WalkRecords& table_;
  Options options_;
  // The directories open, from the one holding a root down: -2 - root for the directory
  // holding that root, else the record index of the directory.
  std::vector<std::pair<std::int64_t, UniqueFd>> chain_;
};

// The reason for an entry that could not be reached because a directory on its way failed to
// open with error, as a failed result; a directory that is gone takes its entries with it, so
// ENOENT counts as already gone.
FsResult unreachedRecord(int error);

// Removes the planned record index as deleteEntryAt does (platform/delete.h), reached through
// dirs.
FsResult deleteRecord(RecordDirectories& dirs, std::uint32_t index, bool asDirectory);

struct JobControl;
struct JobProgress;
class ProgressReporter;

// Walks the tree at path into a new table for a job that plans before it acts. While it runs,
// progress is in its planning phase with path as the current item and the walk's running
// counts, which report posts (forced at the start, throttled after). accessDenied (may be
// empty) is asked about directories that refuse to open; followRootLink as for walkTree. The
// table may be partial when cancel stopped the walk.
std::shared_ptr<WalkRecords> walkForPlan(const std::string& path, const CancelToken& cancel,
                                         JobProgress& progress, ProgressReporter& report,
                                         const AccessDeniedCallback& accessDenied,
                                         bool followRootLink);

// Calls step for every position of a planned order, one group after the other (groups holds
// the boundaries, starting with 0): the items of one group do not depend on each other, the
// next group depends on them all. A plan of at least 1000 items spreads each group over up
// to maxThreads threads, each with its own RecordDirectories; a smaller one runs on the
// calling thread. Steps wait while the job is paused and stop at a cancel. True when the cancel came
// before a group began. With order (the record index at each position), one thread takes all
// the entries of a group that one directory holds, so no two threads change one directory at
// once.
bool runPlanGroups(const WalkRecords& table, const std::vector<std::uint64_t>& groups,
                   std::uint64_t count, const JobControl& control,
                   const std::function<void(std::size_t position, RecordDirectories&)>& step,
                   const std::vector<std::uint32_t>* order = nullptr, std::size_t maxThreads = 8);

}  // namespace tsl
