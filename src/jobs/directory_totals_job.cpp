#include "jobs/directory_totals_job.h"

#include <wx/stopwatch.h>

#include <utility>

namespace tsl {

std::unique_ptr<DirInfoJob> DirInfoJob::start(wxEvtHandler* owner, const wxString& path,
                                              Callbacks callbacks) {
  return std::unique_ptr<DirInfoJob>(new DirInfoJob(owner, path, std::move(callbacks)));
}

DirInfoJob::DirInfoJob(wxEvtHandler* owner, const wxString& path, Callbacks callbacks)
    : owner_(owner),
      path_(path),
      callbacks_(std::move(callbacks)),
      control_(std::make_shared<JobControl>()) {
  thread_ = std::thread([this] { run(); });
}

DirInfoJob::~DirInfoJob() { abandonJob(control_, thread_); }

void DirInfoJob::run() {
  const std::shared_ptr<JobControl> control = control_;
  const std::function<void(DirTotals)> onProgress = callbacks_.onProgress;
  const std::function<void(DirTotals, bool)> onDone = callbacks_.onDone;
  wxEvtHandler* const owner = owner_;

  wxStopWatch stopwatch;
  long lastReport = -1;
  const WalkProgress relay = [&](const DirTotals& totals) {
    if (!onProgress) return;
    const long now = stopwatch.Time();
    if (lastReport >= 0 && now - lastReport < kReportInterval) return;
    lastReport = now;
    postDelivery(owner, control, onProgress, totals);
  };

  const DirTotals totals = scanDirectoryLevel(path_, nullptr, &control->cancel, relay);
  const bool cancelled = control->cancel.load();
  postFinalDelivery(owner, control, onDone, totals, cancelled);
}

}  // namespace tsl
