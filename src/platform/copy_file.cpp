#include "platform/copy_file.h"

#include "core/paths.h"
#include "platform/chunk_pacer.h"
#include "platform/delete.h"
#include "platform/dir_descriptors.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace tsl {

namespace {

constexpr const char* kNoPath = "no path";
// Files of this size or more are announced to the kernel as read from start to end; for a
// small file the call would cost more than it saves.
constexpr off_t kSequentialHint = 1 << 20;
// Buffer of the plain read and write loop, for sources the kernel cannot copy by itself.
constexpr std::size_t kBufferSize = 1u << 20;

std::string systemPath(const std::string& path) {
  if (path.empty() || pathHasNul(path)) return {};
  return absoluteLongPath(path);
}

// A single component that names an entry of its directory.
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         !pathHasNul(name);
}

// A hidden name beside name (in the same directory) that starts with name itself (shortened to
// stay within the name limit), so a leftover after a crash shows what it belonged to.
std::string besideLeaf(const std::string& name, const char* tag, const std::string& suffix) {
  std::string base = name;
  const std::size_t room = NAME_MAX - 2 - std::char_traits<char>::length(tag) - suffix.size();
  if (base.size() > room) base.resize(room);
  return "." + base + tag + suffix;
}

// Sets the permission bits of a directory entry that must not be a link: through a descriptor
// of the directory itself where it can be opened, else by name without following a link.
void setModeNoFollow(int dirFd, const std::string& name, mode_t mode) {
  const int fd =
      ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    ::fchmod(fd, mode);
    ::close(fd);
    return;
  }
  ::fchmodat(dirFd, name.c_str(), mode, AT_SYMLINK_NOFOLLOW);
}

// A failure that concerns the source alone, never the destination's volume.
FsResult sourceFailure(int code) {
  FsResult failed = fsFailure(code);
  failed.deviceFailure = false;
  return failed;
}

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a regular file";
}

FsResult notRegular(mode_t mode) {
  const std::string kind = kindOf(mode);
  if (kind.rfind("not ", 0) == 0)
    return fsFailure(std::string("is not a regular file, so it was not copied"));
  return fsFailure("is " + kind + ", not a regular file, so its contents were not copied");
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes and reports the close's own failure (a delayed write error), 0 when fine.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
  }

 private:
  int fd_;
};

// Passes copied bytes to the sink and asks whether to go on.
class Progress {
 public:
  explicit Progress(CopySink& sink) : sink_(sink) {}
  bool advance(std::int64_t delta) {
    if (delta > 0 && sink_.onBytes) {
      reported_ += delta;
      sink_.onBytes(delta);
    }
    return sink_.cancel.keepGoing();
  }
  std::int64_t reported() const { return reported_; }

 private:
  CopySink& sink_;
  std::int64_t reported_ = 0;
};

enum class Outcome { done, cancelled, failed };

struct CopyStep {
  Outcome outcome = Outcome::done;
  int error = 0;
  bool sourceSide = false;
};

CopyStep copyByReadWrite(int in, int out, Progress& progress, off_t offset) {
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (;;) {
    const ssize_t got = ::pread(in, buffer.get(), kBufferSize, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {Outcome::failed, errno, true};
    }
    if (got == 0) return {};
    for (ssize_t put = 0; put < got;) {
      const ssize_t n =
          ::pwrite(out, buffer.get() + put, static_cast<std::size_t>(got - put), offset + put);
      if (n < 0) {
        if (errno == EINTR) continue;
        return {Outcome::failed, errno, false};
      }
      put += n;
    }
    offset += got;
    if (!progress.advance(got)) return {Outcome::cancelled, 0, false};
  }
}

bool kernelCopyUnavailable(int code) {
  return code == EXDEV || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EBADF ||
         code == EPERM || code == ETXTBSY;
}

// Copies the bytes [from, to) to the same offsets; the kernel copies them where it can.
// reached receives where the copy stopped: before to when the source ended early.
CopyStep copyRange(int in, int out, off_t from, off_t to, Progress& progress, off_t& reached) {
  off_t inOffset = from;
  off_t outOffset = from;
  reached = from;
  bool kernelCopies = true;
  ChunkPacer pacer;
  while (inOffset < to) {
    if (kernelCopies) {
      const std::size_t want = static_cast<std::size_t>(
          std::min<off_t>(to - inOffset, static_cast<off_t>(pacer.size())));
      pacer.start();
      const ssize_t n = ::copy_file_range(in, &inOffset, out, &outOffset, want, 0);
      if (n < 0) {
        const int code = errno;
        if (code == EINTR) continue;
        if (!kernelCopyUnavailable(code)) return {Outcome::failed, code, code == EIO};
        kernelCopies = false;
        continue;
      }
      // Nothing copied: the end of the file, or a file whose bytes only a read produces
      // (those of /sys report a size they do not hold). A read tells which.
      if (n == 0) {
        kernelCopies = false;
        continue;
      }
      pacer.finished(static_cast<std::size_t>(n));
      reached = inOffset;
      if (!progress.advance(n)) return {Outcome::cancelled, 0, false};
      continue;
    }
    std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    while (inOffset < to) {
      const ssize_t got =
          ::pread(in, buffer.get(), std::min<off_t>(to - inOffset, kBufferSize), inOffset);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return {Outcome::failed, errno, true};
      if (got == 0) return {};  // the file ends before the size it reported
      for (ssize_t put = 0; put < got;) {
        const ssize_t w =
            ::pwrite(out, buffer.get() + put, static_cast<std::size_t>(got - put), inOffset + put);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return {Outcome::failed, errno, false};
        put += w;
      }
      inOffset += got;
      reached = inOffset;
      if (!progress.advance(got)) return {Outcome::cancelled, 0, false};
    }
  }
  return {};
}

// A file with holes (fewer blocks than its size needs) is copied segment by segment, so the
// holes stay holes instead of filling the destination with zeros. False when the file system
// cannot say where the data lies; the caller then copies every byte. The size the file reports
// is not trusted: files of /sys report a page and hold a few bytes, so a segment that ends
// early ends the copy there, and bytes beyond the reported size are copied too.
bool copySparse(int in, int out, const struct stat& st, Progress& progress, CopyStep& step) {
  const off_t size = st.st_size;
  for (off_t position = 0; position < size;) {
    off_t data = ::lseek(in, position, SEEK_DATA);
    if (data < 0) {
      if (errno != ENXIO) {
        if (position == 0) return false;
        step = {Outcome::failed, errno, true};
        return true;
      }
      data = size;  // nothing but a hole up to the end
    }
    data = std::min(data, size);
    if (data > position && !progress.advance(data - position)) {
      step = {Outcome::cancelled, 0, false};
      return true;
    }
    if (data >= size) break;
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    off_t reached = data;
    step = copyRange(in, out, data, hole, progress, reached);
    if (step.outcome != Outcome::done) return true;
    if (reached < hole) {
      if (::ftruncate(out, reached) != 0) step = {Outcome::failed, errno, false};
      return true;
    }
    position = hole;
  }
  if (::ftruncate(out, size) != 0) {
    step = {Outcome::failed, errno, false};
    return true;
  }
  // Whatever the file holds past the size it reported (it grew meanwhile).
  step = copyByReadWrite(in, out, progress, size);
  return true;
}

CopyStep copyBytes(int in, int out, const struct stat& st, Progress& progress) {
  // A shared copy of the blocks costs nothing where the file system offers it.
  if (st.st_size > 0 && ::ioctl(out, FICLONE, in) == 0) {
    if (!progress.advance(st.st_size)) return {Outcome::cancelled, 0, false};
    return {};
  }
  // Read from end to end once: a wider read-ahead keeps a source that is not in the page
  // cache from making the copy wait on the disk between small reads.
  if (st.st_size >= kSequentialHint) ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (st.st_size > 0 && static_cast<off_t>(st.st_blocks) * 512 < st.st_size) {
    CopyStep step;
    if (copySparse(in, out, st, progress, step)) return step;
  }
  off_t offset = 0;
  ChunkPacer pacer;
  for (;;) {
    pacer.start();
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, pacer.size(), 0);
    if (n < 0) {
      const int code = errno;
      if (code == EINTR) continue;
      if (offset == 0 && kernelCopyUnavailable(code)) {
        return copyByReadWrite(in, out, progress, 0);
      }
      return {Outcome::failed, code, code == EIO};
    }
    // Files that report no size (those of /proc and /sys) give nothing to the kernel copy
    // even though reading them yields text; the plain loop finds out.
    if (n == 0) return offset == 0 ? copyByReadWrite(in, out, progress, 0) : CopyStep{};
    pacer.finished(static_cast<std::size_t>(n));
    offset += n;
    if (!progress.advance(n)) return {Outcome::cancelled, 0, false};
  }
}

// Permission bits the copy may carry: set-id bits only where the copy keeps the source's owner
// and group, as it would otherwise grant them to someone else.
mode_t copiedMode(const struct stat& st) {
  mode_t mode = st.st_mode & 01777;
  if ((st.st_mode & S_ISUID) && st.st_uid == ::geteuid()) mode |= S_ISUID;
  if ((st.st_mode & S_ISGID) && st.st_gid == ::getegid()) mode |= S_ISGID;
  return mode;
}

std::string uniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char text[48];
  std::snprintf(text, sizeof text, "-%d-%x-%llx", static_cast<int>(::getpid()),
                counter.fetch_add(1), static_cast<unsigned long long>(now) & 0xffffffffull);
  return text;
}

}  // namespace

FsResult copyFileAt(int sourceDir, const std::string& sourceName, int destinationDir,
                    const std::string& destinationName, CopySink& sink,
                    ExistingDestination existing, bool followSource) {
  if (!isPlainName(sourceName) || !isPlainName(destinationName))
    return fsFailure(std::string(kNoPath));
  const char* sourceEntry = sourceName.c_str();
  const char* target = destinationName.c_str();

  // Looked at before opening: opening a FIFO could wait for a writer, a device could have
  // effects of its own. A link in the source's place is refused unless it was chosen to be
  // followed: what it leads to is not the tree's own.
  struct stat st {};
  if (::fstatat(sourceDir, sourceEntry, &st, followSource ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return sourceFailure(errno);
  if (!S_ISREG(st.st_mode)) return notRegular(st.st_mode);
  Descriptor in(
      ::openat(sourceDir, sourceEntry,
               O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followSource ? 0 : O_NOFOLLOW)));
  if (in.get() < 0) return errno == ELOOP ? notRegular(S_IFLNK) : sourceFailure(errno);
  if (::fstat(in.get(), &st) != 0) return sourceFailure(errno);
  if (!S_ISREG(st.st_mode)) return notRegular(st.st_mode);
  ::fcntl(in.get(), F_SETFL, 0);

  // A new name is written in place: nothing else can be lost there, and a copy that does not
  // complete removes it again. Only a name that exists already goes through a temporary.
  std::string written = destinationName;
  Descriptor out(
      ::openat(destinationDir, target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) {
    const int code = errno;
    if (code != EEXIST) return fsFailure(code);
    if (existing == ExistingDestination::keep) {
      FsResult taken;
      taken.alreadyExists = true;
      return taken;
    }
    struct stat there {};
    if (::fstatat(destinationDir, target, &there, 0) == 0 && there.st_dev == st.st_dev &&
        there.st_ino == st.st_ino)
      return fsFailure(std::string(kSameFileReason));
    if (::fstatat(destinationDir, target, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(there.st_mode))
      return fsFailure(EISDIR);
    for (int attempt = 0;; ++attempt) {
      written = besideLeaf(destinationName, ".tsln-copy", uniqueSuffix());
      out.reset(::openat(destinationDir, written.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (out.get() >= 0) break;
      if (errno != EEXIST || attempt == 15) return fsFailure(errno);
    }
  }
  const bool inPlace = written == destinationName;
  // What the new name holds, so that only this copy's own file is ever removed from it.
  struct stat created {};
  if (inPlace && ::fstat(out.get(), &created) != 0) created = {};
  auto removeWritten = [&] {
    struct stat named {};
    if (!inPlace || (::fstatat(destinationDir, written.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                     named.st_dev == created.st_dev && named.st_ino == created.st_ino))
      ::unlinkat(destinationDir, written.c_str(), 0);
  };
  auto discard = [&](FsResult result) {
    out.reset();
    removeWritten();
    return result;
  };

  Progress progress(sink);
  const CopyStep step = copyBytes(in.get(), out.get(), st, progress);
  if (step.outcome == Outcome::cancelled) {
    FsResult stopped;
    stopped.cancelled = true;
    stopped.bytesCopied = progress.reported();
    return discard(stopped);
  }
  if (step.outcome == Outcome::failed)
    return discard(step.sourceSide ? sourceFailure(step.error) : fsFailure(step.error));

  ::fchmod(out.get(), copiedMode(st));
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.get(), times);
  if (const int code = out.close(); code != 0) {
    removeWritten();
    return fsFailure(code);
  }
  if (!inPlace && ::renameat(destinationDir, written.c_str(), destinationDir, target) != 0) {
    const int code = errno;
    removeWritten();
    return fsFailure(code);
  }
  FsResult done = fsSuccess();
  done.bytesCopied = progress.reported();
  return done;
}

namespace {

// The folders holding a source and a destination path, opened, with the names inside them.
struct ParentPair {
  UniqueFd sourceDir;
  std::string sourceName;
  UniqueFd destinationDir;
  std::string destinationName;
};

std::optional<FsResult> openParents(const std::string& source, const std::string& destination,
                                    ParentPair& parents) {
  const std::string s = systemPath(source);
  const std::string d = systemPath(destination);
  if (s.empty() || d.empty()) return fsFailure(std::string(kNoPath));
  parents.sourceDir = UniqueFd(openParentOf(s, parents.sourceName));
  if (!parents.sourceDir) return sourceFailure(errno);
  parents.destinationDir = UniqueFd(openParentOf(d, parents.destinationName));
  if (!parents.destinationDir) return fsFailure(errno);
  return std::nullopt;
}

}  // namespace

FsResult copyFileContents(const std::string& source, const std::string& destination, CopySink& sink,
                          ExistingDestination existing) {
  ParentPair p;
  if (std::optional<FsResult> failed = openParents(source, destination, p)) return *failed;
  // The caller named the source: a link there is followed, as the path says.
  return copyFileAt(p.sourceDir.get(), p.sourceName, p.destinationDir.get(), p.destinationName,
                    sink, existing, true);
}

FsResult createDirectoryAt(int destinationDir, const std::string& name, unsigned sourceMode) {
  if (!isPlainName(name)) return fsFailure(std::string(kNoPath));
  if (::mkdirat(destinationDir, name.c_str(), 0700) != 0) {
    const int code = errno;
    struct stat st {};
    if (code != EEXIST || ::fstatat(destinationDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fsFailure(code);
    if (S_ISLNK(st.st_mode)) {
      FsResult link;
      link.alreadyExists = true;
      return link;
    }
    if (!S_ISDIR(st.st_mode)) return fsFailure(code);
  }
  // The owner keeps full access while the contents are written; applyDirectoryTimesAt puts
  // the exact bits in place at the end.
  if (sourceMode != 0) setModeNoFollow(destinationDir, name, (sourceMode & 07777) | S_IRWXU);
  return fsSuccess();
}

FsResult applyDirectoryTimesAt(int destinationDir, const std::string& name,
                               const struct stat& source) {
  if (!isPlainName(name)) return fsSuccess();
  Descriptor directory(::openat(destinationDir, name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (directory.get() >= 0) {
    ::fchmod(directory.get(), source.st_mode & 07777);
    ::futimens(directory.get(), times);
    return fsSuccess();
  }
  struct stat there {};
  if (::fstatat(destinationDir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(there.st_mode))
    return fsSuccess();
  setModeNoFollow(destinationDir, name, source.st_mode & 07777);
  ::utimensat(destinationDir, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
  return fsSuccess();
}

FsResult createDirectoryLike(const std::string& source, const std::string& destination) {
  const std::string s = systemPath(source);
  const std::string d = systemPath(destination);
  if (s.empty() || d.empty()) return fsFailure(std::string(kNoPath));
  std::string name;
  UniqueFd holder(openParentOf(d, name));
  if (!holder) return fsFailure(errno);
  struct stat st {};
  return createDirectoryAt(holder.get(), name, ::stat(s.c_str(), &st) == 0 ? st.st_mode : 0u);
}

FsResult applyDirectoryTimes(const std::string& source, const std::string& destination) {
  const std::string s = systemPath(source);
  const std::string d = systemPath(destination);
  struct stat st {};
  if (s.empty() || d.empty() || ::stat(s.c_str(), &st) != 0) return fsSuccess();
  std::string name;
  UniqueFd holder(openParentOf(d, name));
  if (!holder) return fsSuccess();
  return applyDirectoryTimesAt(holder.get(), name, st);
}

FsResult recreateLinkAt(int sourceDir, const std::string& sourceName, int destinationDir,
                        const std::string& destinationName) {
  if (!isPlainName(sourceName) || !isPlainName(destinationName))
    return fsFailure(std::string(kNoPath));
  struct stat st {};
  if (::fstatat(sourceDir, sourceName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return sourceFailure(errno);
  if (!S_ISLNK(st.st_mode))
    return fsFailure(std::string("is not a symbolic link, so it was not recreated"));
  std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(sourceDir, sourceName.c_str(), target.data(), target.size());
    if (n < 0) return sourceFailure(errno);
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }

  std::string temporary;
  for (int attempt = 0;; ++attempt) {
    temporary = besideLeaf(destinationName, ".tsln-link", uniqueSuffix());
    if (::symlinkat(target.c_str(), destinationDir, temporary.c_str()) == 0) break;
    if (errno != EEXIST || attempt == 15) return fsFailure(errno);
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(destinationDir, temporary.c_str(), times, AT_SYMLINK_NOFOLLOW);
  if (::renameat(destinationDir, temporary.c_str(), destinationDir, destinationName.c_str()) != 0) {
    int code = errno;
    // An empty directory in the way is replaced too; anything else stays and fails the item.
    if ((code == EISDIR || code == ENOTEMPTY || code == EEXIST) &&
        deleteEntryAt(destinationDir, destinationName, true).ok) {
      if (::renameat(destinationDir, temporary.c_str(), destinationDir, destinationName.c_str()) ==
          0)
        return fsSuccess();
      code = errno;
    }
    ::unlinkat(destinationDir, temporary.c_str(), 0);
    return fsFailure(code);
  }
  return fsSuccess();
}

FsResult recreateReparsePoint(const std::string& source, const std::string& destination) {
  ParentPair p;
  if (std::optional<FsResult> failed = openParents(source, destination, p)) return *failed;
  return recreateLinkAt(p.sourceDir.get(), p.sourceName, p.destinationDir.get(), p.destinationName);
}

FsResult recreateHardLink(const std::string& existing, const std::string& newName) {
  const std::string e = systemPath(existing);
  const std::string n = systemPath(newName);
  if (e.empty() || n.empty()) return fsFailure(std::string(kNoPath));
  if (::link(e.c_str(), n.c_str()) != 0) return fsFailure(errno);
  return fsSuccess();
}

}  // namespace tsl
