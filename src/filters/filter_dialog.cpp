#include "filters/filter_dialog.h"

#include <wx/sizer.h>

namespace tsl {

// A placeholder until the editor is built: the rules pass through unchanged.
FilterDialog::FilterDialog(wxWindow* parent, const wxColour& /*headerColour*/,
                           const wxString& title, Kind kind, const wxString& initialName,
                           const ListingFilter& filter, const std::vector<wxString>& typesPresent)
    : wxDialog(parent, wxID_ANY, kind == Kind::Global ? title : wxString(), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog"),
      rules(filter.rules),
      kind_(kind),
      typesPresent_(typesPresent) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 12);
  SetSizerAndFit(column);
  resultName = kind == Kind::Local ? initialName.Strip(wxString::both) : wxString();
}

FilterDialog::~FilterDialog() = default;

void FilterDialog::validate() {}
void FilterDialog::selectRule(int index) {
  selectedRule_ = index >= 0 && index < static_cast<int>(rules.size()) ? index : -1;
}
void FilterDialog::refreshRulePane() {}
void FilterDialog::rebuildRuleRows(int index) { selectRule(index); }

FilterCondition* FilterDialog::conditionAt(std::size_t index) {
  if (selectedRule_ < 0 || selectedRule_ >= static_cast<int>(rules.size())) return nullptr;
  auto& conditions = rules[static_cast<std::size_t>(selectedRule_)].conditions;
  return index < conditions.size() ? &conditions[index] : nullptr;
}
void FilterDialog::conditionEdited() { validate(); }
void FilterDialog::conditionsChanged() {
  refreshRulePane();
  validate();
}
void FilterDialog::conditionRowResized() {}

}  // namespace tsl
