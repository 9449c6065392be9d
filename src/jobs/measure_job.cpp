#include "jobs/measure_job.h"

#include "core/preferences.h"

#include <wx/stopwatch.h>

namespace tsl {

std::unique_ptr<MeasureJob> MeasureJob::start(wxWindow* owner, std::vector<wxString> paths,
                                              Callbacks callbacks) {
  return std::make_unique<MeasureJob>(owner, std::move(paths), std::move(callbacks));
}

MeasureJob::MeasureJob(wxWindow* owner, std::vector<wxString> paths, Callbacks callbacks)
    : owner_(owner),
      paths_(std::move(paths)),
      callbacks_(std::move(callbacks)),
      control_(std::make_shared<JobControl>()) {
  thread_ = std::thread([this] { run(); });
}

MeasureJob::~MeasureJob() { abandonJob(control_, thread_); }

void MeasureJob::run() {
  const std::shared_ptr<JobControl> control = control_;
  const Callbacks callbacks = callbacks_;
  wxStopWatch stopwatch;
  long lastDelivery = -200;
  std::vector<Measured> pending;

  auto deliver = [&](bool force) {
    if (!callbacks.onMeasured || pending.empty()) return;
    const long now = stopwatch.Time();
    if (!force && now - lastDelivery <= 199) return;
    lastDelivery = now;
    std::vector<Measured> batch;
    batch.swap(pending);
    postDelivery(owner_, control, callbacks.onMeasured, std::move(batch));
  };

  bool stoppedEarly = false;
  for (const wxString& path : paths_) {
    if (control->cancel.load()) {
      stoppedEarly = true;
      break;
    }
    std::shared_ptr<WalkRecords> table;
    if (optimizeWorkload) table = std::make_shared<WalkRecords>();
    const DirTotals totals = walkTree(
        path, &control->cancel,
        [&](const DirTotals& running) {
          pending.push_back(Measured{path, running, false, nullptr});
          deliver(false);
        },
        table.get(), callbacks.onAccessDenied, callbacks.followLinks);
    const bool cancelled = control->cancel.load();
    pending.push_back(Measured{path, totals, !cancelled, cancelled ? nullptr : table});
    deliver(false);
    if (cancelled) {
      stoppedEarly = true;
      break;
    }
  }
  deliver(true);
  postFinalDelivery(owner_, control, callbacks.onDone, stoppedEarly);
}

}  // namespace tsl
