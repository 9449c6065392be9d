// Counting the files, directories and bytes under a list of paths on a thread of its own, for
// the copy and delete confirmations and for a panel's marked directories. Running totals
// arrive in batches at most five times a second; each path ends with one final report, which
// carries the walk's table when the request asks for it, so a delete can reuse it.
#pragma once

#include "core/job_control.h"
#include "jobs/plan_walk.h"

#include <wx/string.h>
#include <wx/event.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tsl {

class MeasureJob {
 public:
  struct Measured {
    wxString path;  // as given
    DirTotals totals;
    bool complete = false;                 // the walk of this path ran to its end
    std::shared_ptr<WalkRecords> records;  // only in a complete report, when kept
  };

  struct Request {
    std::vector<wxString> paths;
    bool followLinks = false;
    // Keep each walk's table for a delete to reuse (the workload optimisation preference,
    // taken by the caller on the GUI thread).
    bool keepWalkTable = false;
  };

  struct Callbacks {
    std::function<void(std::vector<Measured>)> onMeasured;
    std::function<void(bool)> onDone;  // true when a cancel stopped it before the end
    AccessDeniedCallback onAccessDenied;
  };

  static std::unique_ptr<MeasureJob> start(wxEvtHandler* owner, Request request,
                                           Callbacks callbacks);
  MeasureJob(wxEvtHandler* owner, Request request, Callbacks callbacks);

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  void run();

  wxEvtHandler* owner_;
  Request request_;
  Callbacks callbacks_;
  JobThread thread_;
};

}  // namespace tsl
