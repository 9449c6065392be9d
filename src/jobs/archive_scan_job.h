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
#include <thread>

namespace tsl {

class ArchiveScanJob {
 public:
  using Manifest = ArchiveFileSystemModel::Manifest;

  // Each may be empty; all run on the GUI thread.
  struct Callbacks {
    // A percentage (-1 when no share can be given) whenever it does not go to onPartial.
    std::function<void(int)> onProgress;
    // A percentage with a copy of the table built so far.
    std::function<void(int, Manifest)> onPartial;
    // Once: the final table and whether the job was cancelled.
    std::function<void(Manifest, bool)> onDone;
  };

  // An empty member path lists the archive at location itself; otherwise the member at that
  // path, itself an archive, is listed. A limit of 0 takes every entry.
  static std::unique_ptr<ArchiveScanJob> start(wxEvtHandler* owner, const ArchiveLocation& location,
                                               const wxString& memberPath, std::uint64_t limit,
                                               Callbacks callbacks);
  // Abandons the job (drop deliveries, cancel, join).
  ~ArchiveScanJob();
  ArchiveScanJob(const ArchiveScanJob&) = delete;
  ArchiveScanJob& operator=(const ArchiveScanJob&) = delete;

  const std::shared_ptr<JobControl>& control() const { return control_; }

 private:
  ArchiveScanJob(wxEvtHandler* owner, const ArchiveLocation& location, const wxString& memberPath,
                 std::uint64_t limit, Callbacks callbacks);
  void run();

  wxEvtHandler* owner_;
  ArchiveLocation location_;
  wxString memberPath_;
  std::uint64_t limit_;
  Callbacks callbacks_;
  std::shared_ptr<JobControl> control_;
  std::thread thread_;
};

}  // namespace tsl
