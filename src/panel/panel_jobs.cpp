#include "panel/panel_jobs.h"

#include <wx/debug.h>

namespace tsl {

PanelJobs::~PanelJobs() {
  onChanged = nullptr;
  label_.clear();
  // Asks the running operation and then every released one to stop before any is deleted.
  operations_.clear();
}

void PanelJobs::run(const wxString& label, const Factory& factory) {
  if (busy()) {
    wxFAIL_MSG("a second operation reached PanelJobs — OperationState should have refused it");
    return;
  }
  label_ = label;
  operations_.replace(factory ? factory() : nullptr);
  if (!busy()) label_.clear();
  changed();
}

void PanelJobs::finish() {
  operations_.retire();
  label_.clear();
  changed();
}

}  // namespace tsl
