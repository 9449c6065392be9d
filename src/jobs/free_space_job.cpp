/*
 * Runs one blocking free-space query on the job's thread and sends the outcome, success or failure
 * alike, to the owner as the job's final delivery.
 */
#include "jobs/free_space_job.h"

#include "platform/volumes.h"

namespace tsl {

std::unique_ptr<FreeSpaceJob> FreeSpaceJob::start(wxEvtHandler* owner, Request request,
                                                  Callbacks callbacks) {
  return std::make_unique<FreeSpaceJob>(owner, std::move(request), std::move(callbacks));
}

FreeSpaceJob::FreeSpaceJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
    : owner_(owner), request_(std::move(request)), callbacks_(std::move(callbacks)) {
  thread_.start([this] { run(); });
}

void FreeSpaceJob::run() {
  std::int64_t bytes = 0;
  const bool known = freeSpace(request_.path, bytes);
  // Whatever a failed query left in bytes, the callback gets 0 together with known == false.
  if (!known) bytes = 0;
  postFinalDelivery(owner_, thread_.control(), callbacks_.onFreeSpace, known, bytes);
}

}  // namespace tsl
