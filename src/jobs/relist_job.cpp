#include "jobs/relist_job.h"

#include "model/local_dir_reader.h"

namespace tsl {

std::unique_ptr<RelistJob> RelistJob::start(wxWindow* owner, const wxString& path,
                                            Callback onListed) {
  return std::make_unique<RelistJob>(owner, path, std::move(onListed));
}

RelistJob::RelistJob(wxWindow* owner, wxString path, Callback onListed)
    : owner_(owner),
      path_(std::move(path)),
      onListed_(std::move(onListed)),
      control_(std::make_shared<JobControl>()) {
  thread_ = std::thread([this] { run(); });
}

RelistJob::~RelistJob() { abandonJob(control_, thread_); }

void RelistJob::run() {
  const std::shared_ptr<JobControl> control = control_;
  const Callback onListed = onListed_;
  std::vector<FileEntry> entries;
  const bool listed = listDirectory(wxString(path_), &entries, &control->cancel);
  if (!listed) entries.clear();
  const std::uint64_t hash = listed ? listingHash(entries) : 0;
  postFinalDelivery(owner_, control, onListed, listed, std::move(entries), hash);
}

}  // namespace tsl
