// Mounting the network sandbox's shares through GVfs (tests/support/net-sandbox).
#include "platform/network_mount.h"
#include "support/net_sandbox.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tsl {
namespace {

using namespace std::chrono_literals;

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the helper and the test would run on. The server is checked first, then GIO's support, and
// the reason for the second skip is also noted with the sandbox helper.
#define TSL_NEED_GVFS_SMB(box)                                                      \
  TSL_NEED_NET_DAEMON((box).smbdProblem, "smbd");                                   \
  do {                                                                              \
    if (!mountTestGvfsHasSmb()) {                                                   \
      const std::string why_ = "GIO has no smb:// support (gvfs-backends missing)"; \
      test::noteNetSandboxSkip(why_);                                               \
      GTEST_SKIP() << why_;                                                         \
    }                                                                               \
  } while (0)

bool mountTestGvfsHasSmb() {
  // GIO returns an array that ends with a null pointer, which is what stops the loop.
  const gchar* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
  for (; schemes && *schemes; ++schemes)
    if (std::string(*schemes) == "smb") return true;
  return false;
}

struct MountOutcome {
  NetResult result;
  std::string path;
};

// Mounts and waits for the answer, running the main context as the GUI thread would.
std::optional<MountOutcome> mountAndWait(const std::string& host, const std::string& share,
                                         const MountPasswordAsker& ask) {
  // Stays empty until the callback fires, so an empty return value means that no answer came, as
  // opposed to an answer that reports failure.
  std::optional<MountOutcome> outcome;
  mountSmbShare(host, share, ask, 60s, [&](const NetResult& result, const std::string& path) {
    outcome = MountOutcome{result, path};
  });
  // Longer than the 60 seconds given to the mount, so that its own timeout can be reported first.
  // The loop drives the main context because the callback arrives through it, and TRUE makes each
  // iteration sleep until there is work instead of spinning.
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (!outcome && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  return outcome;
}

std::vector<std::string> mountTestNames(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, which then fails the comparison in the
  // calling test.
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* item = ::readdir(dir))
      if (std::string(item->d_name) != "." && std::string(item->d_name) != "..")
        names.push_back(item->d_name);
    ::closedir(dir);
  }
  // readdir returns entries in no particular order, so they are sorted to be comparable with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NetworkMount, TheGuestShareMountsAtALocalFolderWhoseFilesList) {
  if (test::rerunInNetSandbox()) return;
  const test::NetSandbox box = test::netSandbox();
  TSL_NEED_GVFS_SMB(box);
  int asked = 0;
  const auto outcome = mountAndWait(box.host, box.guestShare, [&](const MountPasswordRequest& r) {
    ++asked;
    EXPECT_TRUE(r.anonymousAllowed);
    // Empty credentials are still an answer, here the anonymous login. Returning no value at all
    // would mean giving up, as the last test does.
    return std::optional<SmbCredentials>(SmbCredentials());
  });
  ASSERT_TRUE(outcome) << "the mount never answered";
  ASSERT_TRUE(outcome->result.ok) << outcome->result.error;
  ASSERT_FALSE(outcome->path.empty());
  EXPECT_EQ(mountTestNames(outcome->path), std::vector<std::string>{"readme.txt"});
  std::ifstream in(outcome->path + "/readme.txt");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "hello from the guest share");
  // A file written through the mount lands on the server.
  std::ofstream(outcome->path + "/written.txt") << "from the panel\n";
  // The temporary stream closed the file at the end of its statement. The listing then reads the
  // server's own folder rather than the mount, so the mount cannot vouch for itself.
  EXPECT_EQ(mountTestNames(box.guestDir), (std::vector<std::string>{"readme.txt", "written.txt"}));
  // Unmounting is part of the test, and it also keeps the share from staying mounted for whatever
  // runs next.
  EXPECT_TRUE(unmountSmbShare(box.host, box.guestShare, 30s).ok);
}

TEST(NetworkMount, TheProtectedShareAsksAgainUntilThePasswordIsRight) {
  if (test::rerunInNetSandbox()) return;
  const test::NetSandbox box = test::netSandbox();
  TSL_NEED_GVFS_SMB(box);
  std::vector<int> attempts;
  const auto outcome = mountAndWait(box.host, box.userShare, [&](const MountPasswordRequest& r) {
    // The password is picked by the number of calls made so far, not by r.attempt: after this push
    // the size is 1 on the first call, which gives "wrong", and 2 on the next, which gives the
    // real one.
    attempts.push_back(r.attempt);
    // First a wrong password, then the right one.
    const std::string password = attempts.size() == 1 ? "wrong" : box.password;
    return std::optional<SmbCredentials>(SmbCredentials(box.user, "", password));
  });
  ASSERT_TRUE(outcome) << "the mount never answered";
  ASSERT_TRUE(outcome->result.ok) << outcome->result.error;
  // At least two calls prove that the wrong password was turned down and asked for again within
  // the same mount.
  EXPECT_GE(attempts.size(), 2u);
  EXPECT_EQ(mountTestNames(outcome->path), std::vector<std::string>{"notes.txt"});
  EXPECT_TRUE(unmountSmbShare(box.host, box.userShare, 30s).ok);
}

TEST(NetworkMount, GivingUpOnThePasswordFailsTheMount) {
  if (test::rerunInNetSandbox()) return;
  const test::NetSandbox box = test::netSandbox();
  TSL_NEED_GVFS_SMB(box);
  // Attempts count from 0. Attempt 0 answers with empty credentials, the protected share turns
  // them down, and attempt 1 returns no value, which must end the mount.
  const auto outcome = mountAndWait(box.host, box.userShare, [](const MountPasswordRequest& r) {
    // Anonymous first, as the program does; then the user cancels.
    return r.attempt == 0 ? std::optional<SmbCredentials>(SmbCredentials()) : std::nullopt;
  });
  ASSERT_TRUE(outcome) << "the mount never answered";
  // Giving up is still answered: the callback runs with a failed result and an empty path.
  EXPECT_FALSE(outcome->result.ok);
  EXPECT_TRUE(outcome->path.empty());
}

}  // namespace
}  // namespace tsl
