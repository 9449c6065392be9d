#include "platform/delete.h"

#include "core/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace tsl {

namespace {

constexpr const char* kNoDeletePath = "no path";

// The home directory as the process sees it: $HOME, else the account database.
std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

bool sameDeleteIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A directory that is the root of a mount, bind mounts on the same device included.
bool isMountRoot(int dirFd, const char* name, const struct stat& st) {
  struct statx sx {};
  if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)) {
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  // Older kernels: a directory on another device than its parent.
  struct stat parent {};
  std::string up = std::string(name) + "/..";
  if (::fstatat(dirFd, up.c_str(), &parent, 0) != 0) return false;
  return parent.st_dev != st.st_dev || sameDeleteIdentity(parent, st);
}

constexpr const char* kNoEntryReason =
    "does not name an entry of its own (it ends in \"/\", \".\" or \"..\"), so it was not "
    "deleted";
constexpr const char* kRootReason = "is the root of the file system, so it is never deleted";

// Why the directory name of dirFd, whose status is st, must never be deleted; empty when
// nothing speaks against it.
std::string protectedDirectoryReason(int dirFd, const char* name, const struct stat& st) {
  struct stat root {};
  if (::stat("/", &root) == 0 && sameDeleteIdentity(root, st)) return kRootReason;
  struct stat home {};
  const std::string homePath = homeDirectory();
  if (!homePath.empty() && ::stat(homePath.c_str(), &home) == 0 && sameDeleteIdentity(home, st)) {
    return "is your home directory, so it is never deleted";
  }
  if (isMountRoot(dirFd, name, st)) {
    return "is a mount point, so it is never deleted (unmount it instead)";
  }
  return {};
}

// The path every deleting call receives: absolute and normalised, or empty when it cannot be
// used (empty, or holding a NUL that would make it name another file).
std::string usablePath(const std::string& path) {
  if (path.empty() || pathHasNul(path)) return {};
  return absoluteLongPath(path);
}

// The end of a failed removal: a path that has gone meanwhile counts as deleted.
FsResult failedRemoval(const std::string& path, int code) {
  struct stat st {};
  if (code == ENOENT || (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)) {
    FsResult gone = fsSuccess();
    gone.alreadyGone = true;
    return gone;
  }
  return fsFailure(code);
}

FsResult removeOne(const std::string& path, bool directoryOnly) {
  const std::string p = usablePath(path);
  if (p.empty()) return fsFailure(std::string(kNoDeletePath));
  if (std::string reason = protectedDeleteReason(path); !reason.empty())
    return fsFailure(std::move(reason));
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return failedRemoval(p, errno);
  // A directory reports rmdir's reason ("Directory not empty"), which tells the user more than
  // unlink's "Is a directory" would.
  const bool asDirectory = directoryOnly || S_ISDIR(st.st_mode);
  const int rc = asDirectory ? ::rmdir(p.c_str()) : ::unlink(p.c_str());
  if (rc == 0) return fsSuccess();
  return failedRemoval(p, errno);
}

// Empties and removes directory trees through descriptors, so a name swapped for a link
// halfway cannot lead the walk anywhere else.
class TreeRemover {
 public:
  TreeRemover(const CancelToken& cancel, const DeleteProblem& onProblem)
      : cancel_(cancel), onProblem_(onProblem) {}

  bool cancelled() const { return cancelled_; }
  int firstError() const { return firstError_; }
  const std::string& firstReason() const { return firstReason_; }

  // Removes everything inside the open directory dirFd (the directory at path, on device) and
  // tells whether all of it went; what stayed has been reported. The directory itself stays;
  // its mode may have been opened up for its owner, in which case openedFrom receives the
  // previous mode (else it stays -1).
  bool empty(int dirFd, const std::string& path, dev_t device, int& openedFrom) {
    bool emptied = true;
    for (const std::string& name : names(dirFd, path)) {
      if (!cancel_.keepGoing()) {
        cancelled_ = true;
        return false;
      }
      const std::string child = path == "/" ? "/" + name : path + "/" + name;
      struct stat st {};
      if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
          problem(child, errno);
          emptied = false;
        }
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        if (st.st_dev != device || isMountRoot(dirFd, name.c_str(), st)) {
          problem(child, "is another mounted file system, so it was left alone");
          emptied = false;
          continue;
        }
        int childFd =
            ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int childOpenedFrom = -1;
        if (childFd < 0 && errno == EACCES &&
            ::fchmodat(dirFd, name.c_str(), (st.st_mode & 07777) | S_IRWXU, 0) == 0) {
          childOpenedFrom = st.st_mode & 07777;
          childFd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (childFd < 0) {
          const int code = errno;
          if (childOpenedFrom >= 0) ::fchmodat(dirFd, name.c_str(), childOpenedFrom, 0);
          problem(child, code);
          emptied = false;
          continue;
        }
        const bool childEmptied = empty(childFd, child, device, childOpenedFrom);
        ::close(childFd);
        if (cancelled_) {
          if (childOpenedFrom >= 0) ::fchmodat(dirFd, name.c_str(), childOpenedFrom, 0);
          return false;
        }
        // A directory that kept something has had that reported; its own removal would only
        // add "Directory not empty".
        const int code = childEmptied ? removeAt(dirFd, name, true, openedFrom) : ENOTEMPTY;
        if (code != 0) {
          if (childOpenedFrom >= 0) ::fchmodat(dirFd, name.c_str(), childOpenedFrom, 0);
          if (childEmptied) problem(child, code);
          emptied = false;
        }
      } else if (const int code = removeAt(dirFd, name, false, openedFrom);
                 code != 0 && code != ENOENT) {
        problem(child, code);
        emptied = false;
      }
    }
    return emptied;
  }

 private:
  std::vector<std::string> names(int dirFd, const std::string& path) {
    std::vector<std::string> out;
    const int readFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (readFd < 0) {
      problem(path, errno);
      return out;
    }
    DIR* dir = ::fdopendir(readFd);
    if (!dir) {
      problem(path, errno);
      ::close(readFd);
      return out;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") out.emplace_back(name);
    }
    ::closedir(dir);
    return out;
  }

  // unlinkat with one retry after giving the directory's owner write access to it, as deleting
  // from a read-only directory needs. The previous mode goes to openedFrom. 0 or the errno.
  int removeAt(int dirFd, const std::string& name, bool directory, int& openedFrom) {
    const int flags = directory ? AT_REMOVEDIR : 0;
    if (::unlinkat(dirFd, name.c_str(), flags) == 0) return 0;
    const int code = errno;
    if ((code != EACCES && code != EPERM) || openedFrom >= 0) return code;
    struct stat st {};
    if (::fstat(dirFd, &st) != 0 || st.st_uid != ::geteuid() ||
        ::fchmod(dirFd, (st.st_mode & 07777) | S_IRWXU) != 0) {
      return code;
    }
    openedFrom = st.st_mode & 07777;
    return ::unlinkat(dirFd, name.c_str(), flags) == 0 ? 0 : errno;
  }

  void problem(const std::string& path, int code) { problem(path, systemErrorText(code), code); }

  void problem(const std::string& path, const std::string& reason, int code = 0) {
    if (firstReason_.empty()) {
      firstReason_ = reason;
      firstError_ = code;
    }
    if (onProblem_) onProblem_(path, reason);
  }

  const CancelToken& cancel_;
  const DeleteProblem& onProblem_;
  bool cancelled_ = false;
  int firstError_ = 0;
  std::string firstReason_;
};

}  // namespace

std::string protectedDeleteReason(const std::string& path) {
  const std::string p = usablePath(path);
  if (p.empty()) return {};
  // "dir/", "dir/." and "dir/.." would reach the directory itself or its parent once
  // normalised: a name lost on its way here must not turn into deleting what contains it.
  const std::string_view last = std::string_view(path).substr(path.rfind('/') + 1);
  if (path != "/" && (last.empty() || last == "." || last == "..")) return kNoEntryReason;
  if (p == "/") return kRootReason;
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return protectedDirectoryReason(AT_FDCWD, p.c_str(), st);
}

FsResult deleteEntryAt(int dirFd, const std::string& name, bool directory) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      pathHasNul(name)) {
    return fsFailure(std::string(kNoEntryReason));
  }
  if (!directory) {
    // Planned as a file or link: unlink refuses directories by itself (EISDIR), so the status
    // is read only for an entry that has turned into one, which then gets every check below.
    if (::unlinkat(dirFd, name.c_str(), 0) == 0) return fsSuccess();
    const int code = errno;
    if (code == ENOENT) {
      FsResult gone = fsSuccess();
      gone.alreadyGone = true;
      return gone;
    }
    if (code != EISDIR && code != EPERM) return fsFailure(code);
  }
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int code = errno;
    if (code != ENOENT) return fsFailure(code);
    FsResult gone = fsSuccess();
    gone.alreadyGone = true;
    return gone;
  }
  const bool isDirectory = S_ISDIR(st.st_mode);
  if (isDirectory) {
    if (std::string reason = protectedDirectoryReason(dirFd, name.c_str(), st); !reason.empty())
      return fsFailure(std::move(reason));
  } else if (directory && !S_ISLNK(st.st_mode)) {
    return fsFailure(ENOTDIR);
  }
  if (::unlinkat(dirFd, name.c_str(), isDirectory ? AT_REMOVEDIR : 0) == 0) return fsSuccess();
  const int code = errno;
  if (code != ENOENT) return fsFailure(code);
  FsResult gone = fsSuccess();
  gone.alreadyGone = true;
  return gone;
}

FsResult deletePath(const std::string& path) { return removeOne(path, false); }

FsResult deleteDirectory(const std::string& path) { return removeOne(path, true); }

FsResult deleteTree(const std::string& path, const CancelToken& cancel,
                    const DeleteProblem& onProblem) {
  const std::string p = usablePath(path);
  if (p.empty()) return fsFailure(std::string(kNoDeletePath));
  if (std::string reason = protectedDeleteReason(path); !reason.empty())
    return fsFailure(std::move(reason));
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return failedRemoval(p, errno);
  if (!S_ISDIR(st.st_mode)) return removeOne(p, false);

  int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int openedFrom = -1;
  if (fd < 0 && errno == EACCES && st.st_uid == ::geteuid() &&
      ::chmod(p.c_str(), (st.st_mode & 07777) | S_IRWXU) == 0) {
    openedFrom = st.st_mode & 07777;
    fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    const int code = errno;
    if (openedFrom >= 0) ::chmod(p.c_str(), openedFrom);
    return failedRemoval(p, code);
  }
  TreeRemover remover(cancel, onProblem);
  remover.empty(fd, p, st.st_dev, openedFrom);
  ::close(fd);
  if (remover.cancelled()) {
    if (openedFrom >= 0) ::chmod(p.c_str(), openedFrom);
    FsResult stopped;
    stopped.cancelled = true;
    return stopped;
  }
  if (::rmdir(p.c_str()) == 0) return fsSuccess();
  const int code = errno;
  if (openedFrom >= 0) ::chmod(p.c_str(), openedFrom);
  // A directory left non-empty by an entry that could not go reports that entry's reason.
  if ((code == ENOTEMPTY || code == EEXIST) && !remover.firstReason().empty()) {
    FsResult failed =
        remover.firstError() ? fsFailure(remover.firstError()) : fsFailure(remover.firstReason());
    failed.error = "could not be emptied: " + remover.firstReason();
    return failed;
  }
  return failedRemoval(p, code);
}

}  // namespace tsl
