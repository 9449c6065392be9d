// Share listing and sign-in against the Samba server of the network sandbox
// (tests/support/net-sandbox).
#include "platform/smb_client.h"
#include "support/net_sandbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tsl {
namespace {

using namespace std::chrono_literals;

// Skips unless smbd runs in the sandbox and libsmbclient loads.
#define TSL_NEED_SMB(box)                         \
  TSL_NEED_NET_DAEMON((box).smbdProblem, "smbd"); \
  do {                                            \
    std::string why_;                             \
    if (!smbClientAvailable(&why_)) {             \
      test::noteNetSandboxSkip(why_);             \
      GTEST_SKIP() << why_;                       \
    }                                             \
  } while (0)

TEST(NetworkShares, AGuestListsTheDiskSharesSorted) {
  if (test::rerunInNetSandbox()) return;
  const test::NetSandbox box = test::netSandbox();
  TSL_NEED_SMB(box);
  std::vector<std::string> shares{"stale"};
  const NetResult result = listSmbShares(box.host, SmbCredentials(), shares, 20s);
  ASSERT_TRUE(result.ok) << result.error;
  // Both disk shares, sorted, and not the server's IPC$.
  EXPECT_EQ(shares, (std::vector<std::string>{box.userShare, box.guestShare}));
}

TEST(NetworkShares, TheProtectedShareTakesOnlyTheRightPassword) {
  if (test::rerunInNetSandbox()) return;
  const test::NetSandbox box = test::netSandbox();
  TSL_NEED_SMB(box);
  struct Try {
    const char* what;
    SmbCredentials credentials;
    bool ok;
  };
  const Try tries[] = {
      {"guest", SmbCredentials(), false},
      {"wrong password", SmbCredentials(box.user, "", box.password + "x"), false},
      {"unknown user", SmbCredentials("nobody-here", "", box.password), false},
      {"right password", SmbCredentials(box.user, "", box.password), true},
  };
  for (const Try& t : tries) {
    const NetResult result = checkSmbShare(box.host, box.userShare, t.credentials, 20s);
    EXPECT_EQ(result.ok, t.ok) << t.what << ": " << result.error;
    if (!t.ok) {
      // A refusal asks for a sign-in and says why, never with the password in it.
      EXPECT_TRUE(result.needsSignIn) << t.what << ": " << result.error;
      EXPECT_FALSE(result.error.empty()) << t.what;
      EXPECT_EQ(result.error.find(box.password), std::string::npos) << t.what;
    }
  }
  // The guest share lets a guest in.
  const NetResult guest = checkSmbShare(box.host, box.guestShare, SmbCredentials(), 20s);
  EXPECT_TRUE(guest.ok) << guest.error;
}

TEST(NetworkShares, AServerThatNeverAnswersTimesOut) {
  if (test::rerunInNetSandbox()) return;
  const test::NetSandbox box = test::netSandbox();
  TSL_NEED_SMB(box);
  // 127.0.0.2 is on the sandbox's loopback too: the kernel completes the connection from the
  // listen queue, and nothing ever reads or answers.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(445);
  ASSERT_EQ(::inet_pton(AF_INET, "127.0.0.2", &address.sin_addr), 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 16), 0);

  std::vector<std::string> shares;
  const auto start = std::chrono::steady_clock::now();
  const NetResult result = listSmbShares("127.0.0.2", SmbCredentials(), shares, 2s);
  const auto took = std::chrono::steady_clock::now() - start;
  ::close(listener);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
  EXPECT_TRUE(shares.empty());
  // Bounded by the time-out (with room for a busy machine), not by the server.
  EXPECT_LT(took, 30s);
}

TEST(NetworkShares, UnsafeOrUnknownHostsFailWithAReason) {
  if (test::rerunInNetSandbox()) return;
  const test::NetSandbox box = test::netSandbox();
  TSL_NEED_SMB(box);
  std::vector<std::string> shares;
  for (const char* host : {"ev/il", "user@host", "..", "no-such-host.invalid"}) {
    const NetResult result = listSmbShares(host, SmbCredentials(), shares, 5s);
    EXPECT_FALSE(result.ok) << host;
    EXPECT_FALSE(result.error.empty()) << host;
  }
}

TEST(NetworkShares, RememberedCredentialsAreKeyedByComputer) {
  rememberSmbCredentials("NAS.local.", SmbCredentials("joe", "WG", "pw"));
  SmbCredentials found;
  ASSERT_TRUE(rememberedSmbCredentials("nas", found));
  EXPECT_EQ(found.user, "joe");
  EXPECT_EQ(found.domain, "WG");
  EXPECT_EQ(found.password, "pw");
  EXPECT_FALSE(rememberedSmbCredentials("other", found));
  forgetSmbCredentials("nas.local");
  EXPECT_FALSE(rememberedSmbCredentials("nas", found));
  // A wiped record keeps no password.
  found.wipe();
  EXPECT_TRUE(found.password.empty());
}

}  // namespace
}  // namespace tsl
