#include "preview/file_view.h"

#include "textview/large_text_view.h"
#include "textview/text_pager_view.h"
#include "textview/text_search_job.h"

#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace tsl {

namespace {

// Raises the job's flags and keeps it until its thread has ended: nobody waits for it here.
void giveUp(std::unique_ptr<TextSearchJob>& job, ParkedJobs<TextSearchJob>& stopped) {
  if (!job) return;
  job->control()->abandon();
  stopped.keep(std::exchange(job, nullptr));
}

}  // namespace

void FileView::beginTextSearch(const wxString& pattern, bool regex, bool matchCase, bool forward) {
  cancelTextSearch();
  if (pattern.empty() || (!textControl && !largeText)) return;
  searchText = pattern;
  searchRegex = regex;
  searchMatchCase = matchCase;

  std::shared_ptr<const void> owner;
  const char* data = nullptr;
  std::int64_t length = 0;
  bool mapped = false;
  std::optional<TextEncoding> encoding;
  if (textControl) {
    // The control may change while the search runs; the search reads a copy of its own.
    const wxCharBuffer raw = textControl->GetTextRaw();
    auto copy = std::make_shared<std::string>(raw.data(), raw.length());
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
    if (onSearchDone) {
      onSearchDone(false, false);
    } else {
      wxBell();
    }
    return;
  }

  if (!searchKeysBound) {
    Bind(wxEVT_CHAR_HOOK, &FileView::onSearchKey, this);
    searchKeysBound = true;
  }
  if (onSearching) onSearching(true);
  std::int64_t start = matchOffset >= 0 ? matchOffset : (forward ? 0 : length);
  if (forward) start += matchLength;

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
  searchJob = std::make_unique<TextSearchJob>(
      this, std::move(request), std::move(owner),
      [this](TextSearchResult result) { onTextSearchResult(result); });
}

void FileView::setSearchCallback(std::function<void(bool found, bool lineTruncated)> callback) {
  onSearchDone = std::move(callback);
}

void FileView::onTextSearchResult(const TextSearchResult& result) {
  // The job has posted its last word; it is kept until its thread has ended.
  if (searchJob) stoppedSearches.keep(std::exchange(searchJob, nullptr));
  if (onSearching) onSearching(false);
  using Status = TextSearchResult::Status;
  if (result.status == Status::found) {
    matchOffset = result.offset;
    matchLength = result.length;
    if (textControl) {
      const auto from = static_cast<int>(result.offset);
      textControl->SetSelection(from, static_cast<int>(result.offset + result.length));
      const int line = textControl->VisibleFromDocLine(textControl->LineFromPosition(from));
      textControl->SetFirstVisibleLine(
          std::max(line - std::max(textControl->LinesOnScreen(), 1) / 2, 0));
    } else if (largeText) {
      largeText->revealRange(result.offset, result.length);
    }
    if (onSearchDone) onSearchDone(true, false);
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
  if (onSearchDone) {
    onSearchDone(false, result.lineTruncated);
  } else {
    wxBell();
  }
  if (onMessage) onMessage("");
}

bool FileView::cancelTextSearch() {
  if (!searchJob) return false;
  giveUp(searchJob, stoppedSearches);
  if (onSearching) onSearching(false);
  return true;
}

void FileView::onSearchKey(wxKeyEvent& event) {
  // Esc belongs to a running search before anything the host does with it.
  if (searchJob && event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
    cancelTextSearch();
    return;
  }
  event.Skip();
}

void FileView::findAgain(bool forward) {
  if (pdfPageActive()) {
    // The page's argument asks for the previous match.
    sendToPdfPage(forward ? "window.tslPdfFindAgain && window.tslPdfFindAgain(false)"
                          : "window.tslPdfFindAgain && window.tslPdfFindAgain(true)");
    return;
  }
  if (searchText.empty() || (!textControl && !largeText)) return;
  const wxString pattern = searchText;
  beginTextSearch(pattern, searchRegex, searchMatchCase, forward);
}

bool FileView::showSource() {
  if (largeText || textControl) return true;
  // A listing has its own find; pictures have no text to search.
  if (shownPager || imageLike) return false;
  wxWindow* view = nullptr;
  if (!path.empty()) {
    view = sourceViewOfFile(path, name);
  } else if (!memberName.empty()) {
    view = sourceViewOfBytes(memberBytes, memberName);
  }
  if (!view) return false;
  // A large-text view is let go by setContent unless it is the content, so it is taken only
  // once it is.
  auto* large = dynamic_cast<LargeTextView*>(view);
  setContent(view);
  if (large) largeText = large;
  showingSource = true;
  return true;
}

bool FileView::showRendered() {
  if (!showingSource || path.empty()) return false;
  const wxString shown = path;
  showPath(shown);
  return true;
}

bool FileView::pagerSearchActive() const { return shownPager && shownPager->isFinding(); }

void openFileViewSearch(wxWindow* parent, FileView* view) {
  TextSearchDialog dialog(parent, view);
  const int answer = dialog.ShowModal();
  if (!view) return;
  // Closed without a match (Esc, the close box): a search still running is not wanted.
  if (answer != wxID_OK) view->cancelTextSearch();
  view->CallAfter([view] { view->focusView(); });
}

}  // namespace tsl
