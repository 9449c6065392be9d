#include "jobs/free_space_job.h"

#include "platform/volumes.h"

namespace tsl {

std::unique_ptr<FreeSpaceJob> FreeSpaceJob::start(wxWindow* owner, const wxString& path,
                                                  Callback onFreeSpace) {
  return std::make_unique<FreeSpaceJob>(owner, path, std::move(onFreeSpace));
}

FreeSpaceJob::FreeSpaceJob(wxWindow* owner, wxString path, Callback onFreeSpace)
    : owner_(owner),
      path_(std::move(path)),
      onFreeSpace_(std::move(onFreeSpace)),
      control_(std::make_shared<JobControl>()) {
  thread_ = std::thread([this] { run(); });
}

FreeSpaceJob::~FreeSpaceJob() { abandonJob(control_, thread_); }

void FreeSpaceJob::run() {
  const std::shared_ptr<JobControl> control = control_;
  const Callback onFreeSpace = onFreeSpace_;
  std::int64_t bytes = 0;
  const bool known = freeSpace(wxString(path_), bytes);
  if (!known) bytes = 0;
  postFinalDelivery(owner_, control, onFreeSpace, known, bytes);
}

}  // namespace tsl
