#include "platform/dir_descriptors.h"

#include "core/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tsl {

namespace {

constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Deeper than any real tree; only a loop the kernel should never produce would get there.
constexpr int kMaxClimb = 65536;

bool sameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string parentPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int openDirectoryPath(const std::string& path) {
  if (path.empty() || pathHasNul(path)) {
    errno = ENOENT;
    return -1;
  }
  return ::open(path.c_str(), kDirectoryFlags);
}

int openDirectoryBelow(int dirFd, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      pathHasNul(name)) {
    errno = EINVAL;
    return -1;
  }
  return ::openat(dirFd, name.c_str(), kDirectoryFlags | O_NOFOLLOW);
}

bool splitParentName(const std::string& path, std::string& parent, std::string& name) {
  if (path.empty() || pathHasNul(path)) return false;
  std::string p = absoluteLongPath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/") {
    // One character set with assign(1, c), not a literal: GCC 12 at -O2 warns falsely of an
    // overflow in the inlined literal copy (its bug 105329).
    parent.assign(1, '/');
    name.assign(1, '.');
    return true;
  }
  const auto slash = p.rfind('/');
  if (slash == std::string::npos) return false;
  parent = slash == 0 ? std::string("/") : p.substr(0, slash);
  name = p.substr(slash + 1);
  return !name.empty();
}

int openParentOf(const std::string& path, std::string& name) {
  std::string parent;
  if (!splitParentName(path, parent, name)) {
    errno = ENOENT;
    return -1;
  }
  return openDirectoryPath(parent);
}

bool liesWithin(const std::string& path, const std::string& directory, bool followDirectoryLink) {
  if (path.empty() || directory.empty() || pathHasNul(path) || pathHasNul(directory)) return false;
  const std::string d = absoluteLongPath(directory);
  struct stat wanted {};
  if ((followDirectoryLink ? ::stat(d.c_str(), &wanted) : ::lstat(d.c_str(), &wanted)) != 0 ||
      !S_ISDIR(wanted.st_mode)) {
    return false;
  }
  // What does not exist yet will be made inside its nearest existing ancestor.
  std::string p = absoluteLongPath(path);
  UniqueFd current(::open(p.c_str(), kDirectoryFlags));
  while (!current && p != "/") {
    p = parentPath(p);
    current.reset(::open(p.c_str(), kDirectoryFlags));
  }
  if (!current) return false;
  struct stat here {};
  if (::fstat(current.get(), &here) != 0) return false;
  for (int step = 0; step < kMaxClimb; ++step) {
    if (sameIdentity(here, wanted)) return true;
    UniqueFd up(::openat(current.get(), "..", kDirectoryFlags));
    struct stat above {};
    if (!up || ::fstat(up.get(), &above) != 0) return false;
    if (sameIdentity(above, here)) return false;  // the root is its own parent
    current = std::move(up);
    here = above;
  }
  return false;
}

}  // namespace tsl
