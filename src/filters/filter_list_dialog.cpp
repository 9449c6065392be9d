/*
 * Lists the saved filters and creates, edits, copies and deletes them in the shared
 * SavedFilterStore. rowIds_ runs parallel to the list box and turns the selected row into a filter
 * id, with 0 for no selection. Edit, copy and delete take that id, open a modal dialog and look
 * the id up again before they touch the store, because an index may be stale by then. After a
 * change, fillList rebuilds the list, sets the buttons and brings the placement picture up to
 * date.
 */
#include "filters/filter_list_dialog.h"

#include "filters/filter_dialog.h"
#include "filters/layout_usage_picture.h"
#include "model/filter_store.h"
#include "panel/panel_manager.h"
#include "ui/confirm_dialog.h"
#include "ui/dialog_header.h"
#include "ui/dialog_metrics.h"
#include "ui/window_helpers.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include <fmt/format.h>

namespace tsl {

namespace {

// The number of entries in the usage list given to placement_; slots outside 0 to 7 are left out.
constexpr int kFilterListSlots = 8;
const char* const kFilterListEditorTitle = "Panel local filter";

}  // namespace

// manager may be null: the dialog then shows no placement, and deleting has no tabs to update.
FilterListDialog::FilterListDialog(wxWindow* parent, const wxColour& colour, PanelManager* manager,
                                   const std::vector<wxString>& typesPresent)
    : colour_(colour), manager_(manager), typesPresent_(typesPresent) {
  Create(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
         "dialog");
  wxFont font = GetFont();
  font.SetPointSize(dialogPointSize());
  SetFont(font);
  const auto units = [this](int length) { return dialogLength(length, this); };

  auto* column = new wxBoxSizer(wxVERTICAL);
  // Without a panel colour the band takes the dialog's own, as the editor's header does.
  auto* header = new DialogHeader(this, "Panel-local filters",
                                  colour_.IsOk() ? colour_ : GetBackgroundColour());
  column->Add(header, 0, wxEXPAND);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(units(320), units(260)), 0,
                        nullptr, wxLB_SINGLE, wxDefaultValidator, "listBox");
  row->Add(list_, 1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  // Adds one button to the column, so the order of the calls below is the order on screen. action
  // is a member function that CallAfter later runs on this dialog.
  const auto addButton = [&](const wxString& label, void (FilterListDialog::*action)()) {
    auto* button = new wxButton(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    buttons->Add(button, 0, wxEXPAND | wxBOTTOM, units(4));
    // The action opens modal dialogs and refills the list: it runs once the click is over.
    button->Bind(wxEVT_BUTTON, [this, action](wxCommandEvent&) { CallAfter(action); });
    return button;
  };
  newButton_ = addButton("New…", &FilterListDialog::newFilter);
  editButton_ = addButton("Edit…", &FilterListDialog::editFilter);
  copyButton_ = addButton("Copy…", &FilterListDialog::copyFilter);
  deleteButton_ = addButton("Delete", &FilterListDialog::deleteFilter);
  row->Add(buttons, 0, wxLEFT, units(12));
  column->Add(row, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, units(12));

  auto* placementRow = new wxBoxSizer(wxHORIZONTAL);
  auto* placedOn = new wxStaticText(this, wxID_ANY, "Placed on:", wxDefaultPosition, wxDefaultSize,
                                    0, "staticText");
  placedOn->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  placementRow->Add(placedOn, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, units(8));
  placement_ = new LayoutUsage(this);
  placementRow->Add(placement_, 0, wxALIGN_CENTER_VERTICAL);
  column->Add(placementRow, 0, wxALL, units(12));

  column->Add(CreateStdDialogButtonSizer(wxCLOSE), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM,
              units(12));
  // Close is the one way out: Esc and the close box press it too.
  SetAffirmativeId(wxID_CLOSE);
  SetEscapeId(wxID_CLOSE);
  // The affirmative button is the one Enter presses, and looks it.
  if (auto* close = dynamic_cast<wxButton*>(FindWindow(wxID_CLOSE))) close->SetDefault();
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); }, wxID_CLOSE);

  list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
    event.Skip();
    showPlacement();
  });
  // A double click does the same as Edit, and is queued for the same reason as the buttons.
  list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent& event) {
    event.Skip();
    CallAfter(&FilterListDialog::editFilter);
  });

  SetSizerAndFit(column);
  CentreOnParent(wxBOTH);
  // Comes last because it uses the list, three of the buttons and the placement picture. 0 asks
  // for no particular filter, so the first row is selected.
  fillList(0);
}

FilterListDialog::~FilterListDialog() = default;

std::uint64_t FilterListDialog::selectedId() const {
  // GetSelection gives -1 when no row is selected; the range check turns that into 0.
  const int row = list_->GetSelection();
  return row >= 0 && static_cast<size_t>(row) < rowIds_.size() ? rowIds_[static_cast<size_t>(row)]
                                                               : 0;
}

// Rebuilds the rows from the store and selects the filter with this id. When id is 0 or no longer
// stored, the first row is taken; with an empty store nothing is selected and Edit, Copy and
// Delete are disabled.
void FilterListDialog::fillList(std::uint64_t id) {
  list_->Clear();
  rowIds_.clear();
  int wanted = wxNOT_FOUND;
  for (const SavedFilter& filter : SavedFilterStore::instance().filters) {
    const int row = list_->Append(filter.name);
    // Row n of the list has to match rowIds_[n]. This holds because the list box is created
    // without sorting, so Append adds at the end as push_back does; a sorted list would pair names
    // with the wrong ids.
    rowIds_.push_back(static_cast<std::uint64_t>(filter.id));
    if (id != 0 && static_cast<std::uint64_t>(filter.id) == id) wanted = row;
  }
  if (wanted == wxNOT_FOUND && !rowIds_.empty()) wanted = 0;
  if (wanted != wxNOT_FOUND) {
    list_->SetSelection(wanted);
    list_->EnsureVisible(wanted);
  }
  const bool any = wanted != wxNOT_FOUND;
  editButton_->Enable(any);
  copyButton_->Enable(any);
  deleteButton_->Enable(any);
  // Selecting a row from code sends no list box event, so the picture has to be refreshed by hand.
  showPlacement();
}

void FilterListDialog::showPlacement() {
  // Starts with an empty entry for every slot, so what was shown for the filter selected before
  // disappears. If the filter is used in slots 1 and 5, those two entries get tab names and the
  // other six stay empty; without a selection or a manager all eight do.
  std::vector<std::vector<wxString>> usage(kFilterListSlots);
  const std::uint64_t id = selectedId();
  if (id != 0 && manager_) {
    for (int slot : manager_->slotsUsingFilter(id)) {
      if (slot >= 0 && slot < kFilterListSlots)
        usage[static_cast<size_t>(slot)] = manager_->tabNamesUsingFilter(slot, id);
    }
  }
  placement_->setUsage(std::move(usage));
}

void FilterListDialog::newFilter() {
  SavedFilterStore& store = SavedFilterStore::instance();
  FilterDialog editor(this, colour_, kFilterListEditorTitle, FilterDialog::Kind::Local,
                      store.uniqueName("Filter"), ListingFilter{}, typesPresent_);
  // Anything but OK leaves the store and the list as they were.
  if (editor.ShowModal() != wxID_OK) return;
  SavedFilter filter;
  filter.name = editor.resultName;
  filter.filter.rules = editor.rules;
  // The store refuses a nameless filter (0); the first row is then selected.
  const int64_t id = store.add(std::move(filter));
  fillList(static_cast<std::uint64_t>(id));
}

void FilterListDialog::editFilter() {
  SavedFilterStore& store = SavedFilterStore::instance();
  const std::uint64_t id = selectedId();
  const int64_t index = store.indexOf(static_cast<int64_t>(id));
  if (index < 0) return;
  // A copy: the store may change while the editor is open (a session restore, a panel).
  const SavedFilter original = store.filters[static_cast<size_t>(index)];
  FilterDialog editor(this, colour_, kFilterListEditorTitle, FilterDialog::Kind::Local,
                      original.name, original.filter, typesPresent_);
  if (editor.ShowModal() != wxID_OK) return;
  // Found again by id: the index taken before the editor opened may no longer be its place.
  const int64_t now = store.indexOf(static_cast<int64_t>(id));
  // A filter that left the store while the editor was open is not put back; the edit is dropped.
  if (now >= 0) {
    SavedFilter edited;
    edited.name = editor.resultName;
    edited.filter.rules = editor.rules;
    store.replaceAt(static_cast<size_t>(now), std::move(edited));
  }
  // Keeps the edited filter selected under its possibly new name, or falls back to the first row
  // if it is gone.
  fillList(id);
}

void FilterListDialog::copyFilter() {
  SavedFilterStore& store = SavedFilterStore::instance();
  const std::uint64_t id = selectedId();
  const int64_t index = store.indexOf(static_cast<int64_t>(id));
  if (index < 0) return;
  const wxString suggestion = store.uniqueName(store.filters[static_cast<size_t>(index)].name);
  wxTextEntryDialog prompt(this, "Name for the copy:", "Copy Filter", suggestion,
                           wxOK | wxCANCEL | wxCENTRE);
  setPointSizeRecursive(dialogPointSize(), &prompt);
  if (wxSizer* sizer = prompt.GetSizer()) sizer->SetSizeHints(&prompt);
  if (prompt.ShowModal() != wxID_OK) return;
  wxString name = prompt.GetValue();
  // The first call trims the right end and the second the left, so a name of blanks becomes empty
  // and is refused below.
  name.Trim(true).Trim(false);
  // An empty or taken name ends the action without a copy; the prompt does not open again, and the
  // user has to press Copy once more.
  if (name.empty() || store.isNameTaken(name, 0)) {
    refuseAction();
    return;
  }
  const int64_t now = store.indexOf(static_cast<int64_t>(id));
  if (now < 0) return;
  // The id returned for the copy goes to fillList, so the new filter ends up selected.
  fillList(static_cast<std::uint64_t>(store.copyAt(static_cast<size_t>(now), name)));
}

void FilterListDialog::deleteFilter() {
  SavedFilterStore& store = SavedFilterStore::instance();
  const std::uint64_t id = selectedId();
  const int64_t index = store.indexOf(static_cast<int64_t>(id));
  if (index < 0) return;
  // Copied before the question is asked, so the text does not depend on an entry that could move
  // or go.
  const wxString name = store.filters[static_cast<size_t>(index)].name;
  // Without a manager the slot list is empty and the short question is asked.
  const std::vector<int> slots = manager_ ? manager_->slotsUsingFilter(id) : std::vector<int>();
  std::string question;
  if (slots.empty()) {
    question = fmt::format("Delete the filter \"{}\"?", name.utf8_string());
  } else {
    // One slot gives "It is on 1 panel, and will be taken off it"; two give "2 panels" and "them".
    const bool one = slots.size() == 1;
    question =
        fmt::format("Delete the filter \"{}\"? It is on {} panel{}, and will be taken off {}.",
                    name.utf8_string(), slots.size(), one ? "" : "s", one ? "it" : "them");
  }
  // The answer is the position of the pressed label: 0 is Delete, and any other result keeps the
  // filter.
  if (ConfirmDialog::ask(this, wxString::FromUTF8(question), {"Delete", "Cancel"}, 1, 1) != 0)
    return;
  const int64_t now = store.indexOf(static_cast<int64_t>(id));
  if (now < 0) return;
  // The tabs let go of the filter before it leaves the store, so that none of them refers to an id
  // that can no longer be found.
  if (manager_) manager_->dropFilterFromTabs(id);
  store.removeAt(static_cast<size_t>(now));
  fillList(0);
}

}  // namespace tsl
