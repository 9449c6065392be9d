// The file operation that runs on a panel. A panel is busy while it holds one, and a layout
// may not leave a busy panel without a place.
#pragma once

#include "jobs/job_framework.h"

#include <wx/string.h>

#include <functional>
#include <memory>

namespace tsl {

class PanelJobs {
 public:
  using Factory = std::function<std::unique_ptr<RunningJob>()>;

  PanelJobs() = default;
  PanelJobs(const PanelJobs&) = delete;
  PanelJobs& operator=(const PanelJobs&) = delete;
  ~PanelJobs();

  // Starts an operation under label; refused (with an assertion) while one already runs.
  void run(const wxString& label, const Factory& factory);
  // The running operation's result has arrived: it is released and parked until it reports
  // finished, and the label goes.
  void finish();

  bool busy() const { return operations_.current() != nullptr; }
  RunningJob* running() const { return operations_.current(); }
  const wxString& label() const { return label_; }
  std::size_t parkedCount() const { return operations_.parkedCount(); }

  std::function<void()> onChanged;

 private:
  void changed() {
    if (onChanged) onChanged();
  }

  // The running operation is the current one; released ones stay until they report finished.
  ParkedJobs<RunningJob> operations_;
  wxString label_;
};

}  // namespace tsl
