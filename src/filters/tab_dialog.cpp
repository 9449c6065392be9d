/*
 * Lets the user give a panel tab a name, a folder and a saved filter, and leaves the answer in
 * result_ when it is accepted. The constructor builds the controls and fills them from the tab;
 * after that each change runs validate(), which sets the message and the state of the OK button
 * together. Both the OK button and Enter in the path field end in accept(), which reads the
 * controls into the result. Filters made or edited from here go into the process-wide store at
 * once, so cancelling this dialog does not take them back.
 */
#include "filters/tab_dialog.h"

#include "core/history_list.h"
#include "filters/filter_dialog.h"
#include "model/filter_store.h"
#include "ui/dialog_header.h"
#include "ui/path_dialog_frame.h"
#include "ui/path_input.h"
#include "ui/window_helpers.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace tsl {

namespace {

wxString tabDialogTrimmed(const wxString& text) { return wxString(text).Trim(true).Trim(false); }

}  // namespace

TabDialog::TabDialog(wxWindow* parent, const wxColour& colour, const wxString& title,
                     const PanelTab& tab, const wxString& baseDirectory,
                     const std::vector<wxString>& typesPresent)
    : colour_(colour), typesPresent_(typesPresent) {
  // Comes before everything else because the controls below take this window as their parent.
  createPathDialog(this, parent);
  const auto units = [this](int length) { return pathDialogUnits(this, length); };

  auto* rows = new wxBoxSizer(wxVERTICAL);
  header_ = addPathDialogHeader(this, rows, title, colour, wxString());
  // The field is a child of the header, so the header has to exist first. Its text is set before
  // any handler is bound.
  nameField_ = new wxTextCtrl(header_, wxID_ANY, tab.name, wxDefaultPosition,
                              wxSize(units(220), -1), 0, wxDefaultValidator, "text");
  header_->insertControl(nameField_, 0);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, "Change to:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
           units(6));
  pathField_ = new PathInput(this, HistoryKind::ChangeDir, PathPurpose::ChangeDirectory,
                             baseDirectory, wxSize(units(340), -1));
  // A tab may name no folder at all, so Enter in an empty field still answers the dialog.
  pathField_->setAllowEmpty(true);
  pathField_->setOnAccept([this] { accept(); });
  pathField_->setOnCancel([this] { EndModal(wxID_CANCEL); });
  row->Add(pathField_, 0, wxALIGN_CENTER_VERTICAL);
  row->AddSpacer(units(24));
  row->Add(new wxStaticText(this, wxID_ANY, "Filter:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
           units(6));
  filterChoice_ = new wxChoice(this, wxID_ANY);
  row->Add(filterChoice_, 0, wxALIGN_CENTER_VERTICAL);
  newButton_ = new wxButton(this, wxID_ANY, wxString::FromUTF8("New\u2026"));
  row->Add(newButton_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, units(6));
  editButton_ = new wxButton(this, wxID_ANY, wxString::FromUTF8("Edit\u2026"));
  row->Add(editButton_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, units(4));
  rows->Add(row, 0, wxEXPAND | wxALL, units(12));

  messageText_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                  wxST_NO_AUTORESIZE);
  messageText_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  // The line keeps its height while empty, so a message appearing never needs a new layout.
  messageText_->SetMinSize(wxSize(-1, messageText_->GetCharHeight()));
  rows->Add(messageText_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, units(12));

  addPathDialogButtons(this, rows);
  SetSizerAndFit(rows);
  Centre(wxBOTH);

  // Must precede the first validate(), which looks up the selected filter through the ids filled
  // in here.
  fillFilterChoice(tab.filterId);

  Bind(wxEVT_BUTTON, &TabDialog::onOk, this, wxID_OK);
  // The editor opens once the click is over, so its modal loop does not run inside the
  // button's handler.
  newButton_->Bind(wxEVT_BUTTON,
                   [this](wxCommandEvent&) { CallAfter([this] { editFilter(true); }); });
  editButton_->Bind(wxEVT_BUTTON,
                    [this](wxCommandEvent&) { CallAfter([this] { editFilter(false); }); });
  filterChoice_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
    event.Skip();
    enableEditForSelection();
    validate();
  });
  nameField_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    event.Skip();
    validate();
  });

  if (!tab.directory.empty())
    pathField_->openWith(tab.directory, false, PathInput::OpenSelection::WholeText);
  // Attached only after the folder has been opened, so that opening it does not call validate()
  // through this hook; the direct call below sets the first message and button state.
  pathField_->setOnValidityChange([this] { validate(); });
  validate();

  nameField_->SetFocus();
  // Opening the folder took the focus to the path field, and the toolkit may move it again
  // while the window appears: the name is what the user meets first.
  CallAfter([this] {
    nameField_->SetFocus();
    nameField_->SelectAll();
  });
}

TabDialog::~TabDialog() = default;

// Translates the selected row into a store id through filterIds_, which runs parallel to the rows.
// The result is 0 both for "None" and for no selection, since wxWidgets reports the latter as -1.
std::uint64_t TabDialog::selectedFilterId() const {
  const int row = filterChoice_->GetSelection();
  if (row < 0 || static_cast<std::size_t>(row) >= filterIds_.size()) return 0;
  return filterIds_[static_cast<std::size_t>(row)];
}

void TabDialog::enableEditForSelection() { editButton_->Enable(selectedFilterId() != 0); }

// Rebuilds the rows and filterIds_ together, so that row n always belongs to filterIds_[n]. An id
// that is 0 or no longer in the store selects "None".
void TabDialog::fillFilterChoice(std::uint64_t filterId) {
  filterChoice_->Clear();
  filterIds_.clear();
  filterChoice_->Append("None");
  filterIds_.push_back(0);
  int selected = 0;
  for (const SavedFilter& filter : SavedFilterStore::instance().filters) {
    const auto id = static_cast<std::uint64_t>(filter.id);
    // The size before the append is the row about to be added: with "None" in row 0, the first
    // filter gets row 1.
    if (id != 0 && id == filterId) selected = static_cast<int>(filterIds_.size());
    filterChoice_->Append(filter.name);
    filterIds_.push_back(id);
  }
  // Setting the selection from code sends no wxEVT_CHOICE, so the edit button is updated directly
  // here, and callers run validate() themselves.
  filterChoice_->SetSelection(selected);
  enableEditForSelection();
}

// The first rule broken supplies the message, and OK is enabled exactly when there is none. A name
// of blanks counts as empty. An empty folder passes as long as a filter is selected, but an
// invalid folder is refused even with one.
void TabDialog::validate() {
  const wxString name = tabDialogTrimmed(nameField_->GetValue());
  const PathValidity validity = pathField_->validity();
  wxString message;
  if (name.empty()) {
    message = "Give the tab a name.";
  } else if (validity == PathValidity::Empty && selectedFilterId() == 0) {
    message = "A tab needs somewhere to go, something to show, or both.";
  } else if (validity == PathValidity::Invalid) {
    message = "That directory is not there.";
  }
  messageText_->SetLabelText(message);
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(message.empty());
}

void TabDialog::onOk(wxCommandEvent&) { accept(); }

void TabDialog::accept() {
  // Enter in the path field arrives here without going through the OK button, so a disabled button
  // alone would not stop it. The state is worked out again and then read back from the button.
  validate();
  wxWindow* ok = FindWindow(wxID_OK);
  if (!ok || !ok->IsEnabled()) {
    refuseAction();
    return;
  }
  // Starts from a blank tab, so fields not set below hold their defaults and not values of the tab
  // passed in.
  result_ = PanelTab{};
  result_.name = tabDialogTrimmed(nameField_->GetValue());
  if (pathField_->validity() != PathValidity::Empty) result_.directory = pathField_->resolvedPath();
  result_.filterId = selectedFilterId();
  // Reached only once the entries have passed, so a refused attempt commits no path here.
  if (!result_.directory.empty()) pathField_->commitPath();
  EndModal(wxID_OK);
}

// Runs the filter editor on copies of the name and rules and writes to the store only after OK.
// The editor's modal loop lets the store change meanwhile, so no reference or index into it is
// relied on across that call.
void TabDialog::editFilter(bool createNew) {
  SavedFilterStore& store = SavedFilterStore::instance();
  wxString name;
  ListingFilter rules;
  const std::uint64_t editedId = createNew ? 0 : selectedFilterId();
  std::int64_t index = -1;
  if (createNew) {
    name = store.uniqueName("Filter");
  } else {
    // A row for a filter deleted meanwhile has nothing left to edit.
    index = editedId == 0 ? -1 : store.indexOf(static_cast<std::int64_t>(editedId));
    if (index < 0) return;
    const SavedFilter& filter = store.filters[static_cast<std::size_t>(index)];
    name = filter.name;
    rules = filter.filter;
  }

  FilterDialog editor(this, colour_, "Panel local filter", FilterDialog::Kind::Local, name, rules,
                      typesPresent_);
  if (editor.ShowModal() != wxID_OK) return;
  SavedFilter edited;
  edited.name = editor.resultName;
  edited.filter.rules = editor.rules;
  if (createNew) {
    const std::int64_t id = store.add(std::move(edited));
    // An id that is not positive selects "None" instead of a new row.
    fillFilterChoice(id > 0 ? static_cast<std::uint64_t>(id) : 0);
  } else {
    // The store may have moved the filter while the editor was open; its id still finds it.
    index = store.indexOf(static_cast<std::int64_t>(editedId));
    // If the filter was deleted while the editor was open, the edit is dropped and the refill
    // below falls back to "None".
    if (index >= 0) store.replaceAt(static_cast<std::size_t>(index), std::move(edited));
    fillFilterChoice(editedId);
  }
  // A longer name than any before widens the choice; the dialog grows rather than clip it.
  Fit();
  // The refill may have changed the selection without an event. With an empty folder, going from
  // "None" to a new filter is what makes the tab acceptable.
  validate();
}

}  // namespace tsl
