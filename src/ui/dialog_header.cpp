/*
 * Lays out a coloured band as one horizontal row: the title, a subtitle that takes the spare
 * width, and a nested row of swatch buttons. The text colour is derived once, from the band's
 * colour, and also goes into the swatch bitmaps. The subtitle's minimum width depends on the rest
 * of the row, so limitSubtitleWidth runs once the subtitle is set and again after setSwatches
 * rebuilds the buttons. A click on a swatch passes its directory to the stored function.
 */
#include "ui/dialog_header.h"

#include "core/paths.h"
#include "core/text.h"
#include "ui/colours.h"
#include "ui/dialog_metrics.h"
#include "ui/swatch_bundle.h"
#include "ui/ui_fonts.h"

#include <wx/bmpbuttn.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace tsl {

namespace {

constexpr int kSwatchSize = 16;

}  // namespace

DialogHeader::DialogHeader(wxWindow* parent, const wxString& title, const wxColour& colour,
                           const wxString& subtitle)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE) {
  SetBackgroundColour(colour);
  textColour_ = contrastingTextColour(colour);

  titleText_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0);
  titleText_->SetForegroundColour(textColour_);
  wxFont titleFont = titleText_->GetFont();
  titleFont.SetWeight(wxFONTWEIGHT_BOLD);
  titleFont.SetPointSize(titleFont.GetPointSize() + 1);
  titleText_->SetFont(titleFont);
  // SetLabelText shows an ampersand in the title as itself, where SetLabel would take it for a
  // mnemonic mark.
  titleText_->SetLabelText(title);
  // The band names the box, and so does its window, unless its window has a name already: a
  // box without one is a blank entry in the task switcher and the window list.
  if (wxWindow* top = wxGetTopLevelParent(parent); top && top->GetLabel().empty())
    top->SetLabel(title);

  subtitleText_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                   wxST_ELLIPSIZE_MIDDLE);
  subtitleText_->SetForegroundColour(textColour_);
  subtitleText_->SetFont(makeMonoFont(0));

  swatchRow_ = new wxBoxSizer(wxHORIZONTAL);
  const int space = dialogLength(8, this);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(titleText_, 0, wxALL | wxALIGN_CENTER_VERTICAL, space);
  row->Add(subtitleText_, 1, wxRIGHT | wxALIGN_CENTER_VERTICAL, space);
  row->Add(swatchRow_, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, space);
  SetSizer(row);
  subtitleText_->SetLabelText(subtitle);
  limitSubtitleWidth();
  Layout();
}

DialogHeader::~DialogHeader() = default;

void DialogHeader::insertControl(wxWindow* control, int proportion) {
  // Position 1 is directly after the title, so a control inserted later stands before one inserted
  // earlier.
  GetSizer()->Insert(1, control, proportion, wxRIGHT | wxALIGN_CENTER_VERTICAL,
                     dialogLength(8, this));
  Layout();
}

void DialogHeader::limitSubtitleWidth() {
  wxSizer* sizer = GetSizer();
  if (!sizer) return;
  // The subtitle's minimum drops to zero before measuring, so that CalcMin gives the width of
  // everything else; a limit left from an earlier call would be counted in as well.
  subtitleText_->SetMinSize(wxSize(0, -1));
  const int others = sizer->CalcMin().GetWidth();
  const int room = std::max(0, dialogLength(800, this) - others);
  wxClientDC dc(subtitleText_);
  dc.SetFont(subtitleText_->GetFont());
  const wxString label = subtitleText_->GetLabelText();
  const int textWidth = label.empty() ? 0 : dc.GetTextExtent(label).GetWidth();
  // If 800 units are 800 pixels and the rest takes 500, a text of 420 asks for only 300 and one of
  // 200 asks for 200.
  subtitleText_->SetMinSize(wxSize(std::min(room, textWidth), -1));
}

void DialogHeader::setSwatches(const std::vector<HeaderSwatch>& swatches,
                               std::function<void(const wxString&)> pick) {
  onPick = std::move(pick);
  // Passing true destroys the old buttons as well as taking them out of the row.
  swatchRow_->Clear(true);
  for (const HeaderSwatch& swatch : swatches) {
    auto* button = new wxBitmapButton(
        this, wxID_ANY, SwatchBundleImpl::make(swatch.colour, textColour_, kSwatchSize),
        wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    button->SetBackgroundColour(GetBackgroundColour());
    button->Enable(!swatch.directory.empty());
    if (swatch.directory.empty()) {
      button->SetToolTip("No Directory");
    } else {
      button->SetToolTip(displayFileName(tildePath(swatch.directory)));
      // The handler needs its own copy, because a click comes long after this call and the
      // caller's list may be gone by then.
      const wxString directory = swatch.directory;
      button->Bind(wxEVT_BUTTON, [this, directory](wxCommandEvent&) {
        if (onPick) onPick(directory);
      });
    }
    swatchRow_->Add(button, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, dialogLength(8, this));
  }
  limitSubtitleWidth();
  Layout();
  // A dialog still being built takes the width of its new swatches.
  if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
      top && !top->IsShown())
    top->Fit();
}

// Read back from the sizer, so the buttons come in the order of the swatches.
std::vector<wxBitmapButton*> DialogHeader::swatchButtons() const {
  std::vector<wxBitmapButton*> buttons;
  for (wxSizerItem* item : swatchRow_->GetChildren())
    if (auto* button = dynamic_cast<wxBitmapButton*>(item->GetWindow())) buttons.push_back(button);
  return buttons;
}

}  // namespace tsl
