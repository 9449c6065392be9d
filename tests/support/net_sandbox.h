// For tests that discover, list or mount network shares: they run in a network namespace of
// their own (net-sandbox), with a private Samba server and Avahi daemon, so that no packet
// leaves the machine and the machine's real network is never browsed.
#pragma once

#include <string>

namespace tsl::test {

// Runs the current test case again inside net-sandbox and reports that run's result here
// (its skip too, with the reason). Returns true in the calling process, which then returns at
// once, and false inside the sandbox, where the test goes on:
//     if (test::rerunInNetSandbox()) return;
bool rerunInNetSandbox();

// What the sandbox started, from its environment (inside the sandbox only).
struct NetSandbox {
  std::string folder;      // the sandbox's temporary folder
  std::string host;        // the server's host name, as Avahi announces it
  std::string guestShare;  // open to guests
  std::string guestDir;    // its folder on this machine
  std::string userShare;   // only for user with password
  std::string userDir;
  std::string user;
  std::string password;
  std::string smbdProblem;  // why smbd is not running; empty when it is
  std::string avahiProblem;
  std::string outerNamespace;  // the network namespace the case was started from
  std::string ownNamespace;    // the one it runs in
};
NetSandbox netSandbox();

// Inside the sandbox: records why the case skips, so that the outer run skips with the reason.
void noteNetSandboxSkip(const std::string& reason);

}  // namespace tsl::test

// Skips the case (inside the sandbox) when a daemon it needs did not start, saying why.
#define TSL_NEED_NET_DAEMON(problem, name)                                          \
  do {                                                                              \
    if (!(problem).empty()) {                                                       \
      const std::string why_ = std::string(name) + " is not running: " + (problem); \
      ::tsl::test::noteNetSandboxSkip(why_);                                        \
      GTEST_SKIP() << why_;                                                         \
    }                                                                               \
  } while (0)
