/*
 * Builds the options page of the configuration dialog and keeps its controls and the preferences
 * in step. Controls are created first, then filled from the current preferences, and only then
 * given handlers, which store each change as the user makes it. Some handlers also tell the panel
 * manager, when there is one, so that the panels follow at once. The list of collapsing
 * directories makes a round trip between one pattern per line in a text field and a list of
 * strings, while a chosen terminal reaches its preference by way of the text field.
 */
#include "app/config_dialog.h"

#include "core/preferences.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "platform/launch.h"
#include "ui/group_box.h"
#include "ui/toggle_switch.h"
#include "ui/ui_fonts.h"

#include <fmt/format.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>

#include <initializer_list>

namespace tsl {

namespace {

constexpr int kOptionsBorder = 12;
constexpr int kOptionsSmallGap = 6;
constexpr int kOptionsPairGap = 24;
constexpr int kOptionsColumnGap = 36;
constexpr int kOptionsFieldWidth = 360;
constexpr int kOptionsListExtraHeight = 10;
// Used both for the number in the page's hint and for the cut in commitAutoCollapseDirs, so the
// two stay in step.
constexpr std::size_t kOptionsCollapseLimit = 50;
const wxColour kOptionsCodeColour(60, 166, 196);

}  // namespace

// Windows stand in the order given and without gaps, so the blanks between words have to be part
// of the label texts. The caller must add the returned sizer to another one, which then owns it.
wxSizer* makeInlineRow(std::initializer_list<wxWindow*> windows) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (wxWindow* window : windows) row->Add(window, 0, wxALIGN_CENTER_VERTICAL);
  return row;
}

wxStaticText* makeCodeLabel(wxWindow* parent, const wxString& text) {
  auto* label = new wxStaticText(parent, wxID_ANY, text);
  label->SetForegroundColour(kOptionsCodeColour);
  const wxFont mono = makeMonoFont(0);
  // The font has to be set before the measuring below, because GetTextExtent uses the label's
  // current font.
  label->SetFont(mono);
  // The toolkit measures the label before the new face reaches it and would wrap the wider
  // fixed-width text into a second, hidden line: the size comes from the face itself.
  wxSize size = label->GetTextExtent(text);
  size.x += 1;
  // IncTo raises each dimension separately and never shrinks one: a text of 40 by 15 becomes 41 by
  // 15 with the extra pixel, and a best size of 38 by 17 then makes it 41 by 17.
  size.IncTo(label->GetBestSize());
  label->SetMinSize(size);
  label->SetSize(size);
  return label;
}

// Creates the controls that the other methods reach through members, so it has to run before they
// have anything to work on. Tab order follows the order in which sibling windows are created, not
// their place in the sizers; moving a creation therefore changes keyboard navigation even where
// the layout stays the same.
wxWindow* ConfigDialog::buildOptionsPage(wxWindow* notebook) {
  auto* page =
      new wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
  auto* rows = new wxBoxSizer(wxVERTICAL);
  const int border = units(kOptionsBorder);
  wxFont groupFont;
  {
    // Group titles read like the page's check boxes.
    auto* probe = new wxCheckBox(page, wxID_ANY, wxString());
    // wxFont is a reference-counted value, so this copy stays valid after the probe is destroyed.
    // The probe never enters a sizer and takes no room on the page.
    groupFont = probe->GetFont();
    probe->Destroy();
  }
  const auto plain = [](wxWindow* parent, const wxString& text) {
    return new wxStaticText(parent, wxID_ANY, text);
  };
  // A group at its natural width with room to its right.
  const auto addGroupRow = [&](wxWindow* group, int sides) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(group, 0);
    row->AddStretchSpacer(1);
    rows->Add(row, 0, wxEXPAND | sides, border);
  };

  // 1: searching.
  wxSizer* searchInner = nullptr;
  // The returned window is the parent for the group's controls, while the sizer handed back
  // through the pointer lays them out; each group below uses both in this way.
  wxWindow* searchGroup = makeGroupBox(page, "Searching", &searchInner, groupFont);
  caseInsensitiveTextCheck_ =
      new wxCheckBox(searchGroup, wxID_ANY, "Case Insensitive Normal Search");
  caseInsensitiveRegexCheck_ =
      new wxCheckBox(searchGroup, wxID_ANY, "Case Insensitive Regex Search");
  auto* searchRow = new wxBoxSizer(wxHORIZONTAL);
  searchRow->Add(caseInsensitiveTextCheck_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                 units(kOptionsPairGap));
  searchRow->Add(caseInsensitiveRegexCheck_, 0, wxALIGN_CENTER_VERTICAL);
  searchInner->Add(searchRow);
  addGroupRow(searchGroup, wxALL);

  // 2: the right column's groups come first in the keyboard order.
  wxSizer* selectionInner = nullptr;
  wxWindow* selectionGroup = makeGroupBox(page, "Selection", &selectionInner, groupFont);
  // True stands for the second label, here Classic; the initial value and onChange both rely on
  // this order of the labels.
  selectionModeSwitch_ = new ToggleSwitch(selectionGroup, "System", "Classic");
  auto* selectionRow = new wxBoxSizer(wxHORIZONTAL);
  selectionRow->Add(plain(selectionGroup, "Selection Mode:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                    border);
  selectionRow->Add(selectionModeSwitch_, 0, wxALIGN_CENTER_VERTICAL);
  selectionInner->Add(selectionRow);

  wxSizer* enterInner = nullptr;
  wxWindow* enterGroup =
      makeGroupBox(page, "Enter Opens with (Shift reverses)", &enterInner, groupFont);
  // wxRB_GROUP opens a new group and the next radio button joins it, so choosing one clears the
  // other. A further choice would have to be created after these without the style.
  enterRegisteredRadio_ = new wxRadioButton(enterGroup, wxID_ANY, "Registered Application",
                                            wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  enterInternalRadio_ = new wxRadioButton(enterGroup, wxID_ANY, "Internal Viewer");
  enterInner->Add(enterRegisteredRadio_);
  enterInner->Add(enterInternalRadio_, 0, wxTOP, units(kOptionsSmallGap));

  auto* left = new wxBoxSizer(wxVERTICAL);
  left->AddSpacer(selectionGroup->GetCharHeight() / 2);
  const auto leftCheck = [&](wxCheckBox*& member, const wxString& label) {
    member = new wxCheckBox(page, wxID_ANY, label);
    // The count is taken before the new item goes in, and the spacer above is already one item.
    // The first check box sees 1 and gets no top border; the second sees 2 and gets one, as do
    // those after it.
    left->Add(member, 0, left->GetItemCount() > 1 ? wxTOP : 0, border);
  };
  leftCheck(liveUpdateCheck_, "Watch Directories for Changes");
  leftCheck(autoAcceptCheck_, "Auto-Accept Unique Completions");
  leftCheck(comparePermissionsCheck_, "Include Permissions in Directory Comparison");
  leftCheck(deleteToTrashCheck_, fmt::format("Delete to {}", "Trash"));
  leftCheck(optimizeWorkloadCheck_, "Intelligently Optimize Workload");
  leftCheck(warnElevatedCheck_, "Warn When Running With Full Privileges");
  leftCheck(showNetworkCheck_, "Show Network in Drive List");

  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(selectionGroup, 0, wxEXPAND);
  right->Add(enterGroup, 0, wxEXPAND | wxTOP, border);
  // The left column is added first although its check boxes were created after the right column's
  // groups: the sizer decides only where things appear.
  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  columns->Add(left, 0);
  columns->Add(right, 0, wxLEFT, units(kOptionsColumnGap));
  columns->AddStretchSpacer(1);
  rows->Add(columns, 0, wxEXPAND | wxALL, border);

  // 3: history order.
  historyOrderSwitch_ = new ToggleSwitch(page, wxString::FromUTF8("Oldest \u2192 Newest"),
                                         wxString::FromUTF8("Newest \u2192 Oldest"));
  auto* historyRow = new wxBoxSizer(wxHORIZONTAL);
  historyRow->Add(plain(page, "Directory History Display:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                  border);
  historyRow->Add(historyOrderSwitch_, 0, wxALIGN_CENTER_VERTICAL);
  rows->Add(historyRow, 0, wxALL, border);

  // 4: terminal.
  wxSizer* terminalInner = nullptr;
  wxWindow* terminalGroup = makeGroupBox(page, "Terminal", &terminalInner, groupFont);
  terminalField_ = new wxTextCtrl(terminalGroup, wxID_ANY, wxString(), wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "text");
  terminalField_->SetMinSize(wxSize(units(kOptionsFieldWidth), -1));
  auto* choose = new wxButton(terminalGroup, wxID_ANY, wxString::FromUTF8("Choose\u2026"));
  auto* terminalRow = new wxBoxSizer(wxHORIZONTAL);
  terminalRow->Add(terminalField_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, border);
  terminalRow->Add(choose, 0, wxALIGN_CENTER_VERTICAL);
  terminalInner->Add(terminalRow, 0, wxEXPAND);
  terminalInner->Add(makeInlineRow({plain(terminalGroup, "Empty runs the system's terminal. "),
                                    makeCodeLabel(terminalGroup, "{}"),
                                    plain(terminalGroup, " stands for the directory;")}),
                     0, wxTOP, units(kOptionsSmallGap));
  terminalInner->Add(plain(terminalGroup, "a command without it simply starts there."));
  addGroupRow(terminalGroup, wxLEFT | wxRIGHT | wxTOP);

  // 5: directories the tree collapses by itself.
  wxSizer* collapseInner = nullptr;
  wxWindow* collapseGroup =
      makeGroupBox(page, "Directory Auto-Collapse", &collapseInner, groupFont);
  autoCollapseCheck_ =
      new wxCheckBox(collapseGroup, wxID_ANY, "Auto-Collapse the Following Directories:");
  autoCollapseField_ = new wxTextCtrl(collapseGroup, wxID_ANY, wxString(), wxDefaultPosition,
                                      wxDefaultSize, wxTE_MULTILINE, wxDefaultValidator, "text");
  // Room for four lines plus a scaled extra: with a character height of 16 and an extra of 10
  // pixels, the minimum height is 4 * 16 + 10 = 74.
  autoCollapseField_->SetMinSize(
      wxSize(units(kOptionsFieldWidth),
             4 * autoCollapseField_->GetCharHeight() + units(kOptionsListExtraHeight)));
  collapseInner->Add(autoCollapseCheck_);
  collapseInner->Add(autoCollapseField_, 0, wxTOP, border);
  collapseInner->Add(
      makeInlineRow({plain(collapseGroup, fmt::format("One glob pattern per line, up to {}. A bare "
                                                      "name (",
                                                      kOptionsCollapseLimit)),
                     makeCodeLabel(collapseGroup, ".git"),
                     plain(collapseGroup, ") matches at any depth.")}),
      0, wxTOP, units(kOptionsSmallGap));
  collapseInner->Add(makeInlineRow(
      {plain(collapseGroup, "A path ("), makeCodeLabel(collapseGroup, "/tmp"),
       plain(collapseGroup, ") matches exactly. "), makeCodeLabel(collapseGroup, "**"),
       plain(collapseGroup, " crosses directories.")}));
  addGroupRow(collapseGroup, wxALL);

  // The page now owns this sizer and those nested in it, and each control belongs to its parent
  // window, so nothing created here needs an explicit delete.
  page->SetSizer(rows);

  // The values go in before any handler is bound: building the page changes nothing.
  caseInsensitiveTextCheck_->SetValue(caseInsensitiveText);
  caseInsensitiveRegexCheck_->SetValue(caseInsensitiveRegex);
  selectionModeSwitch_->setValue(selectionMode == SelectionMode::Classic);
  (enterOpensInternally ? enterInternalRadio_ : enterRegisteredRadio_)->SetValue(true);
  liveUpdateCheck_->SetValue(liveUpdate);
  autoAcceptCheck_->SetValue(autoAcceptCompletion);
  comparePermissionsCheck_->SetValue(compareIncludePermissions);
  deleteToTrashCheck_->SetValue(deleteToTrash);
  optimizeWorkloadCheck_->SetValue(optimizeWorkload);
  warnElevatedCheck_->SetValue(warnElevated);
  showNetworkCheck_->SetValue(showNetworkInDriveList);
  historyOrderSwitch_->setValue(historyNewestTop);
  // ChangeValue sends no text event, unlike SetValue, so loading the field can never count as an
  // edit.
  terminalField_->ChangeValue(terminalCommand);
  // An emptied field then says which terminal runs.
  if (const wxString system = systemTerminal(); !system.empty()) terminalField_->SetHint(system);
  autoCollapseCheck_->SetValue(autoCollapseGit);
  showAutoCollapseDirs();

  // The handler keeps a reference to the preference itself, not to the parameter, so it works
  // after bindFlag returns, but the preference must outlive the check box. No panel is told;
  // options that need that have handlers of their own.
  const auto bindFlag = [](wxCheckBox* box, bool& preference) {
    box->Bind(wxEVT_CHECKBOX,
              [&preference](wxCommandEvent& event) { preference = event.IsChecked(); });
  };
  bindFlag(caseInsensitiveTextCheck_, caseInsensitiveText);
  bindFlag(caseInsensitiveRegexCheck_, caseInsensitiveRegex);
  // The mode is stored before the panels are told, so they find the new value. Without a panel
  // manager the preference still changes.
  selectionModeSwitch_->onChange = [this](bool classic) {
    selectionMode = classic ? SelectionMode::Classic : SelectionMode::System;
    if (panels_) panels_->applySelectionMode();
  };
  // A radio button reports only when it becomes the selected one, so each handler can store a
  // constant without looking at the event.
  enterRegisteredRadio_->Bind(wxEVT_RADIOBUTTON,
                              [](wxCommandEvent&) { enterOpensInternally = false; });
  enterInternalRadio_->Bind(wxEVT_RADIOBUTTON,
                            [](wxCommandEvent&) { enterOpensInternally = true; });
  liveUpdateCheck_->Bind(wxEVT_CHECKBOX, &ConfigDialog::onLiveUpdate, this);
  bindFlag(autoAcceptCheck_, autoAcceptCompletion);
  bindFlag(comparePermissionsCheck_, compareIncludePermissions);
  bindFlag(deleteToTrashCheck_, deleteToTrash);
  // Switching the option off makes every existing panel drop its directory totals; switching it on
  // leaves them alone. An index without a panel is skipped.
  optimizeWorkloadCheck_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
    optimizeWorkload = event.IsChecked();
    if (optimizeWorkload || !panels_) return;
    for (int index = 0; index < panels_->panelCount(); ++index) {
      if (Panel* panel = panels_->panelAt(index)) panel->measuring().forgetDirectoryTotals();
    }
  });
  bindFlag(warnElevatedCheck_, warnElevated);
  showNetworkCheck_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
    showNetworkInDriveList = event.IsChecked();
    if (panels_) panels_->applyPreferences();
  });
  historyOrderSwitch_->onChange = [](bool newestTop) { historyNewestTop = newestTop; };
  terminalField_->Bind(wxEVT_TEXT,
                       [this](wxCommandEvent&) { terminalCommand = terminalField_->GetValue(); });
  choose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { chooseTerminal(); });
  autoCollapseCheck_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
    autoCollapseGit = event.IsChecked();
    autoCollapseField_->Enable(autoCollapseGit);
    if (panels_) panels_->applyPreferences();
  });
  // Storing the list at every edit keeps the preference current even if the field never loses the
  // focus.
  autoCollapseField_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { commitAutoCollapseDirs(); });
  autoCollapseField_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    // Patterns are compiled once the user is done with the list, not at every keystroke.
    commitAutoCollapseDirs();
    if (panels_) panels_->applyPreferences();
    // Focus events must be skipped, or the native control misses the loss of focus and may
    // misbehave.
    event.Skip();
  });
  return page;
}

// Sets the flag before asking the panels to watch again, so that the new value is in place when
// they do.
void ConfigDialog::onLiveUpdate(wxCommandEvent& event) {
  liveUpdate = event.IsChecked();
  if (panels_) panels_->rewatchPanels();
}

// Turns the field's lines into the stored list: blanks around a pattern are cut, and empty lines
// neither enter the list nor count towards the limit. For example, "  .git ", an empty line and
// "/tmp" give two patterns. Reading stops at 50 patterns; the field keeps its text as typed, and
// duplicates are passed on.
void ConfigDialog::commitAutoCollapseDirs() {
  if (!autoCollapseField_) return;
  std::vector<wxString> patterns;
  wxStringTokenizer lines(autoCollapseField_->GetValue(), "\n");
  while (lines.HasMoreTokens() && patterns.size() < kOptionsCollapseLimit) {
    wxString line = lines.GetNextToken();
    line.Trim(false).Trim(true);
    if (!line.empty()) patterns.push_back(line);
  }
  setAutoCollapseDirs(std::move(patterns));
}

// The reverse of commitAutoCollapseDirs: joins the patterns with line breaks between them and none
// at the end, so an empty list gives an empty field. ChangeValue keeps this from triggering a
// commit. The field can be edited only while auto-collapsing is on.
void ConfigDialog::showAutoCollapseDirs() {
  if (!autoCollapseField_) return;
  wxString text;
  for (const wxString& pattern : autoCollapseDirs()) {
    if (!text.empty()) text += '\n';
    text += pattern;
  }
  autoCollapseField_->ChangeValue(text);
  autoCollapseField_->Enable(autoCollapseGit);
}

// Lets the user pick an existing file, starting in /usr/bin, and puts it into the terminal field,
// replacing the whole command, arguments included. Cancelling leaves field and preference
// untouched.
void ConfigDialog::chooseTerminal() {
  if (!terminalField_) return;
  wxFileDialog dialog(this, "Choose a Terminal", "/usr/bin", wxString(), "All files (*)|*",
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize,
                      "filedlg");
  if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty()) return;
  // Through the field's own handler, so that the preference and the field cannot disagree.
  // The setting is split into words when a terminal starts: a path with blanks or quotes goes
  // in quoted, or only its first piece would be taken for the program.
  terminalField_->SetValue(terminalProgramWord(dialog.GetPath()));
  // Typing then continues behind the program, where arguments such as {} belong.
  terminalField_->SetInsertionPointEnd();
}

}  // namespace tsl
