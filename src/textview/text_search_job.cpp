#include "textview/text_search_job.h"

#include <wx/window.h>

#include <utility>

namespace tsl {

TextSearchJob::TextSearchJob(wxWindow* owner, TextSearchRequest request,
                             std::shared_ptr<const void> textOwner,
                             std::function<void(TextSearchResult)> onDone)
    : owner_(owner),
      request_(std::move(request)),
      textOwner_(std::move(textOwner)),
      onDone_(std::move(onDone)) {
  thread_.start([this] { run(); });
}

void TextSearchJob::run() {
  const std::shared_ptr<JobControl>& control = thread_.control();
  const TextSearchResult result = searchText(request_, control.get());
  // The delivery tests the flag again on the GUI thread: an owner that gives the job up after
  // this point still never sees the result.
  if (!control->dropDeliveries.load()) postFinalDelivery(owner_, control, onDone_, result);
}

}  // namespace tsl
