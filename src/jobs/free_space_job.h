// Asking for the free space of the volume behind a path on a thread of its own, since a
// network volume can take seconds to answer. Posts one result, then finishes.
#pragma once

#include "core/job_control.h"

#include <wx/event.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace tsl {

class FreeSpaceJob {
 public:
  struct Request {
    wxString path;
  };
  struct Callbacks {
    // known, and the bytes free for the user (0 when not known).
    std::function<void(bool, std::int64_t)> onFreeSpace;
  };

  static std::unique_ptr<FreeSpaceJob> start(wxEvtHandler* owner, Request request,
                                             Callbacks callbacks);
  FreeSpaceJob(wxEvtHandler* owner, Request request, Callbacks callbacks);

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  void run();

  wxEvtHandler* owner_;
  Request request_;
  Callbacks callbacks_;
  JobThread thread_;
};

}  // namespace tsl
