#include "app/config_dialog.h"

#include "core/preferences.h"
#include "panel/panel_manager.h"
#include "platform/launch.h"
#include "session/appearance.h"
#include "ui/dialog_metrics.h"
#include "ui/popup_window.h"
#include "ui/toggle_switch.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace tsl {

namespace {

constexpr int kConfigBorder = 12;
constexpr int kConfigMinClientWidth = 460;
constexpr int kConfigMinClientHeight = 300;

void setCheckQuietly(wxCheckBox* box, bool value) {
  // SetValue raises no event, so no handler runs while the controls are brought in step.
  if (box && box->GetValue() != value) box->SetValue(value);
}

void setRadioQuietly(wxRadioButton* radio, bool value) {
  if (radio && value && !radio->GetValue()) radio->SetValue(true);
}

void setSwitchQuietly(ToggleSwitch* toggle, bool value) {
  if (toggle) toggle->setValue(value);
}

}  // namespace

// Views, editors and other separate windows read the font sizes only when they lay out; after a
// size changed they must be told.
void ConfigDialog::applyFontScaleToPopups() {
  for (wxWindow* window : wxTopLevelWindows) {
    if (auto* popup = dynamic_cast<PopupWindow*>(window)) popup->applyFontScale();
  }
}

// The main window answers a system-colour change by letting its panels take the new colours and
// repainting everything; a theme change is one for it.
void ConfigDialog::announceSystemColours() const {
  if (!wxTheApp) return;
  wxWindow* top = wxTheApp->GetTopWindow();
  if (!top || top == this) return;
  wxSysColourChangedEvent event;
  event.SetId(0);
  top->GetEventHandler()->ProcessEvent(event);
}

ConfigDialog::ConfigDialog(wxWindow* parent, PanelManager* panels)
    : wxDialog(parent, wxID_ANY, "Preferences", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "dialog"),
      panels_(panels),
      pointSize_(dialogPointSize()) {
  wxFont font = GetFont();
  font.SetPointSize(pointSize_);
  SetFont(font);

  auto* notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
  notebook->AddPage(buildDisplayPage(notebook), "Display");
  notebook->AddPage(buildOptionsPage(notebook), "Options");
  notebook->AddPage(buildColoursPage(notebook), "Colours");

  auto* hint = new wxStaticText(
      this, wxID_ANY, wxString::FromUTF8("Shift+F9  \u2014  reset all settings to defaults"),
      wxDefaultPosition, wxDefaultSize, 0, "staticText");
  hint->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));

  const int border = units(kConfigBorder);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(notebook, 1, wxEXPAND | wxALL, border);
  sizer->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                              "staticLine"),
             0, wxEXPAND | wxLEFT | wxRIGHT, border);
  sizer->Add(hint, 0, wxALL, border);
  SetSizerAndFit(sizer);

  const wxSize fitted = GetSize();
  SetClientSize(std::max(fitted.x, units(kConfigMinClientWidth)),
                std::max(fitted.y, units(kConfigMinClientHeight)));
  const wxSize final = GetSize();
  SetMinSize(final);
  SetMaxSize(final);
  Centre(wxBOTH);

  Bind(wxEVT_CHAR_HOOK, &ConfigDialog::onCharHook, this);
}

int ConfigDialog::units(int length) const {
  return FromDIP(wxRound(static_cast<double>(length) * pointSize_ / defaultGuiFontPointSize()));
}

void ConfigDialog::onCharHook(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  if (code == WXK_F9 && event.ShiftDown()) {
    resetDefaults();
    return;
  }
  if (code == WXK_ESCAPE) {
    EndModal(wxID_OK);
    return;
  }
  event.Skip();
}

void ConfigDialog::resetDefaults() {
  compactListings = true;
  fixedWidthName = true;
  summaryLine = true;
  functionBarMode = FunctionBarMode::Classic;
  sizeDisplay = SizeDisplay::Human;
  sizeGroupSeparator = false;
  richTextDefault = true;
  htmlFullRender = true;
  sortMode = SortMode::UpperFirst;
  iconSize = IconSize::Normal;
  iconThumbnails = true;
  listThumbnails = false;
  primaryFontSize = kDefaultPrimaryFontSize;
  individualFontSizes = false;
  caseInsensitiveText = true;
  caseInsensitiveRegex = false;
  selectionMode = SelectionMode::System;
  enterOpensInternally = false;
  liveUpdate = true;
  autoAcceptCompletion = false;
  compareIncludePermissions = false;
  deleteToTrash = true;
  optimizeWorkload = true;
  warnElevated = true;
  showNetworkInDriveList = true;
  historyNewestTop = false;
  terminalCommand = defaultTerminal();
  autoCollapseGit = true;
  setAutoCollapseDirs(defaultAutoCollapseDirs());
  appFolderEnterLaunches = true;
  theme = Theme::System;
  resetPanelColours();

  // Whether the desktop lets the program follow it is of no interest here: the reset says
  // nothing either way.
  if (wxTheApp) setAppAppearance(Theme::System);
  announceSystemColours();

  if (panels_) {
    panels_->applyPreferences();
    panels_->applyPanelColours();
    panels_->rewatchPanels();
    panels_->resortPanels();
    panels_->applyFontScale();
  }
  applyFontScaleToPopups();
  syncControls();
}

void ConfigDialog::syncControls() {
  syncFontControls();

  setSwitchQuietly(textModeSwitch_, !richTextDefault);
  setSwitchQuietly(htmlModeSwitch_, !htmlFullRender);
  setCheckQuietly(fixedWidthNameCheck_, fixedWidthName);
  setRadioQuietly(functionBarRadios_[static_cast<int>(functionBarMode) % 3], true);
  setCheckQuietly(summaryLineCheck_, summaryLine);
  setSwitchQuietly(sizeDisplaySwitch_, sizeDisplay == SizeDisplay::Machine);
  setCheckQuietly(groupSeparatorCheck_, sizeGroupSeparator);
  if (groupSeparatorCheck_) groupSeparatorCheck_->Enable(sizeDisplay == SizeDisplay::Machine);
  setRadioQuietly(sortRadios_[static_cast<int>(sortMode) % 4], true);
  setRadioQuietly(iconSizeRadios_[static_cast<int>(iconSize) % 4], true);
  setCheckQuietly(iconThumbnailsCheck_, iconThumbnails);
  setCheckQuietly(listThumbnailsCheck_, listThumbnails);

  setCheckQuietly(caseInsensitiveTextCheck_, caseInsensitiveText);
  setCheckQuietly(caseInsensitiveRegexCheck_, caseInsensitiveRegex);
  setSwitchQuietly(selectionModeSwitch_, selectionMode == SelectionMode::Classic);
  setRadioQuietly(enterRegisteredRadio_, !enterOpensInternally);
  setRadioQuietly(enterInternalRadio_, enterOpensInternally);
  setCheckQuietly(liveUpdateCheck_, liveUpdate);
  setCheckQuietly(autoAcceptCheck_, autoAcceptCompletion);
  setCheckQuietly(comparePermissionsCheck_, compareIncludePermissions);
  setCheckQuietly(deleteToTrashCheck_, deleteToTrash);
  setCheckQuietly(optimizeWorkloadCheck_, optimizeWorkload);
  setCheckQuietly(warnElevatedCheck_, warnElevated);
  setCheckQuietly(showNetworkCheck_, showNetworkInDriveList);
  setSwitchQuietly(historyOrderSwitch_, historyNewestTop);
  if (terminalField_) terminalField_->ChangeValue(terminalCommand);
  setCheckQuietly(autoCollapseCheck_, autoCollapseGit);
  showAutoCollapseDirs();

  const int themeCode = std::clamp(static_cast<int>(theme), 0, 2);
  setRadioQuietly(themeRadios_[themeCode], true);
  for (wxWindow* swatch : colourSwatches_) {
    if (swatch) swatch->Refresh();
  }
}

}  // namespace tsl
