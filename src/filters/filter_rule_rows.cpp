// The left list of the filter editor: one row per rule. Rows are never patched: whenever the
// order, number or label of the rules changes they are all built again.
#include "core/text.h"
#include "filters/filter_buttons.h"
#include "filters/filter_dialog.h"
#include "ui/colours.h"
#include "ui/confirm_dialog.h"
#include "ui/dialog_metrics.h"

#include <fmt/format.h>
#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace tsl {

int FilterDialog::focusedRowButton() const {
  const wxWindow* focus = FindFocus();
  for (const auto& row : ruleRows_) {
    if (!focus || !row->panel->IsDescendant(const_cast<wxWindow*>(focus))) continue;
    return focus == row->upButton ? 0 : focus == row->downButton ? 1 : 2;
  }
  return -1;
}

void FilterDialog::rebuildRuleRows(int index) { rebuildRuleRows(index, focusedRowButton()); }

// The rows go and come back new: a focus on one of their buttons would go with them, and a
// keyboard user would be left nowhere. It moves to the same button of the selected row.
void FilterDialog::rebuildRuleRows(int index, int focusedButton) {
  wxSizer* sizer = ruleList_->GetSizer();
  for (auto& row : ruleRows_) {
    sizer->Detach(row->panel);
    row->panel->Hide();
    row->panel->Destroy();
  }
  ruleRows_.clear();
  for (int i = 0; i < static_cast<int>(rules.size()); ++i) buildRuleRow(i);
  ruleList_->Layout();
  ruleList_->FitInside();
  selectedRule_ = -1;
  selectRule(index);
  if (focusedButton < 0) return;
  wxWindow* next = addRuleButton_;
  if (selectedRule_ >= 0) {
    const RuleRow& row = *ruleRows_[static_cast<std::size_t>(selectedRule_)];
    wxWindow* same = focusedButton == 0   ? row.upButton
                     : focusedButton == 1 ? row.downButton
                                          : row.deleteButton;
    if (same->IsEnabled()) next = same;
  }
  next->SetFocus();
}

void FilterDialog::buildRuleRow(int index) {
  if (index < 0 || index >= static_cast<int>(rules.size())) return;
  const FilterRule& rule = rules[static_cast<std::size_t>(index)];
  auto row = std::make_unique<RuleRow>();
  row->panel = new wxPanel(ruleList_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  auto* line = new wxBoxSizer(wxHORIZONTAL);

  row->upButton = makeArrowButton(row->panel, wxString::FromUTF8("\u25B2"));
  row->upButton->Enable(index > 0);
  line->Add(row->upButton, 0, wxALIGN_CENTER_VERTICAL);
  row->downButton = makeArrowButton(row->panel, wxString::FromUTF8("\u25BC"));
  row->downButton->Enable(index + 1 < static_cast<int>(rules.size()));
  line->Add(row->downButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, dialogLength(8, this));

  row->enableBox = new wxCheckBox(row->panel, wxID_ANY, wxString(), wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "check");
  row->enableBox->SetValue(rule.enabled);
  line->Add(row->enableBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, dialogLength(4, this));

  const wxString text = kind_ == Kind::Global
                            ? rule.name
                            : fromUtf8(fmt::format("{}  {}", toUtf8(ruleActionLabel(rule.action)),
                                                   toUtf8(rule.name)));
  row->label = new wxStaticText(row->panel, wxID_ANY, wxString());
  // A rule's name is the user's text: an ampersand in it is shown, not taken for a mnemonic.
  row->label->SetLabelText(text);
  line->Add(row->label, 1, wxALIGN_CENTER_VERTICAL);

  const wxBitmapBundle deleteArt = wxArtProvider::GetBitmapBundle(wxART_DELETE, wxART_BUTTON);
  if (deleteArt.IsOk())
    row->deleteButton =
        new wxBitmapButton(row->panel, wxID_ANY, deleteArt, wxDefaultPosition, wxDefaultSize,
                           wxBU_EXACTFIT, wxDefaultValidator, "button");
  else
    row->deleteButton = makeCompactButton(row->panel, wxString::FromUTF8("\u2715"));
  row->deleteButton->SetToolTip("Delete this rule");
  line->Add(row->deleteButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, dialogLength(6, this));
  row->panel->SetSizer(line);

  auto select = [this, index](wxMouseEvent& event) {
    event.Skip();
    selectRule(index);
  };
  row->panel->Bind(wxEVT_LEFT_DOWN, select);
  row->label->Bind(wxEVT_LEFT_DOWN, select);
  row->enableBox->Bind(wxEVT_CHECKBOX, [this, index](wxCommandEvent& event) {
    event.Skip();
    if (index >= static_cast<int>(rules.size())) return;
    rules[static_cast<std::size_t>(index)].enabled = event.IsChecked();
    validate();
  });
  // Queued: these rebuild the rows, the pressed button among them.
  row->upButton->Bind(wxEVT_BUTTON, [this, index](wxCommandEvent&) {
    CallAfter([this, index] { moveRule(index, -1); });
  });
  row->downButton->Bind(wxEVT_BUTTON, [this, index](wxCommandEvent&) {
    CallAfter([this, index] { moveRule(index, 1); });
  });
  row->deleteButton->Bind(wxEVT_BUTTON, [this, index](wxCommandEvent&) {
    CallAfter([this, index] { deleteRule(index); });
  });

  ruleList_->GetSizer()->Add(row->panel, 0, wxEXPAND | wxALL, dialogLength(2, this));
  ruleRows_.push_back(std::move(row));
}

void FilterDialog::moveRule(int index, int delta) {
  const int count = static_cast<int>(rules.size());
  const int target = index + delta;
  if (index < 0 || index >= count || target < 0 || target >= count) return;
  std::swap(rules[static_cast<std::size_t>(index)], rules[static_cast<std::size_t>(target)]);
  rebuildRuleRows(target);
  validate();
}

void FilterDialog::deleteRule(int index) {
  if (index < 0 || index >= static_cast<int>(rules.size())) return;
  // The question takes the focus away; where it was decides where it comes back.
  const int focusedButton = focusedRowButton();
  const wxString question = fromUtf8(
      fmt::format("Delete the rule \"{}\"?", toUtf8(rules[static_cast<std::size_t>(index)].name)));
  if (ConfirmDialog::ask(this, question, {"Delete", "Cancel"}, 1, 1) != 0) return;
  // The question ran a modal loop: the rules are checked again, not assumed.
  if (index >= static_cast<int>(rules.size())) return;
  rules.erase(rules.begin() + index);
  rebuildRuleRows(std::min(index, static_cast<int>(rules.size()) - 1), focusedButton);
  validate();
}

void FilterDialog::paintRuleSelection() {
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  // The theme's own highlight text may not read on its highlight (white on Adwaita's light
  // blue): black or white then, whichever reads.
  const wxColour themeText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
  const wxColour highlightText =
      contrastRatio(themeText, highlight) >= 4.5 ? themeText : readableTextOn(highlight);
  for (std::size_t i = 0; i < ruleRows_.size(); ++i) {
    const bool selected = static_cast<int>(i) == selectedRule_;
    RuleRow& row = *ruleRows_[i];
    row.panel->SetBackgroundColour(selected ? highlight
                                            : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    row.label->SetForegroundColour(selected ? highlightText
                                            : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    row.panel->Refresh();
  }
}

}  // namespace tsl
