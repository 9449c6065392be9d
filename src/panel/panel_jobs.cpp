#include "panel/panel_jobs.h"

#include <wx/debug.h>

#include <algorithm>

namespace tsl {

PanelJobs::~PanelJobs() {
  if (running_) running_->cancel();
  for (auto& job : parked_) job->cancel();
  onChanged = nullptr;
  parked_.clear();
  label_.clear();
  running_.reset();
}

void PanelJobs::run(const wxString& label, const Factory& factory) {
  if (running_) {
    wxFAIL_MSG("a second operation reached PanelJobs — OperationState should have refused it");
    return;
  }
  label_ = label;
  running_ = factory ? factory() : nullptr;
  if (!running_) label_.clear();
  changed();
}

void PanelJobs::finish() {
  std::erase_if(parked_, [](const std::unique_ptr<RunningJob>& job) { return job->finished(); });
  if (running_) parked_.push_back(std::move(running_));
  label_.clear();
  changed();
}

}  // namespace tsl
