/*
 * Builds a panel that paints its own frame and title and reserves room inside it for the caller's
 * controls. makeGroupBox binds the paint handler and hands out the content sizer; on each paint,
 * drawGroupBox fills the background, draws the edges as thin rectangles and puts the title on top.
 * Layout and painting both measure with the panel's font, so the reserved space fits the title.
 */
#include "ui/group_box.h"

#include "ui/colours.h"
#include "ui/dialog_metrics.h"

#include <wx/dcbuffer.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>

namespace tsl {

namespace {

void paintGroupBox(wxPanel* panel, const wxString& title) {
  // wxAutoBufferedPaintDC needs this background style. Nothing erases the panel beforehand, so
  // drawGroupBox must cover the whole client area first.
  if (panel->GetBackgroundStyle() != wxBG_STYLE_PAINT) panel->SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(panel);
  drawGroupBox(dc, panel, title);
}

}  // namespace

void drawGroupBox(wxDC& dc, const wxWindow* panel, const wxString& title) {
  const wxSize client = panel->GetClientSize();
  const int w = client.GetWidth(), h = client.GetHeight();
  const wxColour bg = panel->GetBackgroundColour();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(bg));
  dc.DrawRectangle(0, 0, w, h);
  dc.SetFont(panel->GetFont());
  const wxSize titleSize = dc.GetTextExtent(title);

  const int lineW = frameLineWidth(panel);
  const int indent = dialogLength(8, panel);
  const int gap = dialogLength(3, panel);
  // The top edge runs through the middle of the title. With indent 12, gap 4 and a title 80 wide
  // and 16 high, it lies at y 8, stops at x 8 and resumes at x 96, around text spanning 12 to 92.
  const int y = titleSize.GetHeight() / 2;
  const int afterTitle = indent + gap + titleSize.GetWidth();
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);

  dc.SetBrush(wxBrush(blendColour(text, bg, 0.62)));
  dc.DrawRectangle(0, y, indent - gap, lineW);
  dc.DrawRectangle(afterTitle, y, w - afterTitle, lineW);
  dc.DrawRectangle(0, y, lineW, h - y);
  dc.DrawRectangle(w - lineW, y, lineW, h - y);
  dc.DrawRectangle(0, h - lineW, w, lineW);

  dc.SetTextForeground(text);
  dc.DrawText(title, indent, 0);
}

wxWindow* makeGroupBox(wxWindow* parent, const wxString& title, wxSizer** inner,
                       const wxFont& font) {
  auto* panel =
      new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
  // Only a colour the parent was given: a copy of the theme's own colour would stay behind
  // when the theme changes, and the group's controls would inherit it.
  if (parent->UseBgCol()) panel->SetBackgroundColour(parent->GetBackgroundColour());
  // Set before any measuring below, since the character height and text extent depend on it.
  panel->SetFont(font);
  panel->Bind(wxEVT_PAINT, [panel, title](wxPaintEvent&) { paintGroupBox(panel, title); });

  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* content = new wxBoxSizer(wxVERTICAL);
  const auto dl = [panel](int units) { return dialogLength(units, panel); };
  outer->AddSpacer(panel->GetCharHeight());
  outer->AddSpacer(dl(9));
  outer->Add(content, 1, wxEXPAND | wxLEFT | wxRIGHT, dl(12));
  outer->AddSpacer(dl(9));
  // Keeps the panel wide enough for the whole title and a piece of top edge after it; height 0
  // leaves the height to the contents.
  outer->SetMinSize(wxSize(panel->GetTextExtent(title).GetWidth() + dl(8) + dl(12), 0));
  panel->SetSizer(outer);
  if (inner) *inner = content;
  return panel;
}

}  // namespace tsl
