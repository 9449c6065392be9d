// Mounts for window tests that run as root: a mount namespace of the test program's own (taken
// by including this header) and mounts that last one case.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/volumes.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <initializer_list>
#include <string>
#include <vector>

namespace tsl::test {

// Taken while the program's statics start, before any thread exists, so that every later
// thread shares it: the test program's own mount namespace, where tests mount without touching
// the machine's mounts. False when not root (the mounting cases then check what they can).
inline const bool kOwnMounts = [] {
  // Read before the namespace changes, which would make it name the file as seen from outside
  // a chroot.
  (void)ownProgramPath();
  if (::geteuid() != 0) return false;
  // A case rerun inside the network sandbox already has a mount namespace of its own, and a
  // second one would hide the FUSE mounts that GVfs makes there for the shares it opens.
  if (const char* sandbox = std::getenv("TSL_NET_SANDBOX"); sandbox && *sandbox) return true;
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// Runs the first of the programs found with the arguments, quietly; true when it succeeded.
inline bool runQuietly(std::initializer_list<const char*> programs,
                       std::vector<std::string> arguments) {
  for (const char* program : programs) {
    std::vector<char*> argv{const_cast<char*>(program)};
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int started = ::posix_spawnp(&pid, program, &actions, nullptr, argv.data(), ::environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) continue;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return false;
}

// A mount at a folder for the length of a case: a fresh tmpfs with options, a bind mount of
// another folder (the same file system seen through another mount), or a small ext2 disk image
// holding a copy of a folder's files. The image is a file system of its own whatever the
// temporary folders lie on (a tmpfs or an overlay, which a bind mount inherits); it needs a free
// loop device, which a container may lack.
class TestMount {
 public:
  enum class Kind { Tmpfs, Bind, Image };

  // what: the tmpfs options, the folder to bind, or the folder whose files fill the image.
  TestMount(Kind kind, const std::string& at, const std::string& what) : at_(at) {
    if (!kOwnMounts) return;
    switch (kind) {
      case Kind::Tmpfs:
        mounted_ = ::mount("tsl-test", at.c_str(), "tmpfs", 0, what.c_str()) == 0;
        break;
      case Kind::Bind:
        mounted_ = ::mount(what.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
        break;
      case Kind::Image: {
        // The loop device keeps the image open, so the file goes as soon as it is mounted;
        // the device frees itself when the mount goes.
        const std::string image = at + ".img";
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return;
        const bool sized = ::ftruncate(fd, 1 << 20) == 0;
        ::close(fd);
        mounted_ = sized &&
                   runQuietly({"mkfs.ext2", "/sbin/mkfs.ext2"},
                              {"-q", "-F", "-m", "0", "-d", what, image}) &&
                   runQuietly({"mount", "/bin/mount"}, {"-t", "ext2", "-o", "loop", image, at});
        ::unlink(image.c_str());
        break;
      }
    }
  }
  ~TestMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;

  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

// A mount at at that the drive list shows, holding from's files: a bind mount where the
// temporary folders' file system is one the list shows, else a small disk image of its own (a
// bind mount of a tmpfs or an overlay is one too, and the list rightly hides those). Not mounted
// without root, or without a loop device where the image is needed.
inline std::unique_ptr<TestMount> shownMount(const std::string& at, const std::string& from) {
  auto bind = std::make_unique<TestMount>(TestMount::Kind::Bind, at, from);
  if (!bind->mounted()) return bind;
  for (const LogicalDrive& drive : listDrives())
    if (drive.root.utf8_string() == at) return bind;
  bind.reset();
  return std::make_unique<TestMount>(TestMount::Kind::Image, at, from);
}

inline constexpr const char* kNeedsAShownMount =
    "needs root to mount a folder the drive list shows and, where the temporary folders lie on a "
    "file system it hides (tmpfs, overlay), a free loop device for a small disk image";

}  // namespace tsl::test
