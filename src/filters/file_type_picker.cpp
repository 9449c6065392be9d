/*
 * Lets the user tick MIME types in a list narrowed by a search text or by the detected types.
 * chosen_ carries the choice across the views, while shown_ gives the type of each list row, so
 * the ticks must be collected into chosen_ before shown_ and the rows are rebuilt. The dialog
 * edits its own copy of the choice, and the caller's vector is replaced only after OK.
 */
#include "filters/file_type_picker.h"

#include "model/mime_table.h"
#include "ui/dialog_metrics.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace tsl {

bool FileTypesDialog::pick(wxWindow* parent, std::vector<wxString>& chosen,
                           const std::vector<wxString>& extensionsPresent) {
  FileTypesDialog dialog(parent, chosen, extensionsPresent);
  if (dialog.ShowModal() != wxID_OK) return false;
  chosen = dialog.chosen_;
  return true;
}

FileTypesDialog::FileTypesDialog(wxWindow* parent, const std::vector<wxString>& chosen,
                                 const std::vector<wxString>& extensionsPresent)
    : chosen_(chosen) {
  for (const wxString& extension : extensionsPresent) {
    const std::vector<wxString>& types = mimeTypesForExtension(extension);
    detected_.insert(detected_.end(), types.begin(), types.end());
  }
  // Different extensions can yield the same type. unique drops only equal neighbours, so the sort
  // has to come first.
  std::sort(detected_.begin(), detected_.end());
  detected_.erase(std::unique(detected_.begin(), detected_.end()), detected_.end());

  // The base class was default-constructed, so the window exists only from here on; the font, the
  // lengths and the child controls all need it.
  Create(parent, wxID_ANY, "File Types", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
         "dialog");
  wxFont font = GetFont();
  font.SetPointSize(dialogPointSize());
  SetFont(font);
  const int gap = dialogLength(12, this);
  const int inner = dialogLength(6, this);

  auto* box = new wxBoxSizer(wxVERTICAL);
  auto* searchRow = new wxBoxSizer(wxHORIZONTAL);
  searchRow->Add(new wxStaticText(this, wxID_ANY, "Show types for:", wxDefaultPosition,
                                  wxDefaultSize, 0, "staticText"),
                 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, inner);
  search_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition,
                           wxSize(dialogLength(160, this), -1), 0, wxDefaultValidator, "text");
  searchRow->Add(search_, 0, wxALIGN_CENTER_VERTICAL);
  auto* hint = new wxStaticText(this, wxID_ANY, "an extension, or part of a type",
                                wxDefaultPosition, wxDefaultSize, 0, "staticText");
  hint->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  searchRow->Add(hint, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, inner);
  box->Add(searchRow, 0, wxALL, gap);

  list_ = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition,
                             wxSize(dialogLength(420, this), dialogLength(300, this)), 0, nullptr,
                             0, wxDefaultValidator, "listBox");
  box->Add(list_, 1, wxEXPAND | wxALL, gap);

  auto* bottomRow = new wxBoxSizer(wxHORIZONTAL);
  detect_ = new wxButton(this, wxID_ANY, "Detect", wxDefaultPosition, wxDefaultSize, 0,
                         wxDefaultValidator, "button");
  detect_->Enable(!detected_.empty());
  bottomRow->Add(detect_, 0, wxALIGN_CENTER_VERTICAL);
  bottomRow->AddStretchSpacer(1);
  bottomRow->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_VERTICAL);
  box->Add(bottomRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);

  SetSizerAndFit(box);
  CentreOnParent(wxBOTH);
  // Only this first fill moves the chosen types to the top; later rebuilds pass false and keep the
  // plain order.
  rebuildList(true);
  search_->SetFocus();

  search_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    event.Skip();
    // Has to run before the rebuild, which replaces shown_ and the ticks. Typing also ends the
    // detected view, so the query decides the rows again.
    collectChecks();
    detectedView_ = false;
    rebuildList(false);
  });
  detect_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
    event.Skip();
    collectChecks();
    detectedView_ = true;
    // ChangeValue raises no text event; SetValue would run the search handler, which switches
    // detectedView_ off again.
    search_->ChangeValue(wxString());
    rebuildList(false);
  });
  list_->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& event) {
    event.Skip();
    collectChecks();
  });
  Bind(wxEVT_BUTTON, &FileTypesDialog::onOk, this, wxID_OK);
}

FileTypesDialog::~FileTypesDialog() = default;

bool FileTypesDialog::isChosen(const wxString& type) const {
  return std::find(chosen_.begin(), chosen_.end(), type) != chosen_.end();
}

// Types that are not on the list keep their state, so a choice survives a search, the other
// view, and a type the table does not know is handed back as it came.
void FileTypesDialog::collectChecks() {
  const unsigned rows = list_->GetCount();
  // Row i shows shown_[i]; the second bound keeps the index inside shown_ whatever the control
  // reports.
  for (unsigned i = 0; i < rows && i < shown_.size(); ++i) {
    const wxString& type = shown_[i];
    const bool checked = list_->IsChecked(i);
    if (checked && !isChosen(type)) {
      chosen_.push_back(type);
    } else if (!checked) {
      std::erase(chosen_, type);
    }
  }
}

void FileTypesDialog::rebuildList(bool chosenFirst) {
  wxString query = search_->GetValue();
  query.Trim(true).Trim(false);
  query.MakeLower();

  shown_.clear();
  const std::vector<wxString>& all = mimeTable().allTypes;
  if (detectedView_) {
    shown_ = detected_;
  } else if (query.empty()) {
    shown_ = all;
  } else {
    // For the query "zip", the types of the extension zip come first, then the types with "zip"
    // anywhere in their name, leaving out those already listed.
    shown_ = mimeTypesForExtension(query);
    for (const wxString& type : all) {
      if (type.Lower().Find(query) == wxNOT_FOUND) continue;
      if (std::find(shown_.begin(), shown_.end(), type) != shown_.end()) continue;
      shown_.push_back(type);
    }
  }
  if (chosenFirst) {
    // Stable, so both groups keep their order: a, b, c, d with b and d chosen becomes b, d, a, c.
    std::stable_partition(shown_.begin(), shown_.end(),
                          [this](const wxString& type) { return isChosen(type); });
  }

  list_->Freeze();
  list_->Clear();
  if (!shown_.empty()) {
    wxArrayString rows;
    rows.reserve(shown_.size());
    for (const wxString& type : shown_) rows.push_back(type);
    list_->Append(rows);
    for (unsigned i = 0; i < shown_.size(); ++i)
      if (isChosen(shown_[i])) list_->Check(i);
  }
  list_->Thaw();
}

void FileTypesDialog::onOk(wxCommandEvent& event) {
  // Skipping lets the dialog's own OK handling end the modal loop after this handler, so chosen_
  // is complete and sorted when pick copies it.
  event.Skip();
  collectChecks();
  std::sort(chosen_.begin(), chosen_.end());
}

}  // namespace tsl
