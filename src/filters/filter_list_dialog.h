// The saved filters by name, in the order they were made: new, edit, copy and delete them, and
// see on which panels' tabs the selected one is placed. Every change goes straight into the
// process-wide store, whose listener brings the panels up to date; the caller reads nothing.
#pragma once

#include <wx/colour.h>
#include <wx/dialog.h>

#include <cstdint>
#include <vector>

class wxButton;
class wxListBox;

namespace tsl {

class LayoutUsage;
class PanelManager;

class FilterListDialog : public wxDialog {
 public:
  // colour: the header's background and the editor's, invalid for the dialog's own; manager
  // may be null (nothing is then shown as placed, and a deleted filter leaves no tab);
  // typesPresent goes on to the editor's file-type picker.
  FilterListDialog(wxWindow* parent, const wxColour& colour, PanelManager* manager,
                   const std::vector<wxString>& typesPresent);
  ~FilterListDialog() override;

  // The controls and the filter id of each row, for the owner's tests and the screenshots.
  wxListBox* listBox() const { return list_; }
  wxButton* newButton() const { return newButton_; }
  wxButton* editButton() const { return editButton_; }
  wxButton* copyButton() const { return copyButton_; }
  wxButton* deleteButton() const { return deleteButton_; }
  LayoutUsage* placement() const { return placement_; }
  const std::vector<std::uint64_t>& rowIds() const { return rowIds_; }

 private:
  // Rebuilds the rows from the store and selects the row of id (the first row when id is not
  // among them).
  void fillList(std::uint64_t id);
  void showPlacement();
  void newFilter();
  void editFilter();
  void copyFilter();
  void deleteFilter();
  // The id of the selected row, 0 for none.
  std::uint64_t selectedId() const;

  wxColour colour_;
  PanelManager* manager_ = nullptr;
  std::vector<wxString> typesPresent_;
  std::vector<std::uint64_t> rowIds_;
  wxListBox* list_ = nullptr;
  LayoutUsage* placement_ = nullptr;
  wxButton* newButton_ = nullptr;
  wxButton* editButton_ = nullptr;
  wxButton* copyButton_ = nullptr;
  wxButton* deleteButton_ = nullptr;
};

}  // namespace tsl
