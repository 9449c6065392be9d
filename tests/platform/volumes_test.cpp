/*
 * Checks the path from mount table text to the drives a user sees, then free space on a real disk.
 * The first tests feed a fixed table or hand-made entries through parsing, selection, drive kind
 * and remote name, so they give the same result on any machine. LiveTable and the FreeSpace tests
 * read the running system instead, so they compare answers with each other or with df rather than
 * with fixed numbers. Free space moves while the tests run, which is why those comparisons go
 * through betweenReadings.
 */
#include "platform/volumes.h"

#include "core/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tsl {
namespace {

// Keeps the order of the entries, so comparing the result with a list also checks sorting.
std::vector<std::string> mountPoints(const std::vector<MountEntry>& mounts) {
  std::vector<std::string> points;
  for (const MountEntry& m : mounts) points.push_back(m.mountPoint);
  return points;
}

// A container-like table: an overlay root, kernel interfaces, stacked and hidden mounts, a
// bind-mounted file, and the mounts a user cares about.
constexpr const char* kMountInfo =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
    "27 1 0:44 / / rw,relatime master:1 - overlay overlay rw,lowerdir=/a,upperdir=/b\n"
    "25 23 0:23 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
    "30 25 0:27 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
    "26 23 0:24 / /dev/pts rw - devpts devpts rw\n"
    "31 22 0:28 / /sys/fs/cgroup rw shared:4 - cgroup2 cgroup2 rw\n"
    "40 27 0:30 / /tmp rw - tmpfs tmpfs rw\n"
    "41 27 7:2 / /snap/core/123 ro - squashfs /dev/loop2 ro\n"
    "42 27 8:1 / /home rw shared:5 - ext4 /dev/sda1 rw\n"
    "43 27 8:17 / /media/me/My\\040Stick rw - vfat /dev/sdb1 rw\n"
    "44 27 0:50 / /mnt/share rw - cifs //nas/media rw\n"
    "45 27 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
    "46 27 8:2 / /mnt/hidden rw - ext4 /dev/sda2 rw\n"
    "47 27 0:51 / /mnt/hidden rw - tmpfs tmpfs rw\n"
    "48 27 8:3 / /mnt/back rw - ext4 /dev/sda3 rw\n"
    "49 27 0:52 / /mnt/back rw - ext4 /dev/sda4 rw\n"
    "garbage line without fields\n"
    "50 27 x:y / /bad rw - ext4 /dev/sda9 rw\n"
    "51 27 8:5 / /no-dash rw ext4 /dev/sda5 rw\n";

TEST(MountTable, ParsesFieldsAndUndoesEscapes) {
  const std::vector<MountEntry> mounts = parseMountInfo(kMountInfo);
  // The table has 20 lines and the last three are dropped: one without fields, one whose device is
  // x:y, and one with no dash. Entries keep the table's order, which the indexes below rely on.
  ASSERT_EQ(mounts.size(), 17u);
  const MountEntry& stick = mounts[10];
  EXPECT_EQ(stick.mountPoint, "/media/me/My Stick");
  EXPECT_EQ(stick.fsType, "vfat");
  EXPECT_EQ(stick.source, "/dev/sdb1");
  EXPECT_EQ(stick.major, 8u);
  EXPECT_EQ(stick.minor, 17u);
  // Optional fields before the dash do not shift the type and source.
  EXPECT_EQ(mounts[2].fsType, "overlay");
  // The /home line carries shared:5 before its dash, so this fails if the source is found by
  // counting fields from the start.
  EXPECT_EQ(mounts[9].source, "/dev/sda1");
  // Escapes are a backslash and three octal digits: 134 is a backslash and 011 a tab. The line
  // also has no feed at its end and must still be parsed.
  EXPECT_EQ(parseMountInfo("1 2 3:4 / /a\\134b\\011c rw - ext4 x rw")[0].mountPoint, "/a\\b\tc");
}

// The tmpfs on /dev/shm is listed while the one on /tmp is not, so the type alone does not decide.
// /mnt/hidden goes missing because the tmpfs mounted later covers its ext4 disk.
TEST(MountTable, ListsRootFirstThenRealMountsOnly) {
  const std::vector<MountEntry> listed = selectListedMounts(parseMountInfo(kMountInfo));
  EXPECT_EQ(mountPoints(listed),
            (std::vector<std::string>{"/", "/dev/shm", "/home", "/media/cd", "/media/me/My Stick",
                                      "/mnt/back", "/mnt/share"}));
  // The later of two mounts on one point is the one that is visible.
  EXPECT_EQ(listed[5].source, "/dev/sda4");
  // Without "/" in the table it is still the first drive.
  EXPECT_EQ(
      mountPoints(selectListedMounts(parseMountInfo("42 27 8:1 / /home rw - ext4 /dev/sda1 rw\n"))),
      (std::vector<std::string>{"/", "/home"}));
}

TEST(MountTable, KindComesFromTypeAndDevice) {
  struct Case {
    const char* type;
    BlockDeviceFacts device;
    DriveKind kind;
  };
  // Several rows set two hints against each other: a vfat device both removable and external is
  // Removable, and udf on a removable device is still Optical. An ext4 type yields to the device's
  // optical or ram flag.
  const std::vector<Case> cases = {
      {"ext4", {}, DriveKind::Fixed},
      {"ext4", {.external = true}, DriveKind::ExternalFixed},
      {"vfat", {.removable = true, .external = true}, DriveKind::Removable},
      {"iso9660", {}, DriveKind::Optical},
      {"udf", {.removable = true}, DriveKind::Optical},
      {"ext4", {.optical = true}, DriveKind::Optical},
      {"cifs", {}, DriveKind::Network},
      {"smb3", {}, DriveKind::Network},
      {"nfs4", {}, DriveKind::Network},
      {"fuse.sshfs", {}, DriveKind::Network},
      {"fuse.gvfsd-fuse", {}, DriveKind::Network},
      {"tmpfs", {}, DriveKind::Ram},
      {"ext4", {.ram = true}, DriveKind::Ram},
  };
  for (const Case& c : cases) {
    MountEntry mount;
    mount.fsType = c.type;
    EXPECT_EQ(driveKindOf(mount, c.device), c.kind) << c.type;
  }
}

// A cifs source gains the smb: scheme in front of its slashes, while an nfs source is already the
// name to show and stays as it is.
TEST(MountTable, NetworkNames) {
  MountEntry smb{"/mnt/share", "cifs", "//nas/media", 0, 50};
  EXPECT_EQ(remoteNameOf(smb), "smb://nas/media");
  MountEntry nfs{"/mnt/nfs", "nfs4", "server:/export", 0, 51};
  EXPECT_EQ(remoteNameOf(nfs), "server:/export");
}

TEST(VolumeRoot, DeepestMountContainingWholeComponents) {
  const std::vector<std::string> roots = {"/", "/tmp", "/mnt/a", "/mnt/a/b"};
  struct Case {
    const char* path;
    const char* root;
  };
  // "/tmpdata/x" begins with the letters of "/tmp" but is not inside it, so it falls to "/";
  // likewise "/mnt/a/bc" belongs to "/mnt/a" and not to "/mnt/a/b". A path that is relative or
  // empty has no root.
  for (const Case& c : std::vector<Case>{{"/tmpdata/x", "/"},
                                         {"/tmp", "/tmp"},
                                         {"/tmp/x/y", "/tmp"},
                                         {"/mnt/a/b/c", "/mnt/a/b"},
                                         {"/mnt/a/bc", "/mnt/a"},
                                         {"/", "/"},
                                         {"relative/path", ""},
                                         {"", ""}}) {
    EXPECT_EQ(deepestContainingRoot(c.path, roots), c.root) << c.path;
  }
}

TEST(VolumeRoot, LiveTable) {
  const std::vector<LogicalDrive> drives = listDrives();
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives.front().root, "/");
  // Dot-dot components and a trailing slash must not alter the answer.
  EXPECT_EQ(volumeRoot("/usr/share/doc"), volumeRoot("/usr/share/../share/doc/"));
  EXPECT_EQ(volumeRoot("/"), "/");
  EXPECT_TRUE(isVolumeRoot("/"));
  EXPECT_TRUE(volumeRoot("some/relative").empty());
  EXPECT_FALSE(isVolumeRoot(""));
  for (const LogicalDrive& drive : drives) {
    EXPECT_TRUE(isVolumeRoot(drive.root)) << drive.root;
    // For the drive "/" this asks about "//deeper/still", so a doubled slash has to be accepted
    // too.
    EXPECT_EQ(volumeRoot(drive.root + "/deeper/still"), drive.root);
    if (drive.root == "/dev/shm") {
      EXPECT_EQ(drive.kind, DriveKind::Ram);
    }
  }
  EXPECT_EQ(listVolumes().size(), drives.size());
}

// Gives the bytes df reports as available, or -1 when df cannot be started or prints no number.
std::int64_t dfAvailable(const std::string& path) {
  const std::string command = "df -B1 --output=avail '" + path + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[256];
  std::int64_t value = -1;
  while (std::fgets(line, sizeof line, pipe)) {
    char* end = nullptr;
    const long long parsed = std::strtoll(line, &end, 10);
    // The column heading holds no number, so strtoll stops where it began and the line is passed
    // over.
    if (end != line) value = parsed;
  }
  ::pclose(pipe);
  return value;
}

// Other processes write to the disk all the while, so readings of its free space are judged
// against two of another reader taken just before and just after them: each must lie between
// those two, as the same figure read at a moment in between does. The disk moving back and
// forth within one try can put a right reading outside, so a try that fails is made again;
// twenty that all fail show a wrong figure. A reading below 0 is one that failed.
::testing::AssertionResult betweenReadings(
    const std::function<std::int64_t()>& around,
    const std::function<std::vector<std::int64_t>()>& readings) {
  std::string last;
  for (int attempt = 0; attempt < 20; ++attempt) {
    // The order matters: the readings under test must be taken between these two, or the bounds
    // say nothing about them.
    const std::int64_t before = around();
    const std::vector<std::int64_t> read = readings();
    const std::int64_t after = around();
    // Without both bounds there is nothing to compare with, so this fails at once instead of
    // trying again.
    if (before < 0 || after < 0) return ::testing::AssertionFailure() << "no reading to judge by";
    bool inside = true;
    last = "between " + std::to_string(before) + " and " + std::to_string(after) + ":";
    for (const std::int64_t value : read) {
      // Space may shrink or grow during a try, hence min and max. With 1000 before and 900 after,
      // 950 passes and 899 fails. A failed reading of -1 is also outside, since both bounds are at
      // least 0 here.
      inside = inside && value >= std::min(before, after) && value <= std::max(before, after);
      last += " " + std::to_string(value);
    }
    if (inside) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the last try read " << last;
}

// What freeSpace reads for the path; -1 when it fails.
std::int64_t freeBytesAt(const std::string& path) {
  std::int64_t bytes = -1;
  // Goes by the returned flag, so a failure becomes the -1 that betweenReadings rejects.
  return freeSpace(fromFileName(path), bytes) ? bytes : -1;
}

TEST(FreeSpace, AgreesWithDf) {
  const VolumeFacts facts = readVolumeFacts("/");
  EXPECT_EQ(facts.state, VolumeFacts::kRead);
  EXPECT_GT(facts.totalBytes, 0u);
  EXPECT_LE(facts.freeBytes, facts.totalBytes);
  EXPECT_TRUE(facts.remoteName.empty());
  EXPECT_TRUE(betweenReadings([] { return dfAvailable("/"); },
                              [] {
                                // Both ways of asking are read within one pair of df readings, so
                                // a single try has to satisfy both.
                                return std::vector<std::int64_t>{
                                    freeBytesAt("/"),
                                    static_cast<std::int64_t>(readVolumeFacts("/").freeBytes)};
                              }));
}

TEST(FreeSpace, MissingPathsAskTheirNearestAncestor) {
  test::TempDir dir;
  EXPECT_TRUE(betweenReadings(
      [&] { return freeBytesAt(dir.path()); },
      [&] { return std::vector<std::int64_t>{freeBytesAt(dir / "not/yet/there")}; }));

  // An arbitrary starting value shows that a failed call leaves its output alone. An empty path
  // fails, unlike the missing one above, which is answered by the folder that would hold it.
  std::int64_t untouched = 42;
  EXPECT_FALSE(freeSpace("", untouched));
  EXPECT_EQ(untouched, 42);
  EXPECT_EQ(readVolumeFacts("").state, VolumeFacts::kUnreadable);
}

}  // namespace
}  // namespace tsl
