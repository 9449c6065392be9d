// Mounts for window tests that run as root: a mount namespace of the test program's own (taken
// by including this header) and mounts that last one case.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tsl::test {

// Taken while the program's statics start, before any thread exists, so that every later
// thread shares it: the test program's own mount namespace, where tests mount without touching
// the machine's mounts. False when not root (the mounting cases then check what they can).
inline const bool kOwnMounts = [] {
  if (::geteuid() != 0) return false;
  // A case rerun inside the network sandbox already has a mount namespace of its own, and a
  // second one would hide the FUSE mounts that GVfs makes there for the shares it opens.
  if (const char* sandbox = std::getenv("TSL_NET_SANDBOX"); sandbox && *sandbox) return true;
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// A mount at a folder for the length of a case: a fresh tmpfs with options, or a bind mount of
// another folder (the same file system seen through another mount).
class TestMount {
 public:
  enum class Kind { Tmpfs, Bind };

  // what: the tmpfs options, or the folder to bind.
  TestMount(Kind kind, const std::string& at, const std::string& what) : at_(at) {
    mounted_ =
        kOwnMounts &&
        (kind == Kind::Tmpfs ? ::mount("tsl-test", at.c_str(), "tmpfs", 0, what.c_str()) == 0
                             : ::mount(what.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0);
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

}  // namespace tsl::test
