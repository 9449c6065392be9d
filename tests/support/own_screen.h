// For window tests that need a screen of another size than the test's X server has: the case
// runs again, alone, in a copy of the test program on an X server of its own with that screen.
#pragma once

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace tsl::test {

// Returns true in the calling process, which then returns at once, and false in the copy, where
// the test goes on:
//     if (test::rerunOnScreen("1024x700")) return;
inline bool rerunOnScreen(const char* screen) {
  constexpr std::string_view kCaseVariable = "TSL_TEST_OWN_PROCESS";
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  const char* marked = std::getenv(std::string(kCaseVariable).c_str());
  if (marked && name == marked) return false;

  // The server picks a free display and writes its number into the pipe.
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe: " << std::strerror(errno);
    return true;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string size = std::string(screen) + "x24";
  std::vector<std::string> serverArgs = {"Xvfb", "-displayfd", "3",   "-screen", "0",
                                         size,   "-nolisten",  "tcp", "-noreset"};
  std::vector<char*> serverArgv;
  for (std::string& arg : serverArgs) serverArgv.push_back(arg.data());
  serverArgv.push_back(nullptr);
  pid_t server = -1;
  const int started =
      ::posix_spawnp(&server, "Xvfb", &actions, nullptr, serverArgv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (started != 0) {
    ::close(fds[0]);
    ADD_FAILURE() << "could not start Xvfb: " << std::strerror(started);
    return true;
  }
  std::string display;
  pollfd wait{fds[0], POLLIN, 0};
  while (display.find('\n') == std::string::npos && ::poll(&wait, 1, 20000) > 0) {
    char buffer[32];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    display.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (display.find('\n') == std::string::npos) {
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    ADD_FAILURE() << "the X server for a " << screen << " screen did not start";
    return true;
  }
  display.resize(display.find('\n'));

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("GTEST_") || entry.starts_with(kCaseVariable) ||
        entry.starts_with("DISPLAY="))
      continue;
    env.emplace_back(entry);
  }
  env.push_back(std::string(kCaseVariable) + "=" + name);
  env.push_back("DISPLAY=:" + display);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = ownProgramPath();
  std::string filter = "--gtest_filter=" + name;
  std::vector<char*> argv{self.data(), filter.data(), nullptr};
  std::fflush(nullptr);
  pid_t copy = -1;
  const int spawned =
      ::posix_spawn(&copy, self.c_str(), nullptr, nullptr, argv.data(), envp.data());
  int status = -1;
  if (spawned == 0) {
    while (::waitpid(copy, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  EXPECT_EQ(spawned, 0) << "could not start the copy: " << std::strerror(spawned);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << name << " failed on its own " << screen << " screen (status " << status
      << "); its output is above";
  return true;
}

}  // namespace tsl::test
