// The modal editor of one filter: its rules in order, each with a visibility, a colour, an
// enabled flag and conditions. It works on its own copy; nothing outside changes until the
// caller stores the result after OK.
#pragma once

#include "filters/filter_condition_row.h"
#include "model/filter.h"

#include <wx/colour.h>
#include <wx/dialog.h>

#include <memory>
#include <vector>

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxPanel;
class wxScrolledWindow;
class wxStaticText;
class wxTextCtrl;

namespace tsl {

class ColourSwatch;

// The windows of one rule row; they belong to the row panel, the record only points to them.
struct RuleRow {
  wxPanel* panel = nullptr;
  wxButton* upButton = nullptr;
  wxButton* downButton = nullptr;
  wxCheckBox* enableBox = nullptr;
  wxStaticText* label = nullptr;
  wxButton* deleteButton = nullptr;  // a bitmap button when the theme has a delete icon
};

// The colour of a new global rule, and of a rule switched to "Colour" while it has none.
inline const wxColour kDefaultRuleColour(192, 64, 64);

class FilterDialog : public wxDialog, private ConditionRowHost {
 public:
  // Local: a saved filter with a name, its title in a coloured header. Global: the process-wide
  // filter that only colours, its title in the caption.
  enum class Kind { Local = 0, Global = 1 };

  // headerColour: Local only, unset for the dialog's own background; initialName: Local only.
  FilterDialog(wxWindow* parent, const wxColour& headerColour, const wxString& title, Kind kind,
               const wxString& initialName, const ListingFilter& filter,
               const std::vector<wxString>& typesPresent);
  ~FilterDialog() override;

  // The results, read after wxID_OK: the edited rules and the trimmed name (empty for Global).
  std::vector<FilterRule> rules;
  wxString resultName;

  // Checks the whole filter: the first problem in the status line, OK enabled without one.
  void validate();
  // index outside the rules selects none.
  void selectRule(int index);
  // Shows the selected rule's visibility, colour and conditions.
  void refreshRulePane();
  // Rebuilds every rule row, then selects index.
  void rebuildRuleRows(int index);
  // Appends the row of rule index; nothing for an index past the rules.
  void buildRuleRow(int index);

  Kind kind() const { return kind_; }

  // The controls, for the owner's tests and the screenshots.
  wxTextCtrl* nameField() const { return nameField_; }
  wxButton* addRuleButton() const { return addRuleButton_; }
  wxButton* addConditionButton() const { return addConditionButton_; }
  wxChoice* visibilityChoice() const { return visibilityChoice_; }
  ColourSwatch* colourSwatch() const { return colourSwatch_; }
  wxStaticText* statusText() const { return statusText_; }
  wxScrolledWindow* ruleList() const { return ruleList_; }
  wxScrolledWindow* conditionList() const { return conditionList_; }
  int selectedRule() const { return selectedRule_; }
  const std::vector<std::unique_ptr<ConditionRow>>& conditionRows() const { return conditionRows_; }
  const std::vector<std::unique_ptr<RuleRow>>& ruleRows() const { return ruleRows_; }

 private:
  wxPanel* buildFilterPane(wxWindow* parent);
  void onOk(wxCommandEvent& event);
  void onVisibility(wxCommandEvent& event);
  void onColourPicked();
  // The queued actions of the buttons; each checks its indices again when it runs.
  void addRule();
  void addCondition();
  void moveRule(int index, int delta);
  void deleteRule(int index);
  void paintRuleSelection();
  bool hasSelectedRule() const;

  // ConditionRowHost
  FilterCondition* conditionAt(std::size_t index) override;
  bool isUpdating() const override { return updating_; }
  void conditionEdited() override;
  void conditionsChanged() override;
  void conditionRowResized() override;
  const std::vector<wxString>& extensionsPresent() const override { return typesPresent_; }
  wxWindow* hostWindow() override { return this; }

  Kind kind_;
  std::vector<wxString> typesPresent_;
  bool updating_ = false;
  wxTextCtrl* nameField_ = nullptr;
  wxButton* addRuleButton_ = nullptr;
  wxScrolledWindow* ruleList_ = nullptr;
  std::vector<std::unique_ptr<RuleRow>> ruleRows_;
  int selectedRule_ = -1;
  wxBoxSizer* visibilityRow_ = nullptr;
  wxChoice* visibilityChoice_ = nullptr;
  ColourSwatch* colourSwatch_ = nullptr;
  wxButton* addConditionButton_ = nullptr;
  wxScrolledWindow* conditionList_ = nullptr;
  std::vector<std::unique_ptr<ConditionRow>> conditionRows_;
  wxStaticText* statusText_ = nullptr;
};

}  // namespace tsl
