#include "jobs/directory_totals_job.h"

#include <wx/stopwatch.h>

#include <utility>

namespace tsl {

std::unique_ptr<DirInfoJob> DirInfoJob::start(wxEvtHandler* owner, Request request,
                                              Callbacks callbacks) {
  return std::make_unique<DirInfoJob>(owner, std::move(request), std::move(callbacks));
}

DirInfoJob::DirInfoJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
    : owner_(owner), request_(std::move(request)), callbacks_(std::move(callbacks)) {
  thread_.start([this] { run(); });
}

void DirInfoJob::run() {
  const std::shared_ptr<JobControl>& control = thread_.control();
  const std::function<void(DirTotals)>& onProgress = callbacks_.onProgress;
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

  const DirTotals totals = scanDirectoryLevel(request_.path, nullptr, thread_.token(), relay);
  postFinalDelivery(owner, control, callbacks_.onDone, totals, thread_.cancelled());
}

}  // namespace tsl
