/*
 * Lists directories through raw getdents64 calls and turns each record into a RawDirEntry. An
 * opener builds a reader and runs open(), which leaves either a descriptor or an errno behind;
 * next() then walks the records in one buffer and refills it once they are used up. The two mode
 * flags decide how an entry is filled: from the recorded type, from a narrow statx, or from a full
 * lstat plus a look at where a link leads. statEntry uses the same filler as the full listing, so
 * both describe an entry in the same form.
 */
#include "platform/dir_reader.h"

#include "core/file_entry.h"
#include "core/paths.h"
#include "platform/system_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>

namespace tsl {

namespace {

constexpr long kDirBufferSize = 64 * 1024;

// getdents64's record; glibc declares the call but not the structure.
struct LinuxDirent64 {
  // next() casts buffer bytes to this layout, so field order and widths must match the kernel's.
  // The name starts at byte 19 while sizeof is 24 because of padding: step from record to record
  // by d_reclen, never by sizeof.
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

bool isDotOrDotDot(const char* name) {
  // Each byte is read only after the one before it proved not to be the terminator, so short names
  // are not overrun. "..." fails at name[2] and counts as an ordinary name.
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool isSpecialEntryMode(mode_t mode) {
  return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

void fillFromStat(const struct stat& st, bool hidden, bool targetIsDirectory, RawDirEntry& e) {
  e.isHidden = hidden;
  e.isLink = S_ISLNK(st.st_mode);
  e.isDirectory = S_ISDIR(st.st_mode);
  e.isSpecial = isSpecialEntryMode(st.st_mode);
  e.hasStatus = true;
  e.mode = st.st_mode;
  // Must come before the size, which reads the directory bit set here for a link that leads to a
  // directory.
  e.attributes = synthesizeAttributes(st.st_mode, hidden, targetIsDirectory);
  // Directories, links to them included, have no size of their own to show.
  const bool directoryLike = (e.attributes & kAttrDirectory) != 0;
  e.size = directoryLike || st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  e.mtime = toNanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  e.reparseTag = e.isLink ? kReparseTagSymlink : 0;
  e.uid = st.st_uid;
  e.gid = st.st_gid;
  e.device = st.st_dev;
  e.inode = st.st_ino;
  e.linkCount = st.st_nlink;
}

// What the directory itself recorded about a name whose status cannot be read.
void fillFromType(unsigned char type, bool hidden, RawDirEntry& e) {
  // Relies on an entry fresh from reset(): size, times, ids and e.mode are not touched and stay 0.
  // With DT_UNKNOWN all three kind flags end up false.
  e.isHidden = hidden;
  e.hasStatus = false;
  e.isDirectory = type == DT_DIR;
  e.isLink = type == DT_LNK;
  e.isSpecial = type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK;
  std::uint32_t mode = 0;
  if (e.isDirectory)
    mode = S_IFDIR;
  else if (e.isLink)
    mode = S_IFLNK;
  // Permission bits are unknown: leave write permission in place so it does not read as
  // read-only.
  e.attributes = synthesizeAttributes(mode | S_IWUSR, hidden, false);
  e.reparseTag = e.isLink ? kReparseTagSymlink : 0;
}

bool linkLeadsToDirectory(int dirFd, const char* name) {
  // Flags of 0 make fstatat follow the link; a dangling or looping one fails and counts as not
  // leading to a directory.
  struct stat target;
  return fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

// A directory's entry with no more than totals need. statx is asked for the type and size
// alone, which spares file systems that compute the rest (network ones, above all) the work.
void fillKindAndSize(int dirFd, const char* name, unsigned char type, bool hidden, RawDirEntry& e) {
  if (type == DT_DIR) {
    fillFromType(type, hidden, e);
    return;
  }
  struct statx st;
  // statx may succeed without delivering every field asked for, so the type is used only if
  // stx_mask confirms it. AT_NO_AUTOMOUNT keeps a mere listing from mounting anything.
  if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_SIZE, &st) !=
          0 ||
      (st.stx_mask & STATX_TYPE) == 0) {
    fillFromType(type, hidden, e);
    return;
  }
  const mode_t mode = st.stx_mode;
  e.isHidden = hidden;
  e.hasStatus = true;
  e.isDirectory = S_ISDIR(mode);
  e.isLink = S_ISLNK(mode);
  e.isSpecial = isSpecialEntryMode(mode);
  e.mode = mode;
  // No directory bit for a link here, since its target is not looked at; the link therefore keeps
  // its own length as size, unlike in fillFromStat.
  e.attributes = synthesizeAttributes(mode, hidden, false);
  e.reparseTag = e.isLink ? kReparseTagSymlink : 0;
  if (!e.isDirectory && (st.stx_mask & STATX_SIZE) != 0)
    e.size = static_cast<std::uint64_t>(st.stx_size);
}

}  // namespace

std::int64_t toNanoseconds(std::int64_t seconds, long nanoseconds) {
  std::int64_t result;
  // 9223372036 s with 854775807 ns is exactly the maximum; one nanosecond more overflows the
  // addition and saturates. The sign of the seconds picks the end.
  if (__builtin_mul_overflow(seconds, std::int64_t{1000000000}, &result) ||
      __builtin_add_overflow(result, static_cast<std::int64_t>(nanoseconds), &result))
    return seconds < 0 ? std::numeric_limits<std::int64_t>::min()
                       : std::numeric_limits<std::int64_t>::max();
  return result;
}

bool toSystemPath(const std::string& path, std::string& out) {
  if (path.empty() || pathHasNul(path)) {
    errno = path.empty() ? ENOENT : EINVAL;
    return false;
  }
  out = absoluteLongPath(path);
  return true;
}

bool isHiddenName(const char* name) { return name[0] == '.' && !isDotOrDotDot(name); }

bool isHiddenPath(const std::string& path) {
  // For "/home/u/.cache//" end drops from 16 to 14, the slash is found at 7 and ".cache" is
  // tested. For "/" begin and end are both 1, and for an empty path both are 0, so neither is
  // hidden.
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const size_t slash = path.rfind('/', end - 1);
  const size_t begin = slash == std::string::npos ? 0 : slash + 1;
  return begin < end && isHiddenName(path.substr(begin, end - begin).c_str());
}

std::uint32_t synthesizeAttributes(std::uint32_t mode, bool hidden, bool targetIsDirectory) {
  std::uint32_t a = 0;
  if (S_ISDIR(mode) || (S_ISLNK(mode) && targetIsDirectory)) a |= kAttrDirectory;
  if (S_ISLNK(mode))
    a |= kAttrReparsePoint;
  else if (!(mode & S_IWUSR))
    a |= kAttrReadOnly;
  if (hidden) a |= kAttrHidden;
  return a;
}

void RawDirEntry::reset() {
  std::string keep = std::move(name);
  // clear() keeps the capacity, which the assignment of a fresh entry would otherwise discard.
  keep.clear();
  *this = RawDirEntry{};
  name = std::move(keep);
}

void DirReaderCloser::operator()(DirReader* reader) const { closeDirReader(reader); }

void closeDirReader(DirReader* reader) { delete reader; }

DirReader::~DirReader() {
  if (fd_ >= 0) ::close(fd_);
}

void DirReader::open() {
  if (parentFd_ >= 0) {
    fd_ = ::openat(parentFd_, name_.c_str(),
                   O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    // retry() can come through here after a failure, so the old error and read position are
    // cleared.
    error_ = 0;
    filled_ = offset_ = 0;
    atEnd_ = false;
    // Not zeroed: getdents64 writes what is read, and a walk opens many directories.
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kDirBufferSize);
    return;
  }
  std::string path;
  if (!toSystemPath(directory_, path)) {
    error_ = errno;
    return;
  }
  // O_DIRECTORY fails on anything else before it is opened, so a FIFO never blocks us.
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  error_ = 0;
  filled_ = offset_ = 0;
  atEnd_ = false;
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kDirBufferSize);
}

DirReaderPtr openDirReader(const std::string& directory) {
  DirReaderPtr reader(new DirReader(directory));
  reader->open();
  return reader;
}

DirReaderPtr openDirReaderAt(int dirFd, const std::string& name, const std::string& directory) {
  DirReaderPtr reader(new DirReader(directory));
  // Only a single component is accepted: O_NOFOLLOW guards just the last one, so "a/b" could pass
  // through a link at "a", and ".." would leave dirFd.
  if (dirFd < 0 || name.empty() || name == "." || name == ".." ||
      name.find('/') != std::string::npos) {
    reader->error_ = dirFd < 0 ? EBADF : EINVAL;
    return reader;
  }
  reader->parentFd_ = dirFd;
  reader->name_ = name;
  reader->open();
  return reader;
}

bool DirReader::retry() {
  if (isOpen()) return false;
  open();
  return isOpen();
}

bool DirReader::next(RawDirEntry& entry) {
  if (!isOpen()) return false;
  for (;;) {
    if (offset_ >= filled_) {
      // Set after an error as well as at the end, so further calls return false without reading
      // again and error_ keeps its value.
      if (atEnd_) return false;
      const ssize_t n = getdents64(fd_, buffer_.get(), kDirBufferSize);
      if (n <= 0) {
        // A failure in the middle is kept: the caller must not take a cut-off listing for
        // the whole directory.
        if (n < 0) error_ = errno;
        atEnd_ = true;
        return false;
      }
      filled_ = n;
      offset_ = 0;
    }
    const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer_.get() + offset_);
    // Advanced before the name is examined, so that the continue below moves on to the next
    // record.
    offset_ += d->d_reclen;
    const char* name = d->d_name;
    if (isDotOrDotDot(name)) continue;

    entry.reset();
    // Copied, because d points into the buffer that a later refill overwrites.
    entry.name.assign(name);
    const bool hidden = name[0] == '.';
    // Names-only wins when both modes are set. A DT_UNKNOWN record falls through to the sizes mode
    // if that is on, otherwise to the full lstat.
    if (namesOnly_ && d->d_type != DT_UNKNOWN) {
      fillFromType(d->d_type, hidden, entry);
      return true;
    }
    if (sizesOnly_) {
      fillKindAndSize(fd_, name, d->d_type, hidden, entry);
      return true;
    }
    struct stat st;
    if (fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      const bool toDirectory = S_ISLNK(st.st_mode) && linkLeadsToDirectory(fd_, name);
      fillFromStat(st, hidden, toDirectory, entry);
    } else {
      // An entry whose status cannot be read is still delivered, not dropped from the listing.
      fillFromType(d->d_type, hidden, entry);
    }
    return true;
  }
}

bool statEntry(const std::string& given, RawDirEntry& entry, int follow) {
  entry.reset();
  std::string path;
  if (!toSystemPath(given, path)) return false;
  struct stat st;
  if (follow == 1) {
    if (::stat(path.c_str(), &st) != 0) return false;
  } else if (::lstat(path.c_str(), &st) != 0) {
    return false;
  }
  const bool hidden = isHiddenPath(path);
  bool toDirectory = false;
  // After a following stat st is never a link, so this second look happens only for the lstat
  // case.
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    toDirectory = ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
  }
  fillFromStat(st, hidden, toDirectory, entry);
  return true;
}

std::string dirOpenError(const std::string& directory) {
  // Really opens the directory instead of judging by permission bits; the reader closes it again
  // on return.
  DirReaderPtr reader = openDirReader(directory);
  return reader->isOpen() ? std::string() : systemErrorText(reader->error());
}

bool isAccessDeniedError(int code) { return code == EACCES || code == EPERM; }

bool isNotDirectoryError(int code) { return code == ENOTDIR; }

}  // namespace tsl
