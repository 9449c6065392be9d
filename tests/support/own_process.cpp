/*
 * Reruns the current gtest case in a fresh copy of the test program and turns the copy's exit
 * status into a result for the calling case. One function serves both processes: an environment
 * variable holding the case's full name tells the copy to go on with the test body, while the
 * caller spawns, waits and reports.
 */
#include "support/own_process.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace tsl::test {

namespace {
constexpr std::string_view kCaseVariable = "TSL_TEST_OWN_PROCESS";
}  // namespace

bool rerunInOwnProcess() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) {
    ADD_FAILURE() << "rerunInOwnProcess() works only inside a running test case";
    return true;
  }
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  const char* marked = std::getenv(std::string(kCaseVariable).c_str());
  if (marked && name == marked) return false;

  // The copy runs exactly this case: the outer run's filter, shard and report file must not
  // apply to it (a shard could leave the one case out).
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    // An inherited marker is dropped too, so the one added below is the only one the copy can
    // find.
    if (entry.starts_with("GTEST_") || entry.starts_with(kCaseVariable)) continue;
    env.emplace_back(entry);
  }
  env.push_back(std::string(kCaseVariable) + "=" + name);
  std::vector<char*> envp;
  // These pointers lead into env's strings, so env must not change from here until the spawn.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string program = ownProgramPath();
  std::string filter = "--gtest_filter=" + name;
  std::vector<char*> argv{program.data(), filter.data(), nullptr};

  // Flushed first so that output buffered here comes before the copy's.
  std::fflush(nullptr);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (spawned != 0) {
    ADD_FAILURE() << "could not start " << program << ": " << std::strerror(spawned);
    return true;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waiting for the copy of the test program failed: " << std::strerror(errno);
      return true;
    }
  }
  // A copy killed by a signal fails as well: exit code 1 gives status 256, SIGKILL gives 9.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << name << " failed in its own process (status " << status << "); its output is above";
  return true;
}

}  // namespace tsl::test
