/*
 * Gives tests scratch folders, file helpers and a way to run code without root's rights. A TempDir
 * creates its folder on construction, builds paths below it, and hands the folder to removeTree on
 * destruction. The privilege helpers act only when the effective user is root, so the same test
 * also works for an ordinary user.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <exception>
#include <stdexcept>

namespace tsl::test {

namespace {

std::string tempRoot() {
  const char* t = std::getenv("TMPDIR");
  return (t && *t) ? t : "/tmp";
}

// Creates the directory before each slash but not the last component: "/tmp/a/b" makes "/tmp" and
// "/tmp/a". Results are ignored because existing directories make mkdir fail.
void makeParents(const std::string& path) {
  for (size_t pos = 1; (pos = path.find('/', pos)) != std::string::npos; ++pos) {
    ::mkdir(path.substr(0, pos).c_str(), 0755);
  }
}

}  // namespace

TempDir::TempDir() {
  std::string templ = tempRoot() + "/tsl-test-XXXXXX";
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  // mkdtemp has replaced the X's in place, so the template now holds the real path.
  path_ = templ;
}

TempDir::~TempDir() { removeTree(path_); }

std::string TempDir::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

std::string TempDir::writeFile(std::string_view relative, std::string_view contents) const {
  std::string full = *this / relative;
  makeParents(full);
  int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + full + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
  return full;
}

std::string TempDir::makeDir(std::string_view relative) const {
  std::string full = *this / relative;
  // The trailing slash makes makeParents create the last component as well.
  makeParents(full + "/");
  return full;
}

void TempDir::openToEveryone() const { ::chmod(path_.c_str(), 0755); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void removeTree(const std::string& path) {
  if (path.empty() || path == "/") return;
  // Make every directory writable and searchable first, so read-only fixtures go too.
  ::nftw(
      path.c_str(),
      [](const char* p, const struct stat* st, int type, FTW*) {
        // Adds the owner's bits and keeps the rest, so mode 0555 becomes 0755.
        if (type == FTW_D || type == FTW_DNR) ::chmod(p, (st->st_mode & 07777) | 0700);
        return 0;
      },
      32, FTW_PHYS);
  ::nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int type, FTW*) {
        // FTW_DEPTH visits contents before their directory, so rmdir finds it emptied; FTW_PHYS
        // makes a symbolic link itself go, not its target.
        if (type == FTW_DP || type == FTW_D || type == FTW_DNR)
          ::rmdir(p);
        else
          ::unlink(p);
        return 0;
      },
      32, FTW_PHYS | FTW_DEPTH);
}

bool runningAsRoot() { return ::geteuid() == 0; }

const std::string& ownProgramPath() {
  static const std::string path = [] {
    std::string read(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", read.data(), read.size());
    // readlink adds no terminator, so its count sets the length; a failure leaves an empty path,
    // kept for later calls.
    read.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return read;
  }();
  return path;
}

bool giveToUnprivileged(const std::string& path) {
  // lchown changes a symbolic link itself rather than what it points to.
  return !runningAsRoot() || ::lchown(path.c_str(), 65534, 65534) == 0;
}

int runAsUnprivileged(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::geteuid() == 0) {
      // Groups go first and the user last, since giving up uid 0 also gives up the right to change
      // groups.
      if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
          ::setresuid(65534, 65534, 65534) != 0) {
        ::_exit(126);
      }
    }
    // Whatever the body does, the child ends here: an exception passed on would unwind into
    // the test runner, which would go on running the rest of the program's cases as nobody.
    int rc = 125;
    try {
      rc = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "runAsUnprivileged: the body threw: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "runAsUnprivileged: the body threw\n");
    }
    // _exit skips stdio's flushing, so buffered output is written here. The mask keeps the low
    // eight bits: 256 becomes 0.
    std::fflush(nullptr);
    ::_exit(rc & 0xff);
  }
  int status = 0;
  // A signal can interrupt the wait, which then starts again.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tsl::test
