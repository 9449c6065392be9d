// The preparation's text sink over the editing engine's own loader: the GUI thread makes it
// from a styled-text control, the preview worker fills it, and the source view adopts the
// document it built without the text passing through the GUI thread again.
#pragma once

#include "preview/prepare/preview_request.h"

#include <cstddef>
#include <memory>

class wxStyledTextCtrl;

namespace tsl {

class DocumentLoader;

class ScintillaDocumentLoader final : public TextDocumentLoader {
 public:
  // Takes over the engine loader (not null).
  explicit ScintillaDocumentLoader(DocumentLoader* loader) : loader_(loader) {}
  // A loader whose document was never taken is let go on the background releaser, so that a
  // stale result of a large file does not cost the thread that drops it.
  ~ScintillaDocumentLoader() override;
  ScintillaDocumentLoader(const ScintillaDocumentLoader&) = delete;
  ScintillaDocumentLoader& operator=(const ScintillaDocumentLoader&) = delete;

  int addData(const char* data, std::size_t length) override;
  // The document built so far, carrying the one reference the loader held: the caller gives it
  // to a control (SetDocPointer) and then drops that reference (ReleaseDocument). Null once
  // taken; the loader is spent afterwards and takes no more data.
  void* releaseDocument();

 private:
  DocumentLoader* loader_;
};

// Null when the control refuses a loader of that size.
std::unique_ptr<ScintillaDocumentLoader> makeScintillaLoader(wxStyledTextCtrl* host,
                                                             std::size_t bytes);

}  // namespace tsl
