#include "platform/safe_save.h"

#include "core/paths.h"
#include "core/text.h"
#include "platform/umask.h"

#include <fmt/format.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

namespace tsl {

namespace {

constexpr const char* kTemporaryMark = ".tsln-save-";

constexpr int kAttempts = 64;
constexpr int kMaxLinkHops = 40;

bool fail(wxString* error, const char* reason) {
  if (error) *error = wxString::FromUTF8(reason);
  return false;
}

// The path a save must replace: links followed to their final target, which may not exist
// yet (a dangling link makes its target). Empty when the chain does not end.
std::string finalTarget(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {};
    target.resize(static_cast<std::size_t>(n));
    if (target.front() != '/') {
      const auto slash = path.rfind('/');
      target = (slash == 0 ? std::string("/") : path.substr(0, slash + 1)) + target;
    }
    path = absoluteLongPath(target);
  }
  return {};
}

// The permission bits a new file gets from this process.
mode_t newFileMode() { return 0666 & ~currentUmask(); }

// A large file goes to the disk piece by piece while the rest is still being written, so the
// flush that must come before the rename waits for little more than the last piece.
constexpr std::size_t kWritebackPieceBytes = std::size_t{4} << 20;

bool writeAll(int fd, std::string_view bytes, off_t offset) {
  std::size_t started = 0;
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t piece = std::min(bytes.size() - done, kWritebackPieceBytes);
    const ssize_t n = ::pwrite(fd, bytes.data() + done, piece, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
    if (done - started >= kWritebackPieceBytes || done == bytes.size()) {
      // Only a head start for the flush: failures show in the fsync that follows.
      ::sync_file_range(fd, offset + static_cast<off_t>(started),
                        static_cast<off_t>(done - started), SYNC_FILE_RANGE_WRITE);
      started = done;
    }
  }
  return true;
}

bool readAll(int fd, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

void syncDirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The old contents' blocks are freed when their last name and last descriptor go, which for a
// large file takes a good part of a save. A descriptor held across the rename keeps them until
// a thread of their own closes it: the save is complete and durable without waiting for that.
constexpr off_t kReleaseLaterBytes = off_t{1} << 20;

// A descriptor on the file at path when it is the large regular file st describes, else -1.
int holdLargeFile(const std::string& path, const struct stat& st) {
  if (st.st_size < kReleaseLaterBytes) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  struct stat held {};
  if (fd >= 0 &&
      (::fstat(fd, &held) != 0 || held.st_ino != st.st_ino || held.st_dev != st.st_dev)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The thread owns fd, closes it and ends; nothing waits for it.
void releaseInBackground(int fd) {
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}

// Writing over the file itself keeps its other names; the old contents are held in memory and
// written back when the new ones cannot be completed.
bool writeInPlace(const std::string& path, std::string_view bytes, wxString* error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0)
    return fail(error, errno == EACCES || errno == EPERM || errno == EROFS ? kSaveNotWritable
                                                                           : kSavePlaceFailed);
  std::string old;
  if (!readAll(fd, old)) {
    ::close(fd);
    return fail(error, kSavePlaceFailed);
  }
  const bool written = writeAll(fd, bytes, 0) &&
                       ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
  if (!written) {
    if (writeAll(fd, old, 0)) ::ftruncate(fd, static_cast<off_t>(old.size()));
    ::fsync(fd);
  }
  const bool closed = ::close(fd) == 0;
  return written && closed ? true : fail(error, kSaveWriteFailed);
}

}  // namespace

std::string saveTemporaryName(const std::string& path, int processId, int attempt) {
  return fmt::format("{}{}{}-{}", path, kTemporaryMark, processId, attempt);
}

void removeStaleSaveTemporaries(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return;
  }
  const int self = static_cast<int>(::getpid());
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    const auto mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0) continue;
    // What follows the mark is exactly "{process id}-{attempt}".
    const std::string_view tail = name.substr(mark + std::strlen(kTemporaryMark));
    int processId = 0, attempt = 0;
    const char* end = tail.data() + tail.size();
    const auto [dash, pidError] = std::from_chars(tail.data(), end, processId);
    if (pidError != std::errc() || dash == end || *dash != '-' || processId <= 0) continue;
    const auto [last, attemptError] = std::from_chars(dash + 1, end, attempt);
    if (attemptError != std::errc() || last != end || dash + 1 == end) continue;
    if (processId == self || ::kill(processId, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid()) {
      continue;
    }
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

std::uint64_t saveTargetLinkCount(const wxString& target) {
  if (target.empty()) return 0;
  const std::string given = toFileName(target);
  if (given.empty() || pathHasNul(given)) return 0;
  const std::string path = finalTarget(absoluteLongPath(given));
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_nlink);
}

bool saveFileAtomically(const wxString& target, std::string_view bytes, wxString* error,
                        const SaveOptions& options) {
  if (target.empty()) return false;
  const std::string given = toFileName(target);
  if (given.empty() || pathHasNul(given)) return fail(error, kSaveNoTemporary);
  const std::string path = finalTarget(absoluteLongPath(given));
  if (path.empty()) return fail(error, kSavePlaceFailed);

  struct stat st {};
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return fail(error, kSavePlaceFailed);
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM || errno == EROFS)) {
      return fail(error, kSaveNotWritable);
    }
    if (st.st_nlink > 1) {
      const LinkedSave answer = options.overHardLinks ? options.overHardLinks(path, st.st_nlink)
                                                      : LinkedSave::WriteInPlace;
      if (answer == LinkedSave::CallOff) return fail(error, kSaveKeptHardLinks);
      if (answer == LinkedSave::WriteInPlace) return writeInPlace(path, bytes, error);
    }
  }

  removeStaleSaveTemporaries(path);
  std::string temporary;
  int fd = -1;
  const int pid = static_cast<int>(::getpid());
  for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
    temporary = saveTemporaryName(path, pid, attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail(error, kSaveNoTemporary);

  bool written = writeAll(fd, bytes, 0);
  if (written && exists) {
    // The owner first: changing it clears set-id bits that the mode then puts back.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0) {
      ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    }
    ::fchmod(fd, st.st_mode & 07777);
  } else if (written) {
    ::fchmod(fd, newFileMode());
  }
  written = written && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written) {
    ::unlink(temporary.c_str());
    return fail(error, kSaveWriteFailed);
  }
  const int replaced = exists ? holdLargeFile(path, st) : -1;
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    if (replaced >= 0) ::close(replaced);
    ::unlink(temporary.c_str());
    return fail(error, kSavePlaceFailed);
  }
  syncDirectoryOf(path);
  if (replaced >= 0) releaseInBackground(replaced);
  return true;
}

bool saveFileAtomically(const wxString& target, std::string_view bytes, wxString& error,
                        const SaveOptions& options) {
  return saveFileAtomically(target, bytes, &error, options);
}

}  // namespace tsl
