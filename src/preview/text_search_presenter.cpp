#include "preview/text_search_presenter.h"

#include "preview/source_view.h"
#include "textview/large_text_view.h"
#include "textview/text_search_job.h"

#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tsl {

namespace {

// Where the source view's long lines are cut for the screen; none for any other control.
const DisplayCuts& cutsOf(const wxStyledTextCtrl* control) {
  static const DisplayCuts kNone;
  const auto* pane = control ? dynamic_cast<const SourcePane*>(control->GetParent()) : nullptr;
  return pane && pane->control() == control ? pane->cuts() : kNone;
}

// Raises the job's flags and keeps it until its thread has ended: nobody waits for it here.
void giveUp(std::unique_ptr<TextSearchJob>& job, ParkedJobs<TextSearchJob>& stopped) {
  if (!job) return;
  job->control()->abandon();
  stopped.keep(std::exchange(job, nullptr));
}

}  // namespace

TextSearchPresenter::TextSearchPresenter(TextViewHost& view) : view_(view) {}

TextSearchPresenter::~TextSearchPresenter() = default;

void TextSearchPresenter::beginTextSearch(const wxString& pattern, bool regex, bool matchCase,
                                          bool forward) {
  cancel();
  wxStyledTextCtrl* textControl = view_.textControl();
  LargeTextView* largeText = view_.largeText();
  if (pattern.empty() || (!textControl && !largeText)) return;
  text_ = pattern;
  regex_ = regex;
  matchCase_ = matchCase;

  std::shared_ptr<const void> owner;
  const char* data = nullptr;
  std::int64_t length = 0;
  bool mapped = false;
  std::optional<TextEncoding> encoding;
  if (textControl) {
    // The control may change while the search runs; the search reads a copy of its own, of
    // the text without the line feeds put in at cuts, so a match may run across one. The copy
    // is taken from the control's own buffer in one piece: asking for the text copied it a
    // byte at a time, a fifth of a second for 16 MiB.
    const std::string_view shown(textControl->GetCharacterPointer(),
                                 static_cast<std::size_t>(std::max(textControl->GetLength(), 0)));
    const DisplayCuts& cuts = cutsOf(textControl);
    auto copy = cuts.empty() ? std::make_shared<std::string>(shown)
                             : std::make_shared<std::string>(cuts.textOf(shown, 0));
    data = copy->data();
    length = static_cast<std::int64_t>(copy->size());
    owner = std::move(copy);
  } else {
    LargeTextView::SearchableBytes bytes = largeText->searchableBytes();
    owner = std::move(bytes.owner);
    data = bytes.data;
    length = bytes.size;
    mapped = bytes.mapped;
    encoding = bytes.encoding;
  }
  if (length <= 0 || data == nullptr) {
    if (onDone_) {
      onDone_(false, false);
    } else {
      wxBell();
    }
    return;
  }

  if (!keysBound_) {
    view_.viewWindow().Bind(wxEVT_CHAR_HOOK, &TextSearchPresenter::onKey, this);
    keysBound_ = true;
  }
  if (onSearching) onSearching(true);
  std::int64_t start = matchOffset_ >= 0 ? matchOffset_ : (forward ? 0 : length);
  if (forward) start += matchLength_;

  TextSearchRequest request;
  request.data = data;
  request.length = length;
  request.pattern = pattern;
  request.regex = regex;
  request.matchCase = matchCase;
  request.start = start;
  request.forward = forward;
  request.wrap = true;
  request.mapped = mapped;
  request.encoding = encoding;
  job_ = std::make_unique<TextSearchJob>(&view_.viewWindow(), std::move(request), std::move(owner),
                                         [this](TextSearchResult result) { onResult(result); });
}

void TextSearchPresenter::onResult(const TextSearchResult& result) {
  // The job has posted its last word; it is kept until its thread has ended.
  if (job_) stopped_.keep(std::exchange(job_, nullptr));
  wxStyledTextCtrl* textControl = view_.textControl();
  LargeTextView* largeText = view_.largeText();
  if (onSearching) onSearching(false);
  using Status = TextSearchResult::Status;
  if (result.status == Status::found) {
    matchOffset_ = result.offset;
    matchLength_ = result.length;
    if (textControl) {
      const DisplayCuts& cuts = cutsOf(textControl);
      const auto from = static_cast<int>(cuts.toDisplay(result.offset));
      const auto to = result.length > 0
                          ? static_cast<int>(cuts.toDisplay(result.offset + result.length - 1) + 1)
                          : from;
      textControl->SetSelection(from, to);
      const int line = textControl->VisibleFromDocLine(textControl->LineFromPosition(from));
      textControl->SetFirstVisibleLine(
          std::max(line - std::max(textControl->LinesOnScreen(), 1) / 2, 0));
    } else if (largeText) {
      largeText->revealRange(result.offset, result.length);
    }
    if (onDone_) onDone_(true, false);
    if (onMessage) onMessage(result.wrapped ? "Search wrapped" : "");
    return;
  }
  if (result.status != Status::notFound && result.status != Status::unreadable) return;
  if (textControl) {
    textControl->SetEmptySelection(textControl->GetCurrentPos());
  } else if (largeText) {
    // A file cut short under the search: the view says so instead of its stale window.
    if (result.status == Status::unreadable) largeText->followFile();
    largeText->clearSelection();
  }
  if (onDone_) {
    onDone_(false, result.lineTruncated);
  } else {
    wxBell();
  }
  if (onMessage) onMessage("");
}

bool TextSearchPresenter::cancel() {
  if (!job_) return false;
  giveUp(job_, stopped_);
  if (onSearching) onSearching(false);
  return true;
}

void TextSearchPresenter::onKey(wxKeyEvent& event) {
  // Esc belongs to a running search before anything the host does with it.
  if (job_ && event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
    cancel();
    return;
  }
  event.Skip();
}

void TextSearchPresenter::again(bool forward) {
  if (text_.empty() || (!view_.textControl() && !view_.largeText())) return;
  const wxString pattern = text_;
  beginTextSearch(pattern, regex_, matchCase_, forward);
}

void TextSearchPresenter::reset() {
  if (job_) {
    if (onSearching) onSearching(false);
    job_.reset();
  }
  matchOffset_ = -1;
  matchLength_ = 0;
  text_.clear();
}

void TextSearchPresenter::followCaret(LargeTextView& text) {
  text.onCaretOffset = [this](std::int64_t offset) { caretMoved(offset); };
  // The view's own notices (a copy of the whole text) go where the search's go.
  text.onNotice = [this](const wxString& notice) {
    if (onMessage) onMessage(notice);
  };
}

}  // namespace tsl
