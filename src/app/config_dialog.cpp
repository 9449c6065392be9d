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
#include <wx/display.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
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

// Scrolls as little as shows the whole of window, or its top left part where it is larger than
// the view; a window outside the scrolled one is left alone.
void scrollIntoView(wxScrolledWindow* scroller, wxWindow* window) {
  if (!window || window == scroller) return;
  for (wxWindow* up = window->GetParent(); up != scroller; up = up->GetParent()) {
    if (!up || up->IsTopLevel()) return;
  }
  int unitX = 1;
  int unitY = 1;
  scroller->GetScrollPixelsPerUnit(&unitX, &unitY);
  unitX = std::max(unitX, 1);
  unitY = std::max(unitY, 1);
  const wxPoint start = scroller->CalcUnscrolledPosition(wxPoint(0, 0));
  const wxSize view = scroller->GetClientSize();
  const wxRect rect(
      scroller->CalcUnscrolledPosition(scroller->ScreenToClient(window->GetScreenPosition())),
      window->GetSize());
  // The new start along one axis, in scroll units: rounded towards the window.
  const auto along = [](int first, int extent, int from, int room, int unit) {
    if (first < from || extent > room) return first / unit;
    if (first + extent > from + room) return (first + extent - room + unit - 1) / unit;
    return from / unit;
  };
  scroller->Scroll(along(rect.x, rect.width, start.x, view.x, unitX),
                   along(rect.y, rect.height, start.y, view.y, unitY));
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

  // The notebook sizes its pages only once the toolkit first places it, and a page laid out no
  // sooner than that would place its controls at their initial sizes first, some of them too
  // small for the toolkit; laid out now, they already have their sizes.
  for (size_t index = 0; index < notebook->GetPageCount(); ++index) {
    wxWindow* page = notebook->GetPage(index);
    page->SetSize(page->GetBestSize());
  }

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

  int display = wxDisplay::GetFromWindow(parent ? parent : this);
  if (display == wxNOT_FOUND) display = 0;
  const wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
  wxSize needed = sizer->CalcMin();
  needed.IncTo(wxSize(units(kConfigMinClientWidth), units(kConfigMinClientHeight)));
  needed += GetSize() - GetClientSize();
  if (needed.x > area.width || needed.y > area.height) {
    fitWorkArea(notebook, sizer, needed, area);
  } else {
    SetSizerAndFit(sizer);
    const wxSize fitted = GetSize();
    SetClientSize(std::max(fitted.x, units(kConfigMinClientWidth)),
                  std::max(fitted.y, units(kConfigMinClientHeight)));
    const wxSize final = GetSize();
    SetMinSize(final);
    SetMaxSize(final);
    Centre(wxBOTH);
  }

  Bind(wxEVT_CHAR_HOOK, &ConfigDialog::onCharHook, this);
}

// Only a dialog too large for the screen gets scrolled pages: a scrolled window lays out and
// sizes its contents differently from a plain page, and where everything fits the pages stay
// exactly as they are.
void ConfigDialog::fitWorkArea(wxNotebook* notebook, wxSizer* sizer, wxSize needed,
                               const wxRect& area) {
  wxSize pageBest;
  for (size_t index = 0; index < notebook->GetPageCount(); ++index)
    pageBest.IncTo(notebook->GetPage(index)->GetBestSize());
  // A scroll bar takes room of its own beside what overflows the other way.
  if (needed.y > area.height) {
    needed.x += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    pageBest.x += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  }
  if (needed.x > area.width) {
    needed.y += wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
    pageBest.y += wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
  }
  const wxSize overflow(std::max(0, needed.x - area.width), std::max(0, needed.y - area.height));
  needed -= overflow;
  // What the pages get of the dialog; a scrolled window adds its scroll bars to its minimum.
  wxSize pageRoom = pageBest - overflow;
  pageRoom.DecBy(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this),
                 wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this));
  pageRoom.IncTo(wxSize(units(kConfigBorder), units(kConfigBorder)));

  const int selected = notebook->GetSelection();
  for (size_t index = 0; index < notebook->GetPageCount(); ++index) {
    wxWindow* page = notebook->GetPage(index);
    const wxString title = notebook->GetPageText(index);
    notebook->RemovePage(index);
    auto* scroller = new wxScrolledWindow(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxVSCROLL | wxHSCROLL | wxTAB_TRAVERSAL, "panel");
    page->Reparent(scroller);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(page, 1, wxEXPAND);
    scroller->SetSizer(column);
    scroller->SetScrollRate(units(8), units(8));
    // Its first layout would otherwise give the page no more than the window's own size.
    scroller->FitInside();
    // Asking for its whole contents, the page would hold the dialog at their size.
    scroller->SetMinSize(pageRoom);
    // The toolkit moves the focus without scrolling: a control reached by Tab is brought into
    // view once the focus has settled on it.
    scroller->Bind(wxEVT_CHILD_FOCUS, [scroller](wxChildFocusEvent& event) {
      event.Skip();
      scroller->CallAfter([scroller] { scrollIntoView(scroller, wxWindow::FindFocus()); });
    });
    notebook->InsertPage(index, scroller, title);
  }
  notebook->ChangeSelection(selected == wxNOT_FOUND ? 0 : selected);

  SetSizer(sizer);
  SetMinSize(wxDefaultSize);
  SetMaxSize(wxDefaultSize);
  SetSizeHints(needed, needed);
  SetSize(needed);
  Layout();
  Centre(wxBOTH);
  // Centred on a window near the screen's edge, the dialog would stick out of the screen.
  wxPoint corner = GetPosition();
  corner.x = std::clamp(corner.x, area.x, std::max(area.x, area.GetRight() + 1 - needed.x));
  corner.y = std::clamp(corner.y, area.y, std::max(area.y, area.GetBottom() + 1 - needed.y));
  Move(corner);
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
  // Ctrl+PgDn and Ctrl+PgUp turn the pages wherever the keyboard is: a page that scrolls would
  // take them once Tab has moved into it, and scroll itself sideways.
  if ((code == WXK_PAGEDOWN || code == WXK_PAGEUP) && event.GetModifiers() == wxMOD_CONTROL) {
    if (auto* notebook = dynamic_cast<wxNotebook*>(FindWindow("notebook"))) {
      notebook->AdvanceSelection(code == WXK_PAGEDOWN);
      return;
    }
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
