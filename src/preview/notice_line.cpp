/*
 * Builds the notice row when the first text arrives, reuses it while one text replaces another,
 * and destroys it once the text is empty. row_ and line_ are set and reset together, so a null
 * line_ tells wrap() that no row exists. set() ends in wrap(), which breaks the lines anew from
 * text_.
 */
#include "preview/notice_line.h"

#include "core/format.h"
#include "core/text.h"

#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace tsl {

void NoticeLine::set(const wxString& text, const wxString& shownName) {
  if (text == text_) return;
  text_ = text;
  if (text.empty()) {
    if (row_) {
      view_.GetSizer()->Detach(row_);
      // Takes its child line_ along, so both pointers are dropped.
      row_->Destroy();
      row_ = nullptr;
      line_ = nullptr;
      view_.Layout();
    }
    return;
  }
  logDebug("file view shows {}: the notice \"{}\"", toUtf8(shownName), toUtf8(text));
  if (!row_) {
    // The tooltip colours: a line that stands apart from any content below it, in either theme.
    row_ = new wxPanel(&view_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "notice");
    row_->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
    line_ = new wxStaticText(row_, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                             "noticeText");
    line_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
    wxFont font = line_->GetFont();
    font.SetPointSize(scaledPointSize(scope_, basePointSize()));
    line_->SetFont(font);
    auto* rowSizer = new wxBoxSizer(wxVERTICAL);
    rowSizer->Add(line_, 0, wxALL | wxEXPAND, view_.FromDIP(6));
    row_->SetSizer(rowSizer);
    view_.GetSizer()->Insert(0, row_, 0, wxEXPAND);
  }
  line_->SetLabelText(text);
  wrap();
}

void NoticeLine::wrap() {
  if (!line_) return;
  const int width = view_.GetClientSize().x - 2 * view_.FromDIP(6);
  if (width <= 0) return;
  // Wrap() puts line breaks into the label itself, so the unbroken text goes back first; breaks
  // made for a narrower view would otherwise stay.
  line_->SetLabelText(text_);
  line_->Wrap(width);
  row_->InvalidateBestSize();
  view_.Layout();
}

}  // namespace tsl
