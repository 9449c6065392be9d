// Listing a panel's directory again in the background. Posts one result and then finishes;
// the panel replaces a running one by starting the next and parking the old one.
#pragma once

#include "core/file_entry.h"
#include "core/job_control.h"

#include <wx/event.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tsl {

class RelistJob {
 public:
  struct Request {
    wxString path;
  };
  struct Callbacks {
    // listed, the whole listing (".." first), and its hash (0 when not listed).
    std::function<void(bool, std::vector<FileEntry>, std::uint64_t)> onListed;
  };

  static std::unique_ptr<RelistJob> start(wxEvtHandler* owner, Request request,
                                          Callbacks callbacks);
  RelistJob(wxEvtHandler* owner, Request request, Callbacks callbacks);

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  void run();

  wxEvtHandler* owner_;
  Request request_;
  Callbacks callbacks_;
  JobThread thread_;
};

}  // namespace tsl
