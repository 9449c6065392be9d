// Counting the files, directories and bytes under a list of paths on a thread of its own, for
// the copy and delete confirmations and for a panel's marked directories. Running totals
// arrive in batches at most five times a second; each path ends with one final report, which
// carries the walk's table when the workload optimisation is on, so a delete can reuse it.
#pragma once

#include "core/job_control.h"
#include "jobs/plan_walk.h"

#include <wx/string.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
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

  struct Callbacks {
    std::function<void(std::vector<Measured>)> onMeasured;
    std::function<void(bool)> onDone;  // true when a cancel stopped it before the end
    AccessDeniedCallback onAccessDenied;
    bool followLinks = false;
  };

  static std::unique_ptr<MeasureJob> start(wxWindow* owner, std::vector<wxString> paths,
                                           Callbacks callbacks);

  MeasureJob(wxWindow* owner, std::vector<wxString> paths, Callbacks callbacks);
  ~MeasureJob();
  MeasureJob(const MeasureJob&) = delete;
  MeasureJob& operator=(const MeasureJob&) = delete;

  const std::shared_ptr<JobControl>& control() const { return control_; }

 private:
  void run();

  wxWindow* owner_;
  std::vector<wxString> paths_;
  Callbacks callbacks_;
  std::shared_ptr<JobControl> control_;
  std::thread thread_;
};

}  // namespace tsl
