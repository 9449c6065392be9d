// The real program, started by an ordinary user whose session.json is a symbolic link to
// another of their files: the program starts, says once that it will not save there, and ends
// on SIGTERM leaving the link and the file it points to exactly as they were (bytes, mode,
// inode and times).
#include "app/real_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Last: Xlib's macros would clash with the headers above.
#include <gdk/gdkx.h>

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

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

TEST(SessionFileLink, IsNeitherFollowedNorReplacedByAnOrdinaryUser) {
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
  // Times of long ago, set after the bytes were read: a read would move the access time, a
  // write or a mode change the others.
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
    tsl::test::Program program(log);
    if (!program.started()) return 10;
    if (!program.waitForLog("the notice is shown")) return 11;
    program.signal(SIGTERM);
    const int status = program.wait(std::chrono::seconds(20));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 12;
    return 0;
  });
  // The program held the keyboard focus; with no window manager to hand it on, it is given back
  // to whatever window the pointer is over, as the server had it at its start.
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
  const std::string programLog = tsl::test::readFile(log.string());
  EXPECT_EQ(result, 0) << programLog;
  EXPECT_NE(programLog.find("is not a regular file"), std::string::npos) << programLog;

  const FileFacts after = factsOf(victim);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.status.st_mode, before.status.st_mode);
  EXPECT_EQ(after.status.st_ino, before.status.st_ino);
  EXPECT_EQ(after.status.st_uid, before.status.st_uid);
  EXPECT_TRUE(sameTime(after.status.st_mtim, before.status.st_mtim));
  EXPECT_TRUE(sameTime(after.status.st_atim, before.status.st_atim));
  EXPECT_TRUE(sameTime(after.status.st_ctim, before.status.st_ctim));
  std::error_code error;
  EXPECT_TRUE(fs::is_symlink(link)) << "the link stays";
  EXPECT_EQ(fs::read_symlink(link, error), victim);
}

}  // namespace
