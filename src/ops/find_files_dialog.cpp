/*
 * Builds and runs a modal search dialog, from its controls to the compiled criteria its caller
 * reads. The constructor makes the controls of both modes and hides those the names-only mode does
 * not show, so loading, collecting and checking can reach them in either mode. Each text event or
 * change of a kind box leads to validateFields, which colours the fields and enables or disables
 * OK. On OK the fields become a SearchForm, the form is compiled into criteria, and only a
 * successful compile updates the remembered fields and the name history and closes the dialog.
 * Those remembered fields are what startFresh loads, both for a new dialog and for a reopened one.
 */
#include "ops/find_files_dialog.h"

#include "core/history_list.h"
#include "model/filter_compiler.h"
#include "model/name_mask.h"
#include "model/regex.h"
#include "model/search_query.h"
#include "ui/dialog_metrics.h"
#include "ui/history_field.h"
#include "ui/window_helpers.h"
#include "ui/colours.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace tsl {

namespace {

// Marks a field whose text is read as a regular expression that compiles.
const wxColour kAmber(255, 212, 0);
// Amber cannot be read on a light field: it gets the dark ground the hex search uses.
const wxColour kAmberGround(46, 46, 46);

// Works on a copy: the spaces around the text stay in the field and are ignored only where it is
// read.
wxString trimmedText(const wxTextCtrl* field) {
  wxString text = field->GetValue();
  text.Trim(true).Trim(false);
  return text;
}

// A null or blank field gives a pattern with given left unset, which is how the form tells "no
// condition" from a condition. Other text goes through parseSearchQuery, the same reading the case
// labels and checks use, so what the dialog shows is what the search gets.
SearchForm::Pattern readPattern(const wxTextCtrl* field) {
  SearchForm::Pattern pattern;
  if (!field) return pattern;
  const wxString text = trimmedText(field);
  if (text.empty()) return pattern;
  const SearchQuery query = parseSearchQuery(text);
  pattern.given = true;
  pattern.regex = query.regex;
  pattern.matchCase = query.matchCase;
  pattern.text = query.text;
  return pattern;
}

wxStaticText* plainLabel(wxWindow* parent, const wxString& text, long style = 0) {
  return new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style,
                          "staticText");
}

wxCheckBox* checkBox(wxWindow* parent, const wxString& text) {
  return new wxCheckBox(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0,
                        wxDefaultValidator, "check");
}

// The title is made again from the mode and the folder on each reopen, so a kept dialog does not
// go on naming the folder of its earlier search.
wxString titleFor(FindFilesDialog::Mode mode, const wxString& root) {
  return (mode == FindFilesDialog::Mode::SearchInFiles ? "File search in " : "Find files in ") +
         FindFilesDialog::displayRoot(root, wxGetHomeDir());
}

}  // namespace

FindFilesDialog::Fields& FindFilesDialog::rememberedFields() { return rememberedFindFields(); }

// Trailing separators of the home folder are dropped first, but a lone "/" is kept. With home
// "/home/u/" the base is "/home/u": "/home/u" becomes "~" and "/home/u/src" becomes "~/src".
// "/home/user2" stays as it is, because the character after the base is not a separator.
wxString FindFilesDialog::displayRoot(const wxString& root, const wxString& home) {
  wxString base = home;
  while (base.length() >= 2 && (base.Last() == '/' || base.Last() == '\\')) base.RemoveLast();
  // Without a known home folder nothing can be shortened; an empty base would also be a prefix of
  // every path.
  if (base.empty()) return root;
  if (root == base) return "~";
  if (root.length() > base.length() && root.StartsWith(base) &&
      (root[base.length()] == '/' || root[base.length()] == '\\'))
    return "~" + root.Mid(base.length());
  return root;
}

// The order of the steps matters: first the controls, then okButton_, whose presence lets
// validateFields work, then the normal colours that showLook restores, and only then startFresh,
// which relies on all of them.
FindFilesDialog::FindFilesDialog(wxWindow* parent, const wxString& root, Mode mode) : mode_(mode) {
  const bool full = mode == Mode::SearchInFiles;
  Create(parent, wxID_ANY, titleFor(mode, root), wxDefaultPosition, wxDefaultSize,
         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog");
  // These three values are what looksCurrent compares later. They are taken once, here, and reopen
  // does not renew them.
  pointSize_ = dialogPointSize();
  windowColour_ = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  faceColour_ = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  // The font is set before any control is made, since wx hands a parent's font to its children as
  // they are created.
  wxFont font = GetFont();
  font.SetPointSize(pointSize_);
  SetFont(font);
  const auto units = [this](int length) { return dialogLength(length, this); };
  const int gap = units(12);

  auto* main = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxGridBagSizer(units(6), units(8));
  // One grid row: the right-aligned caption, the field and the label that tells how its text
  // treats case.
  const auto addRow = [&](int row, const wxString& label, wxWindow* field,
                          wxStaticText* indicator) {
    grid->Add(plainLabel(this, label, wxALIGN_RIGHT), wxGBPosition(row, 0), wxDefaultSpan,
              wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    grid->Add(field, wxGBPosition(row, 1), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    grid->Add(indicator, wxGBPosition(row, 2), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
  };

  nameField_ = new HistoryField(this, HistoryKind::FindName, wxSize(units(200), -1));
  nameField_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    // Skipping lets the event go on to any other handler of the field instead of ending here.
    event.Skip();
    validateFields();
  });
  nameCaseLabel_ = makeCaseLabel(this);
  addRow(0, "File name:", nameField_, nameCaseLabel_);
  // Its own history list is never recorded: the text travels in the name field's entries.
  nameExcludeField_ = new HistoryField(this, HistoryKind::Other, wxSize(units(200), -1));
  nameExcludeField_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    event.Skip();
    validateFields();
  });
  nameExcludeCaseLabel_ = makeCaseLabel(this);
  addRow(1, full ? "but not named:" : "but not:", nameExcludeField_, nameExcludeCaseLabel_);
  nameField_->addLinkedField(nameExcludeField_);

  // Made in both modes, because loadFields, collectFields and validateFields use these pointers
  // without testing them.
  textIncludeField_ = makeTextField(this, 200);
  textIncludeCaseLabel_ = makeCaseLabel(this);
  textExcludeField_ = makeTextField(this, 200);
  textExcludeCaseLabel_ = makeCaseLabel(this);
  if (full) {
    addRow(2, "Containing text:", textIncludeField_, textIncludeCaseLabel_);
    addRow(3, "Missing text:", textExcludeField_, textExcludeCaseLabel_);
  } else {
    // The names-only dialog keeps the remembered contents without showing them.
    for (wxWindow* window : std::initializer_list<wxWindow*>{
             textIncludeField_, textIncludeCaseLabel_, textExcludeField_, textExcludeCaseLabel_})
      window->Hide();
  }
  main->Add(grid, 0, wxALL, gap);

  auto* mustBe = plainLabel(this, "Must be a:");
  typeFileBox_ = checkBox(this, "File");
  typeDirBox_ = checkBox(this, "Directory");
  typeArchiveBox_ = checkBox(this, "Archive");
  advancedBox_ = checkBox(this, "Advanced filter");
  // wx takes the tab order from the order of creation, so the panel is made right after the box
  // that opens it. Both branches below need advancedPanel_ to exist.
  buildAdvancedPanel();
  if (full) {
    auto* typeRow = new wxBoxSizer(wxHORIZONTAL);
    typeRow->Add(mustBe, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, gap);
    typeRow->Add(typeFileBox_, 0, wxALIGN_CENTER_VERTICAL);
    typeRow->Add(typeDirBox_, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, gap);
    typeRow->Add(typeArchiveBox_, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, gap);
    main->Add(typeRow, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
    main->Add(advancedBox_, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
    main->Add(advancedPanel_, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
  } else {
    for (wxWindow* window : std::initializer_list<wxWindow*>{
             mustBe, typeFileBox_, typeDirBox_, typeArchiveBox_, advancedBox_, advancedPanel_})
      window->Hide();
  }
  // The boxes decide which rules count, so a change needs a new check as well as a new layout. For
  // example, a size that cannot be parsed disables OK while File is ticked, but no longer does
  // once Directory is the only kind asked for.
  for (wxCheckBox* box : {typeFileBox_, typeDirBox_, typeArchiveBox_, advancedBox_}) {
    box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      applyVisibility();
      validateFields();
    });
  }

  messageLabel_ = plainLabel(this, wxString());
  messageLabel_->SetForegroundColour(errorColourOn(GetBackgroundColour()));
  main->Add(messageLabel_, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);

  main->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM,
            gap);
  // The button was made by the standard button sizer just above, so it can be found only now.
  // Until this line validateFields returns at once.
  okButton_ = dynamic_cast<wxButton*>(FindWindow(wxID_OK));
  // The handler does not skip the event, so wxDialog's own OK handling does not run and the dialog
  // stays open when onOk refuses.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onOk(); }, wxID_OK);
  Bind(wxEVT_CHAR_HOOK, &FindFilesDialog::onCharHook, this);
  // Read before the first validation can restyle the field: showLook falls back to these two
  // colours for every text field.
  normalColour_ = nameField_->GetForegroundColour();
  normalBackground_ = nameField_->GetBackgroundColour();
  SetSizer(main);

  startFresh();
  // GTK measures text fields that are not on screen yet a few pixels short, so the first fit
  // is short. A call queued now grows the dialog once it is shown, but with a window manager
  // the toolkit waits for its answer before it maps the window, and the call may run before
  // that: each idle moment looks again until the dialog is on screen. Growing there keeps the
  // dialog where the user sees it.
  Bind(wxEVT_IDLE, &FindFilesDialog::onFirstIdleOnScreen, this);
  Bind(wxEVT_SIZE, &FindFilesDialog::onSize, this);
  CallAfter([this] {
    growToFittingSize(this);
    // startFresh centred the dialog at its first, possibly smaller size, so it is centred again
    // after growing.
    Centre(wxBOTH);
    // Taking the focus on screen moves the caret, which drops the selection made above.
    nameField_->SelectAll();
  });
}

FindFilesDialog::~FindFilesDialog() = default;

// Visibility comes after loading because it depends on the check boxes, and centring after
// visibility because that step fits the dialog to its contents. Loading sends no text events, so
// the validation at the end is needed to set the colours, the case labels and the state of OK.
void FindFilesDialog::startFresh() {
  loadFields(rememberedFields());
  applyVisibility();
  Centre(wxBOTH);
  nameField_->SetFocus();
  validateFields();
}

// The criteria are emptied so that those of the previous search cannot be taken for new ones. An
// old refusal message goes away in the validation that startFresh ends with.
void FindFilesDialog::reopen(const wxString& root) {
  SetTitle(titleFor(mode_, root));
  criteria = SearchCriteria();
  for (HistoryField* field : {nameField_, nameExcludeField_}) field->startAfresh();
  startFresh();
  // As at the first showing: taking the focus on screen drops the selection made above.
  CallAfter([this] { nameField_->SelectAll(); });
}

// One difference is enough to make the dialog outdated. Nothing here restyles it: the answer only
// tells whether it can still be shown as it is.
bool FindFilesDialog::looksCurrent() const {
  return pointSize_ == dialogPointSize() &&
         windowColour_ == wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW) &&
         faceColour_ == wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
}

// Runs at each idle moment until the dialog is on screen, then unbinds itself, so the growing is
// done once.
void FindFilesDialog::onFirstIdleOnScreen(wxIdleEvent& event) {
  event.Skip();
  if (!IsShownOnScreen()) return;
  Unbind(wxEVT_IDLE, &FindFilesDialog::onFirstIdleOnScreen, this);
  growToFittingSize(this);
}

void FindFilesDialog::onSize(wxSizeEvent& event) {
  // The dialog can be given less than it needs: the size it was fitted to before it grew on
  // screen may still reach the window afterwards. Laid out so, the buttons would be squashed
  // to a sliver; the dialog asks for its size again instead, once for each size it needs, so
  // that a screen too small for it still gets a layout.
  const wxSize need = GetSizer() ? GetSizer()->ComputeFittingClientSize(this) : wxSize();
  // Take a need of 600 x 400 and a client area of 700 x 380. The first time, grownTo_ becomes 600
  // x 400 and the dialog asks for 700 x 400, as the larger value of each direction is kept. If it
  // is still given only 380 in height, the need equals grownTo_, so the event is skipped on to the
  // normal layout and the asking does not go on forever.
  const wxSize have = GetClientSize();
  if ((have.x >= need.x && have.y >= need.y) || need == grownTo_) {
    event.Skip();
    return;
  }
  grownTo_ = need;
  SetClientSize(std::max(need.x, have.x), std::max(need.y, have.y));
}

// The archive and size rows sit in panels of their own inside the advanced panel, so each group
// can be hidden with one Show while the dates and the link option stay. The panel is not placed in
// the dialog here; the constructor does that, and only in the full mode.
void FindFilesDialog::buildAdvancedPanel() {
  const auto units = [this](int length) { return dialogLength(length, this); };
  const int small = units(4);
  const int side = units(6);
  advancedPanel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  auto* rows = new wxBoxSizer(wxVERTICAL);

  archivePanel_ = new wxPanel(advancedPanel_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  auto* archiveRows = new wxBoxSizer(wxVERTICAL);
  archiveRows->Add(plainLabel(archivePanel_, "Archive file paths must:"), 0, wxBOTTOM, small);
  auto* members = new wxBoxSizer(wxHORIZONTAL);
  members->Add(plainLabel(archivePanel_, "contain:"), 0, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL,
               side);
  archIncludeField_ = makeTextField(archivePanel_, 130);
  members->Add(archIncludeField_, 0, wxALIGN_CENTER_VERTICAL);
  members->Add(plainLabel(archivePanel_, "not contain:"), 0,
               wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL, side);
  archExcludeField_ = makeTextField(archivePanel_, 130);
  members->Add(archExcludeField_, 0, wxALIGN_CENTER_VERTICAL);
  archiveRows->Add(members);
  archiveContentBox_ = checkBox(archivePanel_, "Search archive member contents too");
  archiveRows->Add(archiveContentBox_, 0, wxTOP, small);
  archivePanel_->SetSizer(archiveRows);
  rows->Add(archivePanel_, 0, wxBOTTOM, small);

  rows->AddSpacer(units(8));
  rows->Add(plainLabel(advancedPanel_, "Selected items must be:"), 0, wxBOTTOM, small);
  auto* dates = new wxBoxSizer(wxHORIZONTAL);
  dates->Add(plainLabel(advancedPanel_, "Modified after:"), 0, wxRIGHT | wxALIGN_CENTER_VERTICAL,
             side);
  dateFromField_ = makeTextField(advancedPanel_, 160);
  dates->Add(dateFromField_, 0, wxALIGN_CENTER_VERTICAL);
  dates->Add(plainLabel(advancedPanel_, "before:"), 0, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL,
             side);
  dateToField_ = makeTextField(advancedPanel_, 160);
  dates->Add(dateToField_, 0, wxALIGN_CENTER_VERTICAL);
  rows->Add(dates, 0, wxBOTTOM, small);

  sizePanel_ = new wxPanel(advancedPanel_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  auto* sizes = new wxBoxSizer(wxHORIZONTAL);
  sizes->Add(plainLabel(sizePanel_, "Larger than:"), 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, side);
  sizeMinField_ = makeTextField(sizePanel_, 90);
  sizes->Add(sizeMinField_, 0, wxALIGN_CENTER_VERTICAL);
  sizes->Add(plainLabel(sizePanel_, "Smaller than:"), 0, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL,
             side);
  sizeMaxField_ = makeTextField(sizePanel_, 90);
  sizes->Add(sizeMaxField_, 0, wxALIGN_CENTER_VERTICAL);
  sizePanel_->SetSizer(sizes);
  rows->Add(sizePanel_, 0, wxBOTTOM, small);

  followLinksBox_ = checkBox(advancedPanel_, "Follow symbolic links to directories");
  rows->Add(followLinksBox_, 0, wxBOTTOM, small);
  advancedPanel_->SetSizer(rows);
}

// Every field made here checks the whole dialog on each change, not just itself, because the state
// of OK depends on all of them.
wxTextCtrl* FindFilesDialog::makeTextField(wxWindow* parent, int width) {
  auto* field =
      new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition,
                     wxSize(dialogLength(width, this), -1), 0, wxDefaultValidator, "text");
  field->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    event.Skip();
    validateFields();
  });
  return field;
}

// The width is fixed and does not follow the text, so the row does not shift while typing switches
// the label between empty, "match case" and "ignore case".
wxStaticText* FindFilesDialog::makeCaseLabel(wxWindow* parent) {
  auto* label =
      new wxStaticText(parent, wxID_ANY, wxString(), wxDefaultPosition,
                       wxSize(dialogLength(78, this), -1), wxST_NO_AUTORESIZE, "staticText");
  label->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  return label;
}

// Whether the archive conditions take part. No kind ticked counts as no restriction, so archives
// are included: File alone gives false, File with Archive gives true, and nothing ticked gives
// true.
bool FindFilesDialog::archiveRule() const {
  const bool none =
      !typeFileBox_->GetValue() && !typeDirBox_->GetValue() && !typeArchiveBox_->GetValue();
  return typeArchiveBox_->GetValue() || none;
}

// False for a single combination, Directory alone. Directory together with File keeps the size
// limits, and so does no tick at all.
bool FindFilesDialog::sizeRule() const {
  // Directories have no size: asking only for them leaves the sizes out.
  return !(typeDirBox_->GetValue() && !typeFileBox_->GetValue() && !typeArchiveBox_->GetValue());
}

// The names-only mode shows none of these panels and only needs the fit.
void FindFilesDialog::applyVisibility() {
  if (mode_ == Mode::SearchInFiles) {
    archivePanel_->Show(archiveRule());
    sizePanel_->Show(sizeRule());
    advancedPanel_->Show(advancedBox_->GetValue());
    // wx caches best sizes. Without dropping them, the layout and the fit below could still use
    // the size from before a row was shown or hidden. The inner panels come before the one that
    // contains them.
    for (wxPanel* window : {archivePanel_, sizePanel_, advancedPanel_})
      window->InvalidateBestSize();
    advancedPanel_->Layout();
    GetSizer()->Layout();
  }
  // Fits last, when the visible rows are settled, so the dialog shrinks as well as grows with
  // them.
  Fit();
}

// A light red on dark grounds and a dark red on light ones, so that errors stay readable in either
// theme.
wxColour FindFilesDialog::errorColourOn(const wxColour& background) const {
  return isDarkBackground(background) ? wxColour(255, 107, 107) : wxColour(192, 0, 0);
}

// Both colours start from the normal ones, so each look fully replaces the one before: leaving
// Amber also takes its dark ground away. That ground is used only where the normal background is
// light.
void FindFilesDialog::showLook(wxTextCtrl* field, Look look) {
  wxColour text = normalColour_;
  wxColour ground = normalBackground_;
  if (look == Look::Amber) {
    text = kAmber;
    if (!isDarkBackground(normalBackground_)) ground = kAmberGround;
  } else if (look == Look::Error) {
    text = errorColourOn(normalBackground_);
  }
  // Every key checks every field: only a field whose look changes is restyled.
  if (field->GetForegroundColour() == text && field->GetBackgroundColour() == ground) return;
  field->SetForegroundColour(text);
  field->SetBackgroundColour(ground);
  field->Refresh();
}

// The case rule is read from the text itself, so the label tells the user how the query will be
// matched before the search starts. A blank field shows nothing, as it sets no condition.
void FindFilesDialog::updateNameIndicator(const wxTextCtrl* field, wxStaticText* indicator) {
  const wxString text = trimmedText(field);
  if (text.empty()) {
    indicator->SetLabelText(wxString());
    return;
  }
  indicator->SetLabelText(parseSearchQuery(text).matchCase ? "match case" : "ignore case");
}

// Does three things in one pass: sets the case label, colours the field and tells whether its text
// can be used. Only a regular expression can fail; blank and plain texts are usable.
bool FindFilesDialog::updateContentIndicator(wxTextCtrl* field, wxStaticText* indicator) {
  updateNameIndicator(field, indicator);
  const wxString text = trimmedText(field);
  if (text.empty()) {
    showLook(field, Look::Normal);
    return true;
  }
  const SearchQuery query = parseSearchQuery(text);
  if (!query.regex) {
    showLook(field, Look::Normal);
    return true;
  }
  // Compiled only for the verdict; the expression and the error text are dropped here.
  Regex regex;
  wxString error;
  const bool usable = compileSearchRegex(query.text, query.matchCase, regex, error);
  showLook(field, usable ? Look::Amber : Look::Error);
  return usable;
}

// Judges one field without changing its look. A blank text passes for every kind, since it means
// that the condition is not set.
bool FindFilesDialog::checkField(const wxTextCtrl* field, FieldKind kind) const {
  const wxString text = trimmedText(field);
  if (text.empty()) return true;
  switch (kind) {
    case FieldKind::Name: {
      const SearchQuery query = parseSearchQuery(text);
      bool ok = false;
      // Only ok matters here; the matcher itself is not kept.
      makeNameMatcher(query.text, query.regex, query.matchCase, ok);
      return ok;
    }
    case FieldKind::Text: {
      const SearchQuery query = parseSearchQuery(text);
      if (!query.regex) return true;
      Regex regex;
      wxString error;
      return compileSearchRegex(query.text, query.matchCase, regex, error);
    }
    case FieldKind::Date: {
      std::int64_t value = 0;
      return parseDateText(text, value);
    }
    case FieldKind::Size: {
      std::uint64_t value = 0;
      return parseSizeText(text, value);
    }
    case FieldKind::Permissions:
      // No control edits permissions, so there is never a text to check.
      return true;
  }
  return true;
}

// Runs on every text change and on changes of the kind and advanced boxes. It goes through all the
// fields even after one has failed, so that each gets its proper look, and sets OK only at the
// end.
void FindFilesDialog::validateFields() {
  // Text events of fields made before the rest of the dialog exists.
  if (!okButton_) return;
  // A refusal speaks of the fields as they were; once they change it no longer holds.
  if (!messageLabel_->GetLabel().empty()) {
    messageLabel_->SetLabelText(wxString());
    Layout();
  }
  bool allUsable = true;
  // These conditions match the ones under which buildSearchForm reads the same fields, and the two
  // must stay in step. Otherwise a text that is left out of the search could disable OK, or a date
  // or size that cannot be parsed could be dropped from it without a word.
  const bool advanced = mode_ == Mode::SearchInFiles && advancedBox_->GetValue();
  const bool archiveActive = advanced && archiveRule();
  const bool sizeActive = advanced && sizeRule();
  const bool dateActive = advanced;

  // The names-only dialog leaves the contents out of its search, so a remembered expression it
  // does not show cannot hold its OK back.
  const bool contentsCount = mode_ == Mode::SearchInFiles;
  // The call stands before contentsCount so that the label and look are updated in both modes;
  // only the verdict is ignored in the names-only one.
  if (!updateContentIndicator(textIncludeField_, textIncludeCaseLabel_) && contentsCount)
    allUsable = false;
  if (!updateContentIndicator(textExcludeField_, textExcludeCaseLabel_) && contentsCount)
    allUsable = false;
  updateNameIndicator(nameField_, nameCaseLabel_);
  updateNameIndicator(nameExcludeField_, nameExcludeCaseLabel_);

  // One row of the check below: the field, how to read its text, and whether it takes part in the
  // search as the boxes now stand.
  struct Checked {
    wxTextCtrl* field;
    FieldKind kind;
    bool active;
  };
  // The two content fields are not listed, because updateContentIndicator has already checked and
  // coloured them. Archive paths are checked by the same rules as file names.
  const Checked checked[] = {
      {nameField_, FieldKind::Name, true},
      {nameExcludeField_, FieldKind::Name, true},
      {archIncludeField_, FieldKind::Name, archiveActive},
      {archExcludeField_, FieldKind::Name, archiveActive},
      {dateFromField_, FieldKind::Date, dateActive},
      {dateToField_, FieldKind::Date, dateActive},
      {sizeMinField_, FieldKind::Size, sizeActive},
      {sizeMaxField_, FieldKind::Size, sizeActive},
      {permsField_, FieldKind::Permissions, dateActive},
  };
  for (const Checked& c : checked) {
    if (!c.field) continue;
    if (c.active && !checkField(c.field, c.kind)) {
      showLook(c.field, Look::Error);
      allUsable = false;
      continue;
    }
    // Reached by usable fields and by inactive ones. An inactive field gets the normal look
    // whatever it holds, so a text that does not count is not shown as an error.
    const wxString text = trimmedText(c.field);
    const bool regex =
        c.active && c.kind == FieldKind::Name && !text.empty() && parseSearchQuery(text).regex;
    showLook(c.field, regex ? Look::Amber : Look::Normal);
  }
  okButton_->Enable(allUsable);
}

// The two arrays are paired by position: texts[i] receives values[i], so a field added to one
// needs its value at the same place in the other. ChangeValue sends no text event, which spares a
// validation per field but leaves it to the caller to validate afterwards.
void FindFilesDialog::loadFields(const Fields& fields) {
  wxTextCtrl* const texts[] = {
      nameField_,        nameExcludeField_, textIncludeField_, textExcludeField_, archIncludeField_,
      archExcludeField_, dateFromField_,    dateToField_,      sizeMinField_,     sizeMaxField_};
  const wxString* const values[] = {&fields.nameMatch,   &fields.nameExclude, &fields.textInclude,
                                    &fields.textExclude, &fields.archInclude, &fields.archExclude,
                                    &fields.dateFrom,    &fields.dateTo,      &fields.sizeMin,
                                    &fields.sizeMax};
  for (std::size_t i = 0; i < std::size(texts); ++i) texts[i]->ChangeValue(*values[i]);
  typeFileBox_->SetValue(fields.typeFile);
  typeDirBox_->SetValue(fields.typeDir);
  typeArchiveBox_->SetValue(fields.typeArchive);
  advancedBox_->SetValue(fields.advanced);
  archiveContentBox_->SetValue(fields.archiveContent);
  followLinksBox_->SetValue(fields.followLinks);
  // Typing then replaces a remembered text instead of adding to it.
  for (wxTextCtrl* field : texts) field->SelectAll();
}

// Takes the texts as typed, untrimmed, and includes the hidden fields. A names-only search
// therefore passes the remembered contents and advanced settings on unchanged to the next dialog.
FindFilesDialog::Fields FindFilesDialog::collectFields() const {
  Fields fields;
  fields.nameMatch = nameField_->GetValue();
  fields.nameExclude = nameExcludeField_->GetValue();
  fields.textInclude = textIncludeField_->GetValue();
  fields.textExclude = textExcludeField_->GetValue();
  fields.archInclude = archIncludeField_->GetValue();
  fields.archExclude = archExcludeField_->GetValue();
  fields.dateFrom = dateFromField_->GetValue();
  fields.dateTo = dateToField_->GetValue();
  fields.sizeMin = sizeMinField_->GetValue();
  fields.sizeMax = sizeMaxField_->GetValue();
  fields.perms = permsField_ ? permsField_->GetValue() : wxString();
  fields.typeFile = typeFileBox_->GetValue();
  fields.typeDir = typeDirBox_->GetValue();
  fields.typeArchive = typeArchiveBox_->GetValue();
  fields.advanced = advancedBox_->GetValue();
  fields.archiveContent = archiveContentBox_->GetValue();
  fields.followLinks = followLinksBox_->GetValue();
  return fields;
}

// Turns the controls into the uncompiled form, leaving out what does not apply. Whatever is not
// read keeps the default of SearchForm, so each early return means that the remaining conditions
// are not set.
SearchForm FindFilesDialog::buildSearchForm() const {
  SearchForm form;
  form.nameMatch = readPattern(nameField_);
  form.nameExclude = readPattern(nameExcludeField_);
  // All three kinds are set here because the hidden boxes may hold a remembered restriction that
  // the user cannot see.
  if (mode_ == Mode::FindFiles) {
    // Names only: whatever the hidden fields remember stays out of the search.
    form.typeFile = form.typeDir = form.typeArchive = true;
    return form;
  }
  form.textInclude = readPattern(textIncludeField_);
  form.textExclude = readPattern(textExcludeField_);
  form.typeFile = typeFileBox_->GetValue();
  form.typeDir = typeDirBox_->GetValue();
  form.typeArchive = typeArchiveBox_->GetValue();
  // With the advanced part closed, its texts stay in their fields but have no effect on the
  // search.
  if (!advancedBox_->GetValue()) return form;
  if (archiveRule()) {
    form.archInclude = readPattern(archIncludeField_);
    form.archExclude = readPattern(archExcludeField_);
    form.archiveContent = archiveContentBox_->GetValue();
  }
  form.followLinks = followLinksBox_->GetValue();
  std::int64_t date = 0;
  // A limit exists only if its flag is set, which takes a text that parses. OK is disabled while a
  // date in use holds text that does not, so a search started with OK loses no limit that was
  // typed.
  if (parseDateText(trimmedText(dateFromField_), date)) {
    form.hasDateFrom = true;
    form.dateFrom = date;
  }
  if (parseDateText(trimmedText(dateToField_), date)) {
    form.hasDateTo = true;
    form.dateTo = date;
  }
  // The limits are independent: either may be given alone. For directories only they are skipped
  // even if the hidden fields still hold texts.
  if (sizeRule()) {
    std::uint64_t size = 0;
    if (parseSizeText(trimmedText(sizeMinField_), size)) {
      form.hasSizeMin = true;
      form.sizeMin = size;
    }
    if (parseSizeText(trimmedText(sizeMaxField_), size)) {
      form.hasSizeMax = true;
      form.sizeMax = size;
    }
  }
  return form;
}

// The compile decides. On a refusal the message is shown and the dialog stays open, with the
// remembered fields and the history untouched, so neither takes in a search that could not start.
void FindFilesDialog::onOk() {
  bool ok = false;
  wxString message;
  criteria = compileSearchCriteria(buildSearchForm(), ok, message);
  if (!ok) {
    messageLabel_->SetLabelText(message);
    Layout();
    return;
  }
  rememberedFields() = collectFields();
  // Recorded only after the compile succeeded, and before EndModal gives control back to the
  // caller.
  nameField_->recordEntry();
  EndModal(wxID_OK);
}

// Sees the keys before the focused control does, and the order of the cases matters. An open
// history list comes first, as Enter and Escape belong to it; otherwise Escape would close the
// whole dialog instead of the list.
void FindFilesDialog::onCharHook(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  const bool enter = code == WXK_RETURN || code == WXK_NUMPAD_ENTER;
  if ((enter || code == WXK_ESCAPE) && nameField_->isPopupOpen()) {
    nameField_->handleHistoryKey(event);
    return;
  }
  // A disabled OK would swallow Enter silently: say why the search cannot start instead.
  if (enter && !okButton_->IsEnabled() &&
      dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus()) != nullptr) {
    bool ok = false;
    wxString message;
    // Compiled only to obtain the message: the result is dropped and the criteria member is not
    // touched.
    compileSearchCriteria(buildSearchForm(), ok, message);
    if (!ok) {
      messageLabel_->SetLabelText(message);
      Layout();
    }
    refuseAction();
    return;
  }
  // Enter in a field starts the search at once. Left to the toolkit, it would activate the
  // default button, which shows itself pressed for a quarter of a second before it answers.
  if (enter && okButton_->IsEnabled() && event.GetModifiers() == wxMOD_NONE &&
      dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus()) != nullptr) {
    onOk();
    return;
  }
  // Every other key must be skipped, or it would never reach the control that has the focus.
  event.Skip();
}

}  // namespace tsl
