// Deleting the marked items of a panel, to the Trash or permanently, on a thread of its own.
//
// Permanent deletion plans every directory with the planning walk (or reuses the table the
// confirmation measured), then removes all files and links first and the directories from the
// deepest level up, with up to eight threads for large trees. It never descends into another
// mounted file system: a mount point inside a target stays with everything in it and the
// directories around it, and is logged. Moving to the Trash never deletes anything
// permanently; an item whose file system has no Trash fails with a line in the log.
#pragma once

#include "core/job_control.h"
#include "jobs/job_progress.h"
#include "jobs/plan_walk.h"

#include <wx/string.h>
#include <wx/event.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tsl {

class OperationLog;
class PermissionFixer;

// The deletion order of one directory target.
struct DeletePlan {
  std::vector<std::uint32_t> order;         // record indices in deletion order
  std::vector<std::uint64_t> groups;        // boundaries into order, starting with 0
  std::vector<std::uint8_t> isDirectoryAt;  // per position: remove as an empty directory
  std::int64_t fileBytes = 0;
  std::uint64_t count = 0;
  // Mount points inside the target, kept with everything below and around them.
  std::vector<std::string> mountPoints;
  // Records left alone because they are, hold, or lie inside a mount point.
  std::uint64_t kept = 0;
};

// Files and links first (one group), then one group of directories per depth, deepest first.
// A record is left out when it is a mount point (by its volume, or because its path relative
// to the root is one of mountedBelow: "" for the root, else "/a/b"), lies inside one, or
// holds one.
DeletePlan buildDeletePlan(const WalkRecords& records,
                           const std::vector<std::string>& mountedBelow = {});

// Mount points of the kernel's mount table at or below path, relative to it ("" for path
// itself, else "/a/b"). Both sides are compared in their canonical form.
std::vector<std::string> mountPointsBelow(const std::string& path);

class DeleteJob {
 public:
  struct Target {
    wxString path;
    bool isDirectory = false;
    std::int64_t size = 0;                 // a file's bytes
    std::shared_ptr<WalkRecords> records;  // measured by the confirmation, or null
  };

  struct Result {
    std::int64_t done = 0;
    std::int64_t failed = 0;
    std::int64_t total = 0;
    std::int64_t mountPointsKept = 0;
    std::int64_t unreadable = 0;
    std::int64_t bytes = 0;
    bool cancelled = false;
    // Per directory target interrupted by a cancel: what is still there.
    std::map<wxString, std::shared_ptr<WalkRecords>> remainingRecords;
    std::map<wxString, DirTotals> remainingTotals;
  };

  using ResultCallback = std::function<void(Result)>;

  struct Request {
    std::vector<Target> targets;
    bool recycle = false;                              // to the Trash instead of permanently
    std::shared_ptr<OperationLog> log;                 // may be null
    std::shared_ptr<PermissionFixer> permissionFixer;  // may be null
  };

  // Each may be empty; both run on the GUI thread.
  struct Callbacks {
    ProgressCallback onProgress;
    ResultCallback onResult;
  };

  static std::unique_ptr<DeleteJob> start(wxEvtHandler* owner, Request request,
                                          Callbacks callbacks);
  DeleteJob(wxEvtHandler* owner, Request request, Callbacks callbacks);

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  void run();
  void runRecycle(const std::vector<std::size_t>& kept, Result& result, ProgressReporter& report);
  void runPermanent(const std::vector<std::size_t>& kept, Result& result, ProgressReporter& report);
  void log(std::int32_t kind, const std::string& path, std::string message) const;

  wxEvtHandler* owner_;
  std::vector<Target> targets_;
  bool recycle_;
  std::shared_ptr<OperationLog> log_;
  std::shared_ptr<PermissionFixer> permissionFixer_;
  ProgressCallback onProgress_;
  ResultCallback onResult_;
  JobProgress progress_;
  JobThread thread_;
};

}  // namespace tsl
