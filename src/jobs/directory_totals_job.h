// Counting what lies directly inside one directory (files, subdirectories and the files'
// bytes) for the preview's directory card, with running counts while a large directory is
// read. It reads one level only: subdirectories are counted, never entered.
#pragma once

#include "core/job_control.h"
#include "jobs/plan_walk.h"

#include <wx/event.h>
#include <wx/string.h>

#include <functional>
#include <memory>

namespace tsl {

class DirInfoJob {
 public:
  struct Request {
    wxString path;
  };
  // Each may be empty; both run on the GUI thread.
  struct Callbacks {
    std::function<void(DirTotals)> onProgress;    // running counts
    std::function<void(DirTotals, bool)> onDone;  // final counts, cancelled
  };

  // Running counts go out at most this often (the first one at once).
  static constexpr long kReportInterval = 250;

  static std::unique_ptr<DirInfoJob> start(wxEvtHandler* owner, Request request,
                                           Callbacks callbacks);
  DirInfoJob(wxEvtHandler* owner, Request request, Callbacks callbacks);

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  void run();

  wxEvtHandler* owner_;
  Request request_;
  Callbacks callbacks_;
  JobThread thread_;
};

}  // namespace tsl
