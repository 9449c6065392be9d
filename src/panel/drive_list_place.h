// The drive list in a panel: the mounted drives with their usage, the computers found on the
// network and one computer's shares. It lives while the panel shows it; entering a drive or a
// share leads to a local listing, which ends it.
#pragma once

#include "jobs/network_scan_job.h"
#include "model/network_host.h"
#include "panel/panel_job_slot.h"
#include "panel/place.h"

#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class wxWindow;

namespace tsl {

class DriveListModel;
class DriveScanJob;
class MountMonitor;
class PlaceHost;

class DriveListPlace final : public Place {
 public:
  DriveListPlace* driveList() const override { return const_cast<DriveListPlace*>(this); }
  // How the drive list reaches the network. Members left empty use the program's own
  // functions; tests put a network of their own in.
  struct NetworkServices {
    NetworkScanJob::KnownHosts knownHosts;
    NetworkScanJob::Discover discoverHosts;
    ShareListJob::Lister listShares;
    std::function<void(wxWindow*, const NetworkHost&, const std::function<void(bool)>&)> signIn;
    std::function<void(wxWindow*, const NetworkShare&,
                       const std::function<void(const wxString& path, const wxString& error)>&)>
        openShare;
  };
  static void setNetworkServices(NetworkServices services);

  explicit DriveListPlace(PlaceHost& host);
  ~DriveListPlace() override;

  // The model when the host shows the drive list or a computer's shares; null otherwise.
  DriveListModel* model() const;

  // A fresh drive list, the computers found before forgotten.
  void showFresh();
  // Installs a new drive list that already lists these computers.
  void showList(const std::vector<NetworkHost>& hosts);
  // A computer's shares, the cursor on the row whose key is cursorName once they are listed.
  void enterHost(const NetworkHost& host, const wxString& cursorName);
  // From a computer's shares back to the drive list, the cursor on that computer.
  void backToComputers();
  // Enter on a row: a drive, a computer or a share.
  bool activateRow(std::size_t row) override;
  // From a computer's shares back to the computers.
  bool leaveLevel() override;
  // From the drive list to a local directory: the one left last, else the cursor's drive,
  // else the home directory.
  void leave();
  // Lists the drives, or the computer's shares, again; the cursor stays on its row.
  void refresh();
  // Each runs once per drive list, and only while it is shown as a list or icons.
  void startDriveScan();
  void startNetworkScan();
  // The network preference changed: a drive list takes it up at once.
  void networkPreferenceChanged();
  // The mounts are followed while the drives (not a computer's shares) are shown.
  void followMounts();
  // Gives up the scans of the list being replaced.
  void parkJobs();
  // Esc: stops the network scan or the share listing; false when neither ran.
  bool stopNetworkWait();

  bool isScanningDrives() const;
  bool isScanningNetwork() const;
  bool isListingShares() const;

 private:
  void openDrive(std::size_t row);
  void listHostShares(const NetworkHost& host, const wxString& cursorName);
  void onComputerFound(const NetworkHost& host);
  void onShares(const NetworkHost& host, const wxString& cursorName, ShareListing outcome,
                std::vector<NetworkShare> shares, const wxString& message);
  void openSharePath(const wxString& path, const wxString& error, const wxString& shareName,
                     const NetworkHost& host);
  // The shown share list is of host (by its exact server path).
  bool showsSharesOf(const NetworkHost& host) const;
  void redraw() const;
  // The cursor goes to the row with this key when it is listed.
  void putCursorOnKey(const wxString& key) const;
  wxString cursorKey() const;

  PlaceHost& host_;
  // The computers the drive list showed, carried to a share list and back.
  std::vector<NetworkHost> hostsFound_;
  PanelJobSlot<DriveScanJob> driveScanSlot_;
  PanelJobSlot<NetworkScanJob> networkScanSlot_;
  PanelJobSlot<ShareListJob> shareListSlot_;
  std::unique_ptr<MountMonitor> mountMonitor_;
  bool mountsChanged_ = false;
  // Answers that come after the place is gone (a mount, a sign-in, a queued call) find it
  // expired.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tsl
