// The question a file operation asks when permissions stand in its way: it names the entry,
// says what blocks the operation and asks whether to adjust the permissions. Ctrl+E copies
// the entry's name, Ctrl+F its full path.
#pragma once

#include "core/permission_fixer.h"
#include "ui/dialog_button_keys.h"

#include <wx/dialog.h>
#include <wx/string.h>

#include <string>
#include <vector>

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace tsl {

class PermissionFixDialog : public wxDialog {
 public:
  // path is the entry's file-system bytes; verb fits the messages ("copy", "move", "change",
  // "delete").
  PermissionFixDialog(wxWindow* parent, const wxColour& colour, FixKind kind,
                      const std::string& path, const wxString& verb);
  ~PermissionFixDialog() override;

  // Runs the dialog modally and returns the answer; closing it without one is Cancel.
  FixAnswer ask();

  // The path as the field shows it: whole up to 50 characters, else "…" and its last 49.
  static wxString shownPath(const wxString& path);

  // What is on screen, for the tests.
  wxTextCtrl* pathControl() const { return pathField_; }
  wxStaticText* problemLabel() const { return problemText_; }
  wxStaticText* questionLabel() const { return questionText_; }
  const std::vector<wxButton*>& buttonList() const { return buttons_; }
  int currentButton() const { return buttonKeys_.currentIndex(); }

 private:
  void answerWith(FixAnswer answer);
  void onKey(wxKeyEvent& event);

  wxString path_;  // the entry as a toolkit string (file-name form, lossless)
  wxString name_;  // its last component
  wxTextCtrl* pathField_ = nullptr;
  wxStaticText* problemText_ = nullptr;
  wxStaticText* questionText_ = nullptr;
  std::vector<wxButton*> buttons_;
  DialogButtonKeys buttonKeys_;
  FixAnswer answer_ = FixAnswer::Cancel;
  bool answered_ = false;
};

}  // namespace tsl
