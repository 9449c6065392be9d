/*
 * Tests the model behind the list of drives, network computers and shares, and the functions that
 * make its labels and keys. A default model lists the mounts at once and takes their volume facts
 * later, one root at a time; computers are added below the drives. A model made for one host
 * starts empty and waits for its shares or an error. The mount checks compare with the machine's
 * real drive list, so they expect no mount to come or go while they run.
 */
#include "model/drive_list_model.h"

#include "core/format_size.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

// The defaults leave out whatever a case does not need: no label, no remote name and sizes of 0.
VolumeFacts facts(std::int32_t state, const char* label = "", const char* remote = "",
                  std::uint64_t total = 0, std::uint64_t free = 0) {
  VolumeFacts f;
  f.state = state;
  f.label = label;
  f.remoteName = remote;
  f.totalBytes = total;
  f.freeBytes = free;
  return f;
}

// The remote name wins over the label, and the label over the name of the kind. A remote path is
// split at its last part: "srv:/export/home" gives "home (srv:/export)". A server without a share
// has nothing to split off and is shown whole.
TEST(DriveLabel, NamesTheMountPointAfterRemoteNameLabelOrKind) {
  // Carries a label as well, to show that the remote name is preferred.
  const VolumeFacts smbShare = facts(0, "ignored", "smb://srv/home");
  const VolumeFacts smbServer = facts(0, "", "smb://srv");
  const VolumeFacts cifsRaw = facts(0, "", "//srv/home");
  const VolumeFacts nfs = facts(0, "", "srv:/export/home");
  const VolumeFacts labelled = facts(0, "System");
  const VolumeFacts plain = facts(1);
  const struct {
    const char* root;
    int kind;
    const VolumeFacts* facts;
    const char* expected;
  } cases[] = {
      {"/mnt/h", 4, &smbShare, "home (smb://srv) (/mnt/h)"},
      {"/mnt/h", 4, &smbServer, "smb://srv (/mnt/h)"},
      {"/mnt/h", 4, &cifsRaw, "home (//srv) (/mnt/h)"},
      {"/mnt/n", 4, &nfs, "home (srv:/export) (/mnt/n)"},
      {"/", 0, &labelled, "System (/)"},
      {"/", 0, &plain, "Local Disk (/)"},
      {"/", 0, nullptr, "Local Disk (/)"},
      {"/media/usb", 1, nullptr, "Local Disk (/media/usb)"},
      {"/media/usb", 2, nullptr, "Removable Disk (/media/usb)"},
      {"/media/cdrom", 3, nullptr, "CD Drive (/media/cdrom)"},
      {"/mnt/n", 4, nullptr, "Network Drive (/mnt/n)"},
      {"/dev/shm", 5, nullptr, "RAM Disk (/dev/shm)"},
      {"/x", 9, nullptr, "Drive (/x)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(driveLabel(c.root, c.kind, c.facts), wxString::FromUTF8(c.expected)) << c.expected;
  // These kinds belong to rows that are not mounts, so only their names are tested.
  EXPECT_EQ(driveKindName(6), "Computer");
  EXPECT_EQ(driveKindName(7), "Network Share");
}

TEST(DriveListModel, ListsTheMountsAndTakesTheirFacts) {
  DriveListModel model;
  const auto drives = listDrives();
  // Row 0 is read below, so an empty list must end the test here.
  ASSERT_FALSE(drives.empty());
  ASSERT_EQ(model.rowCount(), drives.size());
  EXPECT_EQ(model.row(0).root, "/");
  // Until facts arrive, the name is made from the kind and the root alone.
  EXPECT_EQ(model.entry(0).name, driveLabel("/", static_cast<int>(drives[0].kind), nullptr));
  EXPECT_TRUE(model.entry(0).isDirectory);
  EXPECT_EQ(model.entry(0).modified, kUnknownTime);
  EXPECT_FALSE(model.row(0).factsKnown);
  // Facts not yet asked for look like unreadable ones; the flag checked above tells the two apart.
  EXPECT_EQ(model.row(0).facts.state, VolumeFacts::kUnreadable);
  EXPECT_TRUE(DriveListModel::freeSpaceText(model.row(0)).empty());
  EXPECT_EQ(model.title(), "Drives");
  EXPECT_TRUE(model.path().empty());
  EXPECT_EQ(model.driveRoots().front(), "/");
  EXPECT_EQ(model.findDrive("/"), 0);
  EXPECT_EQ(model.findDrive("/no/such/mount"), -1);

  // A drive can be entered, yet it has no full path to act on as a file would.
  EXPECT_EQ(model.enterPath(0), "/");
  EXPECT_TRUE(model.fullPath(0).empty());
  EXPECT_TRUE(model.parentPath().empty());
  // A row past the end gives an empty path.
  EXPECT_TRUE(model.enterPath(model.rowCount()).empty());
  const ModelCapabilities caps = model.capabilities();
  EXPECT_FALSE(caps.copyOut || caps.remove || caps.modify || caps.create || caps.acceptNew);
  EXPECT_FALSE(model.appliesFilters());

  // The result tells whether a row has that root; an unknown root, as further down, changes
  // nothing and gives false.
  EXPECT_TRUE(model.applyVolumeFacts("/", facts(0, "System", "", 500000, 20000)));
  EXPECT_EQ(model.entry(0).name, "System (/)");
  // The size column shows the total, not the free space.
  EXPECT_EQ(model.entry(0).size, 500000u);
  EXPECT_EQ(DriveListModel::freeSpaceText(model.row(0)),
            formatByteSize(20000) + " free of " + formatByteSize(500000));
  EXPECT_FALSE(model.applyVolumeFacts("/no/such/mount", facts(0)));

  // State 1 gives no free-space text, and since these facts carry no label, the name goes back to
  // the one made from the kind.
  model.applyVolumeFacts("/", facts(1));
  EXPECT_TRUE(DriveListModel::freeSpaceText(model.row(0)).empty());
  EXPECT_EQ(model.entry(0).name, driveLabel("/", static_cast<int>(drives[0].kind), nullptr));
  // State 2 is shown to the user as text rather than left blank.
  model.applyVolumeFacts("/", facts(2));
  EXPECT_EQ(DriveListModel::freeSpaceText(model.row(0)), "Unavailable");

  // Only the empty path belongs to this model. Any other is refused and the rows stay as they are.
  EXPECT_FALSE(model.load("/home"));
  EXPECT_EQ(model.rowCount(), drives.size());
  EXPECT_TRUE(model.load(""));
  // A successful load lists the mounts anew and forgets the facts, which have to be applied again.
  EXPECT_FALSE(model.row(0).factsKnown);
}

TEST(DriveListModel, ComputersFollowTheDrivesInNameOrder) {
  DriveListModel model;
  // Computers come after the drives, so their rows are counted from here whatever the machine has
  // mounted.
  const size_t drives = model.rowCount();
  EXPECT_TRUE(model.addHost({"beta", "smb://B1"}));
  EXPECT_TRUE(model.addHost({"Alpha", "smb://A1"}));
  EXPECT_TRUE(model.addHost({"alpha", "smb://A2"}));
  EXPECT_TRUE(model.addHost({"NAS", "smb://NAS"}));
  // Refused although the name differs: "nas.local" and "NAS" lead to the same host key.
  EXPECT_FALSE(model.addHost({"other name", "smb://nas.local"}));
  ASSERT_EQ(model.rowCount(), drives + 4);
  EXPECT_EQ(model.computerCount(), 4u);
  // Case is ignored, so Alpha and alpha stand together before beta.
  const char* expected[] = {"Alpha", "alpha", "beta", "NAS"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(model.entry(drives + i).name, expected[i]);
    EXPECT_EQ(model.row(drives + i).kind, DriveRow::kComputer);
    // A computer has no local path to enter.
    EXPECT_TRUE(model.enterPath(drives + i).empty());
  }
  EXPECT_EQ(model.rowKey(drives), "smb://A1");
  // Row keys are found whatever their case.
  EXPECT_EQ(model.findRow("SMB://a2"), static_cast<int>(drives + 1));
  // An empty key matches no row.
  EXPECT_EQ(model.findRow(""), -1);
  EXPECT_EQ(model.findRow("smb://nobody"), -1);
  EXPECT_TRUE(model.rowKey(model.rowCount()).empty());
  // A row past the end reads as a default one, a drive with no root, so callers need no range
  // check of their own.
  EXPECT_EQ(model.row(model.rowCount()).kind, DriveRow::kDrive);
  EXPECT_TRUE(model.row(model.rowCount()).root.empty());

  const auto hosts = model.hosts();
  ASSERT_EQ(hosts.size(), 4u);
  EXPECT_EQ(hosts[3].name, "NAS");
  EXPECT_EQ(hosts[3].serverPath, "smb://NAS");

  // Shares belong to the model of a single host; here they are ignored.
  model.setShares({{"x", "smb://NAS/x"}});
  EXPECT_EQ(model.rowCount(), drives + 4);
  EXPECT_EQ(model.shareCount(), 0u);
}

TEST(DriveListModel, HostModeListsSharesWhenTheyArrive) {
  // Made for one host, the model lists that host's shares in place of drives and computers.
  DriveListModel model(NetworkHost{"NAS", "smb://NAS"});
  EXPECT_TRUE(model.hostMode());
  EXPECT_EQ(model.title(), "smb://NAS");
  EXPECT_EQ(model.rowCount(), 0u);
  EXPECT_EQ(model.shareState(), DriveListModel::kSharesAsking);
  // Loading is refused even for the empty path, which a model of drives accepts.
  EXPECT_FALSE(model.load(""));
  EXPECT_FALSE(model.addHost({"other", "smb://other"}));

  model.setShareError("Access denied");
  EXPECT_EQ(model.shareState(), DriveListModel::kSharesFailed);
  EXPECT_EQ(model.shareMessage(), "Access denied");

  // A listing that arrives after an error replaces it and clears its message.
  model.setShares({{"data", "smb://NAS/data"}, {"odd", "//NAS/odd"}});
  EXPECT_EQ(model.shareState(), DriveListModel::kSharesListed);
  EXPECT_TRUE(model.shareMessage().empty());
  ASSERT_EQ(model.rowCount(), 2u);
  EXPECT_EQ(model.shareCount(), 2u);
  EXPECT_EQ(model.entry(0).name, "data");
  EXPECT_EQ(model.enterPath(0), "smb://NAS/data");
  EXPECT_TRUE(model.enterPath(1).empty());
  EXPECT_EQ(model.rowKey(1), "//NAS/odd");

  // An error that comes after the shares does not take their rows away.
  model.setShareError("gone");
  EXPECT_EQ(model.rowCount(), 2u);
}

// Scheme, leading slashes or backslashes, a closing slash or dot and the case are all dropped, and
// so is one ".local". Only one: "nas.local.local" keeps "nas.local".
TEST(HostKey, OneKeyForEverySpellingOfAComputer) {
  for (const char* text :
       {"\\\\NAS", "nas.local", "smb://Nas.local./", "NAS", "//nas/", "nas.local.local"})
    EXPECT_EQ(hostKey(text), wxString(std::string(text) == "nas.local.local" ? "nas.local" : "nas"))
        << text;
}

}  // namespace
}  // namespace tsl
