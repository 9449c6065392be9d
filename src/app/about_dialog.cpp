/*
 * Builds two modal dialogs: one with the logo, versions and links, and one, opened from its
 * Licenses button, with the component notices and licence paragraphs. Both take the dialog font
 * first, then create their controls, and work out their size last from what those controls
 * measure. The first fits itself to the screen in steps, giving up the logo, then the margins,
 * then the full height or width of the text. The second measures its list line by line and wraps
 * the paragraphs below to the same width.
 */
#include "app/about_dialog.h"

#include "app/about_data.h"
#include "app/version.h"
#include "core/format.h"
#include "core/text.h"
#include "platform/help_page.h"
#include "ui/dialog_metrics.h"
#include "ui/open_help_page.h"
#include "ui/ui_fonts.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/generic/statbmpg.h>
#include <wx/hyperlink.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/display.h>
#include <wx/mstream.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>

namespace tsl {

namespace {

constexpr const char* kAboutHomeAddress = "https://tessaline.example";
constexpr const char* kAboutLicenceAddress = "https://tessaline.example/license";
constexpr const char* kAboutLicenceTextsAddress = "https://tessaline.example/licenses";
constexpr const char* kUdfreadSourceAddress = "https://sources.debian.org/src/libudfread/";
constexpr const char* kWimlibSourceAddress = "https://sources.debian.org/src/wimlib/";
constexpr const char* kSambaSourceAddress = "https://sources.debian.org/src/samba/";

// The normal, hover and visited colours are all set alike, so a link looks the same before and
// after it is used. The parent window owns the control.
wxGenericHyperlinkCtrl* aboutLink(wxWindow* parent, const wxString& label,
                                  const wxString& address) {
  auto* link = new wxGenericHyperlinkCtrl(parent, wxID_ANY, label, address);
  const wxColour colour = aboutLinkColour();
  link->SetNormalColour(colour);
  link->SetHoverColour(colour);
  link->SetVisitedColour(colour);
  return link;
}

// Pieces of text and links in a row that reads as one sentence.
wxSizer* aboutSentence(wxWindow* parent, std::initializer_list<wxWindow*> pieces) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // Pieces join the row in list order with no border between them, so any space in the sentence
  // has to be part of a label's own text.
  for (wxWindow* piece : pieces) row->Add(piece, 0, wxALIGN_CENTER_VERTICAL);
  (void)parent;
  return row;
}

// Runs before any child is made, because the title's size and the fonts given to the labels are
// taken from the dialog's GetFont().
void useDialogFont(wxWindow* dialog) {
  wxFont font = dialog->GetFont();
  font.SetPointSize(dialogPointSize());
  dialog->SetFont(font);
}

// The toolkit's and the widget set's versions as this process really runs them.
wxString aboutBuiltWith() {
  return fromUtf8(fmt::format("wxWidgets {}.{}.{} on GTK {}.{}.{}", wxMAJOR_VERSION,
                              wxMINOR_VERSION, wxRELEASE_NUMBER, gtk_get_major_version(),
                              gtk_get_minor_version(), gtk_get_micro_version()));
}

}  // namespace

wxColour aboutLinkColour() { return wxColour(60, 166, 196); }

// Returns an empty bundle when the picture cannot be decoded, and the dialog is then laid out
// without a logo.
wxBitmapBundle loadAboutLogo() {
  // Silences the toolkit's log messages until the function returns, so a failed decode shows the
  // user no error box.
  wxLogNull quiet;
  const std::span<const unsigned char> bytes = aboutLogoPng();
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxImage image;
  if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) return {};
  wxBitmap bitmap(image);
  if (!bitmap.IsOk() || bitmap.GetHeight() < 1) return {};
  // The factor brings the logical height to 240 whatever the picture's resolution: 480 pixels give
  // 2.0, 360 give 1.5. The height check above keeps the factor from being zero.
  bitmap.SetScaleFactor(bitmap.GetHeight() / 240.0);
  return wxBitmapBundle::FromBitmap(bitmap);
}

AboutDialog::AboutDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "About Tessaline", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
  useDialogFont(this);
  const auto units = [this](int n) { return dialogLength(n, this); };

  // The text scrolls where the screen is too small for it (a large font on a small screen).
  auto* text =
      new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL);
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* name = new wxStaticText(text, wxID_ANY, wxString::FromUTF8("Tessaline™"));
  wxFont nameFont = GetFont();
  nameFont.SetPointSize(GetFont().GetPointSize() + 10);
  nameFont.MakeBold();
  name->SetFont(nameFont);
  name->SetForegroundColour(aboutLinkColour());
  column->Add(name, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, units(2));
  // The two strings are joined by the compiler, so kTessalineVersion has to stay a macro that
  // expands to a string literal; a constant variable would not compile here.
  column->Add(new wxStaticText(text, wxID_ANY, "Version " kTessalineVersion), 0,
              wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, units(2));
  column->Add(new wxStaticText(text, wxID_ANY, aboutBuiltWith()), 0,
              wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, units(2));
  const wxString home = kAboutHomeAddress;
  // The label is the address without its scheme: the first cut leaves a slash and the host name,
  // the second the host name alone.
  column->Add(aboutLink(text, home.AfterFirst('/').AfterFirst('/'), home), 0,
              wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, units(16));
  column->Add(aboutSentence(text, {new wxStaticText(text, wxID_ANY, "Drawn by "),
                                   aboutLink(text, "GTK", "https://www.gtk.org"),
                                   new wxStaticText(text, wxID_ANY, ", pages shown by "),
                                   aboutLink(text, "WebKitGTK", "https://webkitgtk.org"),
                                   new wxStaticText(text, wxID_ANY, ".")}),
              0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, units(16));
  column->Add(aboutSentence(text, {new wxStaticText(text, wxID_ANY, "Click "),
                                   aboutLink(text, "here", kAboutLicenceAddress),
                                   new wxStaticText(text, wxID_ANY,
                                                    " for full license and donation details.")}),
              0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, units(2));
  // The help page is the one F1 opens, with the same message when nothing can open it.
  wxGenericHyperlinkCtrl* help = aboutLink(text, "here", fromFileName(helpPagePath()));
  // The handler does not skip the event, so the control counts it as handled and does not also
  // open its address in the browser itself.
  help->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { showHelpPage(this); });
  column->Add(aboutSentence(text, {new wxStaticText(text, wxID_ANY, "Click "), help,
                                   new wxStaticText(text, wxID_ANY, " for application help.")}),
              0, wxALIGN_CENTER_HORIZONTAL);

  // The toolkit's labels report their size in the font they had when first made until they
  // are drawn, so each is measured in its own font here.
  for (wxWindow* child : text->GetChildren()) {
    // All pieces of the sentences are direct children of the scrolled window, whatever sizer holds
    // them, so this one loop reaches them. The title keeps its larger bold font but is still
    // measured below; links are not wxStaticText and only get the font.
    if (child != name) child->SetFont(GetFont());
    if (auto* label = dynamic_cast<wxStaticText*>(child))
      label->SetMinSize(label->GetTextExtent(label->GetLabelText()));
  }
  auto* centred = new wxBoxSizer(wxVERTICAL);
  centred->AddStretchSpacer(1);
  centred->Add(column, 0, wxALIGN_CENTER_HORIZONTAL);
  centred->AddStretchSpacer(1);
  text->SetSizer(centred);
  text->SetScrollRate(units(8), units(8));
  // The minimum is the whole column, so the size worked out below first asks for room to show all
  // the text without scrolling.
  text->SetMinSize(centred->CalcMin());

  wxStdDialogButtonSizer* buttons = CreateStdDialogButtonSizer(wxOK | wxHELP);
  // The standard Help button is reused under another label, which leaves its place in the row to
  // the platform's button order.
  if (wxButton* licenses = buttons->GetHelpButton()) {
    licenses->SetLabel("Licenses");
    licenses->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      LicensesDialog dialog(this);
      dialog.ShowModal();
    });
  }

  const wxBitmapBundle bundle = loadAboutLogo();
  wxSize logoUnits;
  if (bundle.IsOk()) {
    auto* logo = new wxGenericStaticBitmap(this, wxID_ANY, bundle);
    logo->SetScaleMode(wxStaticBitmapBase::Scale_AspectFit);
    const wxSize size = bundle.GetDefaultSize();
    // The logo is measured in the same dialog units as the text. If no logo was loaded, logoUnits
    // stays at zero and the fitting below is skipped.
    logoUnits = wxSize(units(size.GetWidth()), units(size.GetHeight()));
    logo->SetMinSize(logoUnits);
    logo_ = logo;
  }

  auto* outer = new wxBoxSizer(wxHORIZONTAL);
  if (logo_) outer->Add(logo_, 0, wxEXPAND);
  auto* right = new wxBoxSizer(wxVERTICAL);
  wxSizerItem* textItem = right->Add(text, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, units(24));
  wxSizerItem* buttonsItem = right->Add(buttons, 0, wxEXPAND | wxALL, units(24));
  outer->Add(right, 1, wxEXPAND);
  // Sized once below: the toolkit keeps a dialog at the first size it was given.
  SetSizer(outer);

  // The screen is the one holding the parent, since this dialog has not been placed yet. A window
  // on no screen gives wxNOT_FOUND, and the first display is used.
  int display = wxDisplay::GetFromWindow(parent ? parent : this);
  if (display == wxNOT_FOUND) display = 0;
  const wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
  const wxSize frame = GetSize() - GetClientSize();
  // CalcMin covers only the client area, so the title bar and borders are added. It is computed
  // afresh at each call, because the steps below hide the logo or change minimum sizes and
  // borders, and each test must see the effect of the last.
  const auto needed = [&] { return outer->CalcMin() + frame; };
  if (logo_ && logoUnits.GetHeight() > 0) {
    // The client height alone, which the logo is stretched to. A logo of 200 by 240 beside a
    // column 300 high becomes 200 * 300 / 240 = 250 wide; multiplying first keeps the integer
    // division from losing the ratio.
    const int height = needed().GetHeight() - frame.GetHeight();
    if (needed().GetWidth() > area.GetWidth() || needed().GetHeight() > area.GetHeight()) {
      // No room for the picture beside the text: the text matters more.
      logo_->Hide();
    } else if (height > logoUnits.GetHeight()) {
      // The logo fills the full height and widens with it, so a taller text column never
      // leaves a band under the picture.
      logo_->SetMinSize(wxSize(logoUnits.GetWidth() * height / logoUnits.GetHeight(), height));
      // The widened logo may no longer fit across the screen. Its first size does, as the test
      // above has just shown, so that is put back.
      if (needed().GetWidth() > area.GetWidth()) logo_->SetMinSize(logoUnits);
    }
  }
  // The toolkit keeps a window at its first size, so the size is set outright, within the
  // screen's work area; the text scrolls for the rest.
  if (needed().x > area.width || needed().y > area.height) {
    // Narrow margins before the text has to scroll.
    textItem->SetBorder(units(4));
    buttonsItem->SetBorder(units(4));
  }
  // Measured again, since the narrower borders may have been enough.
  wxSize size = needed();
  if (size.x > area.width || size.y > area.height) {
    // The full-text minimum has to go, or the sizer would refuse to shrink the text and push the
    // buttons out of the window. DecTo then cuts each side on its own: 900 by 1200 on a 1920 by
    // 1080 area becomes 900 by 1080.
    text->SetMinSize(wxSize(1, 1));
    size.DecTo(area.GetSize());
  }
  SetMinSize(wxDefaultSize);
  SetMaxSize(wxDefaultSize);
  SetSizeHints(size, area.GetSize());
  SetSize(size);
  Layout();
  Centre(wxBOTH);
  // Centred on a window near the screen's edge, a large dialog would stick out of the screen.
  wxPoint corner = GetPosition();
  // GetRight() is the last pixel inside the area, hence the + 1: an area from 0 to 999 and a
  // dialog 400 wide allow x up to 600. The inner max keeps the upper bound from falling below the
  // lower one, which std::clamp does not permit.
  corner.x = std::clamp(corner.x, area.x, std::max(area.x, area.GetRight() + 1 - size.x));
  corner.y = std::clamp(corner.y, area.y, std::max(area.y, area.GetBottom() + 1 - size.y));
  Move(corner);
}

AboutDialog::~AboutDialog() = default;

// A name is printed only on the first of neighbouring entries that share it; the rest get 16
// blanks, so their notices line up. Entries of one component must therefore stand together in
// componentNotices(). A name longer than 16 characters is not cut but shifts its notice right.
std::string componentListText() {
  std::string text = "Tessaline uses these open-source components:\n\n";
  std::string_view previous;
  for (const ComponentNotice& notice : componentNotices()) {
    const std::string_view name = notice.name == previous ? std::string_view() : notice.name;
    text += fmt::format("{:<16}{}\n", name, notice.notice);
    previous = notice.name;
  }
  return text;
}

LicensesDialog::LicensesDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Licenses", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  useDialogFont(this);
  const int margin = dialogLength(12, this);

  const wxString text = fromUtf8(componentListText());
  list_ = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                         wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxTE_NO_VSCROLL);
  // Set before the measuring below, which uses the control's current font.
  list_->SetFont(makeMonoFont(0));
  // Sized to show the whole list: the field needs no scroll bar. A line is as tall as the
  // tallest font it draws with, and a character the monospaced font lacks comes from another
  // font, which can be taller: each line is measured as drawn.
  wxStringTokenizer lines(text, "\n", wxTOKEN_RET_EMPTY);
  int count = 0;
  std::size_t longest = 0;
  int w = 0;
  int h = 0;
  // One letter gives the column width, as the font is monospaced, and the least height of a row.
  list_->GetTextExtent("M", &w, &h);
  int linesHeight = 0;
  while (lines.HasMoreTokens()) {
    const wxString line = lines.GetNextToken();
    // An empty token at the very end comes from the closing line break and is no row. Empty lines
    // further up, such as the one under the heading, do count.
    if (!lines.HasMoreTokens() && line.empty()) break;
    ++count;
    longest = std::max(longest, line.length());
    int lineHeight = 0;
    // An empty line has nothing to measure and takes the height of the letter M.
    if (!line.empty()) list_->GetTextExtent(line, nullptr, &lineHeight);
    linesHeight += std::max(h, lineHeight);
  }
  // Two characters and 38 dialog units are added to the longest line: 80 characters of 8 pixels
  // need 656 pixels plus those units. The paragraphs below wrap to this width, so it must be known
  // before they are added.
  const int listWidth = dialogLength(38, this) + w * (static_cast<int>(longest) + 2);
  list_->SetMinSize(wxSize(listWidth, linesHeight + h));

  auto* main = new wxBoxSizer(wxVERTICAL);
  main->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, margin);
  main->Add(
      aboutSentence(this, {new wxStaticText(this, wxID_ANY, "Full licence texts are available at "),
                           aboutLink(this, kAboutLicenceTextsAddress, kAboutLicenceTextsAddress)}),
      0, wxLEFT | wxRIGHT | wxTOP, margin);
  addParagraph(main,
               "libudfread is licensed under the LGPL v2.1 and is loaded at run time as a "
               "separate, replaceable library. You may substitute your own build of it; set "
               "TSLN_UDFREAD_PATH to use one from another location. The copy used is the "
               "system's, built from the source available at",
               kUdfreadSourceAddress, listWidth);
  addParagraph(main,
               "wimlib is licensed under the LGPL v2.1 and is loaded at run time as a separate, "
               "replaceable library. You may substitute your own build of it; set "
               "TSLN_WIMLIB_PATH to use one from another location. The copy used is the "
               "system's, built from the source available at",
               kWimlibSourceAddress, listWidth);
  addParagraph(main,
               "libsmbclient is licensed under the GPL v3 and is loaded at run time, only to list "
               "the shares of a computer on the network; it is never linked into the program. "
               "The copy used is the system's, built from the source available at",
               kSambaSourceAddress, listWidth);
  main->Add(CreateStdDialogButtonSizer(wxOK), 0, wxEXPAND | wxALL, margin);
  SetSizerAndFit(main);
  Centre(wxBOTH);
}

LicensesDialog::~LicensesDialog() = default;

// Wraps the text in one label, then splits it at the last line break: the lines before it stay in
// that label, and the last line moves into a row with the link. Only the text is wrapped to the
// width; the link is added after it and can reach further.
void LicensesDialog::addParagraph(wxSizer* sizer, const wxString& text, const wxString& address,
                                  int width) {
  const int margin = dialogLength(12, this);
  auto* head = new wxStaticText(this, wxID_ANY, text);
  wrapLabel(head, width);
  // The link continues the paragraph's last line.
  const wxString wrapped = head->GetLabelText();
  // Searches from the end. For three lines "aa", "bb" and "cc" the break is at index 5, so the
  // label keeps the first two and the tail is "cc".
  const int lastBreak = wrapped.Find('\n', true);
  const wxString headText = lastBreak == wxNOT_FOUND ? wxString() : wrapped.Left(lastBreak);
  const wxString tail = lastBreak == wxNOT_FOUND ? wrapped : wrapped.Mid(lastBreak + 1);
  head->SetLabelText(headText);
  wxSizer* row = aboutSentence(
      this, {new wxStaticText(this, wxID_ANY, tail + " "), aboutLink(this, address, address)});
  // Text that fits on one line leaves nothing for the label. It is destroyed before any sizer
  // holds it, and the row takes over the top margin.
  if (headText.empty()) {
    head->Destroy();
    sizer->Add(row, 0, wxLEFT | wxRIGHT | wxTOP, margin);
  } else {
    sizer->Add(head, 0, wxLEFT | wxRIGHT | wxTOP, margin);
    // No top margin here, so the row follows the label as the next line of the same paragraph.
    sizer->Add(row, 0, wxLEFT | wxRIGHT, margin);
  }
}

}  // namespace tsl
