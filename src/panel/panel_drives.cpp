// The drive list in a panel: the mounted drives with their usage, the computers found on the
// network and a computer's shares; entering a drive or a share leads to a local listing.
#include "panel/panel.h"

#include "core/history_list.h"
#include "core/preferences.h"
#include "core/text.h"
#include "jobs/drive_scan_job.h"
#include "model/drive_list_model.h"
#include "model/file_system_model.h"
#include "model/network_neighbourhood.h"
#include "platform/network_names.h"
#include "platform/mount_monitor.h"
#include "platform/volumes.h"
#include "ui/confirm_dialog.h"
#include "ui/sign_in_dialog.h"
#include "views/drive_list_view.h"
#include "views/listing_view.h"

#include <wx/utils.h>
#include <wx/weakref.h>

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace tsl {

namespace {

HistoryList& driveHistory() { return HistoryList::get(HistoryKind::Directories); }

Panel::NetworkServices& networkServices() {
  static Panel::NetworkServices services;
  return services;
}

}  // namespace

DriveListModel* Panel::driveListModel() const {
  return dynamic_cast<DriveListModel*>(model_.get());
}

bool Panel::isScanningDrives() const { return driveScanSlot_.running(); }

void Panel::showDrives() {
  if (presentation_ != Presentation::List && presentation_ != Presentation::Icons) {
    if (source().hasOwnListingView()) {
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

void Panel::activateDriveRow(std::size_t row) {
  DriveListModel* drives = driveListModel();
  if (!drives || row >= drives->rowCount()) return;
  const DriveRow& record = drives->row(row);
  switch (record.kind) {
    case DriveRow::kComputer:
      enterHost(NetworkHost{record.computerName, record.computerPath}, wxString());
      return;
    case DriveRow::kShare: {
      const NetworkHost host = drives->host();
      const NetworkShare share{record.shareName, record.sharePath};
      wxWeakRef<Panel> self(this);
      // The mount answers later, when the panel may show something else or be gone.
      auto open = networkServices().openShare;
      if (!open) open = openShare;
      open(this, share, [self, host, share](const wxString& path, const wxString& error) {
        if (!self || !self->showsSharesOf(host)) return;
        self->openSharePath(path, error, share.name, host);
      });
      return;
    }
    default:
      openDrive(row);
      return;
  }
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
  if (drives->hostMode()) {
    const NetworkHost host = drives->host();
    enterHost(host, key);
    return;
  }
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

void Panel::setNetworkServices(NetworkServices services) {
  networkServices() = std::move(services);
}

bool Panel::isScanningNetwork() const { return networkScanSlot_.running(); }

bool Panel::isListingShares() const { return shareListSlot_.running(); }

bool Panel::showsSharesOf(const NetworkHost& host) const {
  const DriveListModel* drives = driveListModel();
  return drives && drives->hostMode() && drives->host().serverPath == host.serverPath;
}

void Panel::startNetworkScan() {
  DriveListModel* drives = driveListModel();
  if (!drives || drives->hostMode() || drives->networkScanStarted || !showNetworkInDriveList) {
    return;
  }
  if (presentation_ != Presentation::List && presentation_ != Presentation::Icons) return;
  drives->networkScanStarted = true;
  drives->scanningNetwork = true;
  if (listing_) listing_->redraw();
  const NetworkServices& services = networkServices();
  // Places on the network visited before name computers too.
  networkScanSlot_.start({historyEntries(), services.knownHosts, services.discoverHosts},
                         {[this](NetworkHost host) { onComputerFound(host); },
                          [this] {
                            DriveListModel* shown = driveListModel();
                            if (!shown || shown->hostMode()) return;
                            shown->scanningNetwork = false;
                            if (listing_) listing_->redraw();
                          }});
}

void Panel::onComputerFound(const NetworkHost& host) {
  DriveListModel* shown = driveListModel();
  if (!shown || shown->hostMode()) return;
  // What the network announces is checked again before it can become an address.
  const wxString server = serverOfUncPath(host.serverPath);
  if (server.empty() || server != host.serverPath) return;
  NetworkHost checked = host;
  if (checked.name.empty() || !isSafeServiceName(toUtf8(checked.name))) {
    checked.name = server.Mid(6);
  }
  const int cursor = listing_ ? listing_->cursorIndex() : -1;
  const wxString key = cursor >= 0 ? shown->rowKey(static_cast<std::size_t>(cursor)) : wxString();
  if (!shown->addHost(checked) || !listing_) return;
  // The new row is sorted in: the cursor stays on the entry it was on.
  listing_->redraw();
  const int row = shown->findRow(key);
  if (row >= 0) listing_->setCursorIndex(row);
}

bool Panel::stopNetworkWait() {
  DriveListModel* drives = driveListModel();
  if (!drives) return false;
  if (!drives->hostMode()) {
    if (!drives->scanningNetwork || !networkScanSlot_.running()) return false;
    networkScanSlot_.park();
    drives->scanningNetwork = false;
    if (listing_) listing_->redraw();
    return true;
  }
  if (drives->shareState() != DriveListModel::kSharesAsking || !shareListSlot_.running()) {
    return false;
  }
  shareListSlot_.park();
  drives->setShareError("The listing was stopped.");
  if (listing_) listing_->redraw();
  return true;
}

void Panel::enterHost(const NetworkHost& host, const wxString& cursorName) {
  if (const DriveListModel* drives = driveListModel(); drives && !drives->hostMode()) {
    hostsFound_ = drives->hosts();
  }
  rememberLocalDirectory();
  installSource(SourceKind::DriveList, std::make_unique<DriveListModel>(host));
  listHostShares(host, cursorName);
  updateHeader();
  alignHeaderToScrollBar();
  updateDirWatch(false);
}

void Panel::listHostShares(const NetworkHost& host, const wxString& cursorName) {
  shareListSlot_.start(
      {host, networkServices().listShares},
      {[this, host, cursorName](ShareListing outcome, std::vector<NetworkShare> shares,
                                wxString message) {
        onShares(host, cursorName, outcome, std::move(shares), message);
      }});
}

void Panel::onShares(const NetworkHost& host, const wxString& cursorName, ShareListing outcome,
                     std::vector<NetworkShare> shares, const wxString& message) {
  if (!showsSharesOf(host)) return;
  DriveListModel* drives = driveListModel();
  switch (outcome) {
    case ShareListing::Listed: {
      drives->setShares(shares);
      if (!listing_) return;
      listing_->redraw();
      const int row = drives->findRow(cursorName);
      if (row >= 0) listing_->setCursorIndex(row);
      return;
    }
    case ShareListing::NeedsSignIn: {
      wxWeakRef<Panel> self(this);
      auto signIn = networkServices().signIn;
      if (!signIn) signIn = signInToHost;
      signIn(this, host, [self, host, cursorName](bool signedIn) {
        if (!self || !self->showsSharesOf(host)) return;
        if (signedIn) {
          self->listHostShares(host, cursorName);
          return;
        }
        self->driveListModel()->setShareError("Not signed in, so its shares cannot be listed.");
        if (self->listing_) self->listing_->redraw();
      });
      return;
    }
    default:
      drives->setShareError(message.empty() ? wxString("The computer did not answer.") : message);
      if (listing_) listing_->redraw();
      return;
  }
}

void Panel::openSharePath(const wxString& path, const wxString& error, const wxString& shareName,
                          const NetworkHost& host) {
  if (!path.empty()) {
    // The share list stays on show until the share's folder is listed; one that cannot be
    // listed leaves the user on it, told why.
    navigateTo(path, wxString(), [this, path, shareName, host] {
      if (showsSharesOf(host)) reportOpenFailure(path, shareName);
    });
    return;
  }
  if (error.empty()) return;
  ConfirmDialog::ask(
      wxGetTopLevelParent(this),
      fromUtf8(fmt::format("Could not open {}\n\n{}", toUtf8(shareName), toUtf8(error))), {"OK"}, 0,
      0);
}

void Panel::backToComputers() {
  const DriveListModel* drives = driveListModel();
  if (!drives || !drives->hostMode()) return;
  const NetworkHost computer = drives->host();
  std::vector<NetworkHost> hosts = std::move(hostsFound_);
  hostsFound_.clear();
  const bool listed = std::any_of(hosts.begin(), hosts.end(), [&](const NetworkHost& host) {
    return host.serverPath == computer.serverPath;
  });
  if (!listed) hosts.push_back(computer);
  showDriveList(hosts);
  const DriveListModel* shown = driveListModel();
  if (!shown || !listing_) return;
  const int row = shown->findRow(computer.serverPath);
  if (row >= 0) listing_->setCursorIndex(row);
}

}  // namespace tsl
