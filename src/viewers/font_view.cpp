/*
 * Puts a face chooser above a scrolled sheet and keeps both on the same face of one font file. A
 * face change, from the chooser or by stepping, goes to the font first; if it accepts, the sheet
 * is rebuilt and scrolled to its top, and if it refuses, a bell sounds and the chooser shows the
 * font's current face. Zoom keys change the sheet's scale and rebuild it. The sheet borrows the
 * font, so it must forget it before the font is freed.
 */
#include "viewers/font_view.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>

namespace tsl {

namespace {

constexpr double kMinFontZoom = 0.25;
constexpr double kMaxFontZoom = 4.0;

}  // namespace

FontView::FontView(wxWindow* parent, std::unique_ptr<FontFile> fontFile, FontScope scope,
                   const Colours& colours)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "panel"),
      font(std::move(fontFile)) {
  SetBackgroundColour(colours.background);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // With a single face choice stays null, which preferredSize and stepFace test for.
  if (font->faces().size() >= 2) {
    choice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                          wxDefaultValidator, "choice");
    choice->Bind(wxEVT_CHOICE, &FontView::onFaceChosen, this);
    for (const FontFile::FaceEntry& face : font->faces())
      choice->Append(wxString::FromUTF8(face.label));
    choice->SetSelection(static_cast<int>(font->selected()));
    sizer->Add(choice, 0, wxLEFT | wxRIGHT | wxTOP, FromDIP(16));
  }
  sheet = new Sheet(this, font.get(), scope, colours);
  sizer->Add(sheet, 1, wxEXPAND);
  SetSizer(sizer);
}

FontView::~FontView() {
  // The sheet may still be painted while the children go: it must find no font by then.
  if (sheet) sheet->forgetFont();
  font.reset();
}

wxSize FontView::preferredSize() const {
  wxSize size = sheet->preferredSize();
  if (choice) {
    const wxSize chooser = choice->GetSize();
    size.y += chooser.y + FromDIP(16);
    size.x = std::max(size.x, chooser.x + 2 * FromDIP(16));
  }
  return size;
}

bool FontView::handleZoomKey(const wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const bool in = key == '+' || key == '=' || key == WXK_NUMPAD_ADD;
  const bool out = key == '-' || key == '_' || key == WXK_NUMPAD_SUBTRACT;
  const bool reset = key == '0' || key == WXK_NUMPAD0;
  if (!in && !out && !reset) return false;
  double scale = sheet->zoomScale();
  const FontFacts& facts = font->facts();
  if (reset) {
    scale = 1.0;
  } else if (!facts.scalable && !facts.colour) {
    // A bitmap strike is only ever magnified by whole numbers.
    const double whole = std::floor(scale + 0.5);
    scale = in ? whole + 1 : std::max(whole - 1, 1.0);
  } else {
    scale = in ? scale * 1.1 : scale / 1.1;
  }
  sheet->setZoomScale(std::clamp(scale, kMinFontZoom, kMaxFontZoom));
  sheet->rebuild();
  return true;
}

void FontView::applyFontScale() { sheet->rebuild(); }

void FontView::stepFace(int delta) {
  if (!choice) return;
  // Signed arithmetic makes a step left of face 0 come out as -1, to be refused below, instead of
  // wrapping to a huge index.
  const std::int64_t target = static_cast<std::int64_t>(font->selected()) + delta;
  if (target < 0 || target >= static_cast<std::int64_t>(font->faces().size()) ||
      !font->selectFace(static_cast<std::size_t>(target))) {
    wxBell();
    return;
  }
  choice->SetSelection(static_cast<int>(target));
  sheet->rebuild();
  sheet->Scroll(0, 0);
}

void FontView::onFaceChosen(wxCommandEvent& event) {
  const int index = event.GetSelection();
  if (index < 0 || !font->selectFace(static_cast<std::size_t>(index))) {
    // The control already shows the refused entry, so it is set back to the face the font reports
    // as selected.
    choice->SetSelection(static_cast<int>(font->selected()));
    wxBell();
    return;
  }
  sheet->rebuild();
  sheet->Scroll(0, 0);
  sheet->SetFocus();
}

void FontView::SetFocus() { sheet->SetFocus(); }

}  // namespace tsl
