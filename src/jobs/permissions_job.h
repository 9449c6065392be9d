// Changing the permissions of the marked items, and with recursion of everything below the
// marked directories, on a thread of its own. Each permission bit is set, cleared or left as
// it is; only entries whose state differs from the wanted one are touched, files before
// directories and the deepest directories first. A symbolic link is never followed: links
// found inside a walked directory are counted and left alone.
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

class PermissionsJob {
 public:
  struct Target {
    wxString path;
    bool isDirectory = false;
    std::shared_ptr<WalkRecords> plan;  // an earlier walk of this directory, or null
  };

  struct Request {
    std::vector<Target> targets;
    AttributeChange change;
    bool recursive = false;
    std::shared_ptr<OperationLog> log;
    std::shared_ptr<PermissionFixer> permissionFixer;
  };

  struct Result {
    std::int64_t changed = 0;
    std::int64_t failed = 0;
    std::int64_t alreadyRight = 0;
    std::int64_t linksSkipped = 0;
    std::int64_t unreadable = 0;
    std::int64_t total = 0;
    bool cancelled = false;
    // Per recursively changed directory target that was reached: its walk with the new values.
    std::map<wxString, std::shared_ptr<WalkRecords>> updatedRecords;
    std::map<wxString, DirTotals> updatedTotals;
  };

  struct Callbacks {
    ProgressCallback onProgress;
    std::function<void(Result)> onResult;
  };

  static std::unique_ptr<PermissionsJob> start(wxEvtHandler* owner, Request request,
                                               Callbacks callbacks);
  PermissionsJob(wxEvtHandler* owner, Request request, Callbacks callbacks);

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  void run();

  wxEvtHandler* owner_;
  std::vector<Target> targets_;
  AttributeChange change_;
  bool recursive_;
  std::shared_ptr<OperationLog> log_;
  std::shared_ptr<PermissionFixer> permissionFixer_;
  Callbacks callbacks_;
  JobProgress progress_;
  JobThread thread_;
};

// Gives one path (never through a link) the value a change computed for it: the mode, or the
// attribute word in attributes mode, and the owner and group when the change asks for them.
// Empty on success, else why it failed.
std::string applyAttributeChange(const std::string& path, const AttributeChange& change,
                                 std::uint32_t value);

// The same for the entry name of the directory dirFd (reached without following links), so a
// link standing there is never followed and nothing on the way to it is either.
std::string applyAttributeChangeAt(int dirFd, const std::string& name,
                                   const AttributeChange& change, std::uint32_t value);

}  // namespace tsl
