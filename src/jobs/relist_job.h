// Listing a panel's directory again in the background, and asking for the free space of the
// volume behind a path. Each posts one result and then finishes; the panel replaces a running
// one by starting the next and destroying the old one.
#pragma once

#include "core/file_entry.h"
#include "core/job_control.h"

#include <wx/string.h>
#include <wx/window.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tsl {

class RelistJob {
 public:
  // listed, the whole listing (".." first), and its hash (0 when not listed).
  using Callback = std::function<void(bool, std::vector<FileEntry>, std::uint64_t)>;

  static std::unique_ptr<RelistJob> start(wxWindow* owner, const wxString& path, Callback onListed);

  RelistJob(wxWindow* owner, wxString path, Callback onListed);
  ~RelistJob();
  RelistJob(const RelistJob&) = delete;
  RelistJob& operator=(const RelistJob&) = delete;

  const std::shared_ptr<JobControl>& control() const { return control_; }

 private:
  void run();

  wxWindow* owner_;
  wxString path_;
  Callback onListed_;
  std::shared_ptr<JobControl> control_;
  std::thread thread_;
};

}  // namespace tsl
