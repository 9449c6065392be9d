/*
 * Builds a modal box from a message and button labels, runs it and hands back the index of the
 * answer. Button clicks, Esc and the close box all end in finish, which stores the answer before
 * it ends the modal loop; ask then reads the answer and the check box from the dialog, still alive
 * on its stack. A key hook on the dialog tries Esc first, then the check box's mnemonic, then the
 * button keys.
 */
#include "ui/confirm_dialog.h"

#include "ui/dialog_metrics.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cwctype>

namespace tsl {

namespace {

constexpr int kFirstButtonId = 6001;

// The program's name: a box with an empty title says nothing in a task switcher or a window
// list, and beside the window that asked it is not clear whose question it is.
wxString boxTitle() { return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(); }

}  // namespace

ConfirmDialog::ConfirmDialog(wxWindow* parent, const wxString& message,
                             const std::vector<wxString>& labels, int defaultIndex, int escape,
                             const wxString& checkLabel, bool checked)
    : wxDialog(parent, wxID_ANY, boxTitle(), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
  wxFont font = GetFont();
  font.SetPointSize(dialogPointSize());
  SetFont(font);

  const int n = static_cast<int>(labels.size());
  // With three labels, an escape of -1 or 3 becomes 2; with no labels it becomes -1.
  escapeIndex_ = escape >= 0 && escape < n ? escape : n - 1;
  result_ = escapeIndex_;

  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* text = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0);
  text->SetLabelText(message);

  // Messages that fit in 640 units keep their lines; longer ones wrap at a comfortable 420,
  // and only a word longer than 640 (a long name) is broken.
  const int maxWidth = dialogLength(640, this);
  const int minWidth = dialogLength(420, this);
  int longest = 0;
  for (const wxString& line : wxSplit(message, '\n', '\0'))
    longest = std::max(longest, text->GetTextExtent(line).GetWidth());
  // With the limits at 420 and 640 pixels, a longest line of 500 gives a wrap width of 500, while
  // one of 300 or 700 gives 420.
  wrapLabel(text, longest > minWidth && longest <= maxWidth ? longest : minWidth, maxWidth);
  column->Add(text, 0, wxALL, dialogLength(24, this));

  if (!checkLabel.empty()) {
    checkBox_ = new wxCheckBox(this, wxID_ANY, checkLabel);
    checkBox_->SetValue(checked);
    column->Add(checkBox_, 0, wxLEFT | wxRIGHT | wxBOTTOM, dialogLength(24, this));
  }

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer(1);
  for (int i = 0; i < n; ++i) {
    auto* button = new wxButton(this, kFirstButtonId + i, labels[i]);
    // Each handler keeps its label's index, so sorting the buttons for the keyboard cannot change
    // what a click answers.
    button->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { finish(i); });
    row->Add(button, 0, wxLEFT, dialogLength(12, this));
    buttons_.push_back(button);
  }
  column->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, dialogLength(24, this));

  SetSizerAndFit(column);
  Centre(wxBOTH);

  // Comes after the layout because the sorting reads button positions. The buttons are passed as a
  // copy, so buttons_ stays in label order.
  keys_.attach(this, buttons_, defaultIndex >= 0 && defaultIndex < n ? defaultIndex : 0);

  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
      finish(escapeIndex_);
      return;
    }
    const wxChar mnemonic = checkMnemonic();
    if (checkBox_ && !event.HasAnyModifiers() && !event.ShiftDown() && mnemonic != 0 &&
        std::towupper(static_cast<wint_t>(event.GetKeyCode() & 0xFFFF)) ==
            std::towupper(static_cast<wint_t>(mnemonic))) {
      checkBox_->SetValue(!checkBox_->GetValue());
      return;
    }
    // Only unused keys are skipped; a used Enter or Space would otherwise also reach the focused
    // button.
    if (!keys_.handleKey(event)) event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { finish(escapeIndex_); });
}

ConfirmDialog::~ConfirmDialog() = default;

void ConfirmDialog::finish(int answer) {
  result_ = answer;
  // EndModal is valid only while the modal loop runs. The return code says nothing about the
  // choice, which is in result_.
  if (IsModal()) EndModal(wxID_OK);
}

wxChar ConfirmDialog::checkMnemonic() const {
  if (!checkBox_) return 0;
  const wxString label = checkBox_->GetLabel();
  const int amp = label.Find('&');
  if (amp == wxNOT_FOUND || static_cast<std::size_t>(amp) + 1 >= label.length()) return 0;
  return label[amp + 1];
}

int ConfirmDialog::ask(wxWindow* parent, const wxString& message,
                       const std::vector<wxString>& labels, int defaultIndex, int escapeIndex,
                       const wxString& checkLabel, bool* checkState) {
  ConfirmDialog dialog(parent, message, labels, defaultIndex, escapeIndex, checkLabel,
                       checkState ? *checkState : false);
  dialog.ShowModal();
  // The state is written back for every answer, Esc included; without a check box the caller's
  // value stays as it was.
  if (checkState && dialog.checkBox_) *checkState = dialog.checkBox_->GetValue();
  return dialog.result_;
}

}  // namespace tsl
