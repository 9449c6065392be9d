#include "panel/panel_jobs.h"

#include <wx/debug.h>

namespace tsl {

PanelJobs::~PanelJobs() {
  if (running_) running_->abandon();
  for (auto& handle : retired_)
    if (handle) handle->abandon();
  onChanged = nullptr;
  for (auto& handle : retired_) handle.reset();
  retired_.clear();
  running_.reset();
}

void PanelJobs::run(Request request) {
  if (running_) {
    wxFAIL_MSG("a second operation reached PanelJobs — OperationState should have refused it");
    return;
  }
  label_ = std::move(request.label);
  try {
    if (request.factory) running_ = request.factory();
  } catch (...) {
    // A job that failed to start (no thread to be had) leaves the panel as idle as before.
    label_.clear();
    changed();
    throw;
  }
  if (!running_) label_.clear();
  changed();
}

void PanelJobs::finish() {
  std::erase_if(retired_, [](const std::unique_ptr<RunningJob>& handle) {
    return !handle || handle->finished();
  });
  if (running_) retired_.push_back(std::move(running_));
  label_.clear();
  changed();
}

}  // namespace tsl
