// The real program as a child process on the test's X server, with the test's private data
// folder: it starts in the home directory, ends cleanly on SIGTERM (saving the session and
// removing its running marker), and after being killed the next start tells the user once.
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path programPath() {
  return fs::canonical(fs::read_symlink("/proc/self/exe").parent_path() / ".." / "src" / "app" /
                       "tessaline");
}

fs::path dataFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  return fs::path(config ? config : "") / "Tessaline";
}

bool hasMarker() {
  if (!fs::exists(dataFolder())) return false;
  for (const auto& entry : fs::directory_iterator(dataFolder())) {
    if (entry.path().filename().string().rfind("running-", 0) == 0) return true;
  }
  return false;
}

class Program {
 public:
  explicit Program(const fs::path& log) : log_(log) {
    fs::remove(log_);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("TSLN_LOG=debug");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string path = programPath().string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    started_ = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (running()) {
      ::kill(pid_, SIGKILL);
      wait(std::chrono::seconds(10));
    }
  }

  bool started() const { return started_; }
  bool running() const { return started_ && !status_; }
  std::string log() const { return tsl::test::readFile(log_.string()); }
  bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }

  bool waitForLog(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!logHas(text)) {
      if (std::chrono::steady_clock::now() > deadline || !poll()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // True while the child lives.
  bool poll() {
    if (!running()) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return !status_;
  }
  // The exit status once the child has ended within the time-out; -1 otherwise.
  int wait(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (poll()) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_ ? *status_ : -1;
  }
  void signal(int number) { ::kill(pid_, number); }

 private:
  fs::path log_;
  pid_t pid_ = -1;
  bool started_ = false;
  std::optional<int> status_;
};

constexpr const char* kPainted = "first listing painted";
constexpr const char* kNotice = "did not exit cleanly";
constexpr const char* kStarted = "start-up finished";

TEST(Program, StartsCleanlyEndsOnSigtermAndWarnsOnceAfterBeingKilled) {
  tsl::test::TempDir logs;
  const fs::path session = dataFolder() / "session.json";
  fs::create_directories(dataFolder());
  // Tests run as root; the elevated-privileges warning would wait for an answer.
  std::ofstream(session) << R"({"version": 1, "warnElevated": false})";

  {
    Program first(fs::path(logs.path()) / "first.log");
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(first.waitForLog(kPainted)) << first.log();
    EXPECT_TRUE(hasMarker());
    first.signal(SIGTERM);
    const int status = first.wait(std::chrono::seconds(20));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(first.logHas(kNotice)) << first.log();
    EXPECT_FALSE(hasMarker());
    // It opened in the home directory, and saved so on the way out.
    const auto saved = nlohmann::json::parse(tsl::test::readFile(session.string()));
    ASSERT_TRUE(saved["panels"].is_array());
    ASSERT_FALSE(saved["panels"].empty());
    EXPECT_EQ(saved["panels"][0]["path"], std::getenv("HOME"));
    EXPECT_EQ(saved["warnElevated"], false);
  }
  {
    Program killed(fs::path(logs.path()) / "killed.log");
    ASSERT_TRUE(killed.waitForLog(kPainted)) << killed.log();
    killed.signal(SIGKILL);
    killed.wait(std::chrono::seconds(20));
    EXPECT_TRUE(hasMarker());
  }
  {
    Program after(fs::path(logs.path()) / "after.log");
    ASSERT_TRUE(after.waitForLog(kNotice)) << after.log();
    after.signal(SIGTERM);
    const int status = after.wait(std::chrono::seconds(20));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(hasMarker());
  }
  {
    Program again(fs::path(logs.path()) / "again.log");
    // The notices are queued before the line that ends the start-up.
    ASSERT_TRUE(again.waitForLog(kStarted)) << again.log();
    EXPECT_FALSE(again.logHas(kNotice)) << again.log();
    again.signal(SIGTERM);
    EXPECT_EQ(again.wait(std::chrono::seconds(20)), 0);
  }
}

}  // namespace
