// Volumes and drives: what the program knows about mounted file systems. There are no drive
// letters: the drive list shows mount points, "/" first, then the real mounts of the system
// (pseudo file systems such as proc, sysfs, cgroup, devpts, overlay layers, snap images and
// tmpfs other than /dev/shm are left out). Sizes come from statvfs; "the root of a path" is
// the deepest listed mount point that contains it.
//
// Nothing here throws or reports text: values that could not be read stay empty or 0.
// Everything is free of shared state and may run on any thread.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {

// What the drive scan reports for one volume.
struct VolumeFacts {
  static constexpr std::int32_t kRead = 0;        // label and sizes valid
  static constexpr std::int32_t kNotReady = 1;    // no medium
  static constexpr std::int32_t kUnreadable = 2;  // could not be read

  std::int32_t state = kUnreadable;
  // The file-system label; empty when there is none (may be set while state is
  // kUnreadable, when only the sizes failed).
  wxString label;
  // For a network file system, where it comes from (smb://host/share for SMB shares, the
  // mount source for others); else empty.
  wxString remoteName;
  std::uint64_t totalBytes = 0;  // 0 unless state is kRead
  std::uint64_t freeBytes = 0;   // bytes free for the calling user; 0 unless state is kRead
};

enum class DriveKind : std::int32_t {
  Fixed = 0,          // a fixed disk
  ExternalFixed = 1,  // a fixed disk on an external bus (USB, FireWire, SD or MMC)
  Removable = 2,      // removable media
  Optical = 3,        // CD, DVD or Blu-ray
  Network = 4,        // a network file system
  Ram = 5,            // a RAM disk
};

// One entry of the drive list.
struct LogicalDrive {
  wxString root;  // the mount point
  DriveKind kind = DriveKind::Fixed;
};

// One entry of the volume list shown by the tree.
struct VolumeEntry {
  wxString path;   // the mount point
  wxString label;  // "label (path)", or the path alone when the volume has no label
};

// One line of the kernel's mount table, as file-system bytes with the escapes undone.
struct MountEntry {
  std::string mountPoint;
  std::string fsType;
  std::string source;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
};

// What sysfs tells of the block device behind a mount.
struct BlockDeviceFacts {
  bool removable = false;  // the device reports removable media
  bool external = false;   // it hangs off USB, FireWire or an MMC/SD host
  bool optical = false;    // a CD/DVD drive
  bool ram = false;        // a RAM-backed block device (zram, brd)
};

// Mount points of the drive list, "/" first, then the rest in byte order.
std::vector<LogicalDrive> listDrives();
// The same mounts with display labels, for the tree.
std::vector<VolumeEntry> listVolumes();
// Label, network name and sizes of the volume mounted at root.
VolumeFacts readVolumeFacts(const wxString& root);
// Bytes free for the calling user on the volume holding path; a path that does not exist yet
// reports the free space of its nearest existing ancestor. False when unknown.
bool freeSpace(const wxString& path, std::int64_t& freeBytes);
// The deepest listed mount point containing path (whole components: /tmp does not contain
// /tmpdata); empty for an empty or relative path.
wxString volumeRoot(const wxString& path);
// True when path is itself the mount point volumeRoot finds for it.
bool isVolumeRoot(const wxString& path);

// The building blocks, exposed for the drive list and for tests.

// Parses /proc/self/mountinfo text; malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);
// The mounts the drive list shows, in its order: pseudo file systems dropped, a mount point
// mounted over several times kept once (the last mount, the one that is visible), "/" first
// even when it is an overlay.
std::vector<MountEntry> selectListedMounts(std::vector<MountEntry> mounts);
// The kind a mount is shown with.
DriveKind driveKindOf(const MountEntry& mount, const BlockDeviceFacts& device);
// Where a network file system comes from: smb://host/share for an SMB mount (whose source
// reads //host/share), the mount source for the others.
std::string remoteNameOf(const MountEntry& mount);
// The current mount table of the process, as the drive list shows it (mount points that are
// not directories, such as bind-mounted files, are dropped too).
std::vector<MountEntry> readListedMounts();
// Facts of the block device with these numbers; all false when it is not a block device.
BlockDeviceFacts readBlockDeviceFacts(std::uint32_t major, std::uint32_t minor);
// The deepest of roots containing path; empty when none does or path is not absolute.
std::string deepestContainingRoot(const std::string& path, const std::vector<std::string>& roots);

}  // namespace tsl
