/*
 * Runs a panel's drive list and, one level below it, the list of one computer's shares. The host
 * owns the model on show; the code here fetches it again through model() and builds a new one
 * whenever the level or the content changes. Drive facts, computers and shares arrive later from
 * jobs and are put into whatever model is shown by then, so their handlers check first that it
 * still fits. Entering a computer keeps the computers found so far, and going back restores them
 * and puts the cursor on the one that was left. Opening a row leaves the current list on show
 * while the host loads the directory.
 */
#include "panel/drive_list_place.h"

#include "core/history_list.h"
#include "core/preferences.h"
#include "core/text.h"
#include "jobs/drive_scan_job.h"
#include "model/drive_list_model.h"
#include "model/file_system_model.h"
#include "model/network_neighbourhood.h"
#include "panel/panel_source.h"
#include "panel/place_host.h"
#include "platform/mount_monitor.h"
#include "platform/network_names.h"
#include "platform/volumes.h"
#include "ui/confirm_dialog.h"
#include "ui/sign_in_dialog.h"
#include "views/listing_view.h"

#include <wx/utils.h>
#include <wx/window.h>

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace tsl {

namespace {

HistoryList& driveHistory() { return HistoryList::get(HistoryKind::Directories); }

// One set shared by the places of the whole program. A member nobody set stays empty: activateRow
// and onShares then fall back to openShare and signInToHost, while the scan and share jobs are
// handed theirs as they are.
DriveListPlace::NetworkServices& networkServices() {
  static DriveListPlace::NetworkServices services;
  return services;
}

// Opens the first of candidates that can be listed, starting at index. The host outlives
// every read it starts, so the chain holds on to it rather than to the place.
void openFirstListable(PlaceHost& host, std::vector<wxString> candidates, std::size_t index) {
  if (index >= candidates.size()) return;
  // Copied before the vector is moved into the handler below, which would leave a reference into
  // it dangling.
  const wxString path = candidates[index];
  PlaceHost::LoadFailed next;
  if (index + 1 < candidates.size()) {
    // Built only while another candidate remains: with three candidates, a failure of index 0
    // tries 1 and one of 1 tries 2, while index 2 is opened with an empty handler, which ends the
    // chain.
    next = [&host, candidates = std::move(candidates), index]() mutable {
      openFirstListable(host, std::move(candidates), index + 1);
    };
  }
  host.openDirectory(path, wxString(), std::move(next));
}

}  // namespace

void DriveListPlace::setNetworkServices(NetworkServices services) {
  networkServices() = std::move(services);
}

DriveListPlace::DriveListPlace(PlaceHost& host)
    : Place(panelSource(SourceKind::DriveList)),
      host_(host),
      driveScanSlot_(host.placeJobOwner()),
      networkScanSlot_(host.placeJobOwner()),
      shareListSlot_(host.placeJobOwner()) {}

DriveListPlace::~DriveListPlace() = default;

// Null as soon as the host shows something other than a drive list. A pointer obtained here must
// be fetched again after showPlaceModel, which puts another model in its place.
DriveListModel* DriveListPlace::model() const {
  const FileSystemModel* shown = host_.placeModel();
  return shown ? shown->driveList() : nullptr;
}

void DriveListPlace::redraw() const {
  if (ListingView* listing = host_.placeListing()) listing->redraw();
}

// A row's key outlives re-sorting and a new model, where its index does not. Empty without a drive
// list, a view or a cursor.
wxString DriveListPlace::cursorKey() const {
  const DriveListModel* drives = model();
  ListingView* listing = host_.placeListing();
  const int cursor = listing ? listing->cursorIndex() : -1;
  return drives && cursor >= 0 ? drives->rowKey(static_cast<std::size_t>(cursor)) : wxString();
}

// A key that no row carries leaves the cursor where it is, for instance a computer the new scan
// has not found yet.
void DriveListPlace::putCursorOnKey(const wxString& key) const {
  const DriveListModel* drives = model();
  ListingView* listing = host_.placeListing();
  if (!drives || !listing) return;
  const int row = drives->findRow(key);
  if (row >= 0) listing->setCursorIndex(row);
}

bool DriveListPlace::isScanningDrives() const { return driveScanSlot_.running(); }

bool DriveListPlace::isScanningNetwork() const { return networkScanSlot_.running(); }

bool DriveListPlace::isListingShares() const { return shareListSlot_.running(); }

void DriveListPlace::parkJobs() {
  driveScanSlot_.park();
  networkScanSlot_.park();
  shareListSlot_.park();
}

// Forgets the computers kept for the way back, so the list starts with drives alone and the
// network scan has to find the computers again.
void DriveListPlace::showFresh() {
  hostsFound_.clear();
  showList({});
}

void DriveListPlace::showList(const std::vector<NetworkHost>& hosts) {
  // Read before the new model is shown, while the host can still tell which directory is being
  // left; its volume is where the cursor goes below.
  const wxString left = host_.placeDirectory();
  const wxString keptRoot = left.empty() ? wxString() : volumeRoot(left);
  host_.keepLocalDirectory();
  host_.showPlaceModel(SourceKind::DriveList, std::make_unique<DriveListModel>());
  DriveListModel* drives = model();
  if (!drives) return;
  if (showNetworkInDriveList) {
    // Known computers go in before the scan starts, so coming back from a share list shows them at
    // once.
    for (const NetworkHost& computer : hosts) drives->addHost(computer);
  }
  if (ListingView* listing = host_.placeListing()) {
    listing->redraw();
    if (!keptRoot.empty()) {
      const int row = drives->findDrive(keptRoot);
      if (row >= 0) listing->setCursorIndex(row);
    }
  }
  if (host_.recordsHistory()) driveHistory().record("Drives");
  // Both scans come after showPlaceModel because they set their started flags on the model now
  // shown; a new model therefore gets scans of its own.
  startDriveScan();
  startNetworkScan();
  host_.placeChanged();
}

// Runs once per model. While the host is not listed yet it returns without setting the flag, so a
// later call can still start the scan.
void DriveListPlace::startDriveScan() {
  DriveListModel* drives = model();
  if (!drives || drives->driveScanStarted || !host_.placeListed()) return;
  drives->driveScanStarted = true;
  driveScanSlot_.start({drives->driveRoots(), {}}, {[this](wxString root, VolumeFacts facts) {
                         DriveListModel* shown = model();
                         // Facts are matched by root, not by row, and a drive list shown since
                         // then simply takes those that fit it.
                         if (shown && shown->applyVolumeFacts(root, facts)) redraw();
                       }});
}

// False on the top list tells the caller that there was no level to leave here.
bool DriveListPlace::leaveLevel() {
  const DriveListModel* drives = model();
  if (!drives || !drives->hostMode()) return false;
  backToComputers();
  return true;
}

// Returns true even for a row out of range or without a model, so the caller has nothing further
// to do with the row.
bool DriveListPlace::activateRow(std::size_t row) {
  DriveListModel* drives = model();
  if (!drives || row >= drives->rowCount()) return true;
  const DriveRow& record = drives->row(row);
  switch (record.kind) {
    case DriveRow::kComputer:
      enterHost(NetworkHost{record.computerName, record.computerPath}, wxString());
      return true;
    case DriveRow::kShare: {
      // Computer and share are copied because the answer may come after the model that holds this
      // row has been replaced.
      const NetworkHost computer = drives->host();
      const NetworkShare share{record.shareName, record.sharePath};
      std::weak_ptr<bool> alive = alive_;
      // The mount answers later, when the panel may show something else or the place be gone.
      auto open = networkServices().openShare;
      if (!open) open = openShare;
      open(host_.placeWindow(), share,
           [this, alive, computer, share](const wxString& path, const wxString& error) {
             // The order matters: alive is tested first, since showsSharesOf already reads the
             // place.
             if (alive.expired() || !showsSharesOf(computer)) return;
             openSharePath(path, error, share.name, computer);
           });
      return true;
    }
    default:
      openDrive(row);
      return true;
  }
}

void DriveListPlace::openDrive(std::size_t row) {
  DriveListModel* drives = model();
  if (!drives || row >= drives->rowCount()) return;
  const wxString path = drives->enterPath(row);
  const wxString shownName = drives->entry(row).name;
  if (path.empty()) return;
  const DriveRow& record = drives->row(row);
  // A drive whose facts have not arrived yet is tried all the same; only one already known to be
  // empty or silent is refused here, without another attempt to read it.
  if (record.factsKnown && record.facts.state != VolumeFacts::kRead) {
    const char* why = record.facts.state == VolumeFacts::kNotReady
                          ? "There is nothing in the drive."
                          : "The drive did not answer. Opening the drive list again asks it again.";
    ConfirmDialog::ask(
        wxGetTopLevelParent(host_.placeWindow()),
        fromUtf8(fmt::format("Could not open {}\n\n{}", displayFileName(shownName), why)), {"OK"},
        0, 0);
    return;
  }
  // The drive list stays on show until the mount point is listed, so a drive that cannot be
  // listed leaves the user where they were, told why.
  PlaceHost& host = host_;
  host.openDirectory(path, wxString(),
                     [&host, path, shownName] { host.reportPlaceOpenFailure(path, shownName); });
}

// Tries the directory kept when the list was opened, then the mount point under the cursor, then
// the home directory. With /data/x kept and the cursor on /mnt/usb, home is reached only if
// neither of those two can be listed.
void DriveListPlace::leave() {
  DriveListModel* drives = model();
  if (!drives) return;
  std::vector<wxString> candidates;
  if (!host_.keptLocalDirectory().empty()) candidates.push_back(host_.keptLocalDirectory());
  ListingView* listing = host_.placeListing();
  if (listing && listing->cursorIndex() >= 0) {
    const wxString cursorPath = drives->enterPath(static_cast<std::size_t>(listing->cursorIndex()));
    // A share's network name is no directory here: it opens through its own row.
    if (cursorPath.StartsWith("/")) candidates.push_back(cursorPath);
  }
  candidates.push_back(wxGetHomeDir());
  openFirstListable(host_, std::move(candidates), 0);
}

void DriveListPlace::refresh() {
  DriveListModel* drives = model();
  if (!drives) return;
  const wxString key = cursorKey();
  if (drives->hostMode()) {
    // Copied because enterHost replaces the model this comes from. The key travels along as the
    // cursor name, as the share rows exist only once the job has answered.
    const NetworkHost computer = drives->host();
    enterHost(computer, key);
    return;
  }
  showFresh();
  putCursorOnKey(key);
}

void DriveListPlace::networkPreferenceChanged() {
  DriveListModel* drives = model();
  if (!drives || drives->hostMode()) return;
  if (showNetworkInDriveList) {
    // Does nothing if this model was scanned before, even if that scan was stopped; refreshing the
    // list makes a new model and with it a new scan.
    startNetworkScan();
  } else if (drives->networkScanStarted || drives->computerCount() > 0) {
    host_.withoutHistory([this] { showFresh(); });
  }
}

// May be called after any change of what is shown: it keeps one monitor while the top list is up
// and drops it otherwise. Clearing mountsChanged_ also turns a call still queued into a no-op.
void DriveListPlace::followMounts() {
  const DriveListModel* drives = model();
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
    std::weak_ptr<bool> alive = alive_;
    host_.placeCallAfter([this, alive] {
      if (alive.expired() || !mountsChanged_) return;
      // Cleared before the refresh, so that a change reported from then on queues a call of its
      // own. Three changes before the window is idle lead to one refresh.
      mountsChanged_ = false;
      const DriveListModel* shown = model();
      if (!shown || shown->hostMode()) return;
      host_.withoutHistory([this] { refresh(); });
    });
  });
}

// Guards the late answers about shares. Computers are told apart by server path, so a differing
// display name does not matter; true also guarantees that model() is not null.
bool DriveListPlace::showsSharesOf(const NetworkHost& computer) const {
  const DriveListModel* drives = model();
  return drives && drives->hostMode() && drives->host().serverPath == computer.serverPath;
}

void DriveListPlace::startNetworkScan() {
  DriveListModel* drives = model();
  if (!drives || drives->hostMode() || drives->networkScanStarted || !showNetworkInDriveList) {
    return;
  }
  if (!host_.placeListed()) return;
  drives->networkScanStarted = true;
  drives->scanningNetwork = true;
  redraw();
  const NetworkServices& services = networkServices();
  // Places on the network visited before name computers too.
  networkScanSlot_.start({host_.placeHistory(), services.knownHosts, services.discoverHosts},
                         {[this](NetworkHost computer) { onComputerFound(computer); },
                          [this] {
                            DriveListModel* shown = model();
                            if (!shown || shown->hostMode()) return;
                            shown->scanningNetwork = false;
                            redraw();
                          }});
}

void DriveListPlace::onComputerFound(const NetworkHost& computer) {
  DriveListModel* shown = model();
  if (!shown || shown->hostMode()) return;
  // What the network announces is checked again before it can become an address.
  const wxString server = serverOfUncPath(computer.serverPath);
  // Accepted only if the server part is the whole path: one with anything beyond the server is
  // dropped.
  if (server.empty() || server != computer.serverPath) return;
  NetworkHost checked = computer;
  if (checked.name.empty() || !isSafeServiceName(toUtf8(checked.name))) {
    // An empty or unsuitable name is replaced by the server path without its first six characters.
    checked.name = server.Mid(6);
  }
  // Taken before the row is added: with the cursor on row 4 and the computer sorted in at row 2,
  // that entry moves to row 5 and is found again by its key.
  const wxString key = cursorKey();
  if (!shown->addHost(checked) || !host_.placeListing()) return;
  // The new row is sorted in: the cursor stays on the entry it was on.
  redraw();
  putCursorOnKey(key);
}

// True only if a wait was really ended, which takes both the model's waiting state and a running
// job. Computers already found stay listed.
bool DriveListPlace::stopNetworkWait() {
  DriveListModel* drives = model();
  if (!drives) return false;
  if (!drives->hostMode()) {
    if (!drives->scanningNetwork || !networkScanSlot_.running()) return false;
    networkScanSlot_.park();
    drives->scanningNetwork = false;
    redraw();
    return true;
  }
  if (drives->shareState() != DriveListModel::kSharesAsking || !shareListSlot_.running()) {
    return false;
  }
  shareListSlot_.park();
  drives->setShareError("The listing was stopped.");
  redraw();
  return true;
}

void DriveListPlace::enterHost(const NetworkHost& computer, const wxString& cursorName) {
  // Saved only on the way down from the top list. Refreshing a share list comes through here too,
  // and must not overwrite the computers with those of a share model.
  if (const DriveListModel* drives = model(); drives && !drives->hostMode()) {
    hostsFound_ = drives->hosts();
  }
  // computer must not refer into the model on show, which is replaced here while computer is still
  // needed for the job.
  host_.keepLocalDirectory();
  host_.showPlaceModel(SourceKind::DriveList, std::make_unique<DriveListModel>(computer));
  listHostShares(computer, cursorName);
  host_.placeChanged();
}

void DriveListPlace::listHostShares(const NetworkHost& computer, const wxString& cursorName) {
  shareListSlot_.start(
      {computer, networkServices().listShares},
      {[this, computer, cursorName](ShareListing outcome, std::vector<NetworkShare> shares,
                                    wxString message) {
        onShares(computer, cursorName, outcome, std::move(shares), message);
      }});
}

// An answer for a computer no longer on show is dropped. After a successful sign-in the shares are
// asked for again with the same cursor name, so another refusal brings up the sign-in once more.
void DriveListPlace::onShares(const NetworkHost& computer, const wxString& cursorName,
                              ShareListing outcome, std::vector<NetworkShare> shares,
                              const wxString& message) {
  if (!showsSharesOf(computer)) return;
  DriveListModel* drives = model();
  switch (outcome) {
    case ShareListing::Listed: {
      drives->setShares(shares);
      if (!host_.placeListing()) return;
      redraw();
      putCursorOnKey(cursorName);
      return;
    }
    case ShareListing::NeedsSignIn: {
      std::weak_ptr<bool> alive = alive_;
      auto signIn = networkServices().signIn;
      if (!signIn) signIn = signInToHost;
      signIn(host_.placeWindow(), computer, [this, alive, computer, cursorName](bool signedIn) {
        if (alive.expired() || !showsSharesOf(computer)) return;
        if (signedIn) {
          listHostShares(computer, cursorName);
          return;
        }
        model()->setShareError("Not signed in, so its shares cannot be listed.");
        redraw();
      });
      return;
    }
    case ShareListing::Failed:
      drives->setShareError(message.empty() ? wxString("The computer did not answer.") : message);
      redraw();
      return;
  }
}

void DriveListPlace::openSharePath(const wxString& path, const wxString& error,
                                   const wxString& shareName, const NetworkHost& computer) {
  if (!path.empty()) {
    // The share list stays on show until the share's folder is listed; one that cannot be
    // listed leaves the user on it, told why.
    std::weak_ptr<bool> alive = alive_;
    host_.openDirectory(path, wxString(), [this, alive, path, shareName, computer] {
      if (!alive.expired() && showsSharesOf(computer))
        host_.reportPlaceOpenFailure(path, shareName);
    });
    return;
  }
  // Neither a path nor an error means there is nothing to report, so the share list just stays.
  if (error.empty()) return;
  ConfirmDialog::ask(
      wxGetTopLevelParent(host_.placeWindow()),
      fromUtf8(fmt::format("Could not open {}\n\n{}", toUtf8(shareName), toUtf8(error))), {"OK"}, 0,
      0);
}

void DriveListPlace::backToComputers() {
  const DriveListModel* drives = model();
  if (!drives || !drives->hostMode()) return;
  const NetworkHost computer = drives->host();
  // Taken out of the member first, leaving it empty for the next descent; showList gets its own
  // vector to read.
  std::vector<NetworkHost> hosts = std::move(hostsFound_);
  hostsFound_.clear();
  const bool listed = std::any_of(hosts.begin(), hosts.end(), [&](const NetworkHost& found) {
    return found.serverPath == computer.serverPath;
  });
  // The computer just left may be missing from the kept ones. With A and B kept and C left, C is
  // added so that the cursor has a row to return to.
  if (!listed) hosts.push_back(computer);
  showList(hosts);
  putCursorOnKey(computer.serverPath);
}

}  // namespace tsl
