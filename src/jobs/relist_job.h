// Listing a panel's directory again in the background. The worker also sorts the listing the
// way the panel shows it and hashes it, so the GUI thread only takes it over. Posts one result
// and then finishes; the panel replaces a running one by starting the next and parking the old
// one.
#pragma once

#include "core/file_entry.h"
#include "core/job_control.h"
#include "model/file_system_model.h"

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
    wxString path;  // a copy of the worker's own
    ListingSort sortedBy;
  };
  struct Callbacks {
    // listed, the whole listing (".." first) in the requested order, and its hash (0 when not
    // listed).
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
