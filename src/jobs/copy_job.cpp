/*
 * Copies or moves the targets one after another on the job's thread and gathers their counts in
 * one Result, which is posted when the loop ends. runTarget tries the cheap outcomes first: skip
 * an item that is its own destination, refuse a directory that would land inside itself, rename
 * for a move. What remains is walked, planned and run through the passes, which share a
 * TargetContext holding the roots, table, plan and atomic counters. flags_, reporter_ and the
 * control of collisions_ are set at the start of run(), before the first target needs them.
 */
#include "jobs/copy_job.h"

#include "core/operation_log.h"
#include "core/path_key.h"
#include "core/permission_fixer.h"
#include "core/text.h"
#include "jobs/copy_job_context.h"
#include "jobs/copy_job_paths.h"
#include "jobs/record_directories.h"
#include "platform/copy_file.h"
#include "platform/delete.h"
#include "platform/dir_descriptors.h"
#include "platform/links.h"

#include <sys/stat.h>

namespace tsl {

namespace {

constexpr const char* kUnreadableText = "could not be read, so nothing inside it was copied.";
constexpr const char* kTooLargeText =
    "is too large to plan: the walk ran past what the record structure can address, so the paths "
    "it holds can "
    "no longer be trusted. Copy it in parts.";

std::string sameItemText(bool directory, bool move) {
  return fmt::format("is the same {} as its destination, so it was not {}",
                     directory ? "directory" : "file", move ? "moved" : "copied");
}

// Uses lstat, so a dangling link counts as a link too. An empty path or a failed lstat gives
// false.
bool isSymbolicLink(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// What a target stands for in the total before it is planned: the items of an earlier
// measurement where there is one, else the item itself.
std::int64_t chosenItems(const CopyJob::Target& target) {
  // An overflowed or empty table offers no usable count, so its target weighs 1, like one that was
  // not measured.
  if (target.plan && !target.plan->overflowed && !target.plan->records.empty())
    return static_cast<std::int64_t>(target.plan->records.size());
  return 1;
}

}  // namespace

std::unique_ptr<CopyJob> CopyJob::start(wxEvtHandler* owner, Request request, Callbacks callbacks) {
  return std::unique_ptr<CopyJob>(new CopyJob(owner, std::move(request), std::move(callbacks)));
}

CopyJob::CopyJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
    : owner_(owner),
      request_(std::move(request)),
      callbacks_(std::move(callbacks)),
      collisions_(request_.ifExists, callbacks_.onCollision, owner) {
  thread_.start([this] { run(); });
}

bool CopyJob::decideCollision(const std::string& source, const std::string& destination,
                              std::int64_t sourceSize, std::int64_t sourceTime,
                              std::int64_t destinationSize, std::int64_t destinationTime) {
  return collisions_.decide(source, destination, sourceSize, sourceTime, destinationSize,
                            destinationTime);
}

CopyJob::Answer CopyJob::askOnGuiThread(const Collision& collision, bool* applyToAll) {
  return askCollisionOnGuiThread(owner_, flags_, callbacks_.onCollision, collision, applyToAll);
}

void CopyJob::reportProgress(bool force) {
  if (reporter_) reporter_->report(force);
}

void CopyJob::log(std::int32_t kind, const std::string& path, const std::string& text) {
  if (request_.log) request_.log->add(kind, path, text);
}

void CopyJob::run() {
  const std::shared_ptr<JobControl>& control = thread_.control();
  std::function<void(Result)> onResult = callbacks_.onResult;
  Result result;
  reporter_ = std::make_unique<ProgressReporter>(owner_, control, callbacks_.onProgress, progress_);
  // A plain pointer to the control that thread_ holds. Until it is set here, cancelled() answers
  // false.
  flags_ = control.get();
  collisions_.attach(control.get());

  std::size_t next = 0;
  for (; next < request_.targets.size(); ++next) {
    if (control->cancel.load()) break;
    // The total tells whether runTarget counted the target. A cancel during the walk, an
    // overflowed walk or an empty table leaves it unchanged, and chosenItems fills in: 40 for a
    // target measured at 40 records, 1 for an unmeasured one.
    const std::int64_t before = result.total;
    const bool goOn = runTarget(request_.targets[next], result);
    // A target stopped before its plan counted nothing yet.
    if (result.total == before) result.total += chosenItems(request_.targets[next]);
    if (!goOn) {
      // The stopped target is in the total already, so the loop below must begin after it. The
      // break on cancel above leaves next alone, because that target was not started.
      ++next;
      break;
    }
  }
  // After a stop the total still counts everything that was chosen, so the summary tells how
  // much of the whole was done, not of the part that was reached.
  for (; next < request_.targets.size(); ++next)
    result.total += chosenItems(request_.targets[next]);
  reportProgress(true);
  // Read after the loop, because the answer to a collision in the last target can also set the
  // flag.
  result.cancelled = control->cancel.load();
  postFinalDelivery(owner_, control, std::move(onResult), std::move(result));
}

bool CopyJob::skipSelfTarget(const Target& target, Result& result) {
  const std::string source = toFileName(target.path);
  const std::string sourceRoot =
      toFileName(target.sourceRoot.empty() ? request_.sourceDir : target.sourceRoot);
  const std::string destination =
      rebaseUtf8Path(source, sourceRoot, toFileName(request_.destinationDir));
  // Without a destination path there is nothing to compare, so the target goes on to the later
  // steps.
  if (source.empty() || destination.empty()) return false;
  // Equal paths settle it without a look at the disk. The identity test catches the same object
  // under another name, such as a second hard link.
  if (!samePath(target.path, fromFileName(destination)) &&
      !isSameObject(source, destination, request_.followLinks)) {
    return false;
  }
  struct stat st {};
  // The kind serves only the wording of the log line. With followLinks a link to a directory is
  // reported as a directory.
  const bool directory = request_.followLinks
                             ? ::stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                             : ::lstat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  result.total += 1;
  result.skipped += 1;
  log(OperationLog::kSkipped, source, sameItemText(directory || target.isDirectory, request_.move));
  // An item settled without a plan brings its own 1 to the total as well as to the done count, so
  // the two stay in step.
  progress_.itemsTotal.fetch_add(1);
  progress_.itemsDone.fetch_add(1);
  reportProgress(true);
  return true;
}

// True means the target is settled, whether renamed, declined or failed, and has been counted.
// False means nothing was counted and runTarget must walk and copy it instead.
bool CopyJob::moveByRename(const Target& target, Result& result) {
  const std::string source = toFileName(target.path);
  const std::string sourceRoot =
      toFileName(target.sourceRoot.empty() ? request_.sourceDir : target.sourceRoot);
  const std::string destination =
      rebaseUtf8Path(source, sourceRoot, toFileName(request_.destinationDir));
  if (destination.empty() || samePath(target.path, fromFileName(destination))) return false;

  std::int64_t destinationSize = 0, destinationTime = 0;
  bool destinationIsDirectory = false;
  const bool existed =
      statForCollision(destination, destinationSize, destinationTime, destinationIsDirectory);
  if (existed) {
    // One rename cannot merge a directory into what is already there, so the passes take over. No
    // question has been asked at this point.
    if (destinationIsDirectory || target.isDirectory) return false;
    std::int64_t sourceSize = 0, sourceTime = 0;
    bool sourceIsDirectory = false;
    statForCollision(source, sourceSize, sourceTime, sourceIsDirectory);
    if (!decideCollision(source, destination, sourceSize, sourceTime, destinationSize,
                         destinationTime)) {
      result.total += 1;
      if (!cancelled()) result.skipped += 1;
      progress_.itemsTotal.fetch_add(1);
      progress_.itemsDone.fetch_add(1);
      reportProgress(true);
      return true;
    }
  }

  progress_.setCurrent(source);
  const FsResult moved = movePath(source, destination);
  // A renamed directory counts as one item however much it holds: with 500 files inside, done,
  // sourcesRemoved and movedByRename each still rise by 1.
  if (moved.ok) {
    result.total += 1;
    result.done += 1;
    result.sourcesRemoved += 1;
    result.movedByRename += 1;
    progress_.itemsTotal.fetch_add(1);
    progress_.itemsDone.fetch_add(1);
    reportProgress(true);
    return true;
  }
  // A rename cannot cross file systems. Nothing is counted here, because the plan for the copy
  // will count the items.
  if (moved.crossDevice) {
    // The overwrite is settled already; the copy that follows must not ask again.
    if (existed) collisions_.approve(destination);
    return false;
  }
  // Any other rename error is final for this target: it is counted as failed and no copy is
  // attempted.
  result.total += 1;
  result.failed += 1;
  std::string text = "was left where it is: it could not be renamed";
  if (!moved.error.empty()) text += " (" + moved.error + ")";
  log(OperationLog::kFailed, source, text);
  progress_.itemsTotal.fetch_add(1);
  progress_.itemsDone.fetch_add(1);
  reportProgress(true);
  return true;
}

// False only when a pass raised a stop that ends the whole job. Skips, failures and a cancel
// return true, since run() checks the cancel flag itself before the next target.
bool CopyJob::runTarget(const Target& target, Result& result) {
  // An approval belongs to the target whose rename asked for it. Left standing, it could let a
  // later target overwrite the same path without a question.
  collisions_.clearApprovals();
  // Has to come before moveByRename, which would see the item itself as an existing destination
  // and might ask about overwriting it.
  if (skipSelfTarget(target, result)) return true;
  if (target.isDirectory) {
    const std::string source = toFileName(target.path);
    const std::string destination = rebaseUtf8Path(
        source, toFileName(target.sourceRoot.empty() ? request_.sourceDir : target.sourceRoot),
        toFileName(request_.destinationDir));
    // By identity, not by the paths' text: through a bind mount or a link the destination can
    // lie inside the source under a path that looks unrelated, and copying a directory into
    // itself would never end well (a move would remove sources it is still copying).
    if (liesWithin(destination, source, request_.followLinks)) {
      result.total += 1;
      result.failed += 1;
      log(OperationLog::kFailed, source,
          fmt::format("cannot be {} into a folder inside itself, so it was left alone",
                      request_.move ? "moved" : "copied"));
      progress_.itemsTotal.fetch_add(1);
      progress_.itemsDone.fetch_add(1);
      reportProgress(true);
      return true;
    }
  }
  if (request_.move && moveByRename(target, result)) return true;

  const std::string path = toFileName(target.path);
  TargetContext context;
  context.sourceRoot =
      toFileName(target.sourceRoot.empty() ? request_.sourceDir : target.sourceRoot);
  context.destinationRoot = toFileName(request_.destinationDir);

  // Resetting this copy of the pointer drops just the local reference, so target.plan is still
  // there when run() calls chosenItems.
  std::shared_ptr<WalkRecords> table = target.plan;
  // The fixer is offered directories during a walk, so an earlier table with unreadable ones is
  // discarded to give it that chance.
  if (table && request_.permissionFixer && !table->unreadable.empty()) table.reset();
  // An overflowed walk is refused below; walking again would only overflow again.
  if (table && !table->overflowed && !walkStillCurrent(*table)) table.reset();
  if (!table) {
    AccessDeniedCallback accessDenied;
    if (request_.permissionFixer) {
      accessDenied = [this](const std::string& directory) {
        return request_.permissionFixer->offerFix(directory, flags_);
      };
    }
    table = walkForPlan(path, thread_.token(), progress_, *reporter_, accessDenied,
                        request_.followLinks);
    // The table of a cancelled walk is not used. Nothing has been added to the total yet, so run()
    // counts the target.
    if (flags_->cancel.load()) return true;
  }

  result.unreadableDirs += static_cast<std::int64_t>(table->unreadable.size());
  for (const std::string& directory : table->unreadable)
    log(OperationLog::kSkipped, directory, kUnreadableText);
  // The total is not raised here; run() sees it unchanged and adds the target's share.
  if (table->overflowed) {
    log(OperationLog::kFailed, path, kTooLargeText);
    result.failed += 1;
    return true;
  }
  if (table->records.empty()) return true;

  // Done before planning, because the table may be replaced here and both the plan and leftOut are
  // built from the records of the final one.
  if (request_.preserveHardLinks) {
    progress_.planning.store(true);
    reportProgress(true);
    table = collectHardLinks(table, thread_.token());
    progress_.planning.store(false);
    if (flags_->cancel.load()) return true;
  }

  // True when the target is a link but the first record is not, which means the walk went through
  // the link. If that record is itself a link, the target is handled as an ordinary link.
  context.followedLink =
      request_.followLinks && isSymbolicLink(path) && !table->records.front().isLink;
  context.linkPath = path;
  // Behind a followed link the sources stay where they are; finishFollowedLink deals with the link
  // after the passes.
  context.removeSources = request_.move && !context.followedLink;
  context.table = table;
  context.plan = buildCopyPlan(*table);
  context.leftOut.assign(table->records.size(), 0);
  result.total += context.plan.totalItems;
  progress_.itemsTotal.fetch_add(context.plan.totalItems);
  progress_.bytesTotal.fetch_add(context.plan.totalBytes);
  progress_.totalsKnown.store(true);
  reportProgress(true);

  // The order matters. Files need their directories to exist, and directory times are set last
  // because creating entries inside a directory changes its modification time. A source directory
  // can be removed only once its files are gone.
  runPass(context, context.plan.dirs, context.plan.dirBatches, &CopyJob::createDirectories);
  runPass(context, context.plan.files, context.plan.fileBatches, &CopyJob::copyFiles);
  finishDirectories(context);
  if (request_.move && context.followedLink) finishFollowedLink(context);

  result.done += context.done.load();
  result.skipped += context.skipped.load();
  result.failed += context.failed.load();
  result.hardLinksKept += context.hardLinksKept.load();
  result.hardLinksCopied += context.hardLinksCopied.load();
  result.symlinksNotCreated += context.symlinksNotCreated.load();
  result.sourcesRemoved += context.sourcesRemoved.load();
  result.sourcesNotRemoved += context.sourcesNotRemoved.load();
  // Assigned, not added, because progress_ runs through the whole job. After targets of 10 and 5
  // bytes the snapshot reads 10 and then 15; adding would give 25.
  result.bytesDone = progress_.snapshot().bytesDone;

  // Checked after the counters are folded in, so work done before the stop still shows in the
  // result. The message is read under the mutex that guards it.
  if (context.stop.load()) {
    result.stopped = true;
    std::lock_guard<std::mutex> lock(context.stopMutex);
    result.stopReason = fromUtf8(context.stopMessage);
    return false;
  }
  return true;
}

}  // namespace tsl
