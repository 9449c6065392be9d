// The file operation launched from a panel: its running-job handle, the label the panel's
// header shows while it runs, and the handles of operations whose result has arrived but whose
// thread may still be winding down. A panel is busy while it holds a running handle, and a
// layout may not leave a busy panel without a place.
#pragma once

#include "jobs/job_framework.h"

#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tsl {

class PanelJobs {
 public:
  // Starts the job and hands back its handle; called once.
  using Factory = std::function<std::unique_ptr<RunningJob>()>;

  struct Request {
    wxString label;  // "Copying files", "Moving files", "Copying from archive", …
    Factory factory;
  };

  PanelJobs() = default;
  PanelJobs(const PanelJobs&) = delete;
  PanelJobs& operator=(const PanelJobs&) = delete;
  // Every job is abandoned (it stops, and none delivers anything more) before any is deleted,
  // so the threads wind down side by side; then the released handles go in order and the
  // running one last, each joining its thread.
  ~PanelJobs();

  // Starts an operation under the request's label. Refused, with an assertion, while one
  // already runs: the process-wide gate should have stopped it before it got here.
  void run(Request request);
  void run(const wxString& label, Factory factory) { run(Request{label, std::move(factory)}); }

  // The running operation's result has arrived: handles released earlier whose jobs are over
  // are deleted, the running one joins them, and the label goes. A result callback never
  // deletes the job whose result it handles.
  void finish();

  bool busy() const { return running_ != nullptr; }
  RunningJob* running() const { return running_.get(); }
  const wxString& label() const { return label_; }
  std::size_t parkedCount() const { return retired_.size(); }

  // Called after run and finish; the panel shows the label in its header.
  std::function<void()> onChanged;

 private:
  void changed() {
    if (onChanged) onChanged();
  }

  std::unique_ptr<RunningJob> running_;
  wxString label_;
  std::vector<std::unique_ptr<RunningJob>> retired_;
};

// A factory for PanelJobs::run: start() makes the job (its thread running) and the handle
// owns it.
template <typename Job, typename Start>
PanelJobs::Factory runningJobFactory(Start start) {
  return [start = std::move(start)]() mutable -> std::unique_ptr<RunningJob> {
    return std::make_unique<RunningJobOf<Job>>(start());
  };
}

}  // namespace tsl
