/*
 * Reads the kernel's mount table and answers questions about drives from it: which mounts to show,
 * what kind each is, its label, its size and which one holds a path. The text of
 * /proc/self/mountinfo passes through parseMountInfo, selectListedMounts and a directory check in
 * readListedMounts, on which the drive, volume and root queries build. Device facts from sysfs
 * then feed driveKindOf. Nothing is cached, so each query rereads the table and sees mounts come
 * and go. The listed mounts always begin with "/", and later steps rely on that.
 */
#include "platform/volumes.h"

#include "core/path_key.h"
#include "core/paths.h"
#include "core/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_set>

namespace tsl {
namespace {

// File systems that hold no user files (kernel interfaces, container layers, snap images).
// tmpfs is handled apart: only /dev/shm is shown of it.
const std::unordered_set<std::string_view> kPseudoTypes = {
    "proc",       "sysfs",       "cgroup",    "cgroup2", "devpts",      "devtmpfs",
    "securityfs", "debugfs",     "tracefs",   "pstore",  "bpf",         "configfs",
    "fusectl",    "mqueue",      "hugetlbfs", "autofs",  "binfmt_misc", "efivarfs",
    "rpc_pipefs", "nsfs",        "selinuxfs", "overlay", "squashfs",    "ramfs",
    "fuse.lxcfs", "fuse.portal", "nfsd",      "tmpfs",   "aufs",        "shiftfs",
};

// A type listed here is classed as a network drive and its mount point is not probed when the list
// is built, so a missing type risks a hang on a dead server.
const std::unordered_set<std::string_view> kNetworkTypes = {
    "cifs",
    "smb3",
    "smbfs",
    "nfs",
    "nfs4",
    "afs",
    "ncpfs",
    "ceph",
    "9p",
    "sshfs",
    "fuse.sshfs",
    "fuse.gvfsd-fuse",
    "fuse.gvfs-fuse-daemon",
    "davfs",
    "fuse.davfs2",
    "fuse.glusterfs",
    "fuse.rclone",
    "fuse.s3fs",
};

// The one tmpfs mount point that is shown.
constexpr std::string_view kSharedMemory = "/dev/shm";

bool isSmbType(std::string_view type) {
  return type == "cifs" || type == "smb3" || type == "smbfs";
}

// mountinfo writes space, tab, newline and backslash as a backslash and three octal digits.
std::string unescapeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A first digit of at most 3 keeps the value within one byte. A backslash without three such
    // digits after it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      // For "\040" this gives 0*64 + 4*8 + 0 = 32, a space; the loop then skips the three digits.
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The pieces are views into the line, so they are valid only as long as its text. Runs of spaces
// count as one separator and yield no empty fields.
std::vector<std::string_view> splitSpaces(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size()) break;
    std::size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return fields;
}

// Splits "8:1" into 8 and 1. The outputs are written only when both halves parse.
bool parseDeviceNumbers(std::string_view text, std::uint32_t& major, std::uint32_t& minor) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string majorText(text.substr(0, colon));
  const std::string minorText(text.substr(colon + 1));
  char* end = nullptr;
  const unsigned long ma = std::strtoul(majorText.c_str(), &end, 10);
  // An empty string leaves end at its terminator just as a full parse does, so it needs its own
  // test; any other leftover character rejects the number.
  if (majorText.empty() || *end) return false;
  const unsigned long mi = std::strtoul(minorText.c_str(), &end, 10);
  if (minorText.empty() || *end) return false;
  major = static_cast<std::uint32_t>(ma);
  minor = static_cast<std::uint32_t>(mi);
  return true;
}

// Streams to the end instead of asking for a size first, because files under /proc report a size
// of 0. An unreadable file gives an empty string, the same as an empty one.
std::string readSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// stat follows links, so a link to a directory counts as one.
bool isDirectoryPath(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// /dev/disk/by-label names escape unsafe bytes as \xNN.
std::string unescapeLabel(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
      // The two hex digits become one byte: "My\x20Disk" turns into "My Disk".
      out +=
          static_cast<char>(std::strtol(std::string(name.substr(i + 2, 2)).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

// The label the system gave the block device, found among /dev/disk/by-label's links.
std::string blockDeviceLabel(std::uint32_t major, std::uint32_t minor) {
  // Major 0 marks mounts without a block device, which can have no link here.
  if (major == 0) return {};
  const dev_t wanted = makedev(major, minor);
  const std::string folder = "/dev/disk/by-label";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {};
  std::string label;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // stat follows the link to the device node, whose st_rdev is the device number the mount table
    // gave. Comparing numbers works whatever name the node goes by.
    if (::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
        st.st_rdev == wanted) {
      label = unescapeLabel(name);
      break;
    }
  }
  ::closedir(dir);
  return label;
}

}  // namespace

std::string remoteNameOf(const MountEntry& mount) {
  if (isSmbType(mount.fsType)) {
    std::string source = mount.source;
    std::replace(source.begin(), source.end(), '\\', '/');
    std::size_t start = source.find_first_not_of('/');
    if (start == std::string::npos) return mount.source;
    return "smb://" + source.substr(start);
  }
  return mount.source;
}

namespace {

// The label shown for a mount: the file-system label of a block device, the remote name of
// a network file system.
std::string displayLabelOf(const MountEntry& mount, DriveKind kind) {
  if (kind == DriveKind::Network) return remoteNameOf(mount);
  return blockDeviceLabel(mount.major, mount.minor);
}

// Matches the mount point exactly; a folder inside a mount finds nothing.
const MountEntry* findMount(const std::vector<MountEntry>& mounts, const std::string& mountPoint) {
  for (const MountEntry& mount : mounts) {
    if (mount.mountPoint == mountPoint) return &mount;
  }
  return nullptr;
}

// Returns an empty string for a relative or empty path, which callers treat as no answer.
std::string normalisedAbsolute(const wxString& path) {
  const std::string bytes = toFileName(path);
  if (bytes.empty() || bytes[0] != '/') return {};
  return resolveLongPath(bytes, "/");
}

}  // namespace

// Lines that do not parse are skipped, so one odd entry does not lose the rest of the table.
std::vector<MountEntry> parseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const std::vector<std::string_view> fields = splitSpaces(line);
    // The number of optional fields varies, so type and source are counted from the dash. In "36
    // 35 8:1 / /data rw shared:1 - ext4 /dev/sda1 rw" the dash is field 7, ext4 follows it and
    // then /dev/sda1.
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    if (fields.size() < 6 || dash == fields.end() || std::distance(dash, fields.end()) < 3 ||
        std::distance(fields.begin(), dash) < 6) {
      continue;
    }
    MountEntry mount;
    if (!parseDeviceNumbers(fields[2], mount.major, mount.minor)) continue;
    // Unescaping comes after the split; done earlier, a space inside a mount point would break it
    // into two fields.
    mount.mountPoint = unescapeMountField(fields[4]);
    mount.fsType = unescapeMountField(*(dash + 1));
    mount.source = unescapeMountField(*(dash + 2));
    if (mount.mountPoint.empty() || mount.mountPoint[0] != '/') continue;
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

// Expects the mounts in the order of the table, since later entries override earlier ones. The
// result is never empty: "/" comes first, made up if the table lacked it, and the rest follow
// sorted by mount point.
std::vector<MountEntry> selectListedMounts(std::vector<MountEntry> mounts) {
  std::vector<MountEntry> listed;
  MountEntry root;
  bool haveRoot = false;
  for (MountEntry& mount : mounts) {
    if (mount.mountPoint == "/") {
      // Whatever "/" is (an overlay in a container), it is always the first drive.
      root = std::move(mount);
      haveRoot = true;
      continue;
    }
    const bool pseudo = kPseudoTypes.count(mount.fsType) != 0 &&
                        !(mount.fsType == "tmpfs" && mount.mountPoint == kSharedMemory);
    // A later mount on the same point hides the earlier one; only the visible one counts.
    auto same = std::find_if(listed.begin(), listed.end(),
                             [&](const MountEntry& m) { return m.mountPoint == mount.mountPoint; });
    // Removed even when the newcomer is a pseudo file system: a hidden tmpfs mounted over a disk's
    // folder takes that disk off the list, because its files can no longer be reached there.
    if (same != listed.end()) listed.erase(same);
    if (!pseudo) listed.push_back(std::move(mount));
  }
  std::sort(listed.begin(), listed.end(),
            [](const MountEntry& a, const MountEntry& b) { return a.mountPoint < b.mountPoint; });
  if (!haveRoot) {
    // assign(1, c), not a literal: GCC 12 at -O2 warns falsely of an overflow in the inlined
    // literal copy (its bug 105329).
    root.mountPoint.assign(1, '/');
  }
  listed.insert(listed.begin(), std::move(root));
  return listed;
}

// The first match wins, so the order matters. The file system's type is considered before the
// hardware, and removable before external: a USB stick that reports itself removable is Removable,
// while a USB hard disk that does not is ExternalFixed.
DriveKind driveKindOf(const MountEntry& mount, const BlockDeviceFacts& device) {
  const std::string_view type = mount.fsType;
  if (kNetworkTypes.count(type)) return DriveKind::Network;
  if (type == "tmpfs" || type == "ramfs" || device.ram) return DriveKind::Ram;
  if (type == "iso9660" || type == "udf" || device.optical) return DriveKind::Optical;
  if (device.removable) return DriveKind::Removable;
  if (device.external) return DriveKind::ExternalFixed;
  return DriveKind::Fixed;
}

// Works from the device's resolved sysfs path, whose parts show how it is attached. If the path
// cannot be resolved, the facts keep their defaults.
BlockDeviceFacts readBlockDeviceFacts(std::uint32_t major, std::uint32_t minor) {
  BlockDeviceFacts facts;
  if (major == 0) return facts;  // anonymous devices: no block device behind the mount
  std::string node = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  char resolved[PATH_MAX];
  if (!::realpath(node.c_str(), resolved)) return facts;
  std::string device = resolved;
  // A partition's removable flag lives on the disk that holds it.
  if (::access((device + "/partition").c_str(), F_OK) == 0) {
    // A path ending in "/block/sda/sda1" is cut to "/block/sda", so the flag and the name below
    // are those of the whole disk.
    device = device.substr(0, device.rfind('/'));
  }
  // The file holds "1" and a newline, so only its first character is compared.
  facts.removable = readSmallFile(device + "/removable").rfind('1', 0) == 0;
  facts.external = device.find("/usb") != std::string::npos ||
                   device.find("/firewire") != std::string::npos ||
                   device.find("/mmc_host/") != std::string::npos;
  const std::string name = device.substr(device.rfind('/') + 1);
  facts.optical = major == 11 || name.rfind("sr", 0) == 0;
  // The name alone is not enough; the device must also sit among the kernel's virtual block
  // devices.
  facts.ram = device.find("/virtual/block/") != std::string::npos &&
              (name.rfind("zram", 0) == 0 || name.rfind("ram", 0) == 0);
  return facts;
}

// The erase starts at the second element so that "/" stays whatever the check would say;
// selectListedMounts guarantees there is a first one.
std::vector<MountEntry> readListedMounts() {
  std::vector<MountEntry> listed =
      selectListedMounts(parseMountInfo(readSmallFile("/proc/self/mountinfo")));
  // Files bind-mounted over files (a container's /etc/hosts) are no drives. Network mount
  // points are not asked: a server that stopped answering would hang the drive list.
  listed.erase(std::remove_if(listed.begin() + 1, listed.end(),
                              [](const MountEntry& m) {
                                return !kNetworkTypes.count(m.fsType) &&
                                       !isDirectoryPath(m.mountPoint);
                              }),
               listed.end());
  return listed;
}

// Picks the longest root that contains the path: for "/home/docs/a" with roots "/" and "/home" the
// answer is "/home". The order of the roots does not matter, and a relative path gives an empty
// string.
std::string deepestContainingRoot(const std::string& path, const std::vector<std::string>& roots) {
  if (path.empty() || path[0] != '/') return {};
  const wxString text = fromFileName(path);
  std::string best;
  for (const std::string& root : roots) {
    wxString remainder;
    if (root.size() > best.size() && isWithinDirectory(text, fromFileName(root), remainder))
      best = root;
  }
  return best;
}

std::vector<LogicalDrive> listDrives() {
  std::vector<LogicalDrive> drives;
  for (const MountEntry& mount : readListedMounts()) {
    drives.push_back({fromFileName(mount.mountPoint),
                      driveKindOf(mount, readBlockDeviceFacts(mount.major, mount.minor))});
  }
  return drives;
}

// A labelled volume is shown as "Backup (/mnt/backup)", one without a label by its path alone.
std::vector<VolumeEntry> listVolumes() {
  std::vector<VolumeEntry> volumes;
  for (const MountEntry& mount : readListedMounts()) {
    const DriveKind kind = driveKindOf(mount, readBlockDeviceFacts(mount.major, mount.minor));
    const wxString path = fromFileName(mount.mountPoint);
    const std::string label = displayLabelOf(mount, kind);
    volumes.push_back({path, label.empty() ? path : fromFileName(label) + " (" + path + ")"});
  }
  return volumes;
}

// The path should be a mount point. For any other folder no mount is found, so the sizes are still
// read but label and remote name stay unset.
VolumeFacts readVolumeFacts(const wxString& root) {
  VolumeFacts facts;
  const std::string path = normalisedAbsolute(root);
  if (path.empty()) return facts;

  const std::vector<MountEntry> mounts = readListedMounts();
  const MountEntry* mount = findMount(mounts, path);
  DriveKind kind = DriveKind::Fixed;
  if (mount) {
    kind = driveKindOf(*mount, readBlockDeviceFacts(mount->major, mount->minor));
    if (kind == DriveKind::Network) facts.remoteName = fromFileName(remoteNameOf(*mount));
  }

  struct statvfs vfs;
  int rc;
  // A signal can interrupt the call before it has an answer, so it is repeated.
  do {
    rc = ::statvfs(path.c_str(), &vfs);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // A drive without a disc or card is reported as not ready, and its label is not looked up.
    // Other errors leave the state at its default but still let the label be filled in.
    if (errno == ENOMEDIUM) {
      facts.state = VolumeFacts::kNotReady;
      return facts;
    }
  }
  if (mount) {
    const std::string label = displayLabelOf(*mount, kind);
    // A network mount's name is already in remoteName, so it is not repeated as a label.
    if (kind != DriveKind::Network) facts.label = fromFileName(label);
  }
  if (rc == 0) {
    facts.state = VolumeFacts::kRead;
    // Block counts are in units of f_frsize, and widening before the multiplication keeps large
    // volumes from overflowing: 1000000 blocks of 4096 bytes are 4096000000 bytes.
    facts.totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    // f_bavail leaves out the blocks reserved for root, so this is what an ordinary user can fill.
    facts.freeBytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  }
  return facts;
}

// Also answers for a target that has yet to be created, by climbing to the nearest existing
// ancestor: with only "/data" present, "/data/new/sub" is tried, then "/data/new", then "/data".
// On failure freeBytes is left as it was.
bool freeSpace(const wxString& path, std::int64_t& freeBytes) {
  if (path.empty()) return false;
  std::string current = wideLongPath(path);
  if (current.empty()) return false;
  for (;;) {
    struct statvfs vfs;
    if (::statvfs(current.c_str(), &vfs) == 0) {
      freeBytes =
          static_cast<std::int64_t>(static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize);
      return true;
    }
    // Only a path that does not exist (yet) hands the question to its parent.
    if (errno != ENOENT && errno != ENOTDIR) return false;
    const std::size_t slash = current.find_last_of('/');
    if (slash == std::string::npos || current == "/") return false;
    // A slash at position 0 means the parent is "/" itself; cutting there would leave an empty
    // path.
    std::string parent = slash == 0 ? std::string("/") : current.substr(0, slash);
    if (parent == current) return false;
    current = std::move(parent);
  }
}

// Since "/" is always among the roots, it is the candidate left when no deeper mount contains the
// path. An empty result means the path was not absolute.
wxString volumeRoot(const wxString& path) {
  const std::string absolute = normalisedAbsolute(path);
  if (absolute.empty()) return {};
  std::vector<std::string> roots;
  for (const MountEntry& mount : readListedMounts()) roots.push_back(mount.mountPoint);
  return fromFileName(deepestContainingRoot(absolute, roots));
}

// A path is a volume root when the mount that contains it is the path itself.
bool isVolumeRoot(const wxString& path) {
  if (path.empty()) return false;
  const wxString root = volumeRoot(path);
  return !root.empty() && samePath(root, path);
}

}  // namespace tsl
