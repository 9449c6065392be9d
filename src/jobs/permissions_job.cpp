/*
 * Plans and then carries out a change of mode, owner and group, or of the attribute word, on a
 * worker thread. run sorts the targets into directories to walk and items to change singly, and
 * plans all the walks first, so the total is known before anything is changed. It then applies
 * each plan through open directories and after that the single items by path; both ways end in
 * applyAttributeChangeAt. The steps share progress_, the cancel flag of the job control and one
 * Result, which is posted to the owner last.
 */
#include "jobs/permissions_job.h"

#include "core/operation_log.h"
#include "core/permission_fixer.h"
#include "core/text.h"
#include "jobs/job_framework.h"
#include "jobs/record_directories.h"
#include "model/path_relations.h"
#include "platform/file_status.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace tsl {

namespace {

// Serves as a measure of depth for ordering targets: "/a/b/c" gives 3 and "/a" gives 1. Only the
// comparison between two paths matters, not the number itself.
std::size_t separatorCount(const wxString& path) {
  std::size_t n = 0;
  for (wxUniChar c : path) n += (c == '/' || c == '\\');
  return n;
}

// A directory the fixer opened during the walk was recorded with the mode it had before. The
// change applies to the mode it has now, so the read and search permission the user agreed to
// give stays given, as the question promised.
void takeFixedModes(WalkRecords& walk, const std::vector<std::string>& fixed) {
  if (fixed.empty()) return;
  const std::set<std::string> paths(fixed.begin(), fixed.end());
  for (std::uint32_t i = 0; i < walk.records.size(); ++i) {
    WalkRecord& record = walk.records[i];
    if (!record.isDirectory || record.isLink) continue;
    const std::string path = walk.path(i);
    // Paths are compared as text, so a fixed directory is found only if it is spelled just as the
    // walk spells it.
    if (!paths.contains(path)) continue;
    struct stat st {};
    // If the directory is gone or has been replaced by something else, the recorded mode stays as
    // it was; the later change reports the problem for that entry.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      record.mode = static_cast<std::uint16_t>(st.st_mode & 07777);
  }
}

}  // namespace

std::string applyAttributeChangeAt(int dirFd, const std::string& name,
                                   const AttributeChange& change, std::uint32_t value) {
  const char* entry = name.c_str();
  // Attributes mode is complete in itself: each way through this block returns, so owner, group
  // and mode are not looked at.
  if (change.attributesMode) {
    // Only the read-only bit maps to something here: the owner's write permission.
    struct stat st {};
    if (::fstatat(dirFd, entry, &st, AT_SYMLINK_NOFOLLOW) != 0) return systemErrorText(errno);
    if (S_ISLNK(st.st_mode)) return "is a symbolic link, whose permissions cannot be changed";
    const bool readOnly = !(st.st_mode & S_IWUSR);
    const bool wantReadOnly = (value & kAttrReadOnly) != 0;
    if (readOnly == wantReadOnly) return {};
    const mode_t mode = st.st_mode & 07777;
    // Read-only takes the write bit from everybody, but lifting it gives the bit back to the owner
    // alone: 0664 becomes 0444, and 0444 becomes 0644.
    if (::fchmodat(dirFd, entry, wantReadOnly ? mode & ~mode_t(0222) : mode | S_IWUSR,
                   AT_SYMLINK_NOFOLLOW) != 0) {
      return systemErrorText(errno);
    }
    return {};
  }
  // The owner goes before the mode because the system may clear the set-user-ID and set-group-ID
  // bits when a file changes hands; setting the mode afterwards puts back the ones asked for. An
  // id of -1 tells the call to leave that half alone. If this step fails, the mode is not tried.
  if (change.changeOwner || change.changeGroup) {
    const uid_t uid =
        change.changeOwner ? static_cast<uid_t>(change.newOwner) : static_cast<uid_t>(-1);
    const gid_t gid =
        change.changeGroup ? static_cast<gid_t>(change.newGroup) : static_cast<gid_t>(-1);
    if (::fchownat(dirFd, entry, uid, gid, AT_SYMLINK_NOFOLLOW) != 0) {
      return systemErrorText(errno);
    }
  }
  if (change.changeMode) {
    // Never through a link: the system refuses a link itself rather than changing its target.
    if (::fchmodat(dirFd, entry, value & 07777, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == EOPNOTSUPP) return "is a symbolic link, whose permissions cannot be changed";
      return systemErrorText(errno);
    }
  }
  return {};
}

std::string applyAttributeChange(const std::string& path, const AttributeChange& change,
                                 std::uint32_t value) {
  std::string name;
  // openParentOf also fills in name, the last part of the path, which is then looked up in the
  // opened directory. errno has to be read before any other call can overwrite it.
  const UniqueFd directory(openParentOf(path, name));
  if (!directory) return systemErrorText(errno);
  return applyAttributeChangeAt(directory.get(), name, change, value);
}

std::unique_ptr<PermissionsJob> PermissionsJob::start(wxEvtHandler* owner, Request request,
                                                      Callbacks callbacks) {
  return std::make_unique<PermissionsJob>(owner, std::move(request), std::move(callbacks));
}

PermissionsJob::PermissionsJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
    : owner_(owner),
      targets_(std::move(request.targets)),
      change_(request.change),
      recursive_(request.recursive),
      log_(std::move(request.log)),
      permissionFixer_(std::move(request.permissionFixer)),
      callbacks_(std::move(callbacks)) {
  // Started in the body, when the members that run reads have been set.
  thread_.start([this] { run(); });
}

void PermissionsJob::run() {
  const std::shared_ptr<JobControl> control = thread_.control();
  const Callbacks callbacks = callbacks_;
  ProgressReporter report(owner_, control, callbacks.onProgress, progress_);
  Result result;
  auto logLine = [this](std::int32_t kind, const std::string& path, std::string text) {
    if (log_) log_->add(kind, path, std::move(text));
  };

  // Without recursion a target inside another is changed on its own, as the only way there.
  std::vector<std::size_t> kept;
  if (recursive_) {
    // The walk of an outer directory already reaches a marked item inside it; keeping both would
    // plan the same entries twice.
    kept = outermostTargets(targets_);
  } else {
    for (std::size_t i = 0; i < targets_.size(); ++i) kept.push_back(i);
  }

  struct Planned {
    std::size_t target;
    std::shared_ptr<WalkRecords> walk;
    AttributePlan plan;
  };
  std::vector<Planned> planned;
  std::vector<std::size_t> direct;
  std::int64_t runningTotal = 0;
  for (const std::size_t i : kept) {
    const Target& target = targets_[i];
    // Files come here with or without recursion, directories only without it. Each counts as one
    // item in the total.
    if (!target.isDirectory || !recursive_) {
      direct.push_back(i);
      ++runningTotal;
      continue;
    }
    if (control->cancel.load()) continue;  // stays unreached; the loops below stop first
    const std::string path = toFileName(target.path);
    std::shared_ptr<WalkRecords> walk = target.plan;
    // An earlier walk saves reading the tree again. One with unreadable directories is repeated
    // only when there is a fixer, which may offer to open them this time.
    if (!walk || (!walk->unreadable.empty() && permissionFixer_)) {
      walk = walkForPlan(
          path, thread_.token(), progress_, report,
          [this, control](const std::string& directory) {
            return permissionFixer_ && permissionFixer_->offerFix(directory, control.get());
          },
          false);
      if (control->cancel.load()) continue;
      if (permissionFixer_) takeFixedModes(*walk, permissionFixer_->changedPaths());
    }
    // The whole target is dropped and counts as one failure. It adds nothing to the total, since
    // no plan was made for it.
    if (walk->overflowed) {
      logLine(OperationLog::kFailed, path,
              "is too large to plan: the walk ran past what the record structure can address, "
              "so the paths it holds can no longer be trusted. Change it in parts.");
      ++result.failed;
      continue;
    }
    // Has to follow takeFixedModes, because the plan computes each new value from the recorded
    // mode.
    AttributePlan plan = planAttributeChanges(*walk, change_);
    result.unreadable += static_cast<std::int64_t>(walk->unreadable.size());
    for (const std::string& p : walk->unreadable) {
      logLine(OperationLog::kSkipped, p, "could not be read, so nothing inside it was changed");
    }
    result.alreadyRight += static_cast<std::int64_t>(plan.alreadyRight);
    result.linksSkipped += static_cast<std::int64_t>(plan.linksSkipped);
    runningTotal += static_cast<std::int64_t>(plan.count);
    planned.push_back(Planned{i, std::move(walk), std::move(plan)});
  }

  // The total holds only entries that will be attempted. Those already right and the links skipped
  // inside walked trees are counted apart, so progress can reach the total.
  progress_.itemsTotal.store(runningTotal);
  result.total = runningTotal;
  report.report(true);

  auto deeperFirst = [this](std::size_t a, std::size_t b) {
    return separatorCount(targets_[a].path) > separatorCount(targets_[b].path);
  };
  // Deeper targets go first: with /a and /a/b both marked, taking the search permission from /a
  // first would leave /a/b out of reach. The sort is stable, so targets of equal depth keep the
  // order in which they were given.
  std::stable_sort(direct.begin(), direct.end(), deeperFirst);
  std::stable_sort(planned.begin(), planned.end(), [&](const Planned& a, const Planned& b) {
    return deeperFirst(a.target, b.target);
  });

  for (const Planned& p : planned) {
    if (control->cancel.load()) break;
    const WalkRecords& walk = *p.walk;
    const AttributePlan& plan = p.plan;
    // One byte and one value per record; each record is written by exactly one worker.
    std::vector<std::uint8_t> changedFlags(walk.records.size(), 0);
    // Both vectors are indexed by record, not by position in the plan, because withChanges reads
    // them that way.
    std::vector<std::uint32_t> newValues(walk.records.size(), 0);
    std::atomic<std::int64_t> changedCount{0};
    std::atomic<std::int64_t> failedCount{0};

    // Through descriptors, not by path: a directory of the tree swapped for a link since the
    // walk must not carry the change to what the link leads to.
    auto applyOne = [&](std::size_t position, RecordDirectories& directories) {
      const std::uint32_t index = plan.order[position];
      const std::uint32_t value = plan.values[position];
      const std::string path = walk.path(index);
      progress_.setCurrent(path);
      report.report(false);
      std::string name;
      int unreached = 0;
      const int dirFd = directories.holder(index, name, unreached);
      // A negative descriptor means the directory holding the entry could not be reached. ENOENT
      // is told in the system's own words, other reasons in those of unreachedRecord.
      const std::string error = dirFd < 0 ? (unreached == ENOENT ? systemErrorText(unreached)
                                                                 : unreachedRecord(unreached).error)
                                          : applyAttributeChangeAt(dirFd, name, change_, value);
      if (error.empty()) {
        // Set only after success, so a failed entry keeps its old values in the updated walk.
        changedFlags[index] = 1;
        newValues[index] = value;
        changedCount.fetch_add(1);
      } else {
        logLine(OperationLog::kFailed, path,
                walk.isMountPoint(index)
                    ? "on a different mounted filesystem, which refused the change"
                    : error);
        failedCount.fetch_add(1);
      }
      // Failures count as done too; otherwise the progress would stop short of the total.
      progress_.itemsDone.fetch_add(1);
    };

    // The group boundaries carry the order from planAttributeChanges: files first, then
    // directories from the deepest level up.
    const bool noted = runPlanGroups(walk, plan.groups, plan.count, *control, applyOne);

    result.changed += changedCount.load();
    result.failed += failedCount.load();
    result.cancelled = result.cancelled || noted || control->cancel.load();
    // Built after a cancel as well, holding the part that was done. The flags mirror
    // applyAttributeChangeAt: in attributes mode it leaves mode, owner and group alone, so the
    // records must not claim them changed.
    auto updated = std::make_shared<WalkRecords>(walk.withChanges(
        changedFlags, newValues, change_.changeMode && !change_.attributesMode,
        change_.attributesMode, change_.changeOwner && !change_.attributesMode, change_.newOwner,
        change_.changeGroup && !change_.attributesMode, change_.newGroup));
    const wxString& key = targets_[p.target].path;
    result.updatedTotals[key] = tableTotals(*updated);
    result.updatedRecords[key] = std::move(updated);
  }

  for (std::size_t index : direct) {
    // The wait comes before the cancel check, so a cancel given during a pause is noticed before
    // the next item is touched.
    waitWhilePaused(*control);
    if (control->cancel.load()) break;
    const std::string path = toFileName(targets_[index].path);
    progress_.setCurrent(path);
    report.report(false);
    std::string error;
    std::uint32_t value = 0;
    if (change_.attributesMode) {
      const std::uint32_t current = fileAttributes(targets_[index].path);
      // Clearing wins over setting when a bit is in both masks; bits in neither keep their current
      // state.
      value = (current | change_.attributesSet) & ~change_.attributesClear;
    } else {
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0) {
        error = systemErrorText(errno);
      } else if (S_ISLNK(st.st_mode)) {
        // A link has no permissions of its own here, and what it leads to was not selected.
        ++result.linksSkipped;
        logLine(OperationLog::kSkipped, path,
                "is a symbolic link: it was left alone, and so was what it leads to");
        progress_.itemsDone.fetch_add(1);
        continue;
      } else {
        // When only the owner or group changes, the value is just the present mode, and
        // applyAttributeChangeAt does not use it.
        value = change_.changeMode ? changedMode(change_, st.st_mode & 07777, S_ISDIR(st.st_mode))
                                   : (st.st_mode & 07777);
      }
    }
    if (error.empty()) error = applyAttributeChange(path, change_, value);
    if (error.empty()) {
      ++result.changed;
    } else {
      ++result.failed;
      logLine(OperationLog::kFailed, path, error);
    }
    progress_.itemsDone.fetch_add(1);
  }

  result.cancelled = result.cancelled || control->cancel.load();
  report.report(true);
  // result is moved away here, so everything that fills it has to come before.
  postFinalDelivery(owner_, control, callbacks.onResult, std::move(result));
}

}  // namespace tsl
