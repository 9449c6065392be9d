// The crash guard ends a process; each case runs in a child process, this same test program
// started again with one scenario to play.
#include "platform/crash_guard.h"

#include "core/operation_state.h"
#include "core/text.h"
#include "platform/crash_guard_markers.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tsl {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

constexpr const char* kScenarioVariable = "TSL_CRASH_SCENARIO";
constexpr const char* kFolderVariable = "TSL_CRASH_DIR";

// --- the child's side ---

TEST(CrashGuardChild, Scenario) {
  // The parent passes the scenario and the folder through the environment, so a plain run of the
  // whole program finds no scenario here.
  const char* given = std::getenv(kScenarioVariable);
  if (!given) GTEST_SKIP() << "runs only as the child process of the crash guard tests";
  const std::string scenario = given;
  const std::string folder = std::getenv(kFolderVariable);
  // This call also leaves the process's own marker in the folder, the one the parent looks for. It
  // and the two settings after it come before startCrashGuard, so the guard starts with them in
  // place.
  checkRunningMarkers(fromFileName(folder));
  setCrashWatchdogTimeout(1s);
  setCrashBox([folder, scenario](const wxString& title, const wxString& message) {
    // The file stands in for the box and its first line is the title. The stream is closed at the
    // end of this statement, so the text is on disk even if the scenario then never returns.
    std::ofstream(folder + "/box.txt") << toUtf8(title) << "\n" << toUtf8(message);
    if (scenario == "deadlocked-box")
      for (;;) ::pause();
    // A user reading the box for longer than the watchdog's time-out.
    if (scenario == "responsive-box") test::waitFor([] { return false; }, 2500ms);
  });
  startCrashGuard();
  const auto throwOnWorker = [] {
    // An exception that leaves a thread's function ends in std::terminate. The thread is detached
    // so that the GUI thread can go on to its wait below.
    std::thread([] { throw std::runtime_error("worker failed"); }).detach();
  };
  if (scenario == "worker-signal") {
    std::thread([] { std::raise(SIGSEGV); }).detach();
  } else if (scenario == "worker-abort") {
    std::thread([] { std::abort(); }).detach();
  } else if (scenario == "worker-exception" || scenario == "deadlocked-box" ||
             scenario == "responsive-box") {
    throwOnWorker();
  } else if (scenario == "gui-signal") {
    // Here the signal strikes the GUI thread itself, which then cannot return to its loop to show
    // a box; the parent expects none.
    std::raise(SIGSEGV);
  } else if (scenario == "gui-busy") {
    // The GUI thread never gets back to its loop, so no box can be shown.
    throwOnWorker();
    for (;;) ::pause();
  } else if (scenario == "fatal-error") {
    // This text must turn up in the fatal error message, as "It was copying files at the time."
    beginOperation("copying files");
    closeAfterFatalError("it ran out of memory", true);
  } else if (scenario == "held") {
    // Written only once the guard has started, so the parent can rely on the marker when it sees
    // this file. The process then waits to be killed.
    std::ofstream(folder + "/ready") << "ready";
    for (;;) ::pause();
  }
  // Gives the guard time to end the process while this thread waits. The 20 seconds exceed the 10
  // the parent allows, so a child that gets past here fails there on time, whatever its exit code.
  test::waitFor([] { return false; }, 20s);
  ADD_FAILURE() << "the process should have ended";
}

// --- the parent's side ---

struct ChildEnd {
  // The defaults describe a child that had to be killed at the deadline: no exit, code -1.
  bool exited = false;
  int code = -1;
  std::chrono::milliseconds took{};
};

pid_t startChild(const std::string& scenario, const TempDir& dir) {
  // Everything the child needs is prepared before fork, which is followed only by exec.
  std::vector<std::string> variables;
  // A second TMPDIR would lose to the first: the crashed child's HOME would stay behind in /tmp.
  for (char** entry = environ; *entry; ++entry)
    if (!std::string_view(*entry).starts_with("TMPDIR=")) variables.emplace_back(*entry);
  variables.push_back(std::string(kScenarioVariable) + "=" + scenario);
  variables.push_back(std::string(kFolderVariable) + "=" + dir.path());
  variables.push_back("TMPDIR=" + dir.makeDir("tmp"));  // the child's private HOME goes there
  std::vector<char*> envp;
  // envp points into the strings of variables, so it is filled only once that list is complete; a
  // later push_back could move them.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=CrashGuardChild.Scenario";
  std::string name = "crash-child";
  char* argv[] = {name.data(), filter.data(), nullptr};
  const pid_t pid = ::fork();
  // /proc/self/exe is this same test program. If it cannot be started, _exit ends the forked child
  // with 127, which the parent cannot mistake for the guard's 1, and runs no exit handlers
  // inherited from the parent.
  if (pid == 0) {
    ::execve("/proc/self/exe", argv, envp.data());
    ::_exit(127);
  }
  return pid;
}

ChildEnd waitForChild(pid_t pid, std::chrono::steady_clock::time_point started) {
  ChildEnd end;
  int status = 0;
  const auto deadline = started + 30s;
  // With WNOHANG the call returns 0 while the child still runs, which lets the loop check the
  // deadline between naps.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return end;
    }
    std::this_thread::sleep_for(10ms);
  }
  end.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  end.exited = WIFEXITED(status);
  // A process ended by a signal has no exit code, so it keeps -1.
  end.code = end.exited ? WEXITSTATUS(status) : -1;
  return end;
}

std::vector<std::string> markersIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* stream = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(stream))
      if (isMarkerName(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(stream);
  }
  return names;
}

TEST(CrashGuardTest, EveryFatalEndExitsWithOneWithinSecondsAndRemovesTheMarker) {
  struct Case {
    const char* scenario;
    const char* boxTitle;  // null: no box could be shown
  };
  const Case cases[] = {
      {"worker-signal", "Tessaline has crashed"},
      {"worker-abort", "Tessaline has crashed"},
      {"worker-exception", "Tessaline has crashed"},
      {"deadlocked-box", "Tessaline has crashed"},
      {"responsive-box", "Tessaline has crashed"},
      {"gui-signal", nullptr},
      {"gui-busy", nullptr},
      {"fatal-error", "Tessaline has to close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    TempDir dir;
    const auto started = std::chrono::steady_clock::now();
    const ChildEnd end = waitForChild(startChild(c.scenario, dir), started);
    // Even the signal scenarios must end in an ordinary exit; a child that died of its SIGSEGV
    // would fail here.
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.code, 1);
    EXPECT_LT(end.took, 10s);
    EXPECT_TRUE(markersIn(dir.path()).empty());
    const bool boxShown = ::access((dir / "box.txt").c_str(), F_OK) == 0;
    EXPECT_EQ(boxShown, c.boxTitle != nullptr);
    if (boxShown) {
      // rfind with position 0 can match at the start only, so this asks whether the file begins
      // with the title.
      EXPECT_EQ(test::readFile(dir / "box.txt").rfind(c.boxTitle, 0), 0u);
    }
  }
}

TEST(CrashGuardTest, TheFatalErrorMessageNamesTheOperationAndTheSavedSession) {
  TempDir dir;
  waitForChild(startChild("fatal-error", dir), std::chrono::steady_clock::now());
  const std::string box = test::readFile(dir / "box.txt");
  EXPECT_NE(box.find("it ran out of memory."), std::string::npos);
  EXPECT_NE(box.find("It was copying files at the time."), std::string::npos);
  EXPECT_NE(box.find("Your settings and session were saved as they stood."), std::string::npos);
}

TEST(CrashGuardTest, AKilledInstanceIsReportedOnceByTheNextStart) {
  TempDir dir;
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = startChild("held", dir);
  ASSERT_TRUE(test::waitFor([&] { return ::access((dir / "ready").c_str(), F_OK) == 0; }, 20s));
  // While it runs, its marker is in use and no unclean exit is reported.
  ASSERT_EQ(markersIn(dir.path()).size(), 1u);
  EXPECT_TRUE(isMarkerInUse(fromFileName(dir / markersIn(dir.path())[0])));
  ::kill(pid, SIGKILL);
  // SIGKILL cannot be caught, so the child has no chance to remove its marker, and waiting for it
  // makes sure that it is gone before the marker is judged.
  const ChildEnd end = waitForChild(pid, started);
  EXPECT_FALSE(end.exited);

  // The first call finds the dead child's marker, reports it and leaves this process's own in its
  // place. The second finds just that one, which is in use, and reports nothing.
  EXPECT_TRUE(checkRunningMarkers(fromFileName(dir.path())));
  EXPECT_FALSE(checkRunningMarkers(fromFileName(dir.path())));
  EXPECT_EQ(markersIn(dir.path()).size(), 1u);  // this process's own
  // The test program goes on after this test, so its own marker has to be taken away by hand.
  removeRunningMarker();
  EXPECT_TRUE(markersIn(dir.path()).empty());
}

}  // namespace
}  // namespace tsl
