/*
 * Asks for a byte offset and keeps the accepted value in offset_. Key presses reach onCharHook
 * ahead of the focused control: the history field is offered each one first, then Enter leads to
 * accept and Escape dismisses the dialog. Only text that reads as an offset is stored, recorded in
 * the history and answered with wxID_OK.
 */
#include "textview/hex_goto_dialog.h"

#include "textview/typed_offset.h"
#include "ui/dialog_metrics.h"
#include "ui/history_field.h"
#include "ui/ui_fonts.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>

namespace tsl {

HexGotoDialog::HexGotoDialog(wxWindow* parent) {
  Create(parent, wxID_ANY, "Go to offset", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
         "dialog");
  wxFont font = GetFont();
  font.SetPointSize(dialogPointSize());
  SetFont(font);
  const int gap = dialogLength(12, this);

  auto* main = new wxBoxSizer(wxVERTICAL);
  main->Add(new wxStaticText(this, wxID_ANY, "Go to offset", wxDefaultPosition, wxDefaultSize, 0,
                             "staticText"),
            0, wxLEFT | wxRIGHT | wxTOP, gap);
  field_ = new HistoryField(this, HistoryKind::HexGoto);
  field_->SetFont(makeMonoFont(0));
  main->Add(field_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  auto* hint = new wxStaticText(this, wxID_ANY, "Byte offset in decimal or prefix with 0x for hex",
                                wxDefaultPosition, wxDefaultSize, 0, "staticText");
  hint->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  main->Add(hint, 0, wxALL, gap);

  SetSizer(main);
  Fit();
  const wxSize client = GetClientSize();
  SetClientSize(std::max(client.x, dialogLength(320, this)), client.y);
  CentreOnParent(wxBOTH);

  Bind(wxEVT_CHAR_HOOK, &HexGotoDialog::onCharHook, this);
  field_->SetFocus();
  // Runs from the event loop after the constructor has returned; centring is repeated because
  // growing may change the size.
  CallAfter([this] {
    growToFittingSize(this);
    CentreOnParent(wxBOTH);
  });
}

void HexGotoDialog::onCharHook(wxKeyEvent& event) {
  // Must come first, so that an Enter or Escape the history field uses does not also accept or
  // close the dialog.
  if (field_->handleHistoryKey(event)) return;
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      accept();
      return;
    case WXK_ESCAPE:
      if (IsModal())
        EndModal(wxID_CANCEL);
      else
        Close();
      return;
    default:
      // Without Skip, typed characters would never reach the field.
      event.Skip();
  }
}

void HexGotoDialog::accept() {
  const TypedOffset typed = readTypedOffset(field_->GetValue());
  // Blank text leaves the dialog open without a beep.
  if (typed.reading == TypedOffset::Blank) return;
  if (typed.reading == TypedOffset::Invalid) {
    // The text stays for correction.
    wxBell();
    return;
  }
  // Stored before EndModal, so the value is in place when ShowModal returns.
  offset_ = typed.value;
  field_->recordEntry();
  if (IsModal())
    EndModal(wxID_OK);
  else
    SetReturnCode(wxID_OK);
}

}  // namespace tsl
