#include "jobs/member_content_job.h"

#include "archive/archive_model.h"
#include "archive/content_buffer.h"

#include <utility>

namespace tsl {

std::unique_ptr<ContentExtractJob> ContentExtractJob::start(const ArchiveLocation& location,
                                                            const wxString& memberPath,
                                                            std::shared_ptr<ContentBuffer> buffer) {
  return std::unique_ptr<ContentExtractJob>(
      new ContentExtractJob(location, memberPath, std::move(buffer)));
}

ContentExtractJob::ContentExtractJob(const ArchiveLocation& location, const wxString& memberPath,
                                     std::shared_ptr<ContentBuffer> buffer)
    : location_(location),
      memberPath_(memberPath),
      buffer_(std::move(buffer)),
      control_(std::make_shared<JobControl>()) {
  thread_ = std::thread([this] { run(); });
}

ContentExtractJob::~ContentExtractJob() { abandonJob(control_, thread_); }

void ContentExtractJob::cancelBuffer() {
  if (buffer_) buffer_->cancel();
}

void ContentExtractJob::run() {
  const std::shared_ptr<JobControl> control = control_;
  const std::shared_ptr<ContentBuffer> buffer = buffer_;
  if (buffer) {
    const ArchiveFileSystemModel::KeepGoing keepGoing = [control] {
      return !control->cancel.load();
    };
    // A failed or stopped extraction shows in the buffer itself (finished short or cancelled),
    // so the answer has no one to go to.
    ArchiveFileSystemModel::extractInto(location_, memberPath_, *buffer, keepGoing);
  }
  control->finished.exchange(true);
}

}  // namespace tsl
