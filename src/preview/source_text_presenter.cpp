#include "preview/source_text_presenter.h"

#include "archive/archive_input.h"
#include "preview/document_loader.h"
#include "preview/prepare/preview_preparation.h"
#include "preview/source_view.h"
#include "preview/text_search_presenter.h"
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

namespace {
// How often a shown large file is looked at for growth: a log being written shows its new
// lines within this time. One fstat per tick, so it costs nothing while nothing changes.
constexpr int kFollowIntervalMs = 500;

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

SourceTextPresenter::SourceTextPresenter(TextViewHost& view) : view_(view) {
  followTimer_.Bind(wxEVT_TIMER, &SourceTextPresenter::onFollowTimer, this);
}

SourceTextPresenter::~SourceTextPresenter() { followTimer_.Stop(); }

std::unique_ptr<TextDocumentLoader> SourceTextPresenter::documentLoader() {
  if (!loaderHost_) {
    loaderHost_ = new wxStyledTextCtrl(&view_.viewWindow(), wxID_ANY, wxDefaultPosition,
                                       wxDefaultSize, 0, "stcwindow");
    loaderHost_->Hide();
  }
  return makeScintillaLoader(loaderHost_, 0);
}

wxWindow* SourceTextPresenter::makeSourceView(prepared::Text& result) {
  auto* pane = dynamic_cast<SourcePane*>(view_.shownContent());
  if (pane) {
    // The pane stays, so setContent will not let go of the previous preview's spilled file.
    view_.releaseTempFile();
  } else {
    pane = new SourcePane(&view_.viewWindow(),
                          [this](std::int64_t caret) { view_.textSearch().caretMoved(caret); });
  }

  // Only the view's own loaders fill a document; anything else gives an empty text.
  void* document = nullptr;
  if (auto* loader = dynamic_cast<ScintillaDocumentLoader*>(result.document.get()))
    document = loader->releaseDocument();
  result.document.reset();
  pane->showDocument(document, result.language, view_.viewFontScope(), std::move(result.cuts),
                     std::move(result.text));

  view_.setPreferredSize(sourceViewSize(pane->metrics(availableSourceWidth(&view_.viewWindow())),
                                        result.longestLine, result.lineLengths));
  view_.setExactTextWidth();
  view_.setTextControl(pane->control());
  pane->miniMap().fitWidth(view_.viewWindow().GetClientSize().GetWidth());
  return pane;
}

void SourceTextPresenter::show(prepared::Text& text) { view_.setContent(makeSourceView(text)); }

wxWindow* SourceTextPresenter::viewOfRequest(PreviewRequest& request) {
  request.plain = view_.viewTextMode() == TextMode::Plain;
  request.extension = lowerExtension(request.name);
  request.loader = documentLoader();
  PreparedPreview result;
  // Asked for by a key press on a file already shown, so the text is read here and now; the
  // token is never raised.
  prepareSourceText(request, result, CancelToken());
  if (result.is<prepared::Text>()) return makeSourceView(result.as<prepared::Text>());
  if (!result.is<prepared::LargeText>() || request.bytes || !startsAsText(request)) return nullptr;
  auto* view = new LargeTextView(&view_.viewWindow(), view_.viewFontScope(), request.plain);
  if (!view->openFile(request.path, request.name)) {
    view->Destroy();
    return nullptr;
  }
  view_.textSearch().followCaret(*view);
  return view;
}

wxWindow* SourceTextPresenter::viewOfFile(const wxString& filePath, const wxString& fileName) {
  PreviewRequest request;
  request.path = filePath;
  request.name = fileName;
  return viewOfRequest(request);
}

wxWindow* SourceTextPresenter::viewOfBytes(std::string bytes, const wxString& bytesName) {
  PreviewRequest request;
  request.bytes = std::make_shared<const std::string>(std::move(bytes));
  request.isMember = true;
  request.name = bytesName;
  return viewOfRequest(request);
}

void SourceTextPresenter::showLarge(const wxString& filePath) {
  auto* view = new LargeTextView(&view_.viewWindow(), view_.viewFontScope(),
                                 view_.viewTextMode() == TextMode::Plain);
  if (!view->openFile(filePath, view_.shownName())) {
    view->Destroy();
    view_.showMessage("No preview available");
    return;
  }
  view_.textSearch().followCaret(*view);
  view_.setPreferredSize(wxDefaultSize);
  view_.setContent(view);
  view_.setLargeText(view);
  followTimer_.Start(kFollowIntervalMs);
}

void SourceTextPresenter::onFollowTimer(wxTimerEvent&) {
  // The timer outlives the view it was started for: it stops once another view is shown.
  if (!view_.largeText() || view_.shownContent() != static_cast<wxWindow*>(view_.largeText())) {
    followTimer_.Stop();
    return;
  }
  view_.largeText()->followFile();
}

}  // namespace tsl
