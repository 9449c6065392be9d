// The program's message box: every question and notice goes through ConfirmDialog::ask.
#pragma once

#include "ui/dialog_button_keys.h"

#include <wx/dialog.h>
#include <wx/string.h>

#include <vector>

class wxButton;
class wxCheckBox;

namespace tsl {

class ConfirmDialog : public wxDialog {
 public:
  // Shows the message with one button per label (an "&" marks a button's key; without one the
  // first letter is its key) and returns the index of the answer. defaultIndex names the
  // current button (the first when out of range); escapeIndex is the answer for Esc and the
  // close box (the last button when out of range; -1 with no buttons). A non-empty checkLabel
  // adds a check box whose state checkState, when not null, gives and receives.
  static int ask(wxWindow* parent, const wxString& message, const std::vector<wxString>& labels,
                 int defaultIndex, int escapeIndex, const wxString& checkLabel = wxString(),
                 bool* checkState = nullptr);

  ~ConfirmDialog() override;

  // The character after the first "&" of the check box's label; 0 without a check box, an
  // "&", or a character after it.
  wxChar checkMnemonic() const;

  // What is on screen while the dialog is open, in label order.
  const std::vector<wxButton*>& buttonList() const { return buttons_; }
  wxCheckBox* checkBoxControl() const { return checkBox_; }
  int currentButton() const { return keys_.currentIndex(); }

 private:
  ConfirmDialog(wxWindow* parent, const wxString& message, const std::vector<wxString>& labels,
                int defaultIndex, int escapeIndex, const wxString& checkLabel, bool checked);

  void finish(int answer);

  std::vector<wxButton*> buttons_;
  wxCheckBox* checkBox_ = nullptr;
  int escapeIndex_ = -1;
  int result_ = -1;
  DialogButtonKeys keys_;
};

}  // namespace tsl
