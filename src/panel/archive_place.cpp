#include "panel/archive_place.h"

#include "archive/archive_model.h"
#include "archive/archive_open_job.h"
#include "core/format.h"
#include "core/preferences.h"
#include "core/text.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "panel/archive_locator_source.h"
#include "panel/panel_source.h"
#include "panel/place_host.h"
#include "views/listing_view.h"

#include <fmt/format.h>

#include <optional>
#include <utility>
#include <vector>

namespace tsl {

namespace {

// A member path inside an archive split at its last "/": the directory (empty at the top) and
// the name.
std::pair<wxString, wxString> splitMember(const wxString& member) {
  const size_t slash = member.rfind('/');
  if (slash == wxString::npos) return {wxString(), member};
  return {member.substr(0, slash), member.substr(slash + 1)};
}

}  // namespace

ArchivePlace::ArchivePlace(PlaceHost& host, bool shown)
    : Place(panelSource(SourceKind::Archive)),
      host_(host),
      jobs_(host.archiveJobs()),
      shown_(shown) {}

ArchivePlace::~ArchivePlace() {
  // A job still reading is parked with the panel, never waited for here.
  if (opening_ || staged_) jobs_.park();
}

ArchiveFileSystemModel* ArchivePlace::model() const {
  const FileSystemModel* shown = host_.placeModel();
  return shown ? shown->archiveModel() : nullptr;
}

bool ArchivePlace::leaveLevel() {
  leave();
  return true;
}

std::unique_ptr<LocatorSource> ArchivePlace::makeLocatorSource() const {
  const ArchiveFileSystemModel* archive = model();
  if (!archive) return nullptr;
  // The host outlives the popup; the place may not.
  PlaceHost& host = host_;
  return std::make_unique<ArchiveLocatorSource>(
      [&host]() -> const ArchiveFileSystemModel* {
        const FileSystemModel* shown = host.placeModel();
        return shown ? shown->archiveModel() : nullptr;
      },
      archive->currentDir());
}

std::unique_ptr<FileSystemModel> ArchivePlace::showModel(std::unique_ptr<FileSystemModel> model) {
  if (shown_) return host_.swapPlaceModel(SourceKind::Archive, std::move(model));
  shown_ = true;
  return host_.enterPlaceModel(SourceKind::Archive, std::move(model));
}

void ArchivePlace::forgetOpening() {
  stoppedAt_ = -1;
  pendingMember_.clear();
}

bool ArchivePlace::stopOpening() {
  if (!opening_ && !staged_) return false;
  if (staged_) stoppedAt_ = progress_ < 1 ? 0 : progress_;
  opening_ = false;
  staged_ = false;
  ++generation_;
  jobs_.park();
  host_.placeHeaderChanged();
  host_.placeWatchChanged();
  return true;
}

void ArchivePlace::enter(const ArchiveLocation& location) {
  // Only the newest place may arrive: a folder still being read is given up too.
  host_.stopPlaceRead();
  stopOpening();
  stoppedAt_ = -1;
  pendingMember_.clear();
  openingName_ = location.leafName();
  opening_ = true;
  staged_ = false;
  opened_ = location;
  progress_ = -1;
  host_.placeHeaderChanged();

  const std::uint64_t generation = ++generation_;
  const std::weak_ptr<bool> alive = alive_;
  ArchiveOpenJob::Callbacks callbacks;
  callbacks.onProgress = [this, alive, generation](int percent) {
    if (!alive.expired() && generation == generation_) onProgress(percent);
  };
  callbacks.onDelta = [this, alive, generation](ArchiveFileSystemModel::DeltaRows batch) {
    if (!alive.expired() && generation == generation_) onDelta(std::move(batch));
  };
  callbacks.onDone = [this, alive, generation](bool ok, bool cancelled) {
    if (!alive.expired() && generation == generation_) onDone(ok, cancelled);
  };
  // An earlier job still reading is parked, never waited for.
  jobs_.start({location, static_cast<int>(sortMode)}, std::move(callbacks));
}

void ArchivePlace::onProgress(int percent) {
  if (!isOpening()) return;
  progress_ = percent;
  host_.placeHeaderChanged();
}

void ArchivePlace::onDelta(ArchiveDeltaRows batch) {
  ListingView* listing = host_.placeListing();
  if (staged_) {
    ArchiveFileSystemModel* staged = model();
    if (!staged) return;
    const wxString cursorName = listing ? listing->cursorEntry().name : wxString();
    staged->applyDelta(batch);
    if (listing) listing->setModelRestoring(staged, cursorName);
    selectPendingMember();
  } else if (opening_) {
    auto staged = std::make_unique<ArchiveFileSystemModel>();
    staged->setLocation(opened_);
    staged->applyDelta(batch);
    // Giving up a folder read under way is the source reset's part; the rows here replace
    // the model without one, so the places below stay.
    std::unique_ptr<FileSystemModel> previous = showModel(std::move(staged));
    listing = host_.placeListing();
    if (listing) listing->setModel(host_.placeModel());
    previous.reset();
    opening_ = false;
    staged_ = true;
    host_.placeWatchChanged();
    selectPendingMember();
  } else {
    return;
  }
  host_.alignPlaceHeader();
  host_.placeHeaderChanged();
}

void ArchivePlace::onDone(bool ok, bool cancelled) {
  if (!isOpening()) return;
  const bool stagedShown = staged_;
  opening_ = false;
  staged_ = false;
  // The job's thread may still be winding down: it is kept until it has, never joined here.
  ArchiveOpenJob* job = jobs_.current();
  std::unique_ptr<ArchiveFileSystemModel> finished = job ? std::move(job->model) : nullptr;
  jobs_.retire();

  if (ok && !cancelled && finished) {
    finishOpen(std::move(finished), !stagedShown);
  } else if (!ok && !cancelled && stagedShown && finished && finished->damagedAfter()) {
    // The rows shown stay; the header says where the archive could be read no further. The
    // opening ends here as the user sees it, as a finished one does.
    if (ArchiveFileSystemModel* staged = model()) {
      staged->setDamagedAfter(finished->damagedAfter());
      logDebug("archive opened: {}: {} rows, damaged after {}", toUtf8(openingName_),
               staged->rowCount(), toUtf8(*finished->damagedAfter()));
    }
  } else if (!ok && !cancelled && !stagedShown && finished && finished->damagedAfter()) {
    // Nothing of it could be read: it is damaged or cut short before its first member.
    host_.placeStatus(openingName_ + fromUtf8(": damaged before its first member"));
  } else if (!ok && !cancelled && !stagedShown) {
    host_.placeStatus(openingName_ + ": cannot read archive");
  }
  host_.placeHeaderChanged();
}

void ArchivePlace::finishOpen(std::unique_ptr<FileSystemModel> model, bool fresh) {
  ArchiveFileSystemModel* finished = model ? model->archiveModel() : nullptr;
  if (!finished) return;
  wxString dir;
  wxString cursorName;
  const ArchiveFileSystemModel* staged = fresh ? nullptr : this->model();
  if (staged) {
    dir = staged->currentDir();
    if (ListingView* listing = host_.placeListing()) cursorName = listing->cursorEntry().name;
  }
  // A directory the finished index lacks cannot have been reached through the staged one; the
  // top is there in any case.
  if (!finished->load(dir)) finished->load(wxString());
  std::unique_ptr<FileSystemModel> previous = showModel(std::move(model));
  if (ListingView* listing = host_.placeListing()) {
    if (fresh) {
      listing->setModel(host_.placeModel());
    } else {
      listing->setModelRestoring(host_.placeModel(), cursorName);
    }
  }
  previous.reset();
  host_.placeWatchChanged();
  host_.alignPlaceHeader();
  selectPendingMember();
  // The end of an opening as the user sees it: whoever times it from the key waits for this.
  logDebug("archive opened: {}: {} rows", toUtf8(openingName_), finished->rowCount());
}

void ArchivePlace::selectPendingMember() {
  ArchiveFileSystemModel* archive = model();
  if (!archive || pendingMember_.empty()) return;
  const auto [dir, name] = splitMember(pendingMember_);
  if (!archive->hasDirectory(dir)) return;
  std::vector<FileEntry> rows;
  archive->appendRowsOf(dir, rows);
  bool listed = false;
  for (const FileEntry& row : rows) {
    if (row.name.length() == name.length() && row.name == name) {
      listed = true;
      break;
    }
  }
  if (!listed) return;
  pendingMember_.clear();
  host_.showPlaceLocation(dir, name);
}

void ArchivePlace::leave() {
  stopOpening();
  const ArchiveFileSystemModel* archive = model();
  if (!archive) return;
  const ArchiveLocation location = archive->location();
  // Back to the place it was opened from, as it was left: the archive around a nested one,
  // or the search results.
  if (host_.showPlaceBelow()) return;
  if (location.members.empty()) {
    const wxString& file = location.archivePath;
    const size_t slash = file.rfind('/');
    const wxString name = slash == wxString::npos ? file : file.substr(slash + 1);
    // The archive stays shown until its folder has been read; a folder that is gone leaves it
    // shown rather than an empty panel.
    host_.openDirectory(parentDirectory(file), name, {});
    return;
  }
  enter(location.parent());
  pendingMember_ = location.innermostMember();
}

wxString ArchivePlace::openingText() const {
  wxString text = "Opening " + openingName_ + wxString::FromUTF8("…");
  if (progress_ >= 0) text += fromUtf8(fmt::format(" {}%", progress_));
  return text;
}

wxString ArchivePlace::headerSuffix() const {
  if (!model()) return {};
  if (staged_) {
    if (progress_ < 0) return {};
    return fromUtf8(fmt::format("  —  loading {}%", progress_));
  }
  if (stoppedAt_ >= 0) {
    return fromUtf8(fmt::format("  —  partial (stopped at {}%)", stoppedAt_));
  }
  if (const std::optional<wxString>& after = model()->damagedAfter()) {
    if (after->empty()) return fromUtf8("  —  damaged before its first member");
    return fromUtf8("  —  damaged after ") + *after;
  }
  return {};
}

}  // namespace tsl
