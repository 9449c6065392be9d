/*
 * Lets the user type a query, shows how it will be read, and passes it to a window that searches
 * its own text. Each edit goes through refreshStatus, which parses the query again and reports a
 * faulty regular expression at once. Enter starts a search in the target, whose answer comes back
 * through a callback into onAnswer: a match closes the modal dialog, a miss colours the field and
 * may add a notice. The two flags for the last miss are shared between these steps and are reset
 * by the next edit.
 */
#include "ui/text_search_dialog.h"

#include "model/regex.h"
#include "model/search_query.h"
#include "ui/dialog_metrics.h"
#include "ui/hint_row.h"
#include "ui/history_field.h"
#include "ui/colours.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <fmt/format.h>

namespace tsl {

namespace {

wxStaticText* boldLabel(wxWindow* parent, const wxString& text) {
  auto* label =
      new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, "staticText");
  wxFont font = label->GetFont();
  font.SetWeight(wxFONTWEIGHT_BOLD);
  label->SetFont(font);
  return label;
}

}  // namespace

TextSearchDialog::TextSearchDialog(wxWindow* parent, TextSearchTarget* target) : target_(target) {
  Create(parent, wxID_ANY, "Search", wxDefaultPosition, wxDefaultSize,
         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog");
  wxFont font = GetFont();
  font.SetPointSize(dialogPointSize());
  SetFont(font);
  const int gap = dialogLength(12, this);

  auto* main = new wxBoxSizer(wxVERTICAL);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(boldLabel(this, "Search"), 0, wxALIGN_CENTER_VERTICAL);
  top->AddSpacer(dialogLength(16, this));
  modeLabel_ = boldLabel(this, wxString());
  modeLabel_->SetForegroundColour(wxColour(255, 212, 0));
  top->Add(modeLabel_, 0, wxALIGN_CENTER_VERTICAL);
  top->AddStretchSpacer();
  caseLabel_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                "staticText");
  caseLabel_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  top->Add(caseLabel_, 0, wxALIGN_CENTER_VERTICAL);
  main->Add(top, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);

  field_ = new HistoryField(this, HistoryKind::TextSearch);
  main->Add(field_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  // An edit makes the last answer out of date, so its flags are dropped before the status is
  // drawn. Skip lets other handlers of the event run too.
  field_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    event.Skip();
    notFoundShown_ = false;
    lastLineTruncated_ = false;
    refreshStatus();
  });
  // Taken before refreshStatus first recolours the field, since this is the colour it goes back to
  // when there is no error.
  normalTextColour_ = field_->GetForegroundColour();
  darkBackground_ = isDarkBackground(field_->GetBackgroundColour());

  addQueryHintRows(this, main, wxLEFT | wxRIGHT | wxTOP, gap,
                   {{"Enter", true},
                    {" searches forwards. ", false},
                    {"Shift+Enter", true},
                    {" searches backwards.", false}});

  messageLabel_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                   "staticText");
  main->Add(messageLabel_, 0, wxEXPAND | wxALL, gap);

  SetSizer(main);
  Fit();
  wxSize size = GetSize();
  size.x = std::max(size.x, dialogLength(440, this));
  SetClientSize(size);
  CentreOnParent(wxBOTH);

  if (!HistoryList::get(HistoryKind::TextSearch).firstUse()) field_->recallNewest();
  if (target_)
    target_->setSearchCallback([this](bool found, bool truncated) { onAnswer(found, truncated); });
  Bind(wxEVT_CHAR_HOOK, &TextSearchDialog::onCharHook, this);
  field_->SetFocus();
  // Deferred to the event loop so that it comes after the focus change above. A recalled query is
  // selected whole, so typing replaces it.
  CallAfter([this] {
    if (field_->GetValue().empty())
      field_->SetInsertionPointEnd();
    else
      field_->SelectAll();
  });
  refreshStatus();
}

// The callback holds a pointer to this dialog, and the target may live on, so it is removed here.
TextSearchDialog::~TextSearchDialog() {
  if (target_) target_->setSearchCallback({});
}

SearchQuery TextSearchDialog::currentQuery() const { return parseSearchQuery(field_->GetValue()); }

wxColour TextSearchDialog::errorColour() const {
  return darkBackground_ ? wxColour(255, 107, 107) : wxColour(192, 0, 0);
}

// Rebuilds the labels, the field's colour and the message from the query and the last answer. An
// empty pattern is not compiled and so shows no error.
void TextSearchDialog::refreshStatus() {
  const SearchQuery q = currentQuery();
  modeLabel_->SetLabelText(q.regex ? "Regular expression" : "");
  caseLabel_->SetLabelText(q.matchCase ? "match case" : "ignore case");
  Layout();
  wxColour colour = normalTextColour_;
  wxString message;
  if (q.regex && !q.text.empty()) {
    Regex regex;
    wxString error;
    if (!compileSearchRegex(q.text, q.matchCase, regex, error)) {
      colour = errorColour();
      message = error;
    }
  }
  if (notFoundShown_) {
    colour = errorColour();
    // A compile error keeps its place in the message line; the notice about a cut line appears
    // only when there is none. The 4 fills the placeholder and reads as "4 MB".
    if (lastLineTruncated_ && message.empty())
      message = wxString::FromUTF8(fmt::format(kLongLineNotice, 4));
  }
  field_->SetForegroundColour(colour);
  field_->Refresh();
  messageLabel_->SetForegroundColour(
      message.empty() ? wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT) : errorColour());
  showMessageLine(messageLabel_, message);
}

// Compiles the expression again, since Enter can be pressed while it is faulty; such a query only
// rings the bell and is not put into the history.
void TextSearchDialog::runSearch(bool forward) {
  const SearchQuery q = currentQuery();
  if (q.text.empty() || !target_) return;
  if (q.regex) {
    Regex regex;
    wxString error;
    if (!compileSearchRegex(q.text, q.matchCase, regex, error)) {
      wxBell();
      return;
    }
  }
  field_->recordEntry();
  // Must be cleared before the search begins: the target may answer at once, and onAnswer would
  // then already have set it.
  notFoundShown_ = false;
  target_->beginTextSearch(q.text, q.regex, q.matchCase, forward);
}

void TextSearchDialog::onAnswer(bool found, bool lineTruncated) {
  if (found) {
    if (IsModal()) EndModal(wxID_OK);
    return;
  }
  notFoundShown_ = true;
  lastLineTruncated_ = lineTruncated;
  refreshStatus();
}

// The history gets each key first, so it can use Enter or Escape for itself. Enter is not skipped,
// which keeps the dialog's default handling from acting on it as well.
void TextSearchDialog::onCharHook(wxKeyEvent& event) {
  if (field_->handleHistoryKey(event)) return;
  const int code = event.GetKeyCode();
  if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) {
    runSearch(!event.ShiftDown());
    return;
  }
  if (code == WXK_ESCAPE) {
    // ChangeValue empties the field without a text event, so the status is not worked out again
    // for a closing dialog.
    field_->ChangeValue(wxString());
    if (IsModal())
      EndModal(wxID_CANCEL);
    else
      Close();
    return;
  }
  event.Skip();
}

}  // namespace tsl
