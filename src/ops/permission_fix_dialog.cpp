/*
 * Asks one modal question about an entry whose permissions block an operation, and hands back one
 * of five answers. The constructor words the question by kind and builds the buttons from a table.
 * Buttons, the close box and Escape all lead to answerWith, which keeps the first answer and ends
 * the modal loop, after which ask returns what was stored. Keys pass through onKey first, which
 * takes the copy shortcuts and Escape, leaves caret keys to a focused path field and offers the
 * rest to the button keys.
 */
#include "ops/permission_fix_dialog.h"

#include "core/paths.h"
#include "core/text.h"
#include "ui/clipboard.h"
#include "ui/key_codes.h"
#include "ui/dialog_header.h"
#include "ui/dialog_metrics.h"
#include "ui/ui_fonts.h"

#include <fmt/format.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace tsl {

namespace {

constexpr std::size_t kShownPathLength = 50;

}  // namespace

// The end is kept because it holds the entry's own name. A path of 60 characters loses its first
// 11: the ellipsis plus the last 49 make 50 again.
wxString PermissionFixDialog::shownPath(const wxString& path) {
  if (path.length() <= kShownPathLength) return path;
  return wxString::FromUTF8("\xE2\x80\xA6") + path.Right(kShownPathLength - 1);
}

PermissionFixDialog::PermissionFixDialog(wxWindow* parent, const wxColour& colour, FixKind kind,
                                         const std::string& path, const wxString& verb) {
  wxDialog::Create(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE, "dialog");
  // Set before the children are created, so that they inherit the size.
  wxFont font = GetFont();
  font.SetPointSize(dialogPointSize());
  SetFont(font);

  // The unshortened form stays here for the clipboard; the field gets only a display copy.
  path_ = fromFileName(path);
  name_ = lastPathComponent(path_);

  const int gap = dialogLength(12, this);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new DialogHeader(this, "Permissions", colour, wxString()), 0, wxEXPAND);

  auto* body = new wxBoxSizer(wxVERTICAL);
  pathField_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxTE_READONLY, wxDefaultValidator, "text");
  pathField_->SetFont(makeMonoFont(pathField_->GetFont().GetPointSize()));
  // Measured after the mono font is set, so that fifty digits match the longest text shownPath
  // returns.
  pathField_->SetMinSize(wxSize(50 * pathField_->GetTextExtent("0").GetWidth(), -1));
  pathField_->ChangeValue(shownPath(displayFileName(path_)));
  body->Add(pathField_, 0, wxEXPAND);

  const std::string word = toUtf8(verb);
  wxString problem, question;
  if (kind == FixKind::UnreadableDirectory) {
    // The permissions this changes stay changed (the log lists them), so the text promises no
    // undoing.
    problem =
        fromUtf8(fmt::format("Unable to read the directory above while calculating what to {}.\n"
                             "Its contents cannot be counted, and would be left behind.\n"
                             "The {} operation has not begun.",
                             word, word));
    question = "Do you want to adjust its permissions so that it can be read?";
  } else {
    problem = fromUtf8(
        fmt::format("Unable to {} the above entry due to parent directory permissions.", word));
    question = "Do you want to adjust those permissions to allow the operation?";
  }
  problemText_ = new wxStaticText(this, wxID_ANY, wxString());
  // SetLabelText shows an ampersand as itself; a label given to the constructor would read it as a
  // mnemonic mark.
  problemText_->SetLabelText(problem);
  body->Add(problemText_, 0, wxEXPAND | wxTOP, gap);
  questionText_ = new wxStaticText(this, wxID_ANY, wxString());
  questionText_->SetLabelText(question);
  body->Add(questionText_, 0, wxEXPAND | wxTOP, dialogLength(6, this));
  column->Add(body, 0, wxEXPAND | wxALL, gap);

  column->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                               "staticLine"),
              0, wxEXPAND);

  struct ButtonSpec {
    const char* label;
    wxWindowID id;
    FixAnswer answer;
  };
  // The order here is the order on screen and the index order of buttons_. Two answers have no
  // standard id, so each handler carries its answer instead of looking at the id.
  const ButtonSpec specs[] = {
      {"&Yes", wxID_YES, FixAnswer::Yes},
      {"&No", wxID_NO, FixAnswer::No},
      {"Yes to &all", wxID_ANY, FixAnswer::YesToAll},
      {"No &to all", wxID_ANY, FixAnswer::NoToAll},
      {"&Cancel", wxID_CANCEL, FixAnswer::Cancel},
  };
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (const ButtonSpec& spec : specs) {
    auto* button = new wxButton(this, spec.id, spec.label);
    // The answer is captured by value, since spec is gone when a click arrives.
    button->Bind(wxEVT_BUTTON,
                 [this, answer = spec.answer](wxCommandEvent&) { answerWith(answer); });
    if (spec.answer == FixAnswer::Cancel) {
      row->AddStretchSpacer(1);
      row->Add(button, 0, wxLEFT, dialogLength(24, this));
    } else {
      row->Add(button, 0, spec.answer == FixAnswer::Yes ? 0 : wxLEFT, gap);
    }
    buttons_.push_back(button);
  }
  column->Add(row, 0, wxEXPAND | wxALL, gap);

  // The event is not skipped, so closing only ends the modal loop and the object lives on for ask
  // to read.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { answerWith(FixAnswer::Cancel); });

  SetSizerAndFit(column);
  Centre(wxBOTH);

  // The button keys also give their invisible key window the focus once the dialog shows, so
  // that neither the path field nor a button holds it and keys reach the key step.
  buttonKeys_.attach(this, buttons_, 0);
  Bind(wxEVT_CHAR_HOOK, &PermissionFixDialog::onKey, this);
}

PermissionFixDialog::~PermissionFixDialog() = default;

// The result of ShowModal carries no meaning, as answerWith ends with the same code for every
// answer. answered_ is never reset, so one object serves one question.
FixAnswer PermissionFixDialog::ask() {
  ShowModal();
  return answer_;
}

void PermissionFixDialog::answerWith(FixAnswer answer) {
  if (answered_) return;
  answered_ = true;
  answer_ = answer;
  // EndModal is valid only inside a modal loop; without one the answer is still recorded.
  if (IsModal()) EndModal(wxID_OK);
}

void PermissionFixDialog::onKey(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  if (event.ControlDown() && (code == 'E' || code == 'F')) {
    copyTextToClipboard(fileNameAsText(code == 'E' ? name_ : path_));
    return;
  }
  const int key = mainKeyCode(code);
  if (key == WXK_ESCAPE) {
    answerWith(FixAnswer::Cancel);
    return;
  }
  // The field is read-only but has a caret, so these keys move it there instead of reaching the
  // buttons.
  if (wxWindow::FindFocus() == pathField_ &&
      (key == WXK_END || key == WXK_HOME || key == WXK_LEFT || key == WXK_RIGHT)) {
    event.Skip();
    return;
  }
  // The button keys read a copy holding the mapped code; a key they do not claim travels on as the
  // original event, unchanged.
  wxKeyEvent read(event);
  read.m_keyCode = key;
  if (!buttonKeys_.handleKey(read)) event.Skip();
}

}  // namespace tsl
