// The listing model of the drive list: one row per mounted volume, then the network
// computers in name order; or, in host mode, the shares of one computer. The panel feeds in
// the results of the drive scan, the network scan and the share listing.
#pragma once

#include "model/file_system_model.h"
#include "model/network_host.h"
#include "platform/volumes.h"

namespace tsl {

// Names of the drive kinds (DriveKind codes 0 to 5), then of the computer (6) and share (7)
// rows, under which the drive-list view draws them.
inline constexpr const char* driveKindNames[] = {"Local Disk", "Local Disk",    "Removable Disk",
                                                 "CD Drive",   "Network Drive", "RAM Disk",
                                                 "Computer",   "Network Share"};

// The name of a kind code; a code outside the table reads "Drive".
wxString driveKindName(int code);

struct DriveRow {
  static constexpr std::int32_t kDrive = 0;
  static constexpr std::int32_t kComputer = 1;
  static constexpr std::int32_t kShare = 2;

  std::int32_t kind = kDrive;
  wxString root;               // drive: its mount point
  std::int32_t driveType = 0;  // drive: the DriveKind code
  bool factsKnown = false;     // drive: the drive scan has reported it
  VolumeFacts facts;           // drive: what the scan reported
  wxString computerName;       // computer: the host's name
  wxString computerPath;       // computer: the host's serverPath
  wxString shareName;          // share: its name
  wxString sharePath;          // share: smb://host/share
};

class DriveListModel : public FileSystemModel {
 public:
  // Drive-list mode: the drive rows are built at once.
  DriveListModel();
  // Host mode: no rows until the share listing answers.
  explicit DriveListModel(const NetworkHost& host);

  // Only the drive list itself can be loaded, with an empty path: its drives are read again.
  bool load(const wxString& path) override;
  const wxString& path() const override { return path_; }
  size_t rowCount() const override { return rows_.size(); }
  void setSort(int, bool) override {}
  const FileEntry& entry(size_t row) const override { return entries_[row]; }
  ModelCapabilities capabilities() const override { return {}; }
  DriveListModel* driveList() const override { return const_cast<DriveListModel*>(this); }
  wxString fullPath(size_t) const override { return {}; }
  wxString enterPath(size_t row) const override;
  wxString parentPath() const override { return {}; }

  wxString title() const;
  // Row i; an index out of range gives a shared empty row.
  const DriveRow& row(size_t index) const;
  // "{free} free of {total}" once the volume was read, "Unavailable" when it could not be,
  // nothing while unknown or without a medium.
  static wxString freeSpaceText(const DriveRow& row);
  std::vector<wxString> driveRoots() const;
  // The first drive row whose mount point is the same path, else -1.
  int findDrive(const wxString& path) const;
  // Takes the drive scan's result for a mount point; false when no drive row has it.
  bool applyVolumeFacts(const wxString& root, const VolumeFacts& facts);
  // Lists a computer in name order after the drives; false in host mode and for a
  // computer already listed (by hostKey).
  bool addHost(const NetworkHost& host);
  size_t computerCount() const;
  std::vector<NetworkHost> hosts() const;
  // Host mode: the shares replace every row and the listing counts as answered.
  void setShares(const std::vector<NetworkShare>& shares);
  void setShareError(const wxString& message);
  size_t shareCount() const;
  // A row's identity across rebuilds: mount point, server path or share path.
  wxString rowKey(size_t index) const;
  // The first row whose key equals key ignoring case; -1 for none or an empty key.
  int findRow(const wxString& key) const;

  bool hostMode() const { return hostMode_; }
  const NetworkHost& host() const { return host_; }

  // Set by the panel: each scan runs at most once per model.
  bool driveScanStarted = false;
  bool networkScanStarted = false;
  // True from the start of the network scan until its end notice.
  bool scanningNetwork = false;

  static constexpr std::int32_t kSharesAsking = 0;
  static constexpr std::int32_t kSharesListed = 1;
  static constexpr std::int32_t kSharesFailed = 2;
  std::int32_t shareState() const { return shareState_; }
  const wxString& shareMessage() const { return shareMessage_; }

 private:
  void rebuildDrives();
  void insertRow(size_t index, DriveRow row, const wxString& label);

  wxString path_;
  bool hostMode_ = false;
  NetworkHost host_;
  std::int32_t shareState_ = kSharesAsking;
  wxString shareMessage_;
  std::vector<DriveRow> rows_;
  std::vector<FileEntry> entries_;
};

// The label of a drive row: the remote name split into share and server for a network
// volume, else the volume label, else the kind name, each followed by the mount point in
// parentheses. facts may be null (not yet known).
wxString driveLabel(const wxString& root, int kind, const VolumeFacts* facts);

}  // namespace tsl
