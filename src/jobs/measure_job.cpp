/*
 * Walks the requested paths one after another on the job's thread and reports totals to the owner
 * in batches. Running totals and each path's closing report go into one pending list, which is
 * posted when enough time has passed and flushed once at the end. A cancel ends the loop, but the
 * final delivery is still posted and says that the run was cut short.
 */
#include "jobs/measure_job.h"

#include <wx/stopwatch.h>

namespace tsl {

std::unique_ptr<MeasureJob> MeasureJob::start(wxEvtHandler* owner, Request request,
                                              Callbacks callbacks) {
  return std::make_unique<MeasureJob>(owner, std::move(request), std::move(callbacks));
}

MeasureJob::MeasureJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
    : owner_(owner), request_(std::move(request)), callbacks_(std::move(callbacks)) {
  thread_.start([this] { run(); });
}

void MeasureJob::run() {
  const std::shared_ptr<JobControl>& control = thread_.control();
  const CancelToken cancel = thread_.token();
  const Callbacks& callbacks = callbacks_;
  wxStopWatch stopwatch;
  // Starting at -200 makes the first report due at once: at 0 ms the difference is already 200,
  // above the 199 limit.
  long lastDelivery = -200;
  std::vector<Measured> pending;

  auto deliver = [&](bool force) {
    if (!callbacks.onMeasured || pending.empty()) return;
    const long now = stopwatch.Time();
    if (!force && now - lastDelivery <= 199) return;
    lastDelivery = now;
    std::vector<Measured> batch;
    // The swap leaves pending empty for the next reports while the batch moves on to the owner.
    batch.swap(pending);
    postDelivery(owner_, control, callbacks.onMeasured, std::move(batch));
  };

  bool stoppedEarly = false;
  for (const wxString& path : request_.paths) {
    if (cancel.cancelled()) {
      stoppedEarly = true;
      break;
    }
    std::shared_ptr<WalkRecords> table;
    if (request_.keepWalkTable) table = std::make_shared<WalkRecords>();
    const DirTotals totals = walkTree(
        path, cancel,
        [&](const DirTotals& running) {
          pending.push_back(Measured{path, running, false, nullptr});
          deliver(false);
        },
        table.get(), callbacks.onAccessDenied, request_.followLinks);
    // Read once, so that the complete flag, the table and the early stop agree. A cancelled walk
    // still reports the totals it reached, but its partial table is withheld.
    const bool cancelled = cancel.cancelled();
    pending.push_back(Measured{path, totals, !cancelled, cancelled ? nullptr : table});
    deliver(false);
    if (cancelled) {
      stoppedEarly = true;
      break;
    }
  }
  // Flushes what the interval held back, ahead of onDone.
  deliver(true);
  postFinalDelivery(owner_, control, callbacks.onDone, stoppedEarly);
}

}  // namespace tsl
