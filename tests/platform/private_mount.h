// Running a test body in a child process that has a mount namespace of its own, with a fresh
// tmpfs (or a bind mount of another folder) mounted at a folder, so tests can see what
// file-system operations do at a mount boundary without touching the machine's mounts.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace tsl::test {

// The exit status that means the system refused the namespace or the mount: skip the test.
inline constexpr int kNoPrivateMount = 77;

// What to mount: the arguments of mount(2) but the target.
struct MountSource {
  std::string source;
  std::string type;
  unsigned long flags = 0;
  std::string options;
};

// A fresh tmpfs with the given options (such as "size=1m").
inline MountSource tmpfsMount(std::string options) {
  return {"tsl-test", "tmpfs", 0, std::move(options)};
}

// The directory source, seen a second time.
inline MountSource bindMount(std::string source) { return {std::move(source), "", MS_BIND, ""}; }

// Forks and runs body in a child (for process-wide limits a test must not leave behind);
// body's result is the exit status. -1 when the child died.
inline int runInChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The child ends here whatever the body does: an exception passed on would unwind into the
    // test runner, which would go on running the rest of the program's cases in the child.
    int rc = 125;
    try {
      rc = body();
    } catch (...) {
      std::fputs("runInChild: the body threw\n", stderr);
    }
    std::fflush(nullptr);
    ::_exit(rc & 0xff);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// As runInChild, with the child's mounts unshared and what mounted at mountPoint (which must
// exist) first.
inline int runWithPrivateMount(const std::string& mountPoint, const MountSource& what,
                               const std::function<int()>& body) {
  return runInChild([&] {
    const auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(text(what.source), mountPoint.c_str(), text(what.type), what.flags,
                text(what.options)) != 0) {
      return kNoPrivateMount;
    }
    return body();
  });
}

}  // namespace tsl::test
