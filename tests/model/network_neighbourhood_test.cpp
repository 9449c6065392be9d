/*
 * Checks how computers and their shares on the network are found and opened. The first two tests
 * need no server: they take the server out of a path, and gather computers from a faked mount
 * folder and a list of visited places. The other two run in a network sandbox, one receiving hosts
 * as discovery finds them, the other listing shares and then trying access with no, wrong and
 * right credentials.
 */
#include "model/network_neighbourhood.h"
#include "model/share_listing.h"
#include "platform/smb_client.h"
#include "support/net_sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace tsl {
namespace {

using namespace std::chrono_literals;

// The share and folder are cut off and the spelling of the name is kept, while "//box" is
// rewritten to the smb form. A local path, a backslash path, a name holding "@" and ".." as a name
// give an empty result.
TEST(NetworkNeighbourhood, ServerOfAPlaceIsItsSmbServer) {
  const std::pair<const char*, const char*> cases[] = {
      {"smb://nas/data/dir", "smb://nas"},
      {"smb://nas", "smb://nas"},
      {"smb://NAS.local/", "smb://NAS.local"},
      {"//box/share", "smb://box"},
      {"/home/user", ""},
      {"\\\\box\\share", ""},
      {"smb://ev@il/share", ""},
      {"smb://../share", ""},
      {"", ""},
  };
  for (const auto& [path, server] : cases) EXPECT_EQ(serverOfUncPath(path), server) << path;
}

TEST(NetworkNeighbourhood, MountedSharesAndVisitedPlacesGiveEachComputerOnce) {
  // GVfs's FUSE folder, faked: a mounted share of "nas".
  char runtime[] = "/tmp/tsl-neigh-XXXXXX";
  // mkdtemp writes the final name into the array, which is why it is not a constant string.
  ASSERT_NE(::mkdtemp(runtime), nullptr);
  const std::string gvfs = std::string(runtime) + "/gvfs";
  const std::string mount = gvfs + "/smb-share:server=nas,share=data";
  ASSERT_EQ(::mkdir(gvfs.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied before the variable is changed, since the pointer from getenv may no longer be valid
  // after setenv.
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  // Two spellings of "nas" and two places on "box" go in, along with a local path and a name with
  // a control character, which give no computer.
  const std::vector<NetworkHost> hosts =
      enumerateNetworkResources({"smb://NAS.local/other", "/home/user", "smb://box/a", "//box/b",
                                 "smb://bad/host/..", "smb://ev\x01il/x"});
  // The environment and the folders are put back before the results are checked, so a failed check
  // leaves nothing behind for later tests.
  if (saved)
    ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  ::rmdir(mount.c_str());
  ::rmdir(gvfs.c_str());
  ::rmdir(runtime);

  std::vector<std::pair<wxString, wxString>> got;
  for (const NetworkHost& host : hosts)
    if (host.name != "bad") got.emplace_back(host.name, host.serverPath);
  // nas comes from the mount and keeps its first spelling; NAS.local is the same computer.
  const std::vector<std::pair<wxString, wxString>> want{{"nas", "smb://nas"}, {"box", "smb://box"}};
  EXPECT_EQ(got, want);
}

TEST(NetworkNeighbourhood, DiscoveryDeliversTheAnnouncedServerOnceAsItIsFound) {
  if (test::rerunInNetSandbox()) return;
  const test::NetSandbox box = test::netSandbox();
  TSL_NEED_NET_DAEMON(box.avahiProblem, "avahi-daemon");
  // The sandbox's server is announced twice (by Samba and by a service file): one computer.
  auto control = std::make_shared<JobControl>();
  // Declared outside the callback, which adds to it on each delivery.
  std::vector<NetworkHost> found;
  discoverSmbHosts(
      [&](const NetworkHost& host) {
        found.push_back(host);
        control->cancel = true;  // delivered while the scan runs, not at its end
      },
      CancelToken(control), 30s);
  ASSERT_EQ(found.size(), 1u);
  // The name shown may be whatever was announced, so it only has to be non-empty; the path must
  // lead to the sandbox's address.
  EXPECT_EQ(found[0].serverPath, wxString("smb://" + box.host));
  EXPECT_FALSE(found[0].name.empty());
}

TEST(NetworkNeighbourhood, SharesListAndTheProtectedOneWantsASignIn) {
  if (test::rerunInNetSandbox()) return;
  const test::NetSandbox box = test::netSandbox();
  TSL_NEED_NET_DAEMON(box.smbdProblem, "smbd");
  const NetworkHost host{"server", wxString("smb://" + box.host)};
  std::vector<NetworkShare> shares;
  // A marker text, to show that a successful listing leaves the message alone.
  wxString message = "untouched";
  ASSERT_EQ(listShares(host, shares, message), ShareListing::Listed) << message;
  ASSERT_EQ(shares.size(), 2u);
  EXPECT_EQ(shares[0].name, wxString(box.userShare));
  EXPECT_EQ(shares[0].path, wxString("smb://" + box.host + "/" + box.userShare));
  EXPECT_EQ(shares[1].path, wxString("smb://" + box.host + "/" + box.guestShare));
  EXPECT_EQ(message, "untouched");

  // A guest is turned away without a message; a wrong sign-in says why; the right one enters.
  message.clear();
  // Nothing is remembered for this host yet, so the attempt is made as a guest.
  EXPECT_EQ(checkShareAccess(shares[0], message), ShareListing::NeedsSignIn);
  EXPECT_TRUE(message.empty());
  // Credentials are remembered by host and picked up by the next access check; the second call
  // replaces the wrong ones.
  rememberSmbCredentials(box.host, SmbCredentials(box.user, "", "wrong"));
  EXPECT_EQ(checkShareAccess(shares[0], message), ShareListing::NeedsSignIn);
  EXPECT_FALSE(message.empty());
  rememberSmbCredentials(box.host, SmbCredentials(box.user, "", box.password));
  message.clear();
  EXPECT_EQ(checkShareAccess(shares[0], message), ShareListing::Listed) << message;
  // Remembered credentials outlive the check, so they are removed for whatever runs next.
  forgetSmbCredentials(box.host);

  // A computer that is not there fails with the system's text.
  const NetworkHost missing{"gone", "smb://no-such-host.invalid"};
  EXPECT_EQ(listShares(missing, shares, message), ShareListing::Failed);
  EXPECT_FALSE(message.empty());
  // The list still held two shares from the first call, so a failed listing has to empty it.
  EXPECT_TRUE(shares.empty());
}

}  // namespace
}  // namespace tsl
