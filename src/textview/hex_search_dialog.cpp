/*
 * Turns keys into edits of a HexPattern and shows the result in a text field. Keys reach
 * onCharHook first, then onFieldKeyDown, then onFieldChar, and the first two pass on what they do
 * not handle. An edit ends in render, which rewrites the field, the mode label and the probe
 * colours, while a plain caret move ends in showCaret. Pastes and recalled entries go the other
 * way: the field changes first, and its text event rebuilds the cells. Enter hands the bytes to
 * the view, which, if given, must outlive the dialog.
 */
#include "textview/hex_search_dialog.h"

#include "core/history_list.h"
#include "textview/hex_view.h"
#include "ui/dialog_metrics.h"
#include "ui/hint_row.h"
#include "ui/history_field.h"
#include "ui/ui_fonts.h"
#include "ui/colours.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>

namespace tsl {

namespace {

const wxColour kAmber(255, 212, 0);

bool isKey(int code, int key, int keypadKey) { return code == key || code == keypadKey; }

}  // namespace

HexSearchDialog::HexSearchDialog(wxWindow* parent, HexView* view) : view_(view) {
  Create(parent, wxID_ANY, "Search", wxDefaultPosition, wxDefaultSize,
         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog");
  // Set before the children are created, so that they inherit it.
  wxFont font = GetFont();
  font.SetPointSize(dialogPointSize());
  SetFont(font);
  const int gap = dialogLength(12, this);

  auto* main = new wxBoxSizer(wxVERTICAL);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(new wxStaticText(this, wxID_ANY, "Search for bytes", wxDefaultPosition, wxDefaultSize, 0,
                            "staticText"),
           0, wxALIGN_CENTER_VERTICAL);
  top->AddSpacer(dialogLength(16, this));
  modeLabel_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                "staticText");
  wxFont bold = modeLabel_->GetFont();
  bold.SetWeight(wxFONTWEIGHT_BOLD);
  modeLabel_->SetFont(bold);
  modeLabel_->SetForegroundColour(kAmber);
  top->Add(modeLabel_, 0, wxALIGN_CENTER_VERTICAL);
  main->Add(top, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);

  field_ = new HistoryField(this, HistoryKind::HexSearch);
  // Kept as a member because showProbe switches between this font and its bold form.
  fieldFont_ = makeMonoFont(0);
  field_->SetFont(fieldFont_);
  // History gets the line without its display spacing; a recall puts the spacing back through
  // setFromText and render.
  field_->setEntryProvider([this] { return pattern_.compactText(); });
  // render writes the line without a change event, so this sees only pastes and recalls.
  field_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    pattern_.setFromText(field_->GetValue());
    render();
  });
  field_->Bind(wxEVT_KEY_DOWN, &HexSearchDialog::onFieldKeyDown, this);
  field_->Bind(wxEVT_CHAR, &HexSearchDialog::onFieldChar, this);
  field_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    event.Skip();
    // The toolkit places the insertion point only after this event.
    CallAfter([this] { snapCaretToClick(); });
  });
  main->Add(field_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  // The normal look must be saved before the first render or recall, because showProbe restores
  // these values and would otherwise set colours that are not valid yet.
  normalTextColour_ = field_->GetForegroundColour();
  normalBackgroundColour_ = field_->GetBackgroundColour();
  darkBackground_ = isDarkBackground(normalBackgroundColour_);

  auto* hints = new wxBoxSizer(wxHORIZONTAL);
  addHintRow(this, hints,
             {{"Enter", true},
              {" searches forwards. ", false},
              {"Shift+Enter", true},
              {" searches backwards.", false}});
  main->Add(hints, 0, wxLEFT | wxRIGHT | wxTOP, gap);
  main->Add(new wxStaticText(this, wxID_ANY, "Enclose ASCII bytes in \"quotes\".",
                             wxDefaultPosition, wxDefaultSize, 0, "staticText"),
            0, wxALL, gap);

  SetSizer(main);
  Fit();
  wxSize size = GetSize();
  size.x = std::max(size.x, dialogLength(420, this));
  SetClientSize(size);
  CentreOnParent(wxBOTH);

  HistoryList& history = HistoryList::get(HistoryKind::HexSearch);
  const bool recalled = !history.firstUse() && !history.entries().empty();
  // The recalled text arrives through the text event bound above, which fills the pattern, so that
  // binding has to exist already.
  if (recalled) field_->recallNewest();
  Bind(wxEVT_CHAR_HOOK, &HexSearchDialog::onCharHook, this);
  field_->SetFocus();
  render();
  // Delayed until after the render above, whose SetInsertionPoint would undo a selection. A
  // recalled pattern is selected whole, so that the first character typed replaces it.
  CallAfter([this, recalled] {
    growToFittingSize(this);
    CentreOnParent(wxBOTH);
    if (recalled)
      field_->SelectAll();
    else
      field_->SetInsertionPointEnd();
  });
}

// ChangeValue raises no text event; SetValue would, and the handler would parse the line and call
// render again. The text is written before the insertion point, which is an index into the new
// line.
void HexSearchDialog::render() {
  const HexPattern::Shown shown = pattern_.shown();
  cellStarts_ = shown.cellStarts;
  field_->ChangeValue(shown.text);
  field_->SetInsertionPoint(shown.insertionPoint);
  updateModeLabel();
  updateProbe();
}

// Relies on cellStarts_ from the last render matching the cells. It has one entry more than there
// are cells, so a caret at the end is a valid index too.
void HexSearchDialog::showCaret() {
  field_->SetInsertionPoint(cellStarts_[static_cast<std::size_t>(pattern_.caret())]);
  updateModeLabel();
}

// Dropping a pending space shortens the line, which takes a full render. Otherwise the bytes are
// unchanged and a running probe is left alone.
void HexSearchDialog::moveCaret(int to) {
  if (pattern_.moveCaret(to))
    render();
  else
    showCaret();
}

// Returns early while the mode stays the same, which spares a new layout on each keystroke.
void HexSearchDialog::updateModeLabel() {
  const wxString mode = pattern_.caretInQuotes() ? "text mode" : "";
  if (modeLabel_->GetLabel() == mode) return;
  modeLabel_->SetLabel(mode);
  Layout();
}

HexSearchDialog::~HexSearchDialog() {
  // A look still running reports to this dialog.
  if (view_) view_->stopProbe();
}

void HexSearchDialog::updateProbe() {
  const std::vector<std::uint8_t> bytes = pattern_.bytes();
  // The field shows normal until the look says otherwise; it reads the bytes in the background.
  showProbe(HexView::ProbeResult{});
  // A lone digit or an empty pair of quotes yields no bytes. The old probe is stopped then, so
  // that a result for the previous pattern cannot colour this one.
  if (bytes.empty() || !view_) {
    if (view_) view_->stopProbe();
    return;
  }
  view_->startProbe(bytes, [this](const HexView::ProbeResult& probe) { showProbe(probe); });
}

// Red needs proof: nothing found, with the look having covered both the rest ahead and the start
// behind. If one side was not covered in full, a match may still lie there and the field stays
// normal.
void HexSearchDialog::showProbe(const HexView::ProbeResult& probe) {
  enum { Normal, OnlyBehind, Nowhere } look = Normal;
  if (probe.found == 2)
    look = OnlyBehind;
  else if (probe.found == 0 && probe.aheadCoversRest && probe.behindCoversStart)
    look = Nowhere;
  if (look == Normal) {
    field_->SetForegroundColour(normalTextColour_);
    field_->SetBackgroundColour(normalBackgroundColour_);
    field_->SetFont(fieldFont_);
  } else {
    // Amber and red need a dark ground to be read; a dark theme already has one.
    field_->SetForegroundColour(look == OnlyBehind ? kAmber : wxColour(255, 90, 90));
    field_->SetBackgroundColour(darkBackground_ ? normalBackgroundColour_ : wxColour(46, 46, 46));
    field_->SetFont(fieldFont_.Bold());
  }
  field_->Refresh();
}

// Requiring to > 0 keeps an empty field from counting as fully selected.
bool HexSearchDialog::wholeTextSelected() const {
  long from = 0;
  long to = 0;
  field_->GetSelection(&from, &to);
  return from == 0 && to > 0 && to == field_->GetLastPosition();
}

// Has to run before the new character is added, so that typing over a full selection starts a new
// pattern. A second call for the same key finds the pattern empty and does nothing.
void HexSearchDialog::clearIfAllSelected() {
  if (pattern_.empty() || !wholeTextSelected()) return;
  pattern_.clear();
  render();
}

// Moves the caret to a cell boundary after a click, since a click may land on a space that belongs
// to no cell.
void HexSearchDialog::snapCaretToClick() {
  // A selection made with the mouse stays, so typing can replace it.
  long from = 0;
  long to = 0;
  field_->GetSelection(&from, &to);
  if (from != to) return;
  moveCaret(pattern_.nearestCell(field_->GetInsertionPoint()));
}

// The entry is recorded before the search, so a pattern without a match is kept in history as
// well. A result of 1 rings the bell and leaves the dialog open for another try.
void HexSearchDialog::runSearch(bool forward) {
  const std::vector<std::uint8_t> bytes = pattern_.bytes();
  if (bytes.empty() || !view_) return;
  field_->recordEntry();
  if (view_->search(bytes, forward) == 1) {
    wxBell();
    return;
  }
  // EndModal is valid only while the dialog runs modally; otherwise the return code alone is set.
  if (IsModal())
    EndModal(wxID_OK);
  else
    SetReturnCode(wxID_OK);
}

void HexSearchDialog::onCharHook(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  // An open popup gets the key before anything else, so Home, End, Enter and Escape can act on its
  // list first.
  if (field_->isPopupOpen() && field_->handleHistoryKey(event)) return;
  // Handled ahead of the second history call, so with the popup closed these keys move the caret
  // in the pattern.
  if (isKey(code, WXK_HOME, WXK_NUMPAD_HOME) || isKey(code, WXK_END, WXK_NUMPAD_END)) {
    const bool home = isKey(code, WXK_HOME, WXK_NUMPAD_HOME);
    moveCaret(home ? 0 : static_cast<int>(pattern_.cells().size()));
    return;
  }
  if (field_->handleHistoryKey(event)) return;
  if (isKey(code, WXK_RETURN, WXK_NUMPAD_ENTER)) {
    runSearch(!event.ShiftDown());
    return;
  }
  // Clearing and rendering leaves no bytes, which makes updateProbe stop a running look before the
  // dialog closes.
  if (code == WXK_ESCAPE) {
    pattern_.clear();
    render();
    if (IsModal())
      EndModal(wxID_CANCEL);
    else
      Close();
    return;
  }
  // Covers keys that produce a character and are not shortcuts, so copying a selected line with
  // Ctrl leaves it intact.
  if (!event.ControlDown() && !event.AltDown() && event.GetUnicodeKey() != WXK_NONE &&
      event.GetUnicodeKey() >= 32)
    clearIfAllSelected();
  // Without this the key would end here and the field's own handlers would not see it.
  event.Skip();
}

// Keys handled here are not skipped, so the field does not move its caret or delete text by itself
// and stays in step with the cells.
void HexSearchDialog::onFieldKeyDown(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  if (isKey(code, WXK_LEFT, WXK_NUMPAD_LEFT)) {
    moveCaret(std::max(pattern_.caret() - 1, 0));
  } else if (isKey(code, WXK_RIGHT, WXK_NUMPAD_RIGHT)) {
    // May ask for one cell past the end; the pattern clamps it, and a pending space is dropped
    // there.
    moveCaret(pattern_.caret() + 1);
  } else if (isKey(code, WXK_HOME, WXK_NUMPAD_HOME)) {
    moveCaret(0);
  } else if (isKey(code, WXK_END, WXK_NUMPAD_END)) {
    moveCaret(static_cast<int>(pattern_.cells().size()));
  } else if (code == WXK_BACK) {
    // With the whole line selected the pattern is emptied at once; otherwise a pending space or
    // one cell goes.
    if (!pattern_.empty() && wholeTextSelected())
      pattern_.clear();
    else
      pattern_.erasePrevious();
    render();
  } else if (isKey(code, WXK_DELETE, WXK_NUMPAD_DELETE)) {
    if (!pattern_.empty() && wholeTextSelected()) {
      pattern_.clear();
      render();
    } else if (pattern_.eraseNext()) {
      render();
    }
  } else {
    // Lets the toolkit go on to produce the character event that onFieldChar handles.
    event.Skip();
  }
}

void HexSearchDialog::onFieldChar(wxKeyEvent& event) {
  // Shortcuts (paste, select all, copy) belong to the field; a paste comes back as a whole
  // text through the change event.
  if (event.ControlDown() || event.AltDown()) {
    event.Skip();
    return;
  }
  // Every other character goes through the cells: the field never inserts one itself.
  clearIfAllSelected();
  const wxChar c = event.GetUnicodeKey();
  // A key without a character has nothing to add to the pattern.
  if (c == WXK_NONE) return;
  // A refused character leaves the pattern as it was, so the line needs no rewriting.
  if (pattern_.type(static_cast<char32_t>(c))) render();
}

}  // namespace tsl
