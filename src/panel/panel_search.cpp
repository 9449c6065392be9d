// A Find Files search shown in the panel: its hits are the listing, growing while the search
// runs, with the progress in the notice strip and the count in the header.
#include "panel/panel.h"

#include "archive/archive_location.h"
#include "archive/archive_recognition.h"
#include "core/file_entry.h"
#include "core/format.h"
#include "core/format_size.h"
#include "core/paths.h"
#include "core/text.h"
#include "model/local_dir_reader.h"
#include "panel/file_opening.h"
#include "model/local_file_system_model.h"
#include "model/path_relations.h"
#include "search/search_job.h"
#include "search/search_results_model.h"
#include "views/listing_view.h"

#include <fmt/format.h>

#include <iterator>
#include <utility>

namespace tsl {

SearchResultsModel* Panel::searchModel() const {
  return dynamic_cast<SearchResultsModel*>(model_.get());
}

void Panel::startSearch(const wxString& startDirectory, SearchCriteria criteria) {
  if (!listing_) return;
  if (presentation_ != Presentation::List && presentation_ != Presentation::Icons) return;
  searchReturnDirectory_ = source().listsDirectory() && model_ ? model_->path() : startDirectory;
  searchReturnName_ = listing_->cursorEntry().name;
  // Installing the results resets the previous source's work, a running search with it.
  installSource(SourceKind::SearchResults, std::make_unique<SearchResultsModel>(startDirectory));
  searchRunning_ = true;
  showNotice(wxString::FromUTF8("Searching…"));
  updateDirWatch();
  updateHeader();
  alignHeaderToScrollBar();

  SearchJob::Request request;
  request.root = startDirectory;
  request.criteria = std::move(criteria);
  SearchJob::Callbacks callbacks;
  callbacks.onHits = [this](std::vector<SearchHit> hits) { appendSearchHits(std::move(hits)); };
  callbacks.onStatus = [this](wxString directory, std::int64_t scanned) {
    searchProgress(directory, scanned);
  };
  callbacks.onDone = [this](SearchOutcome outcome) { searchFinished(outcome); };
  try {
    searchSlot_.start(std::move(request), std::move(callbacks));
  } catch (const std::system_error&) {
    // No thread for the search: the results stay empty and say so at once.
    searchRunning_ = false;
    showNotice(wxString());
    updateHeader();
  }
}

bool Panel::cancelSearch() {
  if (!searchRunning_) return false;
  // Only the cancel flag: the search still reports what it found and that it ended.
  if (SearchJob* job = searchSlot_.current()) job->control()->cancel.store(true);
  searchRunning_ = false;
  // The header says it at once; the job's own report confirms it when it arrives.
  if (SearchResultsModel* results = searchModel()) results->stopped = true;
  updateHeader();
  return true;
}

void Panel::appendSearchHits(std::vector<SearchHit> hits) {
  if (!searchModel()) return;
  if (pendingHits_.empty()) {
    pendingHits_ = std::move(hits);
  } else {
    pendingHits_.insert(pendingHits_.end(), std::make_move_iterator(hits.begin()),
                        std::make_move_iterator(hits.end()));
  }
  // The search hands over its next batch as soon as this one is taken, so showing each one
  // at once would leave no room between them for the user's keys. A batch after a quiet spell
  // (the first hits, or the few of a contents search) is shown at once; while the timer a
  // showing started runs, batches gather and are shown together when it ends, which lets
  // input in first.
  if (!hitTimer_.IsRunning()) showPendingHits();
}

void Panel::showPendingHits() {
  hitTimer_.Stop();
  SearchResultsModel* results = searchModel();
  if (!results || pendingHits_.empty()) return;
  const wxString cursorName = listing_ ? listing_->cursorEntry().name : wxString();
  results->appendHits(std::exchange(pendingHits_, {}));
  if (listing_) listing_->setModelRestoring(results, cursorName);
  alignHeaderToScrollBar();
  updateHeader();
  if (searchRunning_) hitTimer_.StartOnce(kHitPaceMillis);
}

void Panel::searchProgress(const wxString& directory, std::int64_t scanned) {
  const SearchResultsModel* results = searchModel();
  if (!results || !searchRunning_) return;
  const wxString& root = results->path();
  const bool below = directory != root && pathContains(root, directory);
  const wxString shown = below ? relativePath(root, directory) : directory;
  showNotice(wxString::FromUTF8("Searching…\n") + formatCount(scanned) + " scanned so far\nin " +
             displayFileName(shown));
}

void Panel::searchFinished(const SearchOutcome& outcome) {
  showPendingHits();
  SearchResultsModel* results = searchModel();
  if (!results) return;
  searchRunning_ = false;
  results->stopped = outcome.stopped;
  results->capped = outcome.capped;
  results->linksNotFollowed = outcome.linksNotFollowed;
  results->archivesSkipped = outcome.archivesSkipped;
  showNotice(wxString());
  updateHeader();
  logDebug("search finished: {} matches", results->rowCount() > 0 ? results->rowCount() - 1 : 0);
}

void Panel::leaveSearchResults() {
  const wxString directory = searchReturnDirectory_;
  const wxString name = searchReturnName_;
  installSource(SourceKind::Local, std::make_unique<LocalFileSystemModel>());
  updateDirWatch();
  updateHeader();
  loadLocation(directory, name);
}

bool Panel::refreshSearchHits(const std::vector<wxString>& changedPaths) {
  SearchResultsModel* results = searchModel();
  if (!results) return false;
  // Hits waiting to be shown may be among the changed paths too.
  showPendingHits();
  const SearchResultsModel::RefreshResult refreshed = results->refreshUnder(changedPaths);
  if (refreshed.refreshed == 0 && refreshed.removedRows.empty()) return true;
  const wxString cursorName = listing_ ? listing_->cursorEntry().name : wxString();
  if (listing_) listing_->setModelRestoring(results, cursorName);
  alignHeaderToScrollBar();
  updateHeader();
  return true;
}

void Panel::activateHit(std::size_t row) {
  const FileEntry& entry = model_->entry(row);
  if (entry.isParent) {
    leaveSearchResults();
    return;
  }
  const wxString path = model_->fullPath(row);
  if (path.empty()) return;
  if (!entry.isDirectory && looksLikeArchive(path, entry)) {
    // The results wait below the archive; the search does not run on behind it.
    showPendingHits();
    if (searchRunning_) cancelSearch();
    enterArchive(ArchiveLocation(path));
    return;
  }
  navigateTo(parentDirectory(path), lastPathComponent(path));
}

wxString Panel::searchHeaderText() const {
  const SearchResultsModel* shown = searchModel();
  if (!shown) return {};
  const SearchResultsModel& results = *shown;
  const std::size_t rows = results.rowCount();
  const std::int64_t hits = rows > 0 ? static_cast<std::int64_t>(rows) - 1 : 0;
  const std::string count = fmt::format("{} match{}", hits, hits == 1 ? "" : "es");
  std::string state;
  if (searchRunning_) {
    state = fmt::format("searching… {} so far", count);
  } else {
    state = count;
    if (results.capped) state += fmt::format(" (capped at {})", SearchLimits{}.maxHits);
    if (results.stopped) state += ", partial (stopped)";
    if (results.linksNotFollowed > 0)
      state += fmt::format(", {} link{} not followed", results.linksNotFollowed,
                           results.linksNotFollowed == 1 ? "" : "s");
    if (results.archivesSkipped > 0)
      state += fmt::format(", {} archive{} too large to search", results.archivesSkipped,
                           results.archivesSkipped == 1 ? "" : "s");
  }
  return wxString::FromUTF8("Search: ") + displayFileName(results.path()) +
         fromUtf8(fmt::format("  —  {}", state));
}

}  // namespace tsl
