#include "preview/file_view.h"

#include "preview/document_loader.h"
#include "preview/source_view.h"

#include <wx/filefn.h>
#include <wx/stc/stc.h>

namespace tsl {

wxWindow* FileView::makeSourceViewFrom(PreparedPreview& result) {
  auto* pane = dynamic_cast<SourcePane*>(content);
  if (pane) {
    // The pane stays, so setContent will not let go of the previous preview's spilled file.
    if (!tempFile.empty() && tempFile != path) {
      wxRemoveFile(tempFile);
      tempFile.clear();
    }
  } else {
    pane = new SourcePane(this, [this](std::int64_t caret) {
      matchOffset = caret;
      matchLength = 0;
    });
  }

  // Only the view's own loaders fill a document; anything else gives an empty text.
  void* document = nullptr;
  if (auto* loader = dynamic_cast<ScintillaDocumentLoader*>(result.document.get()))
    document = loader->releaseDocument();
  result.document.reset();
  pane->showDocument(document, result.language, fontScope);

  preferredSize = sourceViewSize(pane->metrics(availableSourceWidth(this)), result.longestLine,
                                 result.lineLengths);
  exactTextWidth = true;
  textControl = pane->control();
  pane->miniMap().fitWidth(GetClientSize().GetWidth());
  return pane;
}

void FileView::showSourceView(PreparedPreview& result) { setContent(makeSourceViewFrom(result)); }

}  // namespace tsl
