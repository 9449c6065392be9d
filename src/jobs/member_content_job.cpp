#include "jobs/member_content_job.h"

#include "archive/archive_model.h"
#include "archive/content_buffer.h"

#include <utility>

namespace tsl {

std::unique_ptr<ContentExtractJob> ContentExtractJob::start(wxEvtHandler* owner, Request request,
                                                            Callbacks callbacks) {
  return std::make_unique<ContentExtractJob>(owner, std::move(request), callbacks);
}

ContentExtractJob::ContentExtractJob(wxEvtHandler*, Request request, Callbacks)
    : request_(std::move(request)) {
  limit_.bytes = request_.sizeLimit;
  thread_.start([this] { run(); });
}

void ContentExtractJob::cancelBuffer() {
  if (request_.buffer) request_.buffer->cancel();
}

void ContentExtractJob::run() {
  // A failed or stopped extraction shows in the buffer itself (finished short or cancelled),
  // so the answer has no one to go to.
  if (request_.buffer) {
    extractInto(request_.location, request_.memberPath, *request_.buffer, thread_.token(), &limit_);
  }
}

}  // namespace tsl
