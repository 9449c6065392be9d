#include "support/net_sandbox.h"

#include "support/temp_dir.h"
#include "support/build_tree.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

extern char** environ;

// libsmbclient keeps a process-wide talloc context for as long as the library is loaded; the
// leak checker would blame every test that lists shares for it. Fontconfig's caches, which
// Pango's font thread may still hold at exit, would be blamed on whichever window test ran last.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libtalloc.so\n"
         "leak:libfontconfig.so\n";
}

namespace tsl::test {

namespace {

constexpr std::string_view kNetCaseVariable = "TSL_TEST_NET_CASE";
constexpr std::string_view kNetSkipVariable = "TSL_TEST_NET_SKIP_FILE";

std::string netEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string netFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string netNamespaceOf(const char* pid) {
  char target[256] = {};
  const std::string link = std::string("/proc/") + pid + "/ns/net";
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// Records a skip for the running case (GTEST_SKIP returns from the function it is in).
void netSkip(const std::string& why) { GTEST_SKIP() << why; }

}  // namespace

bool rerunInNetSandbox() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) {
    ADD_FAILURE() << "rerunInNetSandbox() works only inside a running test case";
    return true;
  }
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  if (netEnv(std::string(kNetCaseVariable).c_str()) == name && !netEnv("TSL_NET_SANDBOX").empty())
    return false;

  char skipTemplate[] = "/tmp/tsl-net-skip-XXXXXX";
  const int skipFd = ::mkstemp(skipTemplate);
  if (skipFd < 0) {
    ADD_FAILURE() << "cannot make a temporary file: " << std::strerror(errno);
    return true;
  }
  ::close(skipFd);
  const std::string skipFile = skipTemplate;
  char errTemplate[] = "/tmp/tsl-net-err-XXXXXX";
  const int errFd = ::mkstemp(errTemplate);

  std::vector<std::string> env;
  std::string asanOptions = "ASAN_OPTIONS=";
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("GTEST_") || entry.starts_with(kNetCaseVariable) ||
        entry.starts_with(kNetSkipVariable))
      continue;
    if (entry.starts_with("ASAN_OPTIONS=")) {
      asanOptions = std::string(entry) + ":";
      continue;
    }
    env.emplace_back(entry);
  }
  // libsmbclient's helper libraries keep thread-local variables, and being opened at run time
  // their blocks are handed out by malloc. This compiler's sanitizer runtime guesses the size of
  // such a block from the 16 bytes in front of it whenever the block starts 16 bytes into a page;
  // those bytes are now the allocator's own chunk header, so one block in 256 is recorded as
  // gigabytes long and the leak check at exit faults while scanning it ("Tracer caught signal
  // 11"). With this C library the guess never yields a real size otherwise (such blocks are
  // recorded as empty and never scanned as thread-local memory), so not tracking them loses
  // nothing; the blocks themselves remain ordinary heap memory to the leak check.
  env.push_back(asanOptions + "intercept_tls_get_addr=0");
  env.push_back(std::string(kNetCaseVariable) + "=" + name);
  env.push_back(std::string(kNetSkipVariable) + "=" + skipFile);
  env.push_back("TSL_TEST_OUTER_NETNS=" + netNamespaceOf("self"));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A case that hangs inside the namespace is stopped rather than holding the whole run.
  std::string timeoutProgram = "timeout";
  std::string kill = "--kill-after=10";
  std::string limit = "240";
  std::string script = (sourceDir() / "tests" / "support" / "net-sandbox").string();
  std::string program = ownProgramPath();
  std::string filter = "--gtest_filter=" + name;
  std::vector<char*> argv{timeoutProgram.data(), kill.data(),   limit.data(), script.data(),
                          program.data(),        filter.data(), nullptr};

  // The sandbox's own complaints (why it could not be made) are kept for the skip message;
  // the case's output goes where this program's goes.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  std::fflush(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (errFd >= 0) ::close(errFd);
  if (spawned != 0) {
    ::unlink(skipFile.c_str());
    ::unlink(errTemplate);
    ADD_FAILURE() << "could not start " << script << ": " << std::strerror(spawned);
    return true;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  const std::string skipReason = netFileText(skipFile);
  const std::string errors = netFileText(errTemplate);
  ::unlink(skipFile.c_str());
  ::unlink(errTemplate);
  std::fputs(errors.c_str(), stderr);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 77) {
    netSkip("no network sandbox: " + errors);
    return true;
  }
  if (code == 0 && !skipReason.empty()) {
    netSkip(skipReason);
    return true;
  }
  EXPECT_EQ(code, 0) << name << " failed inside the network sandbox (status " << status
                     << "); its output is above";
  return true;
}

NetSandbox netSandbox() {
  NetSandbox box;
  box.folder = netEnv("TSL_NET_SANDBOX");
  box.host = netEnv("TSL_SMB_HOST");
  box.guestShare = netEnv("TSL_SMB_GUEST_SHARE");
  box.guestDir = netEnv("TSL_SMB_GUEST_DIR");
  box.userShare = netEnv("TSL_SMB_USER_SHARE");
  box.userDir = netEnv("TSL_SMB_USER_DIR");
  box.user = netEnv("TSL_SMB_USER");
  box.password = netEnv("TSL_SMB_PASSWORD");
  box.smbdProblem = netEnv("TSL_NET_SMBD_PROBLEM");
  box.avahiProblem = netEnv("TSL_NET_AVAHI_PROBLEM");
  box.outerNamespace = netEnv("TSL_TEST_OUTER_NETNS");
  box.ownNamespace = netNamespaceOf("self");
  return box;
}

void noteNetSandboxSkip(const std::string& reason) {
  const std::string file = netEnv(std::string(kNetSkipVariable).c_str());
  if (file.empty()) return;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << reason;
}

}  // namespace tsl::test
