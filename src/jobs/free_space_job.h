// Asking for the free space of the volume behind a path on a thread of its own, since a
// network volume can take seconds to answer. Posts one result, then finishes.
#pragma once

#include "core/job_control.h"

#include <wx/string.h>
#include <wx/window.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace tsl {

class FreeSpaceJob {
 public:
  // known, and the bytes free for the user (0 when not known).
  using Callback = std::function<void(bool, std::int64_t)>;

  static std::unique_ptr<FreeSpaceJob> start(wxWindow* owner, const wxString& path,
                                             Callback onFreeSpace);

  FreeSpaceJob(wxWindow* owner, wxString path, Callback onFreeSpace);
  ~FreeSpaceJob();
  FreeSpaceJob(const FreeSpaceJob&) = delete;
  FreeSpaceJob& operator=(const FreeSpaceJob&) = delete;

  const std::shared_ptr<JobControl>& control() const { return control_; }

 private:
  void run();

  wxWindow* owner_;
  wxString path_;
  Callback onFreeSpace_;
  std::shared_ptr<JobControl> control_;
  std::thread thread_;
};

}  // namespace tsl
