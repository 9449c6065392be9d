// The Preferences dialog: three notebook pages whose controls change their preference the moment
// they are used and let the main window follow at once. There is nothing to confirm or undo;
// the main window saves the settings once the dialog has closed.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <initializer_list>

class wxBoxSizer;
class wxCheckBox;
class wxCommandEvent;
class wxKeyEvent;
class wxNotebook;
class wxRadioButton;
class wxRect;
class wxSize;
class wxSizer;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

namespace tsl {

class PanelManager;
class ToggleSwitch;

// A radio button with the default position, size and validator.
wxRadioButton* makeRadioButton(wxWindow* parent, const char* label, long style);
// The windows side by side, each centred, without borders: one line of help text made of pieces.
wxSizer* makeInlineRow(std::initializer_list<wxWindow*> windows);
// A piece of help text that is something to type: fixed-width and coloured.
wxStaticText* makeCodeLabel(wxWindow* parent, const wxString& text);

class ConfigDialog : public wxDialog {
 public:
  // panels may be null: every preference still changes, only the panels are not told.
  ConfigDialog(wxWindow* parent, PanelManager* panels);

  // Every preference the dialog shows back to its default, the main window refreshed and the
  // controls showing the defaults (Shift+F9).
  void resetDefaults();
  // Shows the current preferences in every control that exists, raising none of their handlers.
  void syncControls();

  // Stores the theme (a Theme code) and asks the toolkit to apply it, telling the user when it
  // could not.
  void applyTheme(int code);
  // Lets the user choose panel colour index in the colour dialog.
  void pickPanelColour(int index);

  // The Colours page's controls, null until the page is built; for tests and screenshots.
  const std::array<wxRadioButton*, 3>& themeButtons() const { return themeRadios_; }
  const std::array<wxWindow*, 4>& colourSwatches() const { return colourSwatches_; }

 private:
  void onCharHook(wxKeyEvent& event);
  // Gives the dialog sizer, whose contents need more than the work area, the area's size at
  // most, the pages scrolling through what does not fit.
  void fitWorkArea(wxNotebook* notebook, wxSizer* sizer, wxSize needed, const wxRect& area);

  wxWindow* buildDisplayPage(wxWindow* notebook);
  wxWindow* buildOptionsPage(wxWindow* notebook);
  wxWindow* buildColoursPage(wxWindow* notebook);

  // Display page.
  void syncFontControls();
  void applyFontSpins();
  // The panels and separate windows take new font sizes, when the sizes in force changed.
  void rescaleAfterFontChange(int primaryBefore, int tabBefore);
  void onFixedWidthName(wxCommandEvent& event);
  void onIndividualFontSizes(wxCommandEvent& event);
  void onSummaryLine(wxCommandEvent& event);
  void onGroupSeparator(wxCommandEvent& event);
  // Options page.
  void onLiveUpdate(wxCommandEvent& event);
  void commitAutoCollapseDirs();
  void chooseTerminal();
  // The list field shows the patterns, one a line, and is usable only while they apply.
  void showAutoCollapseDirs();
  // Colours page.
  void paintSwatch(int index);

  // Lengths in the dialog's scaled units, fixed when the dialog is built.
  int units(int length) const;
  // The main window hears of new system colours; the dialog repaints itself instead.
  void announceSystemColours() const;
  static void applyFontScaleToPopups();

  PanelManager* panels_ = nullptr;
  // The dialog font size when the dialog was built: its lengths do not follow a size changed
  // while it is open.
  int pointSize_ = 0;

  // --- Display page
  ToggleSwitch* textModeSwitch_ = nullptr;
  ToggleSwitch* htmlModeSwitch_ = nullptr;
  wxRadioButton* toolbarTop_ = nullptr;
  wxRadioButton* toolbarBottom_ = nullptr;
  wxRadioButton* toolbarLeft_ = nullptr;
  wxRadioButton* toolbarMiddle_ = nullptr;
  wxRadioButton* toolbarRight_ = nullptr;
  wxCheckBox* fixedWidthNameCheck_ = nullptr;
  std::array<wxRadioButton*, 3> functionBarRadios_{};  // off, classic, modern
  wxSpinCtrl* primarySizeSpin_ = nullptr;
  wxSpinCtrl* tabSizeSpin_ = nullptr;
  wxSpinCtrl* dialogSizeSpin_ = nullptr;
  wxCheckBox* individualSizesCheck_ = nullptr;
  wxBoxSizer* perAreaRow_ = nullptr;
  wxCheckBox* summaryLineCheck_ = nullptr;
  ToggleSwitch* sizeDisplaySwitch_ = nullptr;
  wxCheckBox* groupSeparatorCheck_ = nullptr;
  std::array<wxRadioButton*, 4> sortRadios_{};      // by sort mode code
  std::array<wxRadioButton*, 4> iconSizeRadios_{};  // by icon size code
  wxCheckBox* iconThumbnailsCheck_ = nullptr;
  wxCheckBox* listThumbnailsCheck_ = nullptr;

  // --- Options page
  wxCheckBox* caseInsensitiveTextCheck_ = nullptr;
  wxCheckBox* caseInsensitiveRegexCheck_ = nullptr;
  wxCheckBox* liveUpdateCheck_ = nullptr;
  wxCheckBox* autoAcceptCheck_ = nullptr;
  wxCheckBox* comparePermissionsCheck_ = nullptr;
  wxCheckBox* deleteToTrashCheck_ = nullptr;
  wxCheckBox* optimizeWorkloadCheck_ = nullptr;
  wxCheckBox* warnElevatedCheck_ = nullptr;
  wxCheckBox* showNetworkCheck_ = nullptr;
  wxCheckBox* autoCollapseCheck_ = nullptr;
  wxRadioButton* enterRegisteredRadio_ = nullptr;
  wxRadioButton* enterInternalRadio_ = nullptr;
  ToggleSwitch* selectionModeSwitch_ = nullptr;
  ToggleSwitch* historyOrderSwitch_ = nullptr;
  wxTextCtrl* terminalField_ = nullptr;
  wxTextCtrl* autoCollapseField_ = nullptr;

  // --- Colours page
  std::array<wxRadioButton*, 3> themeRadios_{};  // by theme code
  std::array<wxWindow*, 4> colourSwatches_{};    // by colour index
};

}  // namespace tsl
