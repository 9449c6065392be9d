// One text search of a file view, run on a thread of its own so that searching a large file
// never holds up the window. The result is posted to the owner window's event queue.
//
// The owner keeps the job in a std::unique_ptr and destroys it to stop it: on the next search,
// when the shown text changes, or when the owner goes. Destroying drops anything still queued
// for the owner, so a result never reaches an owner that has moved on.
#pragma once

#include "core/job_control.h"
#include "textview/text_search.h"

#include <functional>
#include <memory>

class wxWindow;

namespace tsl {

class TextSearchJob {
 public:
  // Starts the search at once. textOwner keeps the bytes behind request.data alive until the
  // job is destroyed; they must not change meanwhile. onDone runs on the GUI thread with the
  // result (cancelled when only the cancel flag was raised), unless the job was destroyed
  // first. Throws std::system_error when no thread can be made.
  TextSearchJob(wxWindow* owner, TextSearchRequest request, std::shared_ptr<const void> textOwner,
                std::function<void(TextSearchResult)> onDone);
  // Drops what the worker still delivers, asks it to stop and waits for it.
  ~TextSearchJob() = default;
  TextSearchJob(const TextSearchJob&) = delete;
  TextSearchJob& operator=(const TextSearchJob&) = delete;

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }
  bool finished() const { return thread_.control()->finished.load(); }

 private:
  void run();

  wxWindow* owner_;
  TextSearchRequest request_;
  std::shared_ptr<const void> textOwner_;
  std::function<void(TextSearchResult)> onDone_;
  // Last: the worker is joined before the bytes, the request or the callback go.
  JobThread thread_;
};

}  // namespace tsl
