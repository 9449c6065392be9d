/*
 * Builds the filter editor and carries edits from its controls into rules, the dialog's own copy
 * of the filter. selectedRule_ ties the two halves together: refreshRulePane tears down the
 * condition rows on the right and builds them again from the rule it names. The rows reach their
 * data through conditionAt and report changed values through host callbacks that end in validate.
 * validate compiles the whole copy and decides whether OK is enabled, so a handler that changes
 * rules has to call it once its change is complete.
 */
#include "filters/filter_dialog.h"

#include "filters/colour_swatch.h"
#include "model/filter_compiler.h"
#include "ui/colours.h"
#include "ui/dialog_header.h"
#include "ui/dialog_metrics.h"
#include "ui/window_helpers.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

namespace tsl {

namespace {

// Choice positions follow kOfferedRuleActions; an action the choice does not offer reads as
// the first position.
int filterDialogActionPosition(int32_t action) {
  for (std::size_t i = 0; i < kOfferedRuleActions.size(); ++i)
    if (kOfferedRuleActions[i] == action) return static_cast<int>(i);
  return 0;
}

wxScrolledWindow* filterDialogScrolledList(wxWindow* parent, int width, int height) {
  auto* list =
      new wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition,
                           wxSize(dialogLength(width, parent), dialogLength(height, parent)),
                           wxVSCROLL | wxBORDER_THEME, "panel");
  list->SetSizer(new wxBoxSizer(wxVERTICAL));
  // The horizontal rate of 0 keeps the list from scrolling sideways.
  list->SetScrollRate(0, dialogLength(8, parent));
  return list;
}

}  // namespace

FilterDialog::FilterDialog(wxWindow* parent, const wxColour& headerColour, const wxString& title,
                           Kind kind, const wxString& initialName, const ListingFilter& filter,
                           const std::vector<wxString>& typesPresent)
    : rules(filter.rules), kind_(kind), typesPresent_(typesPresent) {
  // Created with an empty caption: only the Global branch below sets one, while a Local dialog
  // shows its title in the header.
  Create(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
         "dialog");
  // Before any child exists, so that every child inherits the dialog font.
  wxFont font = GetFont();
  font.SetPointSize(dialogPointSize());
  SetFont(font);

  const int border = dialogLength(12, this);
  auto* column = new wxBoxSizer(wxVERTICAL);
  // nameField_ stays null for Global, and validate and onOk take that null to mean that no name is
  // asked for.
  if (kind_ == Kind::Global) {
    SetTitle(title);
  } else {
    auto* header = new DialogHeader(
        this, title, headerColour.IsOk() ? headerColour : GetBackgroundColour(), wxString());
    column->Add(header, 0, wxEXPAND);
    // The field is a child of the header, not of the dialog, because the header places it through
    // insertControl.
    nameField_ = new wxTextCtrl(header, wxID_ANY, initialName, wxDefaultPosition,
                                wxSize(dialogLength(220, this), -1), 0, wxDefaultValidator, "text");
    nameField_->SelectAll();
    header->insertControl(nameField_, 0);
  }

  visibilityRow_ = new wxBoxSizer(wxHORIZONTAL);
  visibilityRow_->Add(new wxStaticText(this, wxID_ANY, "Visibility:"), 0,
                      wxALIGN_CENTER_VERTICAL | wxRIGHT, dialogLength(6, this));
  visibilityChoice_ = new wxChoice(this, wxID_ANY);
  for (int32_t action : kOfferedRuleActions) visibilityChoice_->Append(ruleActionLabel(action));
  visibilityRow_->Add(visibilityChoice_, 0, wxALIGN_CENTER_VERTICAL);
  colourSwatch_ = new ColourSwatch(this, kDefaultRuleColour,
                                   wxSize(dialogLength(30, this), dialogLength(20, this)));
  visibilityRow_->Add(colourSwatch_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT,
                      dialogLength(22, this));
  visibilityRow_->AddStretchSpacer(1);
  column->Add(visibilityRow_, 0, wxEXPAND | wxALL, border);

  column->Add(buildFilterPane(this), 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, border);

  statusText_ = new wxStaticText(this, wxID_ANY, wxString());
  statusText_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  column->Add(statusText_, 0, wxLEFT | wxRIGHT | wxBOTTOM, border);

  column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0,
              wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, border);
  // Fitted while both lists are still empty, so the number of rules and conditions plays no part
  // in this size.
  SetSizerAndFit(column);
  CentreOnParent(wxBOTH);

  Bind(wxEVT_BUTTON, &FilterDialog::onOk, this, wxID_OK);
  visibilityChoice_->Bind(wxEVT_CHOICE, &FilterDialog::onVisibility, this);
  colourSwatch_->onChange = [this] { onColourPicked(); };

  // Has to wait until all controls exist: refreshing the rule pane and validating use the swatch,
  // the condition list and the status text without a null check. A filter without rules starts
  // with -1, no selection.
  rebuildRuleRows(rules.empty() ? -1 : 0);
  if (nameField_) {
    // Bound only now: filling the field above must not count as an edit.
    nameField_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
      event.Skip();
      validate();
    });
  }
  validate();
  if (nameField_) nameField_->SetFocus();
}

FilterDialog::~FilterDialog() = default;

wxPanel* FilterDialog::buildFilterPane(wxWindow* parent) {
  auto* pane = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  auto* columns = new wxBoxSizer(wxHORIZONTAL);

  auto* left = new wxBoxSizer(wxVERTICAL);
  auto* ruleButtons = new wxBoxSizer(wxHORIZONTAL);
  addRuleButton_ = new wxButton(pane, wxID_ANY, "Add Rule");
  ruleButtons->Add(addRuleButton_, 0, wxALIGN_CENTER_VERTICAL);
  left->Add(ruleButtons, 0, wxEXPAND | wxBOTTOM, dialogLength(4, this));
  ruleList_ = filterDialogScrolledList(pane, 340, 230);
  left->Add(ruleList_, 1, wxEXPAND);
  columns->Add(left, 0, wxEXPAND);

  columns->Add(new wxStaticLine(pane, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0,
               wxEXPAND | wxLEFT | wxRIGHT, dialogLength(12, this));

  auto* right = new wxBoxSizer(wxVERTICAL);
  auto* conditionButtons = new wxBoxSizer(wxHORIZONTAL);
  addConditionButton_ = new wxButton(pane, wxID_ANY, "Add Condition");
  conditionButtons->Add(addConditionButton_, 0, wxALIGN_CENTER_VERTICAL);
  conditionButtons->AddStretchSpacer(1);
  right->Add(conditionButtons, 0, wxEXPAND | wxBOTTOM, dialogLength(6, this));
  conditionList_ = filterDialogScrolledList(pane, 650, 230);
  right->Add(conditionList_, 1, wxEXPAND);
  // The right column alone has a proportion, so spare width goes to the conditions and the rule
  // list keeps its own.
  columns->Add(right, 1, wxEXPAND);

  pane->SetSizer(columns);
  // Queued: the actions rebuild windows, which must not happen inside the button's own event.
  addRuleButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CallAfter([this] { addRule(); }); });
  addConditionButton_->Bind(wxEVT_BUTTON,
                            [this](wxCommandEvent&) { CallAfter([this] { addCondition(); }); });
  return pane;
}

bool FilterDialog::hasSelectedRule() const {
  return selectedRule_ >= 0 && selectedRule_ < static_cast<int>(rules.size());
}

void FilterDialog::addRule() {
  wxTextEntryDialog prompt(this, "Name for this rule:", "Add Rule", wxString(),
                           wxOK | wxCANCEL | wxCENTRE);
  setPointSizeRecursive(dialogPointSize(), &prompt);
  // The font was changed after the prompt had laid itself out, so its size has to be worked out
  // again or the controls could be cut off.
  if (wxSizer* sizer = prompt.GetSizer()) sizer->SetSizeHints(&prompt);
  if (prompt.ShowModal() != wxID_OK) return;
  const wxString name = prompt.GetValue().Strip(wxString::both);
  if (name.empty()) return;
  FilterRule rule;
  rule.name = name;
  rule.enabled = true;
  // A Global filter only colours, so its new rule starts as Recolour and with a colour; a Local
  // one starts as Include and leaves the colour unset.
  if (kind_ == Kind::Global) {
    rule.action = FilterRule::Recolour;
    rule.colour = toRgb(kDefaultRuleColour);
  } else {
    rule.action = FilterRule::Include;
  }
  rules.push_back(std::move(rule));
  // The new rule is the last one, so its index is the new size less one: with two rules before, it
  // is 2.
  rebuildRuleRows(static_cast<int>(rules.size()) - 1);
  validate();
}

void FilterDialog::addCondition() {
  // Checked here although the button is disabled without a selection: the call was queued, and the
  // selection may have changed since the click.
  if (!hasSelectedRule()) return;
  rules[static_cast<std::size_t>(selectedRule_)].conditions.push_back(newFilterCondition());
  refreshRulePane();
  // The appended condition has an empty mask, so this check turns OK off until the user fills it
  // in.
  validate();
}

void FilterDialog::onVisibility(wxCommandEvent& event) {
  event.Skip();
  const int position = visibilityChoice_->GetSelection();
  // GetSelection gives -1 when nothing is chosen, which must not reach the array below as an
  // index.
  if (!hasSelectedRule() || position < 0 ||
      position >= static_cast<int>(kOfferedRuleActions.size()) || updating_)
    return;
  FilterRule& rule = rules[static_cast<std::size_t>(selectedRule_)];
  rule.action = kOfferedRuleActions[static_cast<std::size_t>(position)];
  // A colour of 0 counts as unset. One that the rule already has is kept, so it is still there
  // when the user switches to another action and back.
  if (rule.action == FilterRule::Recolour && !rule.colour) rule.colour = toRgb(kDefaultRuleColour);
  rebuildRuleRows(selectedRule_);
  validate();
}

void FilterDialog::onColourPicked() {
  // refreshRulePane sets the swatch while updating_ is true; a change reported from there is not
  // the user's pick and must not be stored, or the default colour shown for an uncoloured rule
  // would become its own.
  if (!hasSelectedRule() || updating_) return;
  rules[static_cast<std::size_t>(selectedRule_)].colour = toRgb(colourSwatch_->colour());
  validate();
}

void FilterDialog::validate() {
  wxString problem;
  // The name comes first: while it is blank, the filter is not compiled and problems in the rules
  // stay unreported.
  if (nameField_ && nameField_->GetValue().Strip(wxString::both).empty()) {
    problem = "Give the filter a name.";
  } else {
    bool ok = true;
    wxString message;
    // The compiled filter is thrown away; only the verdict and the message are wanted.
    compileFilter(ListingFilter{rules}, ok, message);
    if (!ok) problem = message;
  }
  // This runs at every keystroke in the name field, so the layout is redone only when the message
  // differs.
  if (statusText_->GetLabelText() != problem) {
    // Literal: rule names and masks in the message may hold an ampersand.
    statusText_->SetLabelText(problem);
    Layout();
  }
  if (wxWindow* okButton = FindWindow(wxID_OK)) okButton->Enable(problem.empty());
}

// Checks once more and reads the verdict from the OK button, which validate has just enabled or
// disabled. The event is not skipped, so the dialog's default handling does not run and EndModal
// below is the way a valid filter closes it.
void FilterDialog::onOk(wxCommandEvent&) {
  validate();
  wxWindow* okButton = FindWindow(wxID_OK);
  if (okButton && !okButton->IsEnabled()) {
    refuseAction();
    return;
  }
  resultName = nameField_ ? nameField_->GetValue().Strip(wxString::both) : wxString();
  EndModal(wxID_OK);
}

void FilterDialog::selectRule(int index) {
  // With three rules, 0 to 2 are kept and both 3 and -1 become -1, so selectedRule_ is in range
  // when it is set. Code that shortens rules later has to select again.
  selectedRule_ = index >= 0 && index < static_cast<int>(rules.size()) ? index : -1;
  paintRuleSelection();
  refreshRulePane();
}

void FilterDialog::refreshRulePane() {
  // The windows are destroyed while the records still point to them; clearing first would lose the
  // pointers and leave the old rows in the list.
  for (auto& row : conditionRows_) destroyConditionRow(conditionList_, *row);
  conditionRows_.clear();

  const bool selected = hasSelectedRule();
  const FilterRule* rule = selected ? &rules[static_cast<std::size_t>(selectedRule_)] : nullptr;
  updating_ = true;
  // Global shows Recolour even without a selected rule, and its choice stays disabled. Local shows
  // the rule's action, or the first position when there is none.
  visibilityChoice_->SetSelection(kind_ == Kind::Global
                                      ? filterDialogActionPosition(FilterRule::Recolour)
                                  : rule ? filterDialogActionPosition(rule->action)
                                         : 0);
  visibilityChoice_->Enable(kind_ == Kind::Local && selected);
  addConditionButton_->Enable(selected);
  // A rule without a colour shows the default, but nothing is written to the rule.
  colourSwatch_->setColour(rule && rule->colour ? toWxColour(rule->colour) : kDefaultRuleColour);
  updating_ = false;

  // rule is non-null exactly when selected is true, so testing selected first guards the
  // dereference.
  colourSwatch_->Show(selected && (kind_ == Kind::Global || rule->action == FilterRule::Recolour));
  visibilityRow_->Layout();

  if (rule) {
    const std::size_t count = rule->conditions.size();
    for (std::size_t i = 0; i < count; ++i) {
      // The row may look the condition up again and find the rule changed; it then builds none.
      if (auto row = buildConditionRow(conditionList_, *this, i, i + 1 == count))
        conditionRows_.push_back(std::move(row));
    }
  }
  // The rows are laid out first, then FitInside sets the scrollable area from the sizer without
  // resizing the list itself.
  conditionList_->Layout();
  conditionList_->FitInside();
  conditionList_->Refresh();
}

// The pointer leads into the rule's vector and holds only until conditions are added or removed or
// the rules move, so callers must ask again instead of keeping it.
FilterCondition* FilterDialog::conditionAt(std::size_t index) {
  if (!hasSelectedRule()) return nullptr;
  auto& conditions = rules[static_cast<std::size_t>(selectedRule_)].conditions;
  return index < conditions.size() ? &conditions[index] : nullptr;
}

void FilterDialog::conditionEdited() { validate(); }

void FilterDialog::conditionsChanged() {
  refreshRulePane();
  validate();
}

void FilterDialog::conditionRowResized() {
  conditionList_->Layout();
  conditionList_->FitInside();
  conditionList_->Refresh();
}

}  // namespace tsl
