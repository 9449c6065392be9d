// The background job that opens an archive for a panel: it builds the archive model on its
// own thread, relays percentages and batches of rows to the owner window while it reads, and
// ends with one "done" delivery, after which the owner takes the model out.
#pragma once

#include "archive/archive_location.h"
#include "archive/archive_model.h"
#include "core/job_control.h"

#include <wx/event.h>

#include <functional>
#include <memory>
#include <vector>

namespace tsl {

class ArchiveOpenJob {
 public:
  // Each runs on the GUI thread when its delivery is executed; any may be empty.
  struct Callbacks {
    std::function<void(int)> onProgress;     // percentage, -1 when no share can be given
    std::function<void(bool, bool)> onDone;  // opened, cancelled
    std::function<void(ArchiveFileSystemModel::DeltaRows)> onDelta;
  };

  struct Request {
    ArchiveLocation location;
    // The name order the rows are sorted by (the sortMode preference, taken by the caller on
    // the GUI thread).
    int collation = 0;
  };

  // Starts the job on its own thread; deliveries go to owner.
  static std::unique_ptr<ArchiveOpenJob> start(wxEvtHandler* owner, Request request,
                                               Callbacks callbacks);
  ArchiveOpenJob(wxEvtHandler* owner, Request request, Callbacks callbacks);

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }
  // The model built, stored before onDone is posted; the owner moves it out in onDone or later.
  // Destroyed with the job when still held.
  std::unique_ptr<ArchiveFileSystemModel> model;

 private:
  void run();

  wxEvtHandler* owner_;
  Request request_;
  Callbacks callbacks_;
  JobThread thread_;
};

}  // namespace tsl
