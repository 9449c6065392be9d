#include "compare/dir_compare_files.h"

#include "core/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tsl {

namespace {

constexpr std::size_t kChunk = 256 * 1024;

// Fills up to count bytes, going on after short reads; -1 on an error.
long readFull(int fd, char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, buffer + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

int openNoFollow(int dirFd, const std::string& name) {
  return ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

EntryKind kindOfMode(std::uint32_t mode) {
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISFIFO(mode)) return EntryKind::Fifo;
  if (S_ISSOCK(mode)) return EntryKind::Socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return EntryKind::Device;
  return EntryKind::File;
}

EntryKind kindOf(const RawDirEntry& entry) {
  if (entry.isLink) return EntryKind::Link;
  if (entry.isDirectory) return EntryKind::Directory;
  if (entry.isSpecial) {
    const EntryKind kind = kindOfMode(entry.mode);
    return isSpecialKind(kind) ? kind : EntryKind::Device;
  }
  return EntryKind::File;
}

const char* kindWord(EntryKind kind) {
  switch (kind) {
    case EntryKind::Directory:
      return "dir";
    case EntryKind::Link:
      return "link";
    case EntryKind::Fifo:
      return "fifo";
    case EntryKind::Socket:
      return "socket";
    case EntryKind::Device:
      return "device";
    case EntryKind::File:
      break;
  }
  return "file";
}

std::string typeDiffersLine(const std::string& shownName, EntryKind a, EntryKind b) {
  return "File type differs: " + shownName + " (a: " + kindWord(a) + ", b: " + kindWord(b) + ")";
}

std::string linkDiffersLine(const std::string& shownName, const char* firstLetter,
                            const std::string& firstTarget, const char* secondLetter,
                            const std::string& secondTarget) {
  return "Symlink differs: " + shownName + " (" + firstLetter + ": " + reportName(firstTarget) +
         ", " + secondLetter + ": " + reportName(secondTarget) + ")";
}

std::string notComparedLine(const std::string& shownName, EntryKind kind) {
  return "Not compared: " + shownName + " (" + kindWord(kind) + ")";
}

std::string readLinkAt(int dirFd, const std::string& name) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dirFd, name.c_str(), target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    if (target.size() >= (1u << 20)) return {};
    target.resize(target.size() * 4);
  }
}

CappedRead readRegularFileCapped(int dirFd, const std::string& name, std::uint64_t cap) {
  CappedRead out;
  Fd file{openNoFollow(dirFd, name)};
  if (file.fd < 0) return out;
  out.opened = true;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return out;
  out.regular = true;
  out.size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t want = out.size < cap ? out.size : cap;
  out.truncated = out.size > cap;
  out.text.resize(want);
  const long got = want ? readFull(file.fd, out.text.data(), want) : 0;
  out.text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return out;
}

FileContents::FileContents(const PairDiffer& differ) : differ_(differ) {}
FileContents::~FileContents() = default;

int FileContents::sameBytes(int fa, int fb, std::uint64_t size) {
  if (!bufferA_) {
    bufferA_.reset(new char[kChunk]);
    bufferB_.reset(new char[kChunk]);
  }
  // A size of 0 is still read once: some files (in /proc, say) report none and have bytes.
  std::uint64_t left = size;
  do {
    const std::size_t want = left == 0 || left > kChunk ? kChunk : static_cast<std::size_t>(left);
    const long na = readFull(fa, bufferA_.get(), want);
    const long nb = readFull(fb, bufferB_.get(), want);
    if (na < 0 || nb < 0) return -1;
    if (na != nb) return 0;
    if (na == 0) return 1;
    if (std::memcmp(bufferA_.get(), bufferB_.get(), static_cast<std::size_t>(na)) != 0) return 0;
    left = left > static_cast<std::uint64_t>(na) ? left - static_cast<std::uint64_t>(na) : 0;
  } while (true);
}

void FileContents::compareAt(int dirFdA, const std::string& nameA, const std::string& pathA,
                             int dirFdB, const std::string& nameB, const std::string& pathB,
                             const wxString& label, LineBatch& batch) {
  Fd fa{openNoFollow(dirFdA, nameA)};
  Fd fb{openNoFollow(dirFdB, nameB)};
  if (fa.fd >= 0 && fb.fd >= 0) {
    struct stat sa {
    }, sb{};
    if (::fstat(fa.fd, &sa) == 0 && ::fstat(fb.fd, &sb) == 0) {
      // Swapped for something else since the listing: still never read from it.
      const EntryKind ka = kindOfMode(sa.st_mode);
      const EntryKind kb = kindOfMode(sb.st_mode);
      if (ka != EntryKind::File || kb != EntryKind::File) {
        const std::string shown = toUtf8(label);
        batch.add(ka != kb ? typeDiffersLine(shown, ka, kb)
                           : notComparedLine(shown, isSpecialKind(ka) ? ka : kb));
        return;
      }
      if (sa.st_size == sb.st_size &&
          sameBytes(fa.fd, fb.fd, static_cast<std::uint64_t>(sa.st_size)) == 1)
        return;
    }
  }
  // The descriptors go first: the engine opens the files again by path.
  ::close(fa.fd);
  ::close(fb.fd);
  fa.fd = fb.fd = -1;
  if (differ_.files)
    batch.addAll(differ_.files(fromFileName(pathA), fromFileName(pathB), label));
  else
    batch.addAll(pairDiffersLines(label));
}

}  // namespace tsl
