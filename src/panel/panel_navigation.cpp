// Sources, loading locations, the shared directory history and the movement commands.
#include "panel/panel.h"

#include "core/format.h"
#include "core/history_list.h"
#include "core/path_key.h"
#include "core/paths.h"
#include "core/text.h"
#include "jobs/drive_scan_job.h"
#include "jobs/load_job.h"
#include "model/drive_list_model.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "model/local_file_system_model.h"
#include "model/path_relations.h"
#include "archive/archive_model.h"
#include "archive/archive_open_job.h"
#include "panel/archive_place.h"
#include "panel/drive_list_place.h"
#include "panel/listing_ahead.h"
#include "panel/panel_place_host.h"
#include "panel/place.h"
#include "panel/search_results_place.h"
#include "platform/dir_reader.h"
#include "platform/dir_watcher.h"
#include "platform/volumes.h"
#include "ui/confirm_dialog.h"
#include "views/drive_list_view.h"
#include "views/file_list_view.h"
#include "views/listing_view.h"
#include "views/tree_view.h"

#include <wx/utils.h>

#include <fmt/format.h>

#include <chrono>
#include <utility>

namespace tsl {

namespace {

HistoryList& directoryHistory() { return HistoryList::get(HistoryKind::Directories); }

// How long a move waits for its listing before it lets the window go on and shows the listing
// when it arrives. A directory on a disk that answers is listed well within it, so its rows
// replace the old ones in one step, and keys typed after Enter reach the new listing; a file
// system that does not answer costs the window no more than this. It leaves room, within the
// tenth of a second a window may take to answer, for the new rows to be shown.
constexpr std::chrono::milliseconds kLoadPatience(70);

}  // namespace

wxString Panel::modelPath() const { return model_ ? model_->path() : wxString(); }

wxString Panel::loadingPath() const { return pending_ ? pending_->path : wxString(); }

void Panel::resetSourceState() {
  cancelLoading();
  if (ArchivePlace* archive = archivePlace()) archive->forgetOpening();
  chrome_.showNotice(wxString());
  // A search whose results are being replaced reports nothing more; it is not waited for. That
  // holds for results about to be shown again too, left below an archive.
  for (const Place* place : {place_.get(), comingPlace_.get()}) {
    if (SearchResultsPlace* search = place ? place->searchResults() : nullptr) search->stop();
  }
  placesBelow_.clear();
  if (DriveListPlace* drives = drives_.shown()) drives->parkJobs();
}

void Panel::installSource(SourceKind kind, std::unique_ptr<FileSystemModel> model) {
  resetSourceState();
  // The old model stays alive until the view has let go of it.
  std::unique_ptr<FileSystemModel> previous = std::move(model_);
  model_ = std::move(model);
  sourceKind_ = kind;
  syncPlaces();
  modelNotLoaded_ = false;
  // The filters stay with the panel, not with the model: the new one takes them up before any
  // view shows it.
  if (model_) {
    tabBar_.applyTabFilter();
    filters_.applyGlobalFilter();
  }

  const bool listingPresentation =
      presentation_ == Presentation::List || presentation_ == Presentation::Icons;
  // The drive list has a view of its own, which shows no other source.
  const bool fits = listing_ != nullptr && (dynamic_cast<DriveListView*>(listing_) != nullptr) ==
                                               source().hasOwnListingView();
  if (!listingPresentation || fits) {
    if (listing_) listing_->setModel(model_.get());
  } else {
    if (auto* list = dynamic_cast<FileListView*>(listing_)) {
      savedSortColumn_ = list->sortKey().key;
      savedSortAscending_ = list->sortKey().ascending;
    }
    rebuildView();
    if (active_) CallAfter([this] { focusView(); });
  }
  previous.reset();
  if (DriveListPlace* drives = drives_.shown()) drives->followMounts();
}

void Panel::switchSource(SourceKind kind) { panelSource(kind).showFresh(placeHost()); }

bool Panel::loadLocation(const wxString& path, const wxString& cursorName, LoadFailed onFailed) {
  if (!model_) return false;
  if (source().loadsInPlace()) return loadInPlace(path, cursorName);
  LocationReader reader = model_->reader(path, false);
  if (!reader) return false;
  beginLoad(PendingLoad{path, cursorName, sourceKind_, !history_.quiet, std::move(onFailed)},
            std::move(reader));
  return true;
}

bool Panel::navigateTo(const wxString& directory, const wxString& cursorName, LoadFailed onFailed) {
  if (source().listsDirectory() && model_) {
    return loadLocation(directory, cursorName, std::move(onFailed));
  }
  beginLoad(PendingLoad{directory, cursorName, SourceKind::Local, !history_.quiet,
                        std::move(onFailed), true},
            makeLocalModel(directory)->reader(directory, false));
  return true;
}

void Panel::beginLoad(PendingLoad load, LocationReader reader) {
  // Only the newest read may arrive. An archive whose rows are already shown reads on until
  // the place read here replaces it; one that shows nothing yet would replace it afterwards.
  cancelPendingRead();
  for (ArchivePlace* archive : {comingArchivePlace(), archivePlace()}) {
    if (archive && !archive->isStaged()) archive->stopOpening();
  }
  // A panel given a place before it first woke keeps it.
  needsFirstLocation_ = false;
  const wxString path = load.path;
  const SourceKind kind = load.kind;
  pending_ = std::move(load);
  auto deliver = [this](LocationRead read) { onLoaded(std::move(read)); };
  LoadJob* job = nullptr;
  if (panelSource(kind).takesListedAhead()) {
    if (std::unique_ptr<LoadJob> ahead = takeListedAhead(path)) {
      job = loadSlot_.adopt(std::move(ahead));
      job->deliverTo(this, {deliver});
    }
  }
  if (!job) job = loadSlot_.start({std::move(reader)}, {deliver});
  if (job->waitFinished(kLoadPatience)) {
    if (std::optional<LocationRead> read = job->takeResult()) {
      onLoaded(std::move(*read));
      return;
    }
  }
  chrome_.updateHeader();
}

bool Panel::cancelLoading() {
  const bool read = cancelPendingRead();
  bool archive = false;
  for (ArchivePlace* opening : {comingArchivePlace(), archivePlace()}) {
    if (opening && opening->stopOpening()) archive = true;
  }
  DriveListPlace* drives = drives_.shown();
  const bool network = drives && drives->stopNetworkWait();
  return read || archive || network;
}

bool Panel::cancelPendingRead() {
  if (!pending_) return false;
  pending_.reset();
  loadSlot_.park();
  chrome_.updateHeader();
  return true;
}

void Panel::onLoaded(LocationRead read) {
  if (!pending_) return;
  PendingLoad load = std::move(*pending_);
  pending_.reset();
  if (!read.model) {
    chrome_.updateHeader();
    // The drive list has no path but is a place of its own: a drive that cannot be listed
    // leaves the panel on it.
    if (modelPath().empty() && !source().placeWithoutPath()) {
      // A panel that never showed a place shows the home directory, now or when it wakes.
      if (dormant_) {
        needsFirstLocation_ = true;
      } else if (!samePath(load.path, wxGetHomeDir())) {
        loadLocation(wxGetHomeDir());
      }
    }
    if (load.onFailed) load.onFailed();
    return;
  }
  const wxString left = modelPath();
  takeModel(load.kind, std::move(read.model), load.switchesSource);
  if (!samePath(left, modelPath())) lastAttributes = LastAttributes{};
  modelNotLoaded_ = false;
  diskFollower_.forgetCursorName();
  // Sizes measured for the place just left are no business of the new one.
  measuring_.forget();
  if (!load.cursorName.empty()) putCursorOn(load.cursorName);
  chrome_.updateHeader();
  chrome_.alignHeaderToScrollBar();
  if (load.record && source().recordsLoads()) directoryHistory().record(model_->path());
  // Just listed: watching starts from this listing, with only what changed since its read to
  // catch up with.
  diskFollower_.watchAfterRead(read.folderStamp);
}

void Panel::takeModel(SourceKind kind, std::unique_ptr<FileSystemModel> next, bool switchesSource) {
  // Only a folder read again continues the listing shown, its filters passed on: a model of
  // any other kind takes its place as a new source.
  if (switchesSource || !model_ || !model_->localFolder() || !next->localFolder()) {
    installSource(kind, std::move(next));
    return;
  }
  model_->passOnTo(*next);
  // The old model stays alive until the view has let go of it; the view sorts the new one
  // its own way as it takes it, which costs nothing when the reader sorted it that way.
  const SortKey sortedBy{next->sortKey(), next->sortAscending()};
  std::unique_ptr<FileSystemModel> previous = std::exchange(model_, std::move(next));
  if (listing_) listing_->setSortedModel(model_.get(), sortedBy);
}

int Panel::rowOfName(const wxString& name) const { return model_ ? model_->rowOfName(name) : -1; }

void Panel::putCursorOn(const wxString& name) {
  if (!listing_) return;
  const int row = rowOfName(name);
  if (row >= 0) listing_->setCursorIndex(row);
}

wxString Panel::currentDirectoryName() const {
  if (!model_) return {};
  const std::vector<wxString> parts = pathComponents(model_->path());
  return parts.empty() ? wxString() : parts.back();
}

// --- movement

void Panel::goToParent() {
  if (presentation_ == Presentation::Tree) {
    if (TreeView* tree = treeView()) tree->goToParent();
    return;
  }
  if (const DriveListModel* drives = drives_.model();
      drives && drives->hostMode() && drives_.shown()) {
    drives_.shown()->backToComputers();
    return;
  }
  if (isContentPresentation(presentation_)) return;
  if (model_ && model_->rowCount() > 0 && model_->entry(0).isParent) activateRow(0, false);
}

void Panel::leaveLevel() {
  if (presentation_ == Presentation::Tree) {
    if (TreeView* tree = treeView()) tree->showStartingPoints();
    return;
  }
  if (place_ && place_->leaveLevel()) return;
  goToParent();
}

void Panel::revealInTree(const wxString& path) {
  if (TreeView* tree = treeView()) tree->showTree(path);
}

void Panel::showTreeAt(const wxString& root, const wxString& selectPath) {
  if (TreeView* tree = treeView()) tree->showTreeAt(root, selectPath);
}

void Panel::goToRoot() {
  if (presentation_ == Presentation::Tree) {
    const wxString root = volumeRoot(modelPath());
    TreeView* tree = treeView();
    if (!root.empty() && tree) tree->showTree(root);
    return;
  }
  if (!model_) return;
  if (presentation_ != Presentation::List && presentation_ != Presentation::Icons) return;
  if (const std::optional<SourceLocation> root = source().rootLocation(*model_)) {
    loadLocation(root->path, root->cursorName);
  }
}

void Panel::refresh() {
  if (DriveListPlace* drives = drives_.shown(); drives && drives_.model()) {
    drives->refresh();
    return;
  }
  if (!source().followsChanges() || !model_ || !listing_) return;
  if (presentation_ != Presentation::List && presentation_ != Presentation::Icons) return;
  diskFollower_.startBackgroundRelist();
}

void Panel::revealEntry(const wxString& path) {
  if (path.empty()) return;
  if (presentation_ == Presentation::Tree) {
    TreeView* tree = treeView();
    if (tree && pathContains(modelPath(), path)) tree->revealPath(path);
    return;
  }
  if (!source().followsChanges() || !model_ || !listing_) return;
  if (presentation_ != Presentation::List && presentation_ != Presentation::Icons) return;
  const std::vector<wxString> parts = pathComponents(path);
  if (parts.empty()) return;
  if (!samePath(parentDirectory(trimTrailingSeparators(path)), model_->path())) return;
  diskFollower_.relistOnto(parts.back());
}

void Panel::reportOpenFailure(const wxString& path, const wxString& shownName) {
  wxString reason = fromFileName(dirOpenError(toFileName(path)));
  if (reason.empty()) reason = "It could not be listed.";
  ConfirmDialog::ask(
      wxGetTopLevelParent(this),
      fromUtf8(fmt::format("Could not open {}\n\n{}", displayFileName(shownName), reason)), {"OK"},
      0, 0);
}

// --- the drive list

ArchivePlace* Panel::archivePlace() const { return place_ ? place_->archive() : nullptr; }

ArchivePlace* Panel::comingArchivePlace() const {
  return comingPlace_ ? comingPlace_->archive() : nullptr;
}

void Panel::syncPlaces() {
  const PanelSource& shown = source();
  if (comingPlace_ && shown.opened(*comingPlace_)) {
    place_ = std::move(comingPlace_);
    return;
  }
  // An opening under way outlives a change of source only when it is what changed it.
  const ArchivePlace* opening = comingArchivePlace();
  if (comingPlace_ && !(opening && opening->isOpening())) comingPlace_.reset();
  if (!place_ || !shown.opened(*place_)) place_ = shown.openPlace(placeHost());
}

void Panel::rememberLocalDirectory() {
  const wxString left = queries_.currentDirectory();
  if (!left.empty()) lastLocalDirectory_ = left;
  lastAttributes = LastAttributes{};
  measuring_.forget();
  diskFollower_.forgetCursorName();
  if (hooks_.commandFactsChanged) hooks_.commandFactsChanged();
}

// --- archives

std::unique_ptr<FileSystemModel> Panel::swapModel(SourceKind kind,
                                                  std::unique_ptr<FileSystemModel> model,
                                                  bool entering) {
  std::unique_ptr<FileSystemModel> previous;
  if (entering && source().staysBelowArchives()) {
    const wxString leftFrom = listing_ ? listing_->cursorEntry().name : wxString();
    placesBelow_.push_back(PlaceBelow{sourceKind_, std::move(model_), std::move(place_), leftFrom});
  } else {
    previous = std::move(model_);
  }
  model_ = std::move(model);
  sourceKind_ = kind;
  syncPlaces();
  modelNotLoaded_ = false;
  // Changes queued for the folder left are no business of the archive.
  diskFollower_.dropQueuedChanges();
  if (hooks_.commandFactsChanged) hooks_.commandFactsChanged();
  return previous;
}

bool Panel::comeBackBelow() {
  if (placesBelow_.empty()) return false;
  std::vector<PlaceBelow> below = std::move(placesBelow_);
  PlaceBelow place = std::move(below.back());
  below.pop_back();
  // The place asking to leave goes here; it touches nothing of its own once this returns.
  comingPlace_ = std::move(place.place);
  installSource(place.kind, std::move(place.model));
  placesBelow_ = std::move(below);
  if (listing_) {
    const int row = rowOfName(place.leftFrom);
    listing_->setCursorIndex(row >= 0 ? row : 0);
  }
  diskFollower_.updateDirWatch();
  chrome_.updateHeader();
  return true;
}

bool Panel::loadInPlace(const wxString& path, const wxString& cursorName) {
  // Moving inside an archive whose rows are still arriving lets it read on.
  if (!archives_.isStaged()) cancelLoading();
  if (!model_ || !model_->load(path)) return false;
  modelNotLoaded_ = false;
  diskFollower_.forgetCursorName();
  if (listing_) {
    listing_->reload();
    if (!cursorName.empty()) putCursorOn(cursorName);
  }
  chrome_.updateHeader();
  chrome_.alignHeaderToScrollBar();
  diskFollower_.updateDirWatch();
  // Whoever times entering a folder of an archive from the key waits for this.
  logDebug("entered {}: {} rows", toUtf8(model_->path()), model_->rowCount());
  return true;
}

// --- what a place asks of the panel

Panel::Host& Panel::placeHost() {
  if (!placeHost_) placeHost_ = std::make_unique<Host>(*this);
  return *placeHost_;
}

}  // namespace tsl
