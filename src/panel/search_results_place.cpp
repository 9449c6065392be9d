#include "panel/search_results_place.h"

#include "archive/archive_location.h"
#include "model/local_dir_reader.h"
#include "panel/file_opening.h"
#include "core/file_entry.h"
#include "core/format.h"
#include "core/format_size.h"
#include "core/paths.h"
#include "core/text.h"
#include "model/local_file_system_model.h"
#include "model/path_relations.h"
#include "panel/panel_source.h"
#include "panel/place_host.h"
#include "search/search_job.h"
#include "search/search_results_model.h"
#include "views/listing_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace tsl {

SearchResultsPlace::SearchResultsPlace(PlaceHost& host)
    : Place(panelSource(SourceKind::SearchResults)),
      host_(host),
      slot_(host.placeJobOwner()),
      hitTimer_(*this) {}

namespace {

bool movesThroughTheResults(const wxKeyEvent& event) {
  if (event.GetModifiers() != wxMOD_NONE) return false;
  switch (event.GetKeyCode()) {
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
    case WXK_UP:
    case WXK_NUMPAD_UP:
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
    case WXK_END:
    case WXK_NUMPAD_END:
      return true;
    default:
      return false;
  }
}

}  // namespace

SearchResultsPlace::~SearchResultsPlace() {
  letKeysGo();
  hitTimer_.Stop();
  // A search stuck on a hung mount must not hold up the panel that leaves its results.
  slot_.abandonAll();
}

SearchResultsModel* SearchResultsPlace::model() const {
  const FileSystemModel* shown = host_.placeModel();
  return shown ? shown->searchResults() : nullptr;
}

void SearchResultsPlace::start(const wxString& startDirectory, SearchCriteria criteria,
                               const wxString& returnDirectory, const wxString& returnName) {
  stop();
  returnDirectory_ = returnDirectory;
  returnName_ = returnName;
  running_ = true;
  hitPaceMillis_ = kFirstHitPaceMillis;
  host_.placeNotice(wxString::FromUTF8("Searching…"));
  host_.placeChanged();
  keepKeysUntilHits();
  // The hits of the first moments are shown together when this ends, or when the search does
  // if it ends sooner: a quick search draws its list once or twice, not once for its first
  // batch, again for those gathered after it and again at its end.
  hitTimer_.StartOnce(kFirstHitPaceMillis);

  SearchJob::Request request;
  request.root = startDirectory;
  request.criteria = std::move(criteria);
  SearchJob::Callbacks callbacks;
  callbacks.onHits = [this](HitBatch batch) { appendHits(std::move(batch)); };
  callbacks.onStatus = [this](wxString directory, std::int64_t scanned) {
    progress(directory, scanned);
  };
  callbacks.onDone = [this](SearchOutcome outcome) { finished(outcome); };
  try {
    slot_.start(std::move(request), std::move(callbacks));
    passSortOn();
  } catch (const std::system_error&) {
    // No thread for the search: the results stay empty and say so at once.
    running_ = false;
    hitTimer_.Stop();
    host_.placeNotice(wxString());
    host_.placeHeaderChanged();
  }
}

bool SearchResultsPlace::cancel() {
  if (!running_) return false;
  // Only the cancel flag: the search still reports what it found and that it ended.
  if (SearchJob* job = slot_.current()) job->control()->cancel.store(true);
  running_ = false;
  // The header says it at once; the job's own report confirms it when it arrives.
  if (SearchResultsModel* results = model()) results->stopped = true;
  host_.placeHeaderChanged();
  return true;
}

void SearchResultsPlace::stop() {
  slot_.park();
  keptKeys_.clear();
  keepingKeys_ = false;
  running_ = false;
  pending_.clear();
  hitTimer_.Stop();
}

void SearchResultsPlace::passSortOn() {
  const SearchResultsModel* results = model();
  SearchJob* job = slot_.current();
  if (results && job && running_) job->sortHitsBy(results->hitSort());
}

void SearchResultsPlace::appendHits(HitBatch batch) {
  if (!model()) return;
  pending_.push_back(std::move(batch));
  // The search hands over its next batch as soon as this one is taken, so showing each one
  // at once would leave no room between them for the user's keys. While the timer runs (the
  // one the search's start started, or one a showing did) batches gather and are shown together
  // when it ends, which lets input in first; a batch after a quiet spell (the few of a contents
  // search) is shown at once.
  if (!hitTimer_.IsRunning()) showPendingHits();
}

bool SearchResultsPlace::showPendingHits() {
  hitTimer_.Stop();
  SearchResultsModel* results = model();
  if (!results || pending_.empty()) return false;
  ListingView* listing = host_.placeListing();
  // The view keeps its marks and cursor by row, and hits merged in above a marked one move it
  // down: the view moves them with the rows the merge reports. Where it cannot, or all the rows
  // are sorted afresh, they follow their hits by name, which is each hit's own path below the
  // search's root; reading every marked name before and every row's after costs the GUI thread
  // more than the merge.
  const bool byRow = listing && results->keepsRowOrder() && listing->movesMarksWithRows(results);
  const wxString cursorName = listing && !byRow ? listing->cursorEntry().name : wxString();
  const std::unordered_set<wxString> marked =
      listing && !byRow ? listing->markedNames() : std::unordered_set<wxString>();
  RowInsertions inserted;
  const std::size_t unchangedRows =
      results->appendHitBatches(std::exchange(pending_, {}), byRow ? &inserted : nullptr);
  if (listing) {
    if (byRow) listing->moveMarks(inserted);
    listing->setGrownModel(results, cursorName, unchangedRows);
    if (!marked.empty()) listing->markNames(marked);
  }
  // The view may have chosen the order just now, or the user another one since.
  passSortOn();
  host_.alignPlaceHeader();
  host_.placeHeaderChanged();
  if (running_) {
    hitTimer_.StartOnce(hitPaceMillis_);
    hitPaceMillis_ = std::min(2 * hitPaceMillis_, kLongestHitPaceMillis);
  }
  // Past the parent row.
  if (results->rowCount() > 1) handKeptKeys();
  return true;
}

void SearchResultsPlace::keepKeysUntilHits() {
  ListingView* listing = host_.placeListing();
  wxWindow* window = listing ? listing->window() : nullptr;
  if (window != keysFrom_.get()) {
    letKeysGo();
    // Ahead of the view's own handler, bound when it was made.
    if (window) window->Bind(wxEVT_KEY_DOWN, &SearchResultsPlace::onListingKey, this);
    keysFrom_ = window;
  }
  keptKeys_.clear();
  keepingKeys_ = window != nullptr;
}

void SearchResultsPlace::onListingKey(wxKeyEvent& event) {
  if (!keepingKeys_ || !movesThroughTheResults(event)) {
    event.Skip();
    return;
  }
  keptKeys_.push_back(event);
}

void SearchResultsPlace::handKeptKeys() {
  if (!keepingKeys_) return;
  keepingKeys_ = false;
  // The view's own handler takes them now, in the order they were typed.
  for (wxKeyEvent& key : std::exchange(keptKeys_, {})) {
    wxWindow* window = keysFrom_.get();
    if (!window) break;
    key.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(key);
  }
}

void SearchResultsPlace::letKeysGo() {
  keepingKeys_ = false;
  keptKeys_.clear();
  if (wxWindow* window = keysFrom_.get())
    window->Unbind(wxEVT_KEY_DOWN, &SearchResultsPlace::onListingKey, this);
  keysFrom_ = nullptr;
}

void SearchResultsPlace::progress(const wxString& directory, std::int64_t scanned) {
  const SearchResultsModel* results = model();
  if (!results || !running_) return;
  const wxString& root = results->path();
  const bool below = directory != root && pathContains(root, directory);
  const wxString shown = below ? relativePath(root, directory) : directory;
  host_.placeNotice(wxString::FromUTF8("Searching…\n") + formatCount(scanned) +
                    " scanned so far\nin " + displayFileName(shown));
}

void SearchResultsPlace::finished(const SearchOutcome& outcome) {
  SearchResultsModel* results = model();
  if (!results) return;
  running_ = false;
  results->stopped = outcome.stopped;
  results->capped = outcome.capped;
  results->linksNotFollowed = outcome.linksNotFollowed;
  results->archivesSkipped = outcome.archivesSkipped;
  // The strip goes first, so that the last hits are laid out in the listing's final size, and
  // they come with the final count: the header is measured and laid out once.
  host_.placeNotice(wxString());
  if (!showPendingHits()) host_.placeHeaderChanged();
  // No hit at all: the keys move through what there is.
  handKeptKeys();
  logDebug("search finished: {} matches", results->rowCount() > 0 ? results->rowCount() - 1 : 0);
}

void SearchResultsPlace::leave() {
  PlaceHost& host = host_;
  const wxString directory = returnDirectory_;
  const wxString name = returnName_;
  // This place is gone once the folder's model is shown: nothing of it is touched after.
  host.showPlaceModel(SourceKind::Local, std::make_unique<LocalFileSystemModel>());
  host.placeWatchChanged();
  host.placeHeaderChanged();
  host.showPlaceLocation(directory, name);
}

void SearchResultsPlace::refreshHits(const std::vector<wxString>& changedPaths) {
  SearchResultsModel* results = model();
  if (!results) return;
  // Hits waiting to be shown may be among the changed paths too.
  showPendingHits();
  const SearchResultsModel::RefreshResult refreshed = results->refreshUnder(changedPaths);
  if (refreshed.refreshed == 0 && refreshed.removedRows.empty()) return;
  ListingView* listing = host_.placeListing();
  const wxString cursorName = listing ? listing->cursorEntry().name : wxString();
  if (listing) listing->setModelRestoring(results, cursorName);
  host_.alignPlaceHeader();
  host_.placeHeaderChanged();
}

bool SearchResultsPlace::activateRow(std::size_t row) {
  const SearchResultsModel* results = model();
  if (!results) return false;
  const FileEntry& entry = results->entry(row);
  if (entry.isParent) {
    leave();
    return true;
  }
  const wxString path = results->fullPath(row);
  if (path.empty()) return true;
  if (!entry.isDirectory && looksLikeArchive(path, entry)) {
    // The results wait below the archive; the search does not run on behind it.
    showPendingHits();
    cancel();
    host_.openArchive(ArchiveLocation(path));
    return true;
  }
  host_.openDirectory(parentDirectory(path), lastPathComponent(path), {});
  return true;
}

wxString SearchResultsPlace::headerText() const {
  const SearchResultsModel* shown = model();
  if (!shown) return {};
  const SearchResultsModel& results = *shown;
  const std::size_t rows = results.rowCount();
  const std::int64_t hits = rows > 0 ? static_cast<std::int64_t>(rows) - 1 : 0;
  const std::string count = fmt::format("{} match{}", hits, hits == 1 ? "" : "es");
  std::string state;
  if (running_) {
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
