#include "preview/file_view.h"

#include "archive/archive_input.h"
#include "preview/document_loader.h"
#include "preview/prepare/preview_preparation.h"
#include "preview/source_view.h"
#include "textview/large_text_view.h"
#include "textview/text_window_job.h"

#include <wx/filefn.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace tsl {

wxWindow* FileView::makeSourceViewFrom(prepared::Text& result) {
  auto* pane = dynamic_cast<SourcePane*>(content);
  if (pane) {
    // The pane stays, so setContent will not let go of the previous preview's spilled file.
    if (!tempFile.empty() && tempFile != path) {
      wxRemoveFile(tempFile);
      tempFile.clear();
    }
  } else {
    pane = new SourcePane(this, [this](std::int64_t caret) { search.caretMoved(caret); });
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

void FileView::showSourceView(prepared::Text& result) { setContent(makeSourceViewFrom(result)); }

namespace {

// A file too large to be read whole is shown as text only when its first bytes are text: a
// large picture, video or font would otherwise turn into pages of noise. A hole after the
// first lines (a sparse log) leaves it text.
bool startsAsText(PreviewRequest& request) {
  ArchiveInput* input = openPreviewInput(request);
  if (!input) return false;
  std::string head(kTextProbeBytes + kShownHoleRun, '\0');
  const std::uint64_t got = input->readAtOffset(0, head.data(), head.size());
  return got > 0 && !hasNulOutsideHoles(head.data(), static_cast<std::int64_t>(got),
                                        static_cast<std::int64_t>(kTextProbeBytes));
}

}  // namespace

wxWindow* FileView::sourceViewOfRequest(PreviewRequest& request) {
  request.plain = textMode == TextMode::Plain;
  request.extension = lowerExtension(request.name);
  request.loader = createDocumentLoader();
  PreparedPreview result;
  // Asked for by a key press on a file already shown, so the text is read here and now; the
  // token is never raised.
  prepareSourceText(request, result, CancelToken());
  if (result.is<prepared::Text>()) return makeSourceViewFrom(result.as<prepared::Text>());
  if (!result.is<prepared::LargeText>() || request.bytes || !startsAsText(request)) return nullptr;
  auto* view = new LargeTextView(this, fontScope, request.plain);
  if (!view->openFile(request.path, request.name)) {
    view->Destroy();
    return nullptr;
  }
  search.followCaret(*view);
  return view;
}

wxWindow* FileView::sourceViewOfFile(const wxString& filePath, const wxString& fileName) {
  PreviewRequest request;
  request.path = filePath;
  request.name = fileName;
  return sourceViewOfRequest(request);
}

wxWindow* FileView::sourceViewOfBytes(std::string bytes, const wxString& bytesName) {
  PreviewRequest request;
  request.bytes = std::make_shared<const std::string>(std::move(bytes));
  request.isMember = true;
  request.name = bytesName;
  return sourceViewOfRequest(request);
}

}  // namespace tsl
