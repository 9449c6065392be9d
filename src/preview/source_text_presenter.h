// Text in the file view: the source view of a prepared text (its document filled on the
// worker), the large-text view of a file too large to read whole (followed while it grows), and
// the text of a shown page or document read at once when the search asks for it. GUI thread
// only; owned by its file view, which outlives it.
#pragma once

#include "preview/view_host.h"

#include <wx/string.h>
#include <wx/timer.h>

#include <memory>
#include <string>

class wxStyledTextCtrl;
class wxWindow;

namespace tsl {

class TextDocumentLoader;
struct PreviewRequest;
namespace prepared {
struct Text;
}

class SourceTextPresenter {
 public:
  explicit SourceTextPresenter(TextViewHost& view);
  ~SourceTextPresenter();
  SourceTextPresenter(const SourceTextPresenter&) = delete;
  SourceTextPresenter& operator=(const SourceTextPresenter&) = delete;

  // The source view of text in place of the content.
  void show(prepared::Text& text);
  // The large-text view of the file at filePath in place of the content.
  void showLarge(const wxString& filePath);
  // The text of a file, or of bytes held in memory, read at once for the search's switch from
  // a rendered page to its text: a source view, the large-text view for a file too large to
  // be read whole, or null when it is no text. The caller installs it.
  wxWindow* viewOfFile(const wxString& filePath, const wxString& fileName);
  wxWindow* viewOfBytes(std::string bytes, const wxString& bytesName);
  // A document of the view's hidden styled-text control, for the preparation to fill.
  std::unique_ptr<TextDocumentLoader> documentLoader();

 private:
  // The shown source pane given the text's document, or a new one; sets the size the text
  // asks for and the view's text control. The caller installs it.
  wxWindow* makeSourceView(prepared::Text& text);
  wxWindow* viewOfRequest(PreviewRequest& request);
  void onFollowTimer(wxTimerEvent& event);

  TextViewHost& view_;
  wxStyledTextCtrl* loaderHost_ = nullptr;
  wxTimer followTimer_;
};

}  // namespace tsl
