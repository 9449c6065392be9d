#include "ui/path_dialog_frame.h"

#include "ui/colours.h"
#include "ui/dialog_metrics.h"
#include "ui/path_input.h"
#include "ui/window_helpers.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <utility>

#include <gtk/gtk.h>

namespace tsl {

void createPathDialog(wxDialog* dialog, wxWindow* parent) {
  dialog->Create(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE, "dialog");
  wxFont font = dialog->GetFont();
  font.SetPointSize(dialogPointSize());
  dialog->SetFont(font);
}

int pathDialogUnits(const wxWindow* dialog, int length) { return dialogLength(length, dialog); }

DialogHeader* addPathDialogHeader(wxDialog* dialog, wxSizer* rows, const wxString& title,
                                  const wxColour& colour, const wxString& detail) {
  // The window's own title too: a dialog without one is a blank entry in the task switcher and
  // the window list.
  dialog->SetTitle(title);
  auto* header = new DialogHeader(dialog, title, colour, detail);
  rows->Add(header, 0, wxEXPAND);
  return header;
}

void addPathDialogButtons(wxDialog* dialog, wxSizer* rows) {
  showDefaultButtons();
  rows->Add(dialog->CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0,
            wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, pathDialogUnits(dialog, kPathDialogBorder));
}

bool pathAcceptable(const PathInput& field) {
  const PathValidity state = field.validity();
  return state == PathValidity::Valid || state == PathValidity::Caution;
}

void enableOkByPath(wxDialog* dialog, const PathInput& field) {
  if (wxWindow* ok = dialog->FindWindow(wxID_OK)) ok->Enable(pathAcceptable(field));
}

void connectPathField(wxDialog* dialog, PathInput* field, std::function<void()> refresh,
                      std::function<void()> accept) {
  field->setOnValidityChange([dialog, field, refresh = std::move(refresh)] {
    enableOkByPath(dialog, *field);
    if (refresh) refresh();
  });
  field->setOnAccept(std::move(accept));
  field->setOnCancel([dialog] { dialog->EndModal(wxID_CANCEL); });
}

bool refusePathUnlessAcceptable(PathInput* field) {
  if (pathAcceptable(*field)) return false;
  refuseAction();
  field->SetFocus();
  return true;
}

namespace {

// A font given to a control is taken in by the toolkit only once the box is shown, and a label
// keeps measuring its text in the font it had until then: a box fitted while hidden is measured
// short and grows through the window manager a moment after it is shown. Each label and text
// field is told that its style changed, so that the fit measures the text in the font the box
// will show.
void takeInFont(GtkWidget* widget) {
  // Asking for the style computes it anew.
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  PangoFontDescription* font = nullptr;
  gtk_style_context_get(style, gtk_style_context_get_state(style), "font", &font, nullptr);
  if (font) pango_font_description_free(font);
  g_signal_emit_by_name(widget, "style-updated");
}

// The height the toolkit lays a single-line field out at, from its theme and font: the
// control's own measure of it adds the text's offset inside the field as it is laid out at that
// moment, so it comes out short while the box is hidden and taller once the box is shown.
int entryHeight(GtkWidget* entry) {
  int requestedWidth = -1;
  int requestedHeight = -1;
  gtk_widget_get_size_request(entry, &requestedWidth, &requestedHeight);
  gtk_widget_set_size_request(entry, -1, -1);
  int height = 0;
  gtk_widget_get_preferred_height(entry, &height, nullptr);
  gtk_widget_set_size_request(entry, requestedWidth, requestedHeight);
  return height;
}

void takeInFonts(wxWindow* window) {
  if (GtkWidget* widget = window->GetHandle()) {
    if (GTK_IS_LABEL(widget)) takeInFont(widget);
    if (auto* text = dynamic_cast<wxTextCtrl*>(window);
        text && text->IsSingleLine() && GTK_IS_ENTRY(widget)) {
      takeInFont(widget);
      window->SetMinSize(wxSize(window->GetMinSize().GetWidth(), entryHeight(widget)));
    }
  }
  window->InvalidateBestSize();
  for (wxWindow* child : window->GetChildren()) takeInFonts(child);
}

}  // namespace

void finishPathDialog(wxDialog* dialog, wxSizer* rows, bool frameMargin) {
  takeInFonts(dialog);
  if (frameMargin) {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(rows, 1, wxEXPAND | wxALL, frameLineWidth(dialog));
    dialog->SetSizerAndFit(outer);
  } else {
    dialog->SetSizerAndFit(rows);
  }
  // A row that wraps (the drive buttons) needs the width it is laid out in to say how many
  // rows it takes, and the first fit measured it as one: laid out once at the fitted width, it
  // is fitted again, so that the dialog is centred at the height it keeps, not grown below
  // the middle once shown.
  dialog->Layout();
  dialog->GetSizer()->SetSizeHints(dialog);
  dialog->CentreOnParent(wxBOTH);
}

void setPathDialogSwatches(DialogHeader* header, wxDialog* dialog, PathInput* field,
                           const std::vector<HeaderSwatch>& swatches,
                           std::function<void()> refresh) {
  header->setSwatches(swatches, [dialog, field, refresh = std::move(refresh)](const wxString& dir) {
    field->setDirectory(dir);
    if (refresh) refresh();
    enableOkByPath(dialog, *field);
  });
}

bool isOptionShortcut(const wxKeyEvent& event, char letter) {
  const int upper = letter & ~0x20;
  if ((event.GetKeyCode() & ~0x20) != upper) return false;
  return event.ControlDown() && !event.ShiftDown() && !event.AltDown();
}

}  // namespace tsl
