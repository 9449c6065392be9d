// Reading the member table of an archive for the file preview away from the GUI thread:
// growing partial tables and percentages while the archive is read, then the final table,
// capped at a number of entries when asked.
#pragma once

#include "archive/archive_location.h"
#include "archive/archive_manifest.h"
#include "core/job_control.h"

#include <wx/event.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace tsl {

class ArchiveScanJob {
 public:
  using Manifest = tsl::Manifest;

  // Each may be empty; all run on the GUI thread.
  struct Callbacks {
    // A percentage (-1 when no share can be given) whenever it does not go to onPartial.
    std::function<void(int)> onProgress;
    // A percentage with a copy of the table built so far.
    std::function<void(int, Manifest)> onPartial;
    // Once: the final table and whether the job was cancelled.
    std::function<void(Manifest, bool)> onDone;
  };

  struct Request {
    ArchiveLocation location;
    // Empty: the archive at location itself is listed; otherwise the member at that path,
    // itself an archive.
    wxString memberPath;
    // 0 takes every entry.
    std::uint64_t limit = 0;
    // The preferences' size style, taken by the caller on the GUI thread.
    SizeStyle sizes{};
  };

  static std::unique_ptr<ArchiveScanJob> start(wxEvtHandler* owner, Request request,
                                               Callbacks callbacks);
  ArchiveScanJob(wxEvtHandler* owner, Request request, Callbacks callbacks);

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  void run();

  wxEvtHandler* owner_;
  Request request_;
  Callbacks callbacks_;
  JobThread thread_;
};

}  // namespace tsl
