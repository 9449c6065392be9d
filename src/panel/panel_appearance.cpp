#include "panel/panel.h"

#include "panel/drive_list_place.h"

#include "panel/tab_strip.h"

#include "core/font_zoom.h"
#include "core/preferences.h"
#include "core/text.h"
#include "model/drive_list_model.h"
#include "ui/colours.h"
#include "views/panel_view.h"

#include <fmt/format.h>

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <initializer_list>

namespace tsl {

int Panel::tabPointSize() { return scaledPointSize(FontScope::Panels, tabFontSizeInForce()); }

void Panel::applyFontScale() {
  applyHeaderColours();
  const int points = scaledPointSize(FontScope::Panels, basePointSize());
  for (wxWindow* w : std::initializer_list<wxWindow*>{statusLabel_, freeLabel_, treeStatusField_}) {
    if (!w) continue;
    wxFont font = w->GetFont();
    font.SetPointSize(points);
    w->SetFont(font);
  }
  colourTabStrip();
  if (view_) view_->applyFontScale();
  Layout();
}

void Panel::applyPreferences() {
  if (view_) view_->applyPreferences();
  showRowsForPresentation();
  Layout();
  // Network places switched on or off show at once on a drive list (not on a share list,
  // which stands for one computer either way).
  if (DriveListPlace* drives = drives_.shown()) drives->networkPreferenceChanged();
}

void Panel::applySystemColours() {
  applyHeaderColours();
  const wxColour back = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  if (statusLabel_ && statusLabel_->GetParent())
    statusLabel_->GetParent()->SetBackgroundColour(back);
  for (wxWindow* w : std::initializer_list<wxWindow*>{statusLabel_, freeLabel_}) {
    if (w) w->SetForegroundColour(text);
  }
  if (treeStatusField_) {
    if (treeStatusField_->GetParent()) treeStatusField_->GetParent()->SetBackgroundColour(back);
    treeStatusField_->SetBackgroundColour(back);
    treeStatusField_->SetForegroundColour(text);
  }
  // The notice strip was tinted from the colours at construction; a theme switch would leave
  // it standing out in the old ones.
  if (notice_) notice_->SetBackgroundColour(blendColour(back, text, 0.08));
  colourTabStrip();
  Refresh();
}

void Panel::applySelectionMode() {
  if (view_) view_->applySelectionMode();
}

void Panel::resort() {
  if (view_) view_->resort();
}

void Panel::showNotice(const wxString& text) {
  if (!notice_ || !column_ || !column_->GetItem(notice_)) return;
  noticeText_ = text;
  const bool show = !text.empty();
  if (notice_->IsShown() != show) {
    notice_->Show(show);
    column_->Show(notice_, show);
    Layout();
  }
  if (show) notice_->Refresh();
}

}  // namespace tsl
