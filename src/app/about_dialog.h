// The About box (Shift+F1, Help ▸ About) and the Licenses dialog it opens.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/dialog.h>

class wxTextCtrl;

namespace tsl {

// Links and the product name share one colour, on every state of a link, so a visited link
// looks like any other.
wxColour aboutLinkColour();

// The embedded logo at a logical height of 240 whatever its pixels; empty when it cannot be
// decoded.
wxBitmapBundle loadAboutLogo();

class AboutDialog : public wxDialog {
 public:
  explicit AboutDialog(wxWindow* parent);
  ~AboutDialog() override;

  // The logo control; null when the logo could not be decoded.
  wxWindow* logo() const { return logo_; }

 private:
  wxWindow* logo_ = nullptr;
};

class LicensesDialog : public wxDialog {
 public:
  explicit LicensesDialog(wxWindow* parent);
  ~LicensesDialog() override;

  wxTextCtrl* list() const { return list_; }

 private:
  void addParagraph(wxSizer* sizer, const wxString& text, const wxString& address, int width);

  wxTextCtrl* list_ = nullptr;
};

}  // namespace tsl
