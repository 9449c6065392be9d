// The dialog in which the file types (MIME types) of a file-type condition are chosen: every
// type the program knows, narrowed by a typed extension or part of a type name, or the types
// of the extensions listed in the panels.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

#include <vector>

class wxButton;
class wxCheckListBox;
class wxCommandEvent;
class wxTextCtrl;

namespace tsl {

class FileTypesDialog : public wxDialog {
 public:
  // Shows the dialog modally. On OK replaces chosen with the ticked types, sorted by character
  // codes, and returns true; otherwise leaves chosen alone and returns false. extensionsPresent
  // are lower-case extensions without the dot, as the panels list them.
  static bool pick(wxWindow* parent, std::vector<wxString>& chosen,
                   const std::vector<wxString>& extensionsPresent);

  ~FileTypesDialog() override;

  wxCheckListBox* listBox() const { return list_; }
  wxTextCtrl* searchField() const { return search_; }
  wxButton* detectButton() const { return detect_; }

 private:
  FileTypesDialog(wxWindow* parent, const std::vector<wxString>& chosen,
                  const std::vector<wxString>& extensionsPresent);

  void collectChecks();
  void rebuildList(bool chosenFirst);
  void onOk(wxCommandEvent& event);
  bool isChosen(const wxString& type) const;

  std::vector<wxString> chosen_;
  std::vector<wxString> shown_;
  std::vector<wxString> detected_;
  // false: the search field decides the rows; true: the detected types are listed.
  bool detectedView_ = false;
  wxCheckListBox* list_ = nullptr;
  wxTextCtrl* search_ = nullptr;
  wxButton* detect_ = nullptr;
};

}  // namespace tsl
