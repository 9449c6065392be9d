// Archives and disc images in a panel: opening one on a worker while its first rows already
// show, moving inside it, stopping an opening, and leaving it for where it was opened from.
#include "panel/panel.h"

#include "archive/archive_model.h"
#include "archive/archive_open_job.h"
#include "core/text.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "model/local_file_system_model.h"
#include "views/listing_view.h"

#include <fmt/format.h>

#include <utility>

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

ArchiveFileSystemModel* Panel::archiveModel() const {
  return dynamic_cast<ArchiveFileSystemModel*>(model_.get());
}

std::unique_ptr<FileSystemModel> Panel::installArchiveModel(
    std::unique_ptr<FileSystemModel> model) {
  std::unique_ptr<FileSystemModel> previous;
  if (source().staysBelowArchives()) {
    const wxString leftFrom = listing_ ? listing_->cursorEntry().name : wxString();
    placesBelow_.push_back(PlaceBelow{sourceKind_, std::move(model_), leftFrom});
  } else {
    previous = std::move(model_);
  }
  model_ = std::move(model);
  sourceKind_ = SourceKind::Archive;
  syncDrivePlace();
  modelNotLoaded_ = false;
  // Changes queued for the folder left are no business of the archive.
  changeTimer_.Stop();
  changes_.reset();
  pendingCursorName_.clear();
  return previous;
}

bool Panel::stopArchiveOpening() {
  if (!archiveOpening_ && !archiveStaged_) return false;
  if (archiveStaged_) archiveStoppedAt_ = archiveProgress_ < 1 ? 0 : archiveProgress_;
  archiveOpening_ = false;
  archiveStaged_ = false;
  // Deliveries already queued are dropped by the job's flags and by the generation.
  ++archiveGeneration_;
  archiveSlot_.park();
  updateHeader();
  updateDirWatch();
  return true;
}

void Panel::enterArchive(const ArchiveLocation& location) {
  // Only the newest place may arrive: a folder still being read is given up too.
  cancelPendingRead();
  stopArchiveOpening();
  archiveStoppedAt_ = -1;
  pendingArchiveMember_.clear();
  archiveOpeningName_ = location.leafName();
  archiveOpening_ = true;
  archiveStaged_ = false;
  archiveOpened_ = location;
  archiveProgress_ = -1;
  updateHeader();

  const std::uint64_t generation = ++archiveGeneration_;
  ArchiveOpenJob::Callbacks callbacks;
  callbacks.onProgress = [this, generation](int percent) {
    if (generation == archiveGeneration_) onArchiveProgress(percent);
  };
  callbacks.onDelta = [this, generation](ArchiveFileSystemModel::DeltaRows batch) {
    if (generation == archiveGeneration_) onArchiveDelta(std::move(batch));
  };
  callbacks.onDone = [this, generation](bool ok, bool cancelled) {
    if (generation == archiveGeneration_) onArchiveDone(ok, cancelled);
  };
  // An earlier job still reading is parked, never waited for.
  archiveSlot_.start({location}, std::move(callbacks));
}

void Panel::onArchiveProgress(int percent) {
  if (!isOpeningArchive()) return;
  archiveProgress_ = percent;
  updateHeader();
}

void Panel::onArchiveDelta(ArchiveDeltaRows batch) {
  if (archiveStaged_) {
    ArchiveFileSystemModel* staged = archiveModel();
    if (!staged) return;
    const wxString cursorName = listing_ ? listing_->cursorEntry().name : wxString();
    staged->applyDelta(batch);
    if (listing_) listing_->setModelRestoring(staged, cursorName);
    selectPendingArchiveMember();
  } else if (archiveOpening_) {
    auto staged = std::make_unique<ArchiveFileSystemModel>();
    staged->setLocation(archiveOpened_);
    staged->applyDelta(batch);
    // Giving up a folder read under way is the source reset's part; the rows here replace
    // the model without one, so the places below stay.
    std::unique_ptr<FileSystemModel> previous = installArchiveModel(std::move(staged));
    if (listing_) listing_->setModel(model_.get());
    previous.reset();
    archiveOpening_ = false;
    archiveStaged_ = true;
    updateDirWatch();
    selectPendingArchiveMember();
  } else {
    return;
  }
  alignHeaderToScrollBar();
  updateHeader();
}

void Panel::onArchiveDone(bool ok, bool cancelled) {
  if (!isOpeningArchive()) return;
  const bool stagedShown = archiveStaged_;
  archiveOpening_ = false;
  archiveStaged_ = false;
  // The job's thread may still be winding down: it is kept until it has, never joined here.
  ArchiveOpenJob* job = archiveSlot_.current();
  std::unique_ptr<ArchiveFileSystemModel> finished = job ? std::move(job->model) : nullptr;
  archiveSlot_.retire();

  if (ok && !cancelled && finished) {
    finishArchiveOpen(std::move(finished), !stagedShown);
  } else if (!ok && !cancelled && !stagedShown) {
    statusText_ = archiveOpeningName_ + ": cannot read archive";
    updateStatusLine();
  }
  updateHeader();
}

void Panel::finishArchiveOpen(std::unique_ptr<FileSystemModel> model, bool fresh) {
  auto* finished = dynamic_cast<ArchiveFileSystemModel*>(model.get());
  if (!finished) return;
  wxString dir;
  wxString cursorName;
  const ArchiveFileSystemModel* staged = fresh ? nullptr : archiveModel();
  if (staged) {
    dir = staged->currentDir();
    if (listing_) cursorName = listing_->cursorEntry().name;
  }
  // A directory the finished index lacks cannot have been reached through the staged one; the
  // top is there in any case.
  if (!finished->load(dir)) finished->load(wxString());
  std::unique_ptr<FileSystemModel> previous = installArchiveModel(std::move(model));
  if (listing_) {
    if (fresh) {
      listing_->setModel(model_.get());
    } else {
      listing_->setModelRestoring(model_.get(), cursorName);
    }
  }
  previous.reset();
  updateDirWatch();
  alignHeaderToScrollBar();
  selectPendingArchiveMember();
}

void Panel::selectPendingArchiveMember() {
  ArchiveFileSystemModel* archive = archiveModel();
  if (!archive || pendingArchiveMember_.empty()) return;
  const auto [dir, name] = splitMember(pendingArchiveMember_);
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
  pendingArchiveMember_.clear();
  loadLocation(dir, name);
}

bool Panel::comeBackBelow() {
  if (placesBelow_.empty()) return false;
  std::vector<PlaceBelow> below = std::move(placesBelow_);
  PlaceBelow place = std::move(below.back());
  below.pop_back();
  installSource(place.kind, std::move(place.model));
  placesBelow_ = std::move(below);
  if (listing_) {
    const int row = rowOfName(place.leftFrom);
    listing_->setCursorIndex(row >= 0 ? row : 0);
  }
  updateDirWatch();
  updateHeader();
  return true;
}

void Panel::leaveArchive() {
  stopArchiveOpening();
  const ArchiveFileSystemModel* archive = archiveModel();
  if (!archive) return;
  const ArchiveLocation location = archive->location();
  // A nested archive goes back to the one around it first.
  if (location.members.empty() && comeBackBelow()) return;
  if (location.members.empty()) {
    const wxString& file = location.archivePath;
    const size_t slash = file.rfind('/');
    const wxString name = slash == wxString::npos ? file : file.substr(slash + 1);
    // The archive stays shown until its folder has been read; a folder that is gone leaves it
    // shown rather than an empty panel.
    navigateTo(parentDirectory(file), name);
    return;
  }
  enterArchive(location.parent());
  pendingArchiveMember_ = location.innermostMember();
}

wxString Panel::archiveOpeningText() const {
  wxString text = "Opening " + archiveOpeningName_ + wxString::FromUTF8("…");
  if (archiveProgress_ >= 0) text += fromUtf8(fmt::format(" {}%", archiveProgress_));
  return text;
}

wxString Panel::archiveHeaderSuffix() const {
  if (!archiveModel()) return {};
  if (archiveStaged_) {
    if (archiveProgress_ < 0) return {};
    return fromUtf8(fmt::format("  —  loading {}%", archiveProgress_));
  }
  if (archiveStoppedAt_ >= 0) {
    return fromUtf8(fmt::format("  —  partial (stopped at {}%)", archiveStoppedAt_));
  }
  return {};
}

bool Panel::loadInPlace(const wxString& path, const wxString& cursorName) {
  // Moving inside an archive whose rows are still arriving lets it read on.
  if (!archiveStaged_) cancelLoading();
  if (!model_ || !model_->load(path)) return false;
  modelNotLoaded_ = false;
  pendingCursorName_.clear();
  if (listing_) {
    listing_->reload();
    if (!cursorName.empty()) putCursorOn(cursorName);
  }
  updateHeader();
  alignHeaderToScrollBar();
  updateDirWatch();
  return true;
}

}  // namespace tsl
