/*
 * Builds the page that chooses the theme and the panel colours, draws its swatches and carries out
 * each choice at once. A radio button passes its code to applyTheme, which stores the theme, tries
 * to apply it, repaints and shows a message when it did not take. A swatch passes its index to
 * pickPanelColour, which stores the chosen colour and tells the panels. Swatches hold no colour of
 * their own: paintSwatch looks it up at every paint, so a stored change needs only a Refresh to
 * show.
 */
#include "app/config_dialog.h"

#include "core/preferences.h"
#include "filters/colour_dialog.h"
#include "panel/panel_manager.h"
#include "session/appearance.h"
#include "ui/colours.h"
#include "ui/confirm_dialog.h"
#include "ui/group_box.h"
#include "ui/window_helpers.h"

#include <fmt/format.h>
#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <cmath>

namespace tsl {

namespace {

// Unscaled lengths; each goes through units(), so the page grows with the dialog font.
constexpr int kColoursPageBorder = 12;
constexpr int kColoursThemeGap = 24;
constexpr int kColoursSwatchGap = 12;
constexpr int kColoursSwatchWidth = 54;
constexpr int kColoursSwatchHeight = 18;
const wxColour kColoursSwatchFrame(64, 64, 64);

constexpr const char* kColoursRestartMessage =
    "The theme has been saved, but this platform can only apply it at application "
    "startup.\n\nRestart Tessaline to see it.";
constexpr const char* kColoursRefusedMessage =
    "The theme has been saved, but the system would not change it. On Linux, the GTK_THEME "
    "environment variable or the desktop's own GTK theme decides it instead, and a theme with "
    "no dark variant cannot be made dark.";

// A group box on the page's left, at its natural width.
void addColoursGroupRow(wxSizer* page, wxWindow* group, int border) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(group, 0);
  row->AddStretchSpacer(1);
  page->Add(row, 0, wxEXPAND | wxALL, border);
}

}  // namespace

wxWindow* ConfigDialog::buildColoursPage(wxWindow* notebook) {
  auto* page = new wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const wxFont font = page->GetFont();

  wxSizer* themeInner = nullptr;
  wxWindow* themeGroup = makeGroupBox(page, "Theme", &themeInner, font);
  // The position in this list is the Theme code: the handlers pass it to applyTheme, which casts
  // it back. Reordering the labels alone would store the wrong theme.
  static constexpr const char* kThemeLabels[] = {"System", "Light", "Dark"};
  auto* themeRow = new wxBoxSizer(wxHORIZONTAL);
  const int themeCode = static_cast<int>(theme);
  for (int code = 0; code < 3; ++code) {
    auto* radio = new wxRadioButton(themeGroup, wxID_ANY, kThemeLabels[code], wxDefaultPosition,
                                    wxDefaultSize, code == 0 ? wxRB_GROUP : 0, wxDefaultValidator,
                                    "radioButton");
    themeRadios_[code] = radio;
    themeRow->Add(radio, 0, code < 2 ? wxRIGHT : 0, code < 2 ? units(kColoursThemeGap) : 0);
  }
  // The values go in before the handlers, so building the page applies no theme.
  for (int code = 0; code < 3; ++code) {
    if (code == themeCode) themeRadios_[code]->SetValue(true);
  }
  for (int code = 0; code < 3; ++code) {
    themeRadios_[code]->Bind(wxEVT_RADIOBUTTON,
                             [this, code](wxCommandEvent&) { applyTheme(code); });
  }
  themeInner->Add(themeRow);

  wxSizer* coloursInner = nullptr;
  wxWindow* coloursGroup = makeGroupBox(page, "Panel Colours", &coloursInner, font);
  const wxSize swatchSize(units(kColoursSwatchWidth), units(kColoursSwatchHeight));
  auto* swatchRow = new wxBoxSizer(wxHORIZONTAL);
  for (int index = 0; index < static_cast<int>(colourSwatches_.size()); ++index) {
    auto* swatch = new wxWindow(coloursGroup, wxID_ANY, wxDefaultPosition, swatchSize, 0, "panel");
    swatch->SetMinSize(swatchSize);
    swatch->SetBackgroundColour(coloursGroup->GetBackgroundColour());
    swatch->SetCursor(wxCursor(wxCURSOR_HAND));
    swatch->Bind(wxEVT_PAINT, [this, index](wxPaintEvent&) { paintSwatch(index); });
    // The click is not passed on: the colour dialog it opens is the whole answer to it.
    swatch->Bind(wxEVT_LEFT_DOWN, [this, index](wxMouseEvent&) { pickPanelColour(index); });
    colourSwatches_[index] = swatch;
    const bool last = index + 1 == static_cast<int>(colourSwatches_.size());
    swatchRow->Add(swatch, 0, last ? 0 : wxRIGHT, last ? 0 : units(kColoursSwatchGap));
  }
  coloursInner->Add(swatchRow);

  const int border = units(kColoursPageBorder);
  addColoursGroupRow(sizer, themeGroup, border);
  addColoursGroupRow(sizer, coloursGroup, border);
  page->SetSizer(sizer);
  return page;
}

void ConfigDialog::paintSwatch(int index) {
  wxWindow* swatch = colourSwatches_[index];
  // wxAutoBufferedPaintDC expects wxBG_STYLE_PAINT on its window, so the style is set before the
  // DC is created; later paints find it already there.
  if (swatch->GetBackgroundStyle() != wxBG_STYLE_PAINT)
    swatch->SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(swatch);
  const wxSize size = swatch->GetClientSize();
  const auto& colours = panelColours();
  // A swatch with no matching panel colour is painted black rather than read past the end of the
  // colours.
  const wxColour fill = index >= 0 && index < static_cast<int>(colours.size())
                            ? toWxColour(colours[index])
                            : *wxBLACK;
  dc.SetBrush(wxBrush(fill));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(0, 0, size.x, size.y);
  // One pixel per whole step of the screen's scale, in the DC's own units.
  const double content = swatch->GetContentScaleFactor();
  // The small addition keeps a scale such as 1.9999999 from being floored to 1. A scale of 2 gives
  // 2 / 1 = 2 units where the content scale is 1, and 2 / 2 = 1 where it is 2; max keeps at least
  // one.
  const int thickness =
      std::max(1, static_cast<int>(std::floor(swatch->GetDPIScaleFactor() + 0.000001) / content));
  drawFrame(dc, wxRect(0, 0, size.x, size.y), kColoursSwatchFrame, thickness);
}

void ConfigDialog::applyTheme(int code) {
  // Stored before anything is tried: the choice stays even where the system refuses it, as both
  // messages say.
  theme = static_cast<Theme>(code);
  AppearanceResult answer = AppearanceResult::Failure;
  if (wxTheApp) {
    answer = setAppAppearance(theme);
    announceSystemColours();
  }
  refreshWindowTree(this);

  if (answer == AppearanceResult::CannotChange) {
    ConfirmDialog::ask(this, kColoursRestartMessage, {"OK"}, 0, 0);
    return;
  }
  // For System, any answer but Failure will do, CannotChange having returned above. Light and Dark
  // also need the matching brightness: with code 1, Ok while IsDark() is true compares true with
  // false and brings up the refused message.
  const bool tookEffect = code == 0 ? answer != AppearanceResult::Failure
                                    : answer == AppearanceResult::Ok &&
                                          wxSystemSettings::GetAppearance().IsDark() == (code == 2);
  if (!tookEffect) ConfirmDialog::ask(this, kColoursRefusedMessage, {"OK"}, 0, 0);
}

void ConfigDialog::pickPanelColour(int index) {
  const auto& colours = panelColours();
  if (index < 0 || index >= static_cast<int>(colours.size())) return;
  wxColour chosen = toWxColour(colours[index]);
  // chosen carries the present colour in and the picked one out; when pick returns false nothing
  // is stored. The title counts from 1, so index 0 reads "Panel 1 colour".
  if (!ColourDialog::pick(this, chosen, fmt::format("Panel {} colour", index + 1))) return;
  setPanelColour(static_cast<std::size_t>(index), Rgb{chosen.Red(), chosen.Green(), chosen.Blue()});
  if (colourSwatches_[index]) colourSwatches_[index]->Refresh();
  if (panels_) panels_->applyPanelColours();
}

}  // namespace tsl
