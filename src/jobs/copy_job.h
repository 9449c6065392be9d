// Copying or moving the items marked in one panel into a destination directory, on a thread
// of its own.
//
// Per item: a move first tries one rename of the whole item; otherwise the item is walked into
// a table, planned into batches (copy_job_plan.h) and copied in three passes: directories level
// by level, then files, links and further hard links, then the directories' times and, for a
// move, the removal of the emptied source directories. Passes of 1,000 items or more run on up
// to four worker threads, each taking the items of one directory at a time. Existing destinations are settled by the collision decision
// (copy_job_collision.h), asking the user on the GUI thread when the policy says so.
//
// Nothing is ever copied onto itself: a destination that is the source's own file or
// directory (another hard link, a link leading back, another spelling) is skipped, so a move
// never deletes the only copy. A move of a followed symbolic link removes only the link.
#pragma once

#include "core/job_control.h"
#include "jobs/copy_job_collision.h"
#include "jobs/job_progress.h"
#include "jobs/plan_walk.h"
#include "jobs/record_directories.h"

#include <wx/string.h>
#include <wx/event.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tsl {

class OperationLog;
class PermissionFixer;
struct CopyPlan;
struct CopySink;
struct FsResult;

class CopyJob {
 public:
  using IfExists = CopyIfExists;
  using Collision = CopyCollision;
  using Answer = CopyAnswer;

  // One marked item.
  struct Target {
    wxString path;
    // A directory to descend into: a directory, or a link to one when links are followed.
    bool isDirectory = false;
    // The item's table from an earlier measurement; null when there is none.
    std::shared_ptr<WalkRecords> plan;
    // The directory the item is taken relative to; empty means the request's sourceDir.
    wxString sourceRoot;
  };

  struct Request {
    std::vector<Target> targets;
    wxString destinationDir;
    wxString sourceDir;
    bool move = false;
    bool preserveHardLinks = false;
    // A target that is a symbolic link is walked as what it leads to.
    bool followLinks = false;
    std::int32_t ifExists = IfExists::AskEachTime;
    std::shared_ptr<OperationLog> log;                 // may be null
    std::shared_ptr<PermissionFixer> permissionFixer;  // may be null
  };

  struct Result {
    std::int64_t done = 0;     // directories made, files and links copied, items renamed
    std::int64_t skipped = 0;  // left alone: the destination existed, or was the item itself
    std::int64_t failed = 0;
    std::int64_t hardLinksKept = 0;
    std::int64_t hardLinksCopied = 0;     // further names copied because linking failed
    std::int64_t symlinksNotCreated = 0;  // refused for lack of rights
    std::int64_t sourcesRemoved = 0;
    std::int64_t movedByRename = 0;
    std::int64_t sourcesNotRemoved = 0;
    std::int64_t unreadableDirs = 0;
    std::int64_t total = 0;  // items planned, plus one per item settled without planning
    std::int64_t bytesDone = 0;
    bool cancelled = false;
    bool stopped = false;  // an error that concerns the whole destination ended the job
    wxString stopReason;
  };

  // Each may be empty; all run on the GUI thread.
  struct Callbacks {
    ProgressCallback onProgress;
    std::function<void(Result)> onResult;
    CollisionQuestion onCollision;
  };

  // owner receives the deliveries and the questions as queued calls: the window that started
  // the job, or any event handler the GUI thread serves.
  static std::unique_ptr<CopyJob> start(wxEvtHandler* owner, Request request, Callbacks callbacks);

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

  // For a destination known to exist: true to overwrite it (policy, remembered answer, or the
  // question on the GUI thread). Called by the job's threads.
  bool decideCollision(const std::string& source, const std::string& destination,
                       std::int64_t sourceSize, std::int64_t sourceTime,
                       std::int64_t destinationSize, std::int64_t destinationTime);

  // Puts one collision to the user on the GUI thread and waits for the answer.
  Answer askOnGuiThread(const Collision& collision, bool* applyToAll);

  // Passes of this many items or more run on worker threads.
  static constexpr std::size_t kParallelThreshold = 1000;
  // More workers cost more processor time than they save: with small files they mostly queue
  // for the file system's locks and each brings its own allocator arena.
  static constexpr std::size_t kMaxWorkers = 4;

 private:
  struct TargetContext;

  CopyJob(wxEvtHandler* owner, Request request, Callbacks callbacks);

  void run();
  bool runTarget(const Target& target, Result& result);
  bool moveByRename(const Target& target, Result& result);
  // A target whose destination is the target itself is left alone; true when it was.
  bool skipSelfTarget(const Target& target, Result& result);

  // Runs worker over every batch of a pass (batches are boundaries into order), on this thread
  // or, in runs of one directory's items, on worker threads.
  void runPass(TargetContext& context, const std::vector<std::uint32_t>& order,
               const std::vector<std::uint64_t>& batches,
               void (CopyJob::*worker)(TargetContext&, std::uint64_t, std::uint64_t));
  void createDirectories(TargetContext& context, std::uint64_t begin, std::uint64_t end);
  // Makes one directory; false when nothing below it is to be copied.
  bool createOneDirectory(TargetContext& context, std::uint32_t index, RecordDirectories& sources,
                          RecordDirectories& destinations);
  void copyFiles(TargetContext& context, std::uint64_t begin, std::uint64_t end);
  void copyOneFile(TargetContext& context, std::uint32_t index, RecordDirectories& sources,
                   RecordDirectories& destinations);
  // For a destination that may exist: false when the file is to be left alone (the same file,
  // or the collision answer), which is then counted and logged. existed (may be null) learns
  // whether the destination was there. The entries are named inside their directories.
  bool mayReplace(TargetContext& context, std::uint32_t index, const std::string& source,
                  const std::string& destination, int sourceDir, const std::string& sourceName,
                  int destinationDir, const std::string& destinationName, bool* existed = nullptr);
  // Counts, logs and, for a move, removes the source after one file's copy.
  void finishFile(TargetContext& context, std::uint32_t index, const std::string& source,
                  const FsResult& made, RecordDirectories& sources);
  // How the passes reach the item's source entries and their destinations.
  RecordDirectories::Options sourceReach() const;
  RecordDirectories::Options destinationReach(const TargetContext& context) const;
  void finishDirectories(TargetContext& context);
  void finishFollowedLink(TargetContext& context);
  CopySink sinkFor();

  // The job was cancelled (by the user, or by the answer to a collision): an item left alone
  // then is not a skip the user chose.
  bool cancelled() const { return flags_ && flags_->cancel.load(); }
  void reportProgress(bool force);
  void raiseStop(TargetContext& context, const std::string& reason);
  void log(std::int32_t kind, const std::string& path, const std::string& text);

  wxEvtHandler* owner_;
  Request request_;
  Callbacks callbacks_;
  JobProgress progress_;
  std::unique_ptr<ProgressReporter> reporter_;
  std::mutex hardLinkMutex_;
  // Source identity -> destination of its first copy; lives for the whole job.
  std::unordered_map<std::uint64_t, std::string> hardLinkFirstCopies_;
  CollisionDecider collisions_;
  JobControl* flags_ = nullptr;
  JobThread thread_;
};

}  // namespace tsl
