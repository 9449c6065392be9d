// The real program, run as an ordinary user ("nobody" when the tests run as root), copies with
// F5 into and out of trees that someone changes to lead elsewhere: a link standing where a
// copied folder goes, and a folder swapped for a link while the copy waits on its question.
// What the links lead to is compared byte for byte, by mode and by times before and after.
#include "app/real_program.h"
#include "jobs/copy_job_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/x_desktop.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::Desktop;
using tsl::test::manifestOf;
using tsl::test::TreeManifest;

constexpr uid_t kNobody = 65534;

// A folder every user may enter, owned by the user the program runs as.
class UserFolder {
 public:
  UserFolder() {
    char name[] = "/tmp/tsl-copy-user-XXXXXX";
    if (::mkdtemp(name)) path_ = name;
    ::chmod(path_.c_str(), 0755);
  }
  ~UserFolder() {
    if (!path_.empty()) tsl::test::removeTree(path_);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
  // Hands everything made so far to the program's user.
  void handOver() const {
    if (!tsl::test::runningAsRoot()) return;
    ::lchown(path_.c_str(), kNobody, kNobody);
    for (const auto& entry : fs::recursive_directory_iterator(path_))
      ::lchown(entry.path().c_str(), kNobody, kNobody);
  }

 private:
  std::string path_;
};

// The real program as the ordinary user, with a home and settings of its own under base and
// its standard error in base/program.log.
class UserProgram {
 public:
  UserProgram(const UserFolder& base, const nlohmann::json& session) : log_(base / "program.log") {
    const std::string home = base / "home";
    for (const char* sub : {"", "/.config", "/.config/Tessaline", "/.cache", "/.local",
                            "/.local/share", "/.local/state", "/runtime"})
      ::mkdir((home + sub).c_str(), 0700);
    std::ofstream(home + "/.config/Tessaline/session.json") << session.dump();
    base.handOver();
    std::vector<std::string> env = {
        "HOME=" + home,
        "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_CACHE_HOME=" + home + "/.cache",
        "XDG_DATA_HOME=" + home + "/.local/share",
        "XDG_STATE_HOME=" + home + "/.local/state",
        "XDG_RUNTIME_DIR=" + home + "/runtime",
        "TSLN_LOG=debug",
        "LC_ALL=C.UTF-8",
        "NO_AT_BRIDGE=1",
    };
    if (const char* display = std::getenv("DISPLAY"))
      env.push_back(std::string("DISPLAY=") + display);
    const tsl::test::UnprivilegedProgram& reachable = tsl::test::unprivilegedProgram();
    if (!reachable.libraryPath.empty()) env.push_back("LD_LIBRARY_PATH=" + reachable.libraryPath);
    const std::string program = reachable.program.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      const int err = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (err >= 0) ::dup2(err, 2);
      if (::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
           ::setresuid(kNobody, kNobody, kNobody) != 0))
        ::_exit(126);
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
      ::execve(program.c_str(), argv, envp.data());
      ::_exit(127);
    }
  }
  ~UserProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  UserProgram(const UserProgram&) = delete;
  UserProgram& operator=(const UserProgram&) = delete;

  pid_t pid() const { return pid_; }
  std::string log() const { return tsl::test::readFile(log_); }
  bool waitForLog(const std::string& text) {
    return tsl::test::pollFor([&] { return log().find(text) != std::string::npos; });
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
};

// The left panel shows from, the right one to; the left one is active.
nlohmann::json twoPanels(const std::string& from, const std::string& to) {
  return {{"version", 1},
          {"warnElevated", false},
          {"layout", "2LR"},
          {"active", 0},
          {"panels", {{{"source", "local"}, {"path", from}}, {{"source", "local"}, {"path", to}}}}};
}

void write(const std::string& path, const std::string& text, mode_t mode = 0644) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

bool holds(const std::string& path, const std::string& text) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         tsl::test::readFile(path) == text;
}

class CopyAsUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.usable()) << "no X server with the XTEST extension";
    ASSERT_FALSE(base.path().empty());
    if (const std::string& failure = tsl::test::unprivilegedProgram().failure; !failure.empty())
      GTEST_SKIP() << failure;
  }

  // Starts the program on the two folders, puts the cursor on the left panel's last entry (the
  // only one besides "..") and accepts the copy dialog that F5 opens. The window of the
  // question that follows; 0 when none comes.
  Window startCopyOfLastEntry(const std::string& from, const std::string& to) {
    program = std::make_unique<UserProgram>(base, twoPanels(from, to));
    if (!program->waitForLog(tsl::test::kFirstListingPainted)) {
      ADD_FAILURE() << program->log();
      return 0;
    }
    main = desktop.windowOf(program->pid());
    if (main == 0) return 0;
    desktop.focus(main);
    // The other panel takes its folder once the first listing is painted (the log line comes
    // first, in the same step): the ping tells that step is over, so F5 offers that folder.
    desktop.ping(main);
    desktop.press({XK_End});
    desktop.ping(main);
    desktop.press({XK_F5});
    const Window dialog = desktop.otherWindowOf(program->pid(), main);
    if (dialog == 0) {
      ADD_FAILURE() << "F5 opened no copy dialog";
      return 0;
    }
    desktop.focus(dialog);
    desktop.ping(dialog);
    desktop.press({XK_Return});
    desktop.gone(dialog);
    // The question comes before the progress window would show: that one waits while a
    // question is open.
    return desktop.otherWindowOf(program->pid(), main);
  }

  void answer(Window question, KeySym key) {
    desktop.focus(question);
    desktop.ping(question);
    desktop.press({key});
  }

  Desktop desktop;
  UserFolder base;
  std::unique_ptr<UserProgram> program;
  Window main = 0;
};

TEST_F(CopyAsUserTest, F5OfAFolderOntoALinkOfItsNameAsksAndNeverWritesThroughTheLink) {
  write(base / "a/sub/a.txt", "new a");
  write(base / "a/sub/inner/b.txt", "new b");
  write(base / "victim/a.txt", "the victim's own a", 0600);
  write(base / "victim/keep.txt", "kept", 0600);
  ::chmod((base / "victim").c_str(), 0700);
  tsl::test::setTimes(base / "victim/a.txt", 1'400'000'000, 11);
  tsl::test::setTimes(base / "victim", 1'500'000'000, 7);
  fs::create_directories(base / "b");
  ASSERT_EQ(::symlink("../victim", (base / "b/sub").c_str()), 0);
  base.handOver();
  const TreeManifest victim = manifestOf(base / "victim");

  const Window question = startCopyOfLastEntry(base / "a", base / "b");
  if (question != 0) {
    // The default answer, Overwrite: the link gives way to the copied folder.
    answer(question, XK_Return);
    EXPECT_TRUE(tsl::test::pollFor([&] { return holds(base / "b/sub/inner/b.txt", "new b"); }))
        << program->log();
  }
  EXPECT_EQ(manifestOf(base / "victim"), victim);
  ASSERT_NE(question, 0u) << "no question about the link standing in the folder's place";
  struct stat st {};
  ASSERT_EQ(::lstat((base / "b/sub").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(holds(base / "b/sub/a.txt", "new a"));
}

TEST_F(CopyAsUserTest, F5NeverCopiesTheFilesOfAFolderSwappedForALinkWhileTheCopyWaits) {
  write(base / "a/tree/a.txt", "new a");
  write(base / "a/tree/sub/x.txt", "the tree's own x");
  // Copied after everything one level up, so its arrival tells that sub was dealt with.
  write(base / "a/tree/deep/deeper/last.txt", "last");
  write(base / "b/tree/a.txt", "old a");
  write(base / "victim/x.txt", "the victim's secret", 0600);
  ::chmod((base / "victim").c_str(), 0700);
  tsl::test::setTimes(base / "victim", 1'500'000'000, 7);
  base.handOver();
  const TreeManifest victim = manifestOf(base / "victim");

  const Window question = startCopyOfLastEntry(base / "a", base / "b");
  ASSERT_NE(question, 0u) << "no question about b/tree/a.txt";
  // While the copy waits on the question about a.txt, sub becomes a link to the victim.
  ASSERT_EQ(::rename((base / "a/tree/sub").c_str(), (base / "a/away").c_str()), 0);
  ASSERT_EQ(::symlink((base / "victim").c_str(), (base / "a/tree/sub").c_str()), 0);
  if (tsl::test::runningAsRoot()) ::lchown((base / "a/tree/sub").c_str(), kNobody, kNobody);
  answer(question, XK_Return);

  ASSERT_TRUE(tsl::test::pollFor([&] {
    return holds(base / "b/tree/deep/deeper/last.txt", "last");
  })) << program->log();
  EXPECT_TRUE(holds(base / "b/tree/a.txt", "new a"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(base / "b/tree/sub/x.txt")))
      << tsl::test::readFile(base / "b/tree/sub/x.txt");
  EXPECT_EQ(manifestOf(base / "victim"), victim);
}

}  // namespace
