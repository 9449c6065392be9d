// The dialog in which a panel's tab is added or edited: a name, a folder to change to and a
// saved filter to show, at least one of the last two. A new filter, or a change to the chosen
// one, can be made on the spot in the filter editor; such filters enter the saved-filter store
// as soon as the editor is confirmed, even when the tab itself is then cancelled.
#pragma once

#include "panel/panel_tabs.h"

#include <wx/colour.h>
#include <wx/dialog.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

class wxButton;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace tsl {

class DialogHeader;
class PathInput;

class TabDialog : public wxDialog {
 public:
  // colour: the panel's own, for the header and the filter editor. baseDirectory: what a
  // relative folder resolves against and where completion starts; may be empty. typesPresent:
  // the file types the filter editor offers. The id of tab is not looked at.
  TabDialog(wxWindow* parent, const wxColour& colour, const wxString& title, const PanelTab& tab,
            const wxString& baseDirectory, const std::vector<wxString>& typesPresent);
  ~TabDialog() override;

  TabDialog(const TabDialog&) = delete;
  TabDialog& operator=(const TabDialog&) = delete;

  // The confirmed tab, read after wxID_OK. Its id is always 0: whoever stores it assigns one.
  const PanelTab& result() const { return result_; }

  // The controls, for tests and screenshots.
  DialogHeader* header() const { return header_; }
  wxTextCtrl* nameField() const { return nameField_; }
  PathInput* pathField() const { return pathField_; }
  wxChoice* filterChoice() const { return filterChoice_; }
  wxButton* newButton() const { return newButton_; }
  wxButton* editButton() const { return editButton_; }
  wxStaticText* messageText() const { return messageText_; }
  // The saved-filter id behind each row of the filter choice; row 0 is "None" (0).
  const std::vector<std::uint64_t>& filterIds() const { return filterIds_; }

 private:
  void fillFilterChoice(std::uint64_t filterId);
  void validate();
  void editFilter(bool createNew);
  void accept();
  void onOk(wxCommandEvent& event);
  std::uint64_t selectedFilterId() const;
  void enableEditForSelection();

  wxColour colour_;
  std::vector<wxString> typesPresent_;
  std::vector<std::uint64_t> filterIds_;
  DialogHeader* header_ = nullptr;
  wxTextCtrl* nameField_ = nullptr;
  PathInput* pathField_ = nullptr;
  wxChoice* filterChoice_ = nullptr;
  wxButton* newButton_ = nullptr;
  wxButton* editButton_ = nullptr;
  wxStaticText* messageText_ = nullptr;
  PanelTab result_;
};

}  // namespace tsl
