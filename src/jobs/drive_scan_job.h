// Reading the facts of every drive of the drive list in the background. A dead network mount
// or an empty drive can keep its query waiting for a long time, so each drive is asked on a
// thread of its own and its facts are delivered the moment it answers: one slow drive delays
// only its own row.
//
// Nobody ever waits for a drive that does not answer: the drive threads own what they use, the
// job lets them go when it is given up or destroyed, and "finished" is raised once the last
// drive has answered.
#pragma once

#include "core/job_control.h"
#include "platform/volumes.h"

#include <wx/event.h>
#include <wx/string.h>

#include <functional>
#include <memory>
#include <vector>

namespace tsl {

class DriveScanJob {
 public:
  using FactsReader = std::function<VolumeFacts(const wxString& root)>;
  struct Request {
    std::vector<wxString> roots;  // the mount points to ask, in list order
    FactsReader readFacts;        // empty: readVolumeFacts
  };
  struct Callbacks {
    // Once per root that answers, in the order the drives answer.
    std::function<void(wxString, VolumeFacts)> onFacts;
  };

  static std::unique_ptr<DriveScanJob> start(wxEvtHandler* owner, Request request,
                                             Callbacks callbacks);
  DriveScanJob(wxEvtHandler* owner, Request request, Callbacks callbacks);
  // Gives the scan up without waiting for a drive; nothing is delivered afterwards.
  ~DriveScanJob();
  DriveScanJob(const DriveScanJob&) = delete;
  DriveScanJob& operator=(const DriveScanJob&) = delete;

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  // Holds the flags only: the work runs on the drive threads.
  JobThread thread_;
};

}  // namespace tsl
