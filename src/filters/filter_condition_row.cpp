#include "filters/filter_condition_row.h"

#include <wx/panel.h>
#include <wx/sizer.h>

namespace tsl {

// A placeholder until the condition pages are built: an empty row.
std::unique_ptr<ConditionRow> buildConditionRow(wxWindow* list, ConditionRowHost& host,
                                                std::size_t index, bool /*last*/) {
  if (!host.conditionAt(index)) return nullptr;
  auto row = std::make_unique<ConditionRow>();
  row->panel =
      new wxPanel(list, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
  if (wxSizer* sizer = list->GetSizer()) sizer->Add(row->panel, 0, wxEXPAND | wxALL, 4);
  return row;
}

void destroyConditionRow(wxWindow* list, ConditionRow& row) {
  if (!row.panel) return;
  if (wxSizer* sizer = list->GetSizer()) sizer->Detach(row.panel);
  row.panel->Hide();
  row.panel->Destroy();
  row.panel = nullptr;
}

FilterCondition newFilterCondition() { return FilterCondition{}; }

}  // namespace tsl
