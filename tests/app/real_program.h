// The real program as a child process of a test, on the test's X server and with the test's
// private HOME and data folder: starting it, reading its debug log, signalling and reaping it.
#pragma once

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tsl::test {

// The build's program, beside the test folders of the same build tree.
inline std::filesystem::path programPath() {
  return std::filesystem::canonical(std::filesystem::path(test::ownProgramPath()).parent_path() /
                                    ".." / "src" / "app" / "tessaline");
}

// The program as the unprivileged user of runAsUnprivileged ("nobody" when the tests run as root)
// can start it. A build tree that user cannot reach (a clone under /root, mode 0700) is mirrored
// once per test program into a folder under /tmp that everyone may enter, by hard links, so it
// costs no copy: the program, the build's shared libraries (found through LD_LIBRARY_PATH, as
// the program's own library path names the unreachable folders) and the files it finds beside
// itself. Where no hard link can be made (/tmp on another file system), failure says why.
struct UnprivilegedProgram {
  std::filesystem::path program;
  std::string libraryPath;  // for LD_LIBRARY_PATH; empty when the build tree is reachable
  std::string failure;      // empty when program can be started
};

namespace detail {

class ProgramMirror {
 public:
  ProgramMirror() {
    namespace fs = std::filesystem;
    const fs::path original = programPath();
    const int reachable = runAsUnprivileged([&] { return ::access(original.c_str(), X_OK); });
    if (reachable == 0) {
      result_.program = original;
      return;
    }
    // The folder the build's src/ mirrors into: the program is src/app/tessaline.
    const fs::path tree = original.parent_path().parent_path();
    char name[] = "/tmp/tsl-program-XXXXXX";
    if (!::mkdtemp(name)) {
      result_.failure = "no folder for a copy of the program could be made under /tmp";
      return;
    }
    root_ = name;
    ::chmod(root_.c_str(), 0755);
    std::vector<std::string> libraryFolders;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(tree, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      const fs::path& from = it->path();
      const std::string file = from.filename().string();
      const bool library = file.rfind("lib", 0) == 0 &&
                           (file.ends_with(".so") || file.find(".so.") != std::string::npos);
      const std::string inTree = fs::relative(from, tree).string();
      const bool beside = inTree.rfind("share/", 0) == 0 || inTree.rfind("lib/tessaline/", 0) == 0;
      if (!it->is_regular_file() || !(from == original || library || beside)) continue;
      const fs::path to = fs::path(root_) / inTree;
      fs::create_directories(to.parent_path(), error);
      if (::link(from.c_str(), to.c_str()) != 0) {
        result_.failure =
            "the program's build tree is closed to the unprivileged user, and it "
            "could not be linked into /tmp (" +
            std::string(std::strerror(errno)) +
            "): clone the project where every user may enter, or make /tmp part "
            "of the same file system";
        return;
      }
      if (library && std::find(libraryFolders.begin(), libraryFolders.end(),
                               to.parent_path().string()) == libraryFolders.end())
        libraryFolders.push_back(to.parent_path().string());
    }
    for (auto it = fs::recursive_directory_iterator(root_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
      if (it->is_directory()) ::chmod(it->path().c_str(), 0755);
    result_.program = fs::path(root_) / fs::relative(original, tree);
    for (const std::string& folder : libraryFolders)
      result_.libraryPath += (result_.libraryPath.empty() ? "" : ":") + folder;
  }
  ~ProgramMirror() {
    if (!root_.empty()) removeTree(root_);
  }
  ProgramMirror(const ProgramMirror&) = delete;
  ProgramMirror& operator=(const ProgramMirror&) = delete;

  const UnprivilegedProgram& result() const { return result_; }

 private:
  std::string root_;
  UnprivilegedProgram result_;
};

}  // namespace detail

// Made on first use; call it before giving up privileges.
inline const UnprivilegedProgram& unprivilegedProgram() {
  static const detail::ProgramMirror mirror;
  return mirror.result();
}

// Where the program keeps session.json and its running markers under the test's XDG folders.
inline std::filesystem::path dataFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  return std::filesystem::path(config ? config : "") / "Tessaline";
}

inline int markerCount() {
  int count = 0;
  if (!std::filesystem::exists(dataFolder())) return 0;
  for (const auto& entry : std::filesystem::directory_iterator(dataFolder())) {
    if (entry.path().filename().string().rfind("running-", 0) == 0) ++count;
  }
  return count;
}

inline bool hasMarker() { return markerCount() > 0; }

// Polls condition until it holds or the time-out passes; for conditions outside this
// process (files, child processes), where there is no event loop of ours to run.
inline bool pollFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class Program {
 public:
  // Starts the program with TSLN_LOG=debug and TSLN_LOG_PLACES=1, its standard error going to
  // log.
  explicit Program(const std::filesystem::path& log) : Program(log, programPath()) {}
  // Starts the given copy of the program.
  Program(const std::filesystem::path& log, const std::filesystem::path& program) : log_(log) {
    std::filesystem::remove(log_);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("TSLN_LOG=debug");
    // Where its controls lie, for the cases that click them (program_places.h).
    env.emplace_back("TSLN_LOG_PLACES=1");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    started_ = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (running()) {
      ::kill(pid_, SIGKILL);
      wait(std::chrono::seconds(10));
    }
    // A toolkit critical (a GTK or GLib assertion that failed) can hide a window used after it
    // was destroyed: the program's output must hold none.
    if (started_ && !criticalsExpected_) {
      const std::string text = log();
      for (std::size_t at = text.find("-CRITICAL **"); at != std::string::npos;
           at = text.find("-CRITICAL **", at + 1)) {
        const std::size_t from = text.rfind('\n', at);
        const std::size_t start = from == std::string::npos ? 0 : from + 1;
        ADD_FAILURE() << "toolkit critical in the program's output: "
                      << text.substr(start, text.find('\n', at) - start);
      }
    }
  }
  // For a test that provokes a toolkit critical on purpose (it says why).
  void expectToolkitCriticals() { criticalsExpected_ = true; }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return started_; }
  pid_t pid() const { return pid_; }
  bool running() const { return started_ && !status_; }
  std::string log() const { return readFile(log_.string()); }
  bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }

  // False when the time-out passes or the child ends first.
  bool waitForLog(const std::string& text,
                  std::chrono::seconds timeout = std::chrono::seconds(30)) {
    return pollFor([&] { return logHas(text) || !poll(); }, timeout) && logHas(text);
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
    pollFor([&] { return !poll(); }, timeout);
    return status_ ? *status_ : -1;
  }
  void signal(int number) { ::kill(pid_, number); }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  bool started_ = false;
  bool criticalsExpected_ = false;
  std::optional<int> status_;
};

// The debug lines the program writes at known points of its start-up.
inline constexpr const char* kFirstListingPainted = "first listing painted";
inline constexpr const char* kStartupFinished = "start-up finished";
inline constexpr const char* kUncleanExitNotice = "did not exit cleanly";

}  // namespace tsl::test
