// Reading a location for a panel on a thread of its own. Every read a panel makes (a move to
// another location, a relist, the listing made ahead at start) runs through one.
//
// A read may hang for as long as the file system does (a stalled network mount), so nobody
// ever waits for the thread: giving the job up raises its flags and lets the thread go; it
// ends on its own and its result is thrown away.
#pragma once

#include "core/job_control.h"
#include "model/file_system_model.h"

#include <wx/event.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tsl {

class LoadJob {
 public:
  struct Request {
    LocationReader reader;
  };
  struct Callbacks {
    std::function<void(LocationRead)> loaded;
  };

  // Starts the reader on a new thread. The result is delivered to loaded on owner's event
  // queue; with no owner it is kept until deliverTo names one.
  static std::unique_ptr<LoadJob> start(wxEvtHandler* owner, Request request, Callbacks callbacks);

  LoadJob(wxEvtHandler* owner, Request request, Callbacks callbacks);
  // Gives the read up without waiting for it; nothing is delivered afterwards.
  ~LoadJob();
  LoadJob(const LoadJob&) = delete;
  LoadJob& operator=(const LoadJob&) = delete;

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

  // From now on the result goes to callbacks on owner's queue; a result already there is
  // queued at once.
  void deliverTo(wxEvtHandler* owner, Callbacks callbacks);
  // Waits at most timeout for the read to end; true when it has.
  bool waitFinished(std::chrono::milliseconds timeout);
  // The result, when the read has ended and it was not delivered yet; whoever takes it first
  // (this call or the queued delivery) gets it, the other nothing.
  std::optional<LocationRead> takeResult();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  JobThread thread_;
};

}  // namespace tsl
