/*
 * Builds the bare windows and rows the panel's header and status area are put together from; each
 * window belongs to its wx parent, each row to the column it is added to.
 */
#include "panel/panel_chrome_rows.h"

#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace tsl {

wxPanel* makeChromePanel(wxWindow* parent) {
  return new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
}

wxStaticText* makeChromeLabel(wxWindow* parent, long style) {
  return new wxStaticText(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, style,
                          "staticText");
}

wxBoxSizer* addChromeRow(wxWindow& owner, wxBoxSizer& column, std::vector<wxSizerItem*>& spacers,
                         wxWindow* window, int flags) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(window, 1, wxEXPAND);
  // The row owns the spacer and the vector only borrows it, so the pointer is good only while the
  // row exists.
  spacers.push_back(row->Add(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &owner), 0));
  column.Add(row, 0, wxEXPAND | flags, owner.FromDIP(4));
  return row;
}

}  // namespace tsl
