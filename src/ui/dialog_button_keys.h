// One keyboard behaviour for a dialog's row of buttons: one button is current (drawn as the
// default), Tab and the arrows move among the enabled buttons with wrap-around, Enter and
// Space press the current one, and a letter presses the button whose mnemonic it is.
#pragma once

// wx/weakref.h uses the standard type traits without including them: wx/window.h first.
#include <wx/window.h>
#include <wx/weakref.h>

#include <vector>

class wxButton;
class wxKeyEvent;

namespace tsl {

class DialogButtonKeys {
 public:
  // Takes over the buttons (null ones dropped), puts them in reading order, creates the
  // invisible window that holds the focus until the first key moves it to a button, and makes
  // the first enabled button from initial on current. Call once, after the dialog's layout.
  // The object must live as long as the dialog's buttons are used through it.
  void attach(wxWindow* parent, std::vector<wxButton*> buttons, int initial);

  // True when the key was used; false when the dialog should let it go on.
  bool handleKey(const wxKeyEvent& event);

  // Presses a button as a click would; a disabled one only beeps. Out of range: nothing.
  void press(int index);

  // Index of the button whose mnemonic the key is (the character after its first "&", else
  // its first character), compared in upper case; -1 when none.
  int mnemonicIndex(int keyCode) const;

  // Makes the first enabled button current, searching from candidate away from the current
  // one and wrapping around; nothing changes when no button is enabled.
  void select(int candidate);

  int currentIndex() const { return current_; }
  const std::vector<wxButton*>& orderedButtons() const { return buttons_; }

 private:
  std::vector<wxButton*> buttons_;
  wxWeakRef<wxWindow> keySink_;
  int current_ = 0;
};

}  // namespace tsl
