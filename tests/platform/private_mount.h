// Running a test body in a child process that has a mount namespace of its own, with a fresh
// tmpfs (or a bind mount of another folder) mounted at a folder, so tests can see what file-system operations do at a mount
// boundary without touching the machine's mounts.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace tsl::test {

// The exit status that means the system refused the namespace or the mount: skip the test.
inline constexpr int kNoPrivateMount = 77;

// Forks; the child unshares its mounts, mounts a tmpfs with the given options at mountPoint
// (which must exist) and returns body's result as its exit status. -1 when the child died.
inline int runWithPrivateMount(const std::string& mountPoint, const std::string& options,
                               const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tsl-test", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      ::_exit(kNoPrivateMount);
    }
    ::_exit(body() & 0xff);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Forks; the child unshares its mounts, bind-mounts the directory source at mountPoint (which
// must exist) and returns body's result as its exit status. -1 when the child died.
inline int runWithPrivateBindMount(const std::string& source, const std::string& mountPoint,
                                   const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(source.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      ::_exit(kNoPrivateMount);
    }
    ::_exit(body() & 0xff);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Forks and runs body in a child (for process-wide limits a test must not leave behind).
inline int runInChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(body() & 0xff);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tsl::test
