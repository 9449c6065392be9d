#include "ui/clipboard.h"

#include "ui/selection_owner.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tsl {

namespace {

// What a selection offers while the program owns it; freed by the toolkit when another owner
// takes the selection over or the program offers something else.
struct Offer {
  SharedUtf8Text text;
  // Makes the text at each paste instead, when set.
  std::function<SharedUtf8Text()> produce;
};

// Only the UTF-8 targets: the toolkit's text targets would convert the bytes (the plain-text one
// to CR LF line ends), and a copy gives the text exactly.
const GtkTargetEntry kUtf8Targets[] = {
    {const_cast<gchar*>("UTF8_STRING"), 0, 0},
    {const_cast<gchar*>("text/plain;charset=utf-8"), 0, 1},
};

void handOut(GtkClipboard*, GtkSelectionData* data, guint, gpointer offer) {
  const Offer& offered = *static_cast<const Offer*>(offer);
  const SharedUtf8Text held = offered.produce ? offered.produce() : offered.text;
  const std::string_view text = held.text;
  // Nothing set refuses the paste.
  if (text.empty() || text.size() > static_cast<std::size_t>(G_MAXINT)) return;
  // The toolkit takes one copy of the bytes and sends them in pieces (INCR) when they are more
  // than the X server takes in one request, answering events between the pieces.
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                         reinterpret_cast<const guchar*>(text.data()),
                         static_cast<gint>(text.size()));
}

void letGo(GtkClipboard*, gpointer offer) { delete static_cast<Offer*>(offer); }

// Where the program serves no selection of its own (no X server).
bool offer(GdkAtom selection, Offer content) {
  // A selection's length travels as a gint.
  if (!content.produce &&
      (content.text.text.empty() || content.text.text.size() > static_cast<std::size_t>(G_MAXINT)))
    return false;
  GtkClipboard* clipboard = gtk_clipboard_get(selection);
  if (!clipboard) return false;
  auto* offered = new Offer{std::move(content)};
  // On success the previous offer of this program is let go first; on failure the functions
  // are never called.
  if (!gtk_clipboard_set_with_data(clipboard, kUtf8Targets, G_N_ELEMENTS(kUtf8Targets), handOut,
                                   letGo, offered)) {
    delete offered;
    return false;
  }
  return true;
}

}  // namespace

bool copyUtf8TextToClipboard(SharedUtf8Text text) {
  if (xSelectionsAvailable()) return offerXSelection(XSelection::clipboard, std::move(text));
  return offer(GDK_SELECTION_CLIPBOARD, Offer{std::move(text), {}});
}

bool copyUtf8TextToClipboard(std::string text) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  const std::string_view view = *owned;
  return copyUtf8TextToClipboard(SharedUtf8Text{std::move(owned), view});
}

bool offerUtf8TextAsPrimary(SharedUtf8Text text) {
  if (xSelectionsAvailable()) return offerXSelection(XSelection::primary, std::move(text));
  return offer(GDK_SELECTION_PRIMARY, Offer{std::move(text), {}});
}

bool offerUtf8TextAsPrimaryLazily(std::function<SharedUtf8Text()> produce) {
  if (!produce) return false;
  if (xSelectionsAvailable()) return offerXSelectionLazily(XSelection::primary, std::move(produce));
  return offer(GDK_SELECTION_PRIMARY, Offer{{}, std::move(produce)});
}

void withdrawPrimary() {
  if (xSelectionsAvailable()) {
    withdrawXSelection(XSelection::primary);
    return;
  }
  // Only when this program's toolkit clipboard holds it.
  if (GtkClipboard* primary = gtk_clipboard_get(GDK_SELECTION_PRIMARY))
    gtk_clipboard_clear(primary);
}

void keepClipboardAfterExit() {
  // A clipboard manager is asked to keep what the toolkit's clipboard holds, so the text the
  // program serves itself is handed to it first.
  if (const SharedUtf8Text text = xSelectionOffered(XSelection::clipboard); !text.text.empty())
    offer(GDK_SELECTION_CLIPBOARD, Offer{text, {}});
  if (!wxTheClipboard) return;
  wxTheClipboard->Flush();
  // As it goes, the toolkit's clipboard frees the text it offers as the clipboard but not the
  // one it offers as the primary selection: a styled-text control's last selection, the whole
  // text of a file after Ctrl+A, four bytes a character. Nothing asks for it any more.
  wxTheClipboard->GTKClearData(wxClipboard::Primary);
}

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
