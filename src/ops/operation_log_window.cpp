/*
 * Shows an operation log in a read-only styled text view with Save and Close buttons below it.
 * setLog replaces the whole text, then styles it line by line, measures the longest line for the
 * scroll range and brings the window up. Enter and Tab are handled by handleKey through
 * buttonIndex_, so the buttons can be used while the keyboard focus stays in the text. Text
 * searches are passed on to search_, which works on the same view.
 */
#include "ops/operation_log_window.h"

#include "core/operation_log.h"
#include "textview/styled_text.h"
#include "ui/clipboard.h"
#include "ui/colours.h"
#include "ui/save_as_dialog.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

namespace tsl {

namespace {

bool isEnter(int code) { return code == WXK_RETURN || code == WXK_NUMPAD_ENTER; }

}  // namespace

// A kind without a style of its own falls back to the base style, so it still shows as plain text.
int operationLogLineStyle(int kind) {
  switch (kind) {
    case OperationLog::kHeaderStyle:
      return kLogHeaderStyle;
    case OperationLog::kSummaryStyle:
      return kLogSummaryStyle;
    case OperationLog::kSkippedStyle:
      return kLogSkippedStyle;
    case OperationLog::kFailedStyle:
      return kLogFailedStyle;
    default:
      return kLogBaseStyle;
  }
}

OperationLogWindow::OperationLogWindow(wxWindow* parent)
    : PopupWindow(parent, "Operation log", FontScope::Viewers) {
  wxPanel* panel = contentPanel();
  textView_ =
      new wxStyledTextCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "stcwindow");
  // Its bars stay beside the log: an overlay bar fading in and out after a jump repainted
  // every line on screen at each step of the fade.
  keepScrollBarsBesideText(textView_);
  panel->GetSizer()->Add(textView_, 1, wxEXPAND);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer(1);
  auto* save = new wxButton(panel, wxID_ANY, wxString::FromUTF8("Save\u2026"));
  auto* close = new wxButton(panel, wxID_ANY, "Close");
  row->Add(save, 0, wxRIGHT, FromDIP(12));
  row->Add(close, 0);
  panel->GetSizer()->Add(row, 0, wxEXPAND | wxALL, FromDIP(12));
  save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { this->save(); });
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(false); });
  // The order matters: buttonIndex_ counts in this vector, and setLog makes its last entry the
  // default button.
  buttons_ = {save, close};

  textView_->SetCodePage(wxSTC_CP_UTF8);
  textView_->SetReadOnly(true);
  textView_->SetWrapMode(wxSTC_WRAP_NONE);
  textView_->SetMarginWidth(0, 0);
  textView_->SetMarginWidth(1, 0);
  // With tracking off the editor keeps the scroll width it was given, so updateScrollWidth has to
  // run whenever the text or the font changes.
  textView_->SetScrollWidthTracking(false);
  textView_->SetCaretLineVisible(false);
  applyStyles();

  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    event.Skip();
    // Measuring is put off until this event has been handled, so that the text is measured after
    // other handlers have reacted to the new DPI.
    CallAfter([this] { updateScrollWidth(); });
  });
}

OperationLogWindow::~OperationLogWindow() = default;

void OperationLogWindow::focusContent() { textView_->SetFocus(); }

void OperationLogWindow::applyStyles() {
  // The general styles come first, so that the log's own colours and bold are laid over them. The
  // summary and skipped colours derive from system colours, which is why a colour change has to
  // run this method again.
  applySyntaxStyles(textView_, kPlainTextLexer, FontScope::Viewers);
  const wxColour listText = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  const wxColour listBackground = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  textView_->StyleSetForeground(kLogHeaderStyle, wxColour(60, 166, 196));
  textView_->StyleSetBold(kLogHeaderStyle, true);
  textView_->StyleSetForeground(kLogSummaryStyle, listText);
  textView_->StyleSetBold(kLogSummaryStyle, true);
  textView_->StyleSetForeground(kLogFailedStyle, wxColour(224, 80, 80));
  textView_->StyleSetForeground(kLogSkippedStyle, blendColour(listText, listBackground, 0.3));
}

void OperationLogWindow::applyFontScale() {
  applyStyles();
  updateScrollWidth();
}

void OperationLogWindow::onSystemColoursChanged() {
  applyStyles();
  PopupWindow::onSystemColoursChanged();
}

int OperationLogWindow::scrollWidthWanted() const {
  // An empty log gets the smallest width, 1. Otherwise two spaces are added, so the longest line
  // does not end right at the edge.
  if (longestLine_.empty()) return 1;
  return textView_->TextWidth(kLogBaseStyle, longestLine_) +
         textView_->TextWidth(kLogBaseStyle, "  ");
}

void OperationLogWindow::updateScrollWidth() { textView_->SetScrollWidth(scrollWidthWanted()); }

void OperationLogWindow::setLog(const OperationLog& log, const wxString& title,
                                const wxString& directory, const wxString& name) {
  SetTitle(title);
  saveDirectory_ = directory;
  saveName_ = name;

  const std::vector<OperationLog::Line> lines = log.text();
  wxString text;
  for (const OperationLog::Line& line : lines) {
    text += line.text;
    text += '\n';
  }
  // The editor ignores changes to its text while it is read-only, even those made from code, so
  // the lock is lifted just for the replacement.
  textView_->SetReadOnly(false);
  textView_->ClearAll();
  textView_->AppendText(text);
  textView_->SetReadOnly(true);

  const int end = textView_->GetLength();
  for (size_t i = 0; i < lines.size(); ++i) {
    const int from = textView_->PositionFromLine(static_cast<int>(i));
    int to = textView_->PositionFromLine(static_cast<int>(i) + 1);
    // Without a usable start of the next line, the range runs to the end of the text. A range that
    // is still empty is skipped.
    if (to <= from) to = end;
    if (to <= from) continue;
    textView_->StartStyling(from);
    textView_->SetStyling(to - from, operationLogLineStyle(lines[i].style));
  }
  textView_->GotoPos(0);

  longestLine_.clear();
  for (const OperationLog::Line& line : lines)
    if (line.text.length() > longestLine_.length()) longestLine_ = line.text;
  updateScrollWidth();

  // Close is the last of the two buttons (index 1), so Enter in a freshly shown log closes the
  // window and does not start a save.
  buttonIndex_ = static_cast<int>(buttons_.size()) - 1;
  buttons_[buttonIndex_]->SetDefault();

  const int lineHeight = textView_->TextHeight(0);
  applyInitialSize(lineHeight < 2 ? 1 : lineHeight, wxDefaultSize);
  Show(true);
  Raise();
  CentreOnParent();
  deferFocus();
}

void OperationLogWindow::pressFocusedButton() {
  if (buttonIndex_ < 0 || buttonIndex_ >= static_cast<int>(buttons_.size())) return;
  wxButton* button = buttons_[buttonIndex_];
  // The click is built by hand and sent through the button's own handlers, so Enter takes the same
  // path as the mouse without moving the focus to the button.
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

void OperationLogWindow::moveButton(int step) {
  const int count = static_cast<int>(buttons_.size());
  if (count == 0) return;
  // The remainder of a negative number is negative in C++, so count is added before the second
  // remainder. With two buttons, a step of -1 from index 0 gives (-1 + 2) % 2 = 1, and a step of 1
  // from index 1 gives 0.
  buttonIndex_ = ((buttonIndex_ + step) % count + count) % count;
  buttons_[buttonIndex_]->SetDefault();
}

void OperationLogWindow::save() {
  const wxString written =
      saveTextAs(this, "Save Log", saveDirectory_, saveName_, textView_->GetText());
  // An empty result keeps the earlier proposal; otherwise the next save proposes the name just
  // written.
  if (!written.empty()) saveName_ = written;
}

bool OperationLogWindow::handleKey(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  const bool ctrl = event.ControlDown();
  const bool shift = event.ShiftDown();
  const bool alt = event.AltDown();
  if (code == WXK_F2) {
    if (event.GetModifiers() != wxMOD_NONE) return false;
    save();
    return true;
  }
  if (code == 'S' && ctrl && !shift && !alt) {
    save();
    return true;
  }
  if (alt && !ctrl && !shift) {
    if (code == 'A') {
      textView_->SelectAll();
      return true;
    }
    if (code == 'C') {
      copyTextToClipboard(textView_->GetSelectedText());
      return true;
    }
    // Alt with Tab or Enter goes on to the button handling below; any other Alt key is left
    // unhandled.
    if (code != WXK_TAB && !isEnter(code)) return false;
  }
  if (isEnter(code)) {
    pressFocusedButton();
    return true;
  }
  if (code == WXK_TAB) {
    moveButton(shift ? -1 : 1);
    return true;
  }
  return false;
}

void OperationLogWindow::openSearch() {
  {
    TextSearchDialog dialog(this, this);
    dialog.ShowModal();
  }
  CallAfter([this] { textView_->SetFocus(); });
}

void OperationLogWindow::searchAgain(bool forward) {
  search_.findAgain(*this, *textView_, forward);
}

void OperationLogWindow::setSearchCallback(std::function<void(bool, bool)> callback) {
  search_.setCallback(std::move(callback));
}

void OperationLogWindow::beginTextSearch(const wxString& pattern, bool regex, bool matchCase,
                                         bool forward) {
  search_.find(*this, *textView_, pattern, regex, matchCase, forward);
}

}  // namespace tsl
