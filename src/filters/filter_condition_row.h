// One row of the filter editor's condition list: the condition's kind and a page of values
// for that kind. Every edit goes straight into the editor's working copy of the condition.
#pragma once

#include "model/filter.h"

#include <wx/string.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxPanel;
class wxSimplebook;
class wxStaticLine;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace tsl {

class PermToggleField;

// What a condition row needs of the editor that holds it. Rows know their condition only by
// its index in the selected rule and look it up afresh at every event.
class ConditionRowHost {
 public:
  virtual ~ConditionRowHost() = default;
  // Condition index of the selected rule; null when no rule is selected or it has no such
  // condition any more.
  virtual FilterCondition* conditionAt(std::size_t index) = 0;
  // True while the editor writes values into its own controls; the rows then ignore events.
  virtual bool isUpdating() const = 0;
  // A value of a condition changed: the editor checks the filter again.
  virtual void conditionEdited() = 0;
  // Conditions were removed or their types replaced: the editor rebuilds every condition row,
  // then checks the filter again.
  virtual void conditionsChanged() = 0;
  // A row showed another page: the condition list lays itself out and resizes its scrolling.
  virtual void conditionRowResized() = 0;
  // The lower-case extensions shown in the panels, for the file-type picker.
  virtual const std::vector<wxString>& extensionsPresent() const = 0;
  // Parent of the file-type picker; the rows' button actions are queued on it.
  virtual wxWindow* hostWindow() = 0;
  // The conditions of the selected rule, for erasing one; null when no rule is selected. A
  // host that keeps the default offers no removal: its "✕" buttons do nothing.
  virtual std::vector<FilterCondition>* selectedConditions() { return nullptr; }
};

// The windows of one row; they belong to the window tree, the record only points to them.
struct ConditionRow {
  wxPanel* panel = nullptr;
  wxChoice* kindChoice = nullptr;
  wxSimplebook* pages = nullptr;
  wxButton* removeButton = nullptr;
  wxTextCtrl* maskField = nullptr;
  wxTextCtrl* afterField = nullptr;
  wxTextCtrl* beforeField = nullptr;
  wxTextCtrl* largerField = nullptr;
  wxTextCtrl* smallerField = nullptr;
  std::array<PermToggleField*, 4> hasToggles{};
  std::array<PermToggleField*, 4> lacksToggles{};
  wxButton* typesButton = nullptr;
  wxStaticText* typesLabel = nullptr;
  wxTextCtrl* minField = nullptr;
  wxTextCtrl* maxField = nullptr;
  wxChoice* linkStateChoice = nullptr;
  wxCheckBox* absoluteBox = nullptr;
  wxCheckBox* relativeBox = nullptr;
  // The line under the row; null for the last row.
  wxStaticLine* separator = nullptr;
};

// A grey explanatory text beside a field, such as the form a value takes.
wxStaticText* makeHintLabel(wxWindow* parent, const wxString& text);

// Builds the row of condition index of the host's selected rule as a child of list and adds
// it to list's sizer; null when the host has no such condition. last: no separator line under
// the row.
std::unique_ptr<ConditionRow> buildConditionRow(wxWindow* list, ConditionRowHost& host,
                                                std::size_t index, bool last);

// The file-type pick of condition index of the host's selected rule: the picker opens on the
// condition's types; OK stores the choice and has the host rebuild its rows, anything else
// changes nothing. The rows queue it, since the rebuild destroys the button that asked.
void pickConditionTypes(ConditionRowHost& host, std::size_t index);

// Erases condition index of the host's selected rule (the later ones move up) and has the host
// rebuild its rows. Queued by the rows for the same reason as the pick.
void removeCondition(ConditionRowHost& host, std::size_t index);

// Removes the row's windows from list's sizer and destroys them.
void destroyConditionRow(wxWindow* list, ConditionRow& row);

// What "Add Condition" appends: a name condition with an empty mask, which the compiler
// refuses until the user completes it.
FilterCondition newFilterCondition();

}  // namespace tsl
