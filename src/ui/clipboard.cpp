#include "ui/clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <gtk/gtk.h>

#include <cstring>
#include <memory>
#include <string>

namespace tsl {

namespace {

// Plain text as the clipboard's owner hands it out: the toolkit asks for UTF-8 under this format
// on GTK.
class Utf8TextData : public wxDataObjectSimple {
 public:
  explicit Utf8TextData(std::string text)
      : wxDataObjectSimple(wxDataFormat(wxDF_UNICODETEXT)), text_(std::move(text)) {}
  using wxDataObjectSimple::GetDataHere;
  using wxDataObjectSimple::GetDataSize;
  using wxDataObjectSimple::SetData;

  size_t GetDataSize() const override { return text_.size(); }
  bool GetDataHere(void* buffer) const override {
    std::memcpy(buffer, text_.data(), text_.size());
    return true;
  }
  bool SetData(size_t length, const void* buffer) override {
    text_.assign(static_cast<const char*>(buffer), length);
    return true;
  }

 private:
  std::string text_;
};

}  // namespace

bool copyUtf8TextToClipboard(std::string text) {
  if (text.empty()) return false;
  wxClipboard* clipboard = wxTheClipboard;
  if (!clipboard || !clipboard->Open()) return false;
  clipboard->UsePrimarySelection(false);
  const bool placed = clipboard->SetData(new Utf8TextData(std::move(text)));
  clipboard->Close();
  return placed;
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
