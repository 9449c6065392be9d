// The real program, started by an ordinary user whose session.json is a symbolic link to
// another of their files that holds no session: the program starts, says once that it will not
// save there, and ends on SIGTERM leaving the link and the file it points to as they were
// (bytes, mode, inode and modification times; reading it is allowed).
#include "app/real_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

struct FileFacts {
  std::string bytes;
  struct stat status {};
};

// The status first: reading the bytes moves the access time.
FileFacts factsOf(const fs::path& path) {
  FileFacts facts;
  ::lstat(path.c_str(), &facts.status);
  facts.bytes = tsl::test::readFile(path.string());
  return facts;
}

// An X server of the program's own: the notice the program shows takes the keyboard focus, which
// on the test's server (with no window manager to hand it back) would keep the test's later
// windows from ever getting it. Gone with this object.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("Xvfb"),
                    const_cast<char*>("-displayfd"),
                    const_cast<char*>("3"),
                    const_cast<char*>("-screen"),
                    const_cast<char*>("0"),
                    const_cast<char*>("1280x800x24"),
                    const_cast<char*>("-nolisten"),
                    const_cast<char*>("tcp"),
                    nullptr};
    const bool started = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (started && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // Empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

TEST(SessionFileLink, ToAFileThatHoldsNoSessionIsNeverReplaced) {
  const tsl::test::UnprivilegedProgram& reachable = tsl::test::unprivilegedProgram();
  if (!reachable.failure.empty()) GTEST_SKIP() << reachable.failure;
  tsl::test::TempDir place;
  const fs::path root(place.path());
  const fs::path home = root / "home";
  const fs::path config = root / "config";
  const fs::path data = config / "Tessaline";
  const fs::path victim = root / "own/passwd";
  const fs::path link = data / "session.json";
  fs::create_directories(home);
  fs::create_directories(data);
  fs::create_directories(victim.parent_path());
  ::chmod(data.c_str(), 0700);
  std::ofstream(victim) << "root:x:0:0:root:/root:/bin/bash\nuser:x:1000:1000::/home/user:\n";
  ::chmod(victim.c_str(), 0640);
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  if (tsl::test::runningAsRoot()) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
    ASSERT_EQ(::chown(root.c_str(), kNobody, kNobody), 0);
  }
  FileFacts before = factsOf(victim);
  // Times of long ago, set after the bytes were read: a write or a mode change would move them.
  const timespec past[2] = {{1'500'000'000, 0}, {1'500'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, victim.c_str(), past, 0), 0);
  ASSERT_EQ(::lstat(victim.c_str(), &before.status), 0);

  const fs::path log = root / "program.log";
  const int result = tsl::test::runAsUnprivileged([&]() -> int {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    if (!reachable.libraryPath.empty())
      ::setenv("LD_LIBRARY_PATH", reachable.libraryPath.c_str(), 1);
    PrivateXServer server;
    if (server.display().empty()) return 9;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    tsl::test::Program program(log, reachable.program);
    if (!program.started()) return 10;
    if (!program.waitForLog("the notice is shown")) return 11;
    program.signal(SIGTERM);
    const int status = program.wait(std::chrono::seconds(20));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 12;
    return 0;
  });
  const std::string programLog = tsl::test::readFile(log.string());
  EXPECT_EQ(result, 0) << programLog;
  EXPECT_NE(programLog.find("is not a regular file"), std::string::npos) << programLog;

  const FileFacts after = factsOf(victim);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.status.st_mode, before.status.st_mode);
  EXPECT_EQ(after.status.st_ino, before.status.st_ino);
  EXPECT_EQ(after.status.st_uid, before.status.st_uid);
  EXPECT_TRUE(sameTime(after.status.st_mtim, before.status.st_mtim));
  EXPECT_TRUE(sameTime(after.status.st_ctim, before.status.st_ctim));
  std::error_code error;
  EXPECT_TRUE(fs::is_symlink(link)) << "the link stays";
  EXPECT_EQ(fs::read_symlink(link, error), victim);
}

}  // namespace
