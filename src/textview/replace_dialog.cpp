/*
 * Builds the Replace dialog and turns its two lines into calls on a TextReplaceTarget. A change to
 * the find field runs refreshStatus, which parses the query afresh and shows its mode, its case
 * rule and any regular expression error. Enter and Shift+Enter arrive through the character hook
 * at runReplace, which parses and checks again, so no parsed query is kept between events. The
 * target for a styled-text control only forwards to the functions that edit the text.
 */
#include "textview/replace_dialog.h"

#include "model/regex.h"
#include "model/search_query.h"
#include "textview/text_replace.h"
#include "ui/dialog_metrics.h"
#include "ui/hint_row.h"
#include "ui/history_field.h"
#include "ui/colours.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <algorithm>

namespace tsl {

namespace {

// GetFont returns a copy, so the bold weight takes effect only through SetFont.
wxStaticText* dialogText(wxWindow* parent, const wxString& text, bool bold = false) {
  auto* made =
      new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, "staticText");
  if (bold) {
    wxFont font = made->GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    made->SetFont(font);
  }
  return made;
}

// The compiled expression is dropped on return: callers want only the verdict and the error text.
bool queryCompiles(const SearchQuery& query, wxString& error) {
  Regex regex;
  return compileSearchRegex(query.text, query.matchCase, regex, error);
}

}  // namespace

// A null control counts as no match: the 0 makes the dialog say "No matches."
int StyledTextReplaceTarget::replaceOnce(const wxString& find, const wxString& replacement,
                                         bool regex, bool matchCase) {
  return control_ ? replaceOnceIn(*control_, {find, replacement, regex, matchCase}) : 0;
}

int StyledTextReplaceTarget::replaceAll(const wxString& find, const wxString& replacement,
                                        bool regex, bool matchCase) {
  return control_ ? replaceAllIn(*control_, {find, replacement, regex, matchCase}) : 0;
}

TextReplaceDialog::TextReplaceDialog(wxWindow* parent, TextReplaceTarget* target)
    : target_(target) {
  Create(parent, wxID_ANY, "Replace", wxDefaultPosition, wxDefaultSize,
         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog");
  // Set before the children are made, since they take their parent's font on creation.
  wxFont font = GetFont();
  font.SetPointSize(dialogPointSize());
  SetFont(font);
  const int gap = dialogLength(12, this);
  // No bottom border: each row brings the gap above it, and the message line, added last with
  // wxALL, closes the bottom.
  const int sides = wxLEFT | wxRIGHT | wxTOP;

  auto* main = new wxBoxSizer(wxVERTICAL);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(dialogText(this, "Replace", true), 0, wxALIGN_CENTER_VERTICAL);
  top->AddSpacer(dialogLength(16, this));
  modeLabel_ = dialogText(this, wxString(), true);
  modeLabel_->SetForegroundColour(wxColour(255, 212, 0));
  top->Add(modeLabel_, 0, wxALIGN_CENTER_VERTICAL);
  top->AddStretchSpacer();
  caseLabel_ = dialogText(this, wxString());
  caseLabel_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  top->Add(caseLabel_, 0, wxALIGN_CENTER_VERTICAL);
  main->Add(top, 0, wxEXPAND | sides, gap);

  main->Add(dialogText(this, "Find:"), 0, sides, gap);
  findField_ = new HistoryField(this, HistoryKind::TextSearch);
  main->Add(findField_, 0, wxEXPAND | sides, gap);
  findField_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    event.Skip();
    refreshStatus();
  });
  main->Add(dialogText(this, "Replace with:"), 0, sides, gap);
  replaceField_ = new HistoryField(this, HistoryKind::TextReplace);
  main->Add(replaceField_, 0, wxEXPAND | sides, gap);
  // Read before refreshStatus can turn the field's text to the error colour, or that colour would
  // become the normal one.
  normalTextColour_ = findField_->GetForegroundColour();
  darkBackground_ = isDarkBackground(findField_->GetBackgroundColour());

  addQueryHintRows(this, main, sides, gap,
                   {{"Enter", true},
                    {": replace once.   ", false},
                    {"Shift+Enter", true},
                    {": replace all.", false}});

  // Must exist before the queries are recalled below: a text event from the find field runs
  // refreshStatus, which writes to this label.
  messageLabel_ = dialogText(this, wxString());
  main->Add(messageLabel_, 0, wxEXPAND | wxALL, gap);

  SetSizer(main);
  Fit();
  const wxSize fitted = GetSize();
  SetSize(std::max(fitted.x, dialogLength(460, this)), fitted.y);
  CentreOnParent(wxBOTH);

  // Unlike the search dialog, already the first opening brings back the last query: replacing
  // usually follows a search for the same text.
  findField_->recallNewest();
  replaceField_->recallNewest();
  Bind(wxEVT_CHAR_HOOK, &TextReplaceDialog::onCharHook, this);
  findField_->SetFocus();
  // A field that takes the selection takes it from the other (there is one primary selection
  // on X), so the focused field is selected last; the other is selected again when tabbed to.
  CallAfter([this] {
    if (!replaceField_->GetValue().empty()) replaceField_->SelectAll();
    if (!findField_->GetValue().empty()) findField_->SelectAll();
  });
  // The mode and case labels start empty, and recalling nothing need not send a text event.
  refreshStatus();
}

TextReplaceDialog::~TextReplaceDialog() = default;

wxColour TextReplaceDialog::errorColour() const {
  return darkBackground_ ? wxColour(255, 107, 107) : wxColour(192, 0, 0);
}

void TextReplaceDialog::refreshStatus() {
  const SearchQuery q = parseSearchQuery(findField_->GetValue());
  modeLabel_->SetLabelText(q.regex ? "Regular expression" : "");
  caseLabel_->SetLabelText(q.matchCase ? "match case" : "ignore case");
  // The labels' widths change with their texts; a new layout keeps the case label at the right
  // edge.
  Layout();
  wxColour colour = normalTextColour_;
  wxString message;
  // Plain text and an empty query are not compiled, so they keep the normal colour and an empty
  // message.
  if (q.regex && !q.text.empty() && !queryCompiles(q, message)) colour = errorColour();
  findField_->SetForegroundColour(colour);
  findField_->Refresh();
  messageLabel_->SetForegroundColour(
      message.empty() ? wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT) : errorColour());
  showMessageLine(messageLabel_, message);
}

void TextReplaceDialog::runReplace(bool all) {
  const SearchQuery q = parseSearchQuery(findField_->GetValue());
  if (q.text.empty() || !target_) return;
  wxString error;
  // The error is not shown from here: refreshStatus put it on the message line when the query
  // changed.
  if (q.regex && !queryCompiles(q, error)) {
    wxBell();
    return;
  }
  // Recorded ahead of the replacement, so a query without matches is recorded too; an empty or
  // broken one has returned above.
  findField_->recordEntry();
  replaceField_->recordEntry();
  const wxString replacement = replaceField_->GetValue();
  const int n = all ? target_->replaceAll(q.text, replacement, q.regex, q.matchCase)
                    : target_->replaceOnce(q.text, replacement, q.regex, q.matchCase);
  // The dialog stays open, and the message stands until the find field changes; editing the
  // replacement does not clear it.
  if (n < 1) {
    messageLabel_->SetForegroundColour(errorColour());
    showMessageLine(messageLabel_, "No matches.");
    return;
  }
  // EndModal is valid only while ShowModal runs; a dialog opened with Show is closed instead.
  if (IsModal())
    EndModal(wxID_OK);
  else
    Close();
}

void TextReplaceDialog::onCharHook(wxKeyEvent& event) {
  wxWindow* focus = wxWindow::FindFocus();
  // The focused field gets the key first, and one it handles stops here, even Enter or Escape.
  for (HistoryField* field : {findField_, replaceField_})
    if (focus == field && field->handleHistoryKey(event)) return;
  const int code = event.GetKeyCode();
  if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) {
    runReplace(event.ShiftDown());
    return;
  }
  if (code == WXK_ESCAPE) {
    if (IsModal())
      EndModal(wxID_CANCEL);
    else
      Close();
    return;
  }
  // Without this, ordinary typing and Tab would never reach the fields.
  event.Skip();
}

}  // namespace tsl
