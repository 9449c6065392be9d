// The coloured band at the top of the operation and filter dialogs: a bold title, an
// optional second line in the fixed-width font, and one swatch per panel that hands that
// panel's directory to the dialog when clicked. Text on the band is black or white,
// whichever reads on the dialog's colour.
#pragma once

#include <wx/colour.h>
#include <wx/panel.h>
#include <wx/string.h>

#include <functional>
#include <vector>

class wxBitmapButton;
class wxBoxSizer;
class wxStaticText;

namespace tsl {

struct HeaderSwatch {
  wxColour colour;     // the panel's colour
  wxString directory;  // the panel's directory; empty when it shows none
};

class DialogHeader : public wxPanel {
 public:
  DialogHeader(wxWindow* parent, const wxString& title, const wxColour& colour,
               const wxString& subtitle = wxString());
  ~DialogHeader() override;

  // Puts a control (already a child of the header) between the title and the second line.
  void insertControl(wxWindow* control, int proportion);

  // Replaces the swatches and what a click on one calls (with the panel's directory).
  void setSwatches(const std::vector<HeaderSwatch>& swatches,
                   std::function<void(const wxString&)> onPick);

  wxStaticText* titleLabel() const { return titleText_; }
  wxStaticText* subtitleLabel() const { return subtitleText_; }
  std::vector<wxBitmapButton*> swatchButtons() const;
  const wxColour& textColourInUse() const { return textColour_; }

 private:
  // Keeps the header within 800 dialog units: the second line asks only for what is left.
  void limitSubtitleWidth();

  wxStaticText* titleText_ = nullptr;
  wxStaticText* subtitleText_ = nullptr;
  wxBoxSizer* swatchRow_ = nullptr;
  wxColour textColour_;
  std::function<void(const wxString&)> onPick;
};

}  // namespace tsl
