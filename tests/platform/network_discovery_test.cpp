// Discovery against the Avahi daemon of the network sandbox (tests/support/net-sandbox).
#include "platform/network_discovery.h"
#include "support/net_sandbox.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace tsl {
namespace {

using namespace std::chrono_literals;

// A process started for the length of one case, ended by its id.
class DiscoveryChild {
 public:
  explicit DiscoveryChild(std::vector<std::string> args) {
    std::vector<char*> argv;
    // argv holds pointers into args, which is taken by value so that the strings are writable and
    // stay alive until the spawn has returned.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawnp returns an error number and leaves the pid unspecified on failure, so -1 is put
    // back as the mark for "not started" that started() and the destructor test.
    if (::posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~DiscoveryChild() {
    // kill() with -1 signals every process the caller may signal, and with 0 its whole process
    // group, so a child that never started must not get that far.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting after the signal reaps the child, and holds the destructor until the process has
    // ended.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

TEST(NetworkDiscovery, FindsTheSandboxServerAndOnlyIt) {
  if (test::rerunInNetSandbox()) return;
  const test::NetSandbox box = test::netSandbox();
  TSL_NEED_NET_DAEMON(box.avahiProblem, "avahi-daemon");
  // The browse below happens in a namespace that has no way out.
  ASSERT_FALSE(box.ownNamespace.empty());
  ASSERT_NE(box.ownNamespace, box.outerNamespace);

  std::vector<SmbService> found;
  bool seen = false;
  CancelSource enough;
  const auto start = std::chrono::steady_clock::now();
  const NetResult result = browseSmbServices(
      [&](const SmbService& service) {
        found.push_back(service);
        seen = seen || service.instance == "Tessaline Test Server";
        // Cancelling from inside the callback is the normal way out: the browse would otherwise go
        // on for its 20 seconds. That is why the result below is expected to be both ok and
        // cancelled.
        if (seen) enough.cancel();
      },
      enough.token(), 20s);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.cancelled);
  ASSERT_TRUE(seen) << "the announced server was not found";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  // The host is compared for every service found, not just the expected one, so an announcement
  // from another machine fails the test.
  for (const SmbService& service : found) EXPECT_EQ(service.hostName, box.host) << service.instance;
}

TEST(NetworkDiscovery, HostileAnnouncementsAreRefused) {
  if (test::rerunInNetSandbox()) return;
  const test::NetSandbox box = test::netSandbox();
  TSL_NEED_NET_DAEMON(box.avahiProblem, "avahi-daemon");
  // A host name with a slash (with an address, so that it resolves) and a service name with a
  // control character, announced as any machine on the link could.
  DiscoveryChild address({"avahi-publish", "-a", "-R", "ev/il.local", "127.0.0.1"});
  DiscoveryChild slash(
      {"avahi-publish", "-s", "-H", "ev/il.local", "Slash Host", "_smb._tcp", "445"});
  DiscoveryChild bell({"avahi-publish", "-s", "-H", box.host, "Bell\aName", "_smb._tcp", "445"});
  // The three children are locals of the test, so they keep announcing during the browse and are
  // ended on every way out, a failed assertion included.
  ASSERT_TRUE(address.started() && slash.started() && bell.started());

  std::vector<SmbService> found;
  std::vector<std::string> refused;
  CancelSource enough;
  const NetResult result = browseSmbServices(
      [&](const SmbService& service) { found.push_back(service); }, enough.token(), 20s,
      [&](const std::string& why) {
        refused.push_back(why);
        // Two of the announcements are hostile, the slash host and the bell name, so the browse
        // stops at the second refusal instead of using up its time.
        if (refused.size() >= 2) enough.cancel();
      });
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_GE(refused.size(), 2u) << "the hostile announcements were not seen in time";
  // A refused announcement is reported through the second callback; what reaches the first must
  // contain neither character.
  for (const SmbService& service : found) {
    EXPECT_EQ(service.hostName.find('/'), std::string::npos);
    EXPECT_EQ(service.instance.find('\a'), std::string::npos);
  }
}

TEST(NetworkDiscovery, CancelStopsTheBrowseAtOnce) {
  if (test::rerunInNetSandbox()) return;
  const test::NetSandbox box = test::netSandbox();
  TSL_NEED_NET_DAEMON(box.avahiProblem, "avahi-daemon");
  const auto start = std::chrono::steady_clock::now();
  CancelSource cancelled;
  // Cancelled before the browse begins, so the request has to be noticed without a later change of
  // state. The 10 second bound is far below the 60 second limit, which rules out a plain timeout.
  cancelled.cancel();
  const NetResult result = browseSmbServices([](const SmbService&) {}, cancelled.token(), 60s);
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(NetworkDiscovery, WithoutADaemonTheBrowseFailsWithAReason) {
  // A bus address that leads nowhere: nothing is sent anywhere.
  const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // Copied because setenv may invalidate the pointer that getenv returned; afterwards saved only
  // tells whether the variable was set at all.
  const std::string keep = saved ? saved : "";
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tsl-no-bus", 1);
  const NetResult result =
      browseSmbServices([](const SmbService&) { ADD_FAILURE(); }, {}, std::chrono::seconds(5));
  // Put back before the checks, so later cases in this process get the original value; a variable
  // that was unset is removed rather than left empty.
  if (saved)
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", keep.c_str(), 1);
  else
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
}

TEST(NetworkDiscovery, MountedSharesComeFromTheGvfsFolder) {
  // A fake FUSE folder of GVfs: only the well-formed SMB mount names count.
  char folder[] = "/tmp/tsl-gvfs-XXXXXX";
  // mkdtemp writes the final name over the X characters, so folder must be a writable array and
  // not a pointer to a literal.
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string gvfs = std::string(folder) + "/gvfs";
  ASSERT_EQ(::mkdir(gvfs.c_str(), 0700), 0);
  // One good name and two that must be passed over: another scheme, and a server whose %2F decodes
  // to a slash, giving "ev/il".
  for (const char* name :
       {"smb-share:server=nas,share=data", "sftp:host=box", "smb-share:server=ev%2Fil,share=x"})
    ASSERT_EQ(::mkdir((gvfs + "/" + name).c_str(), 0700), 0);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", folder, 1);
  const std::vector<MountedSmbShare> shares = mountedSmbShares();
  if (saved)
    ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  // The list may also hold shares that are really mounted on this machine, so only mount points
  // under the temporary folder are compared.
  std::vector<std::string> fromGvfs;
  for (const MountedSmbShare& share : shares)
    if (share.mountPoint.starts_with(gvfs)) fromGvfs.push_back(share.host + "/" + share.share);
  EXPECT_EQ(fromGvfs, std::vector<std::string>{"nas/data"});
  for (const char* name :
       {"smb-share:server=nas,share=data", "sftp:host=box", "smb-share:server=ev%2Fil,share=x"})
    ::rmdir((gvfs + "/" + name).c_str());
  ::rmdir(gvfs.c_str());
  ::rmdir(folder);
}

}  // namespace
}  // namespace tsl
