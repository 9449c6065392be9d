// The drive list in a panel: the mounted drives with their usage, the computers found on the
// network and a computer's shares; entering a drive or a share leads to a local listing.
#include "panel/panel.h"

#include "core/history_list.h"
#include "core/preferences.h"
#include "core/text.h"
#include "jobs/drive_scan_job.h"
#include "model/drive_list_model.h"
#include "model/file_system_model.h"
#include "platform/mount_monitor.h"
#include "platform/volumes.h"
#include "ui/confirm_dialog.h"
#include "views/drive_list_view.h"
#include "views/listing_view.h"

#include <wx/utils.h>

#include <fmt/format.h>

#include <utility>

namespace tsl {

namespace {

HistoryList& driveHistory() { return HistoryList::get(HistoryKind::Directories); }

}  // namespace

DriveListModel* Panel::driveListModel() const {
  return dynamic_cast<DriveListModel*>(model_.get());
}

bool Panel::isScanningDrives() const { return driveScanSlot_.running(); }

void Panel::showDrives() {
  if (presentation_ != Presentation::List && presentation_ != Presentation::Icons) {
    if (sourceKind_ == SourceKind::DriveList) {
      // Choosing the list here would leave the drive list instead of showing it.
      presentation_ = Presentation::List;
      rebuildView();
    } else {
      setPresentation(Presentation::List);
    }
  }
  hostsFound_.clear();
  showDriveList({});
  applyHeaderColours();
}

void Panel::showDriveList(const std::vector<NetworkHost>& hosts) {
  const wxString left = currentDirectory();
  const wxString keptRoot = left.empty() ? wxString() : volumeRoot(left);
  rememberLocalDirectory();
  installSource(SourceKind::DriveList, std::make_unique<DriveListModel>());
  DriveListModel* drives = driveListModel();
  if (!drives) return;
  if (showNetworkInDriveList) {
    for (const NetworkHost& host : hosts) drives->addHost(host);
  }
  if (listing_) {
    listing_->redraw();
    if (!keptRoot.empty()) {
      const int row = drives->findDrive(keptRoot);
      if (row >= 0) listing_->setCursorIndex(row);
    }
  }
  if (!noHistory_) driveHistory().record("Drives");
  startDriveScan();
  startNetworkScan();
  updateHeader();
  alignHeaderToScrollBar();
  updateDirWatch(false);
}

void Panel::rememberLocalDirectory() {
  const wxString left = currentDirectory();
  if (!left.empty()) lastLocalDirectory_ = left;
  lastAttributes = LastAttributes{};
  measureRunner_.cancel();
  measuring_ = false;
  measureAgain_ = false;
  measuredPaths_.clear();
  pendingCursorName_.clear();
}

void Panel::startDriveScan() {
  DriveListModel* drives = driveListModel();
  if (!drives || drives->driveScanStarted) return;
  if (presentation_ != Presentation::List && presentation_ != Presentation::Icons) return;
  drives->driveScanStarted = true;
  driveScanSlot_.start({drives->driveRoots(), {}}, {[this](wxString root, VolumeFacts facts) {
                         DriveListModel* shown = driveListModel();
                         if (shown && shown->applyVolumeFacts(root, facts) && listing_) {
                           listing_->redraw();
                         }
                       }});
}

void Panel::startNetworkScan() {}

void Panel::activateDriveRow(std::size_t row) {
  DriveListModel* drives = driveListModel();
  if (!drives || row >= drives->rowCount()) return;
  const DriveRow& record = drives->row(row);
  if (record.kind != DriveRow::kDrive) {
    wxBell();
    return;
  }
  openDrive(row);
}

void Panel::openDrive(std::size_t row) {
  DriveListModel* drives = driveListModel();
  if (!drives || row >= drives->rowCount()) return;
  const wxString path = drives->enterPath(row);
  const wxString shownName = drives->entry(row).name;
  if (path.empty()) return;
  const DriveRow& record = drives->row(row);
  if (record.factsKnown && record.facts.state != VolumeFacts::kRead) {
    const char* why = record.facts.state == VolumeFacts::kNotReady
                          ? "There is nothing in the drive."
                          : "The drive did not answer. Opening the drive list again asks it again.";
    ConfirmDialog::ask(
        wxGetTopLevelParent(this),
        fromUtf8(fmt::format("Could not open {}\n\n{}", displayFileName(shownName), why)), {"OK"},
        0, 0);
    return;
  }
  // The drive list stays on show until the mount point is listed, so a drive that cannot be
  // listed leaves the user where they were, told why.
  navigateTo(path, wxString(), [this, path, shownName] { reportOpenFailure(path, shownName); });
}

void Panel::leaveDriveList() {
  DriveListModel* drives = driveListModel();
  if (!drives) return;
  std::vector<wxString> candidates;
  if (!lastLocalDirectory_.empty()) candidates.push_back(lastLocalDirectory_);
  if (listing_ && listing_->cursorIndex() >= 0) {
    const wxString cursorPath =
        drives->enterPath(static_cast<std::size_t>(listing_->cursorIndex()));
    // A share's network name is no directory here: it opens through its own row.
    if (cursorPath.StartsWith("/")) candidates.push_back(cursorPath);
  }
  candidates.push_back(wxGetHomeDir());
  openFirstListable(std::move(candidates), 0);
}

void Panel::openFirstListable(std::vector<wxString> candidates, std::size_t index) {
  if (index >= candidates.size()) return;
  const wxString path = candidates[index];
  LoadFailed next;
  if (index + 1 < candidates.size()) {
    next = [this, candidates = std::move(candidates), index]() mutable {
      openFirstListable(std::move(candidates), index + 1);
    };
  }
  navigateTo(path, wxString(), std::move(next));
}

void Panel::refreshDriveList() {
  DriveListModel* drives = driveListModel();
  if (!drives) return;
  const int cursor = listing_ ? listing_->cursorIndex() : -1;
  const wxString key = cursor >= 0 ? drives->rowKey(static_cast<std::size_t>(cursor)) : wxString();
  hostsFound_.clear();
  showDriveList({});
  DriveListModel* fresh = driveListModel();
  if (fresh && listing_) {
    const int row = fresh->findRow(key);
    if (row >= 0) listing_->setCursorIndex(row);
  }
}

void Panel::followMounts() {
  const DriveListModel* drives = driveListModel();
  const bool wanted = drives && !drives->hostMode();
  if (!wanted) {
    mountMonitor_.reset();
    mountsChanged_ = false;
    return;
  }
  if (mountMonitor_) return;
  mountMonitor_ = std::make_unique<MountMonitor>([this] {
    // One mount often comes as several changes: they are taken up together once the window
    // is idle again.
    if (mountsChanged_) return;
    mountsChanged_ = true;
    CallAfter([this] {
      if (!mountsChanged_) return;
      mountsChanged_ = false;
      const DriveListModel* shown = driveListModel();
      if (!shown || shown->hostMode()) return;
      const bool quiet = noHistory_;
      noHistory_ = true;
      refreshDriveList();
      noHistory_ = quiet;
    });
  });
}

}  // namespace tsl
