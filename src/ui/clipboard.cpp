#include "ui/clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <gtk/gtk.h>

#include <memory>

namespace tsl {

bool copyTextToClipboard(const wxString& text) {
  if (text.empty()) return false;
  wxClipboard* clipboard = wxTheClipboard;
  if (!clipboard || !clipboard->Open()) return false;
  clipboard->UsePrimarySelection(false);
  const bool placed = clipboard->SetData(new wxTextDataObject(text));
  clipboard->Close();
  return placed;
}

void askWhetherClipboardHasText(std::function<void(bool)> answer) {
  if (!answer) return;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!clipboard) {
    answer(false);
    return;
  }
  auto* pending = new std::function<void(bool)>(std::move(answer));
  gtk_clipboard_request_targets(
      clipboard,
      [](GtkClipboard*, GdkAtom* targets, gint count, gpointer data) {
        const std::unique_ptr<std::function<void(bool)>> done(
            static_cast<std::function<void(bool)>*>(data));
        (*done)(targets && count > 0 && gtk_targets_include_text(targets, count));
      },
      pending);
}

}  // namespace tsl
