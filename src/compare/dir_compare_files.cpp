#include "compare/dir_compare_files.h"

#include "compare/line_diff.h"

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

FileContents::~FileContents() = default;

int FileContents::sameBytes(int fa, int fb, std::uint64_t size) {
  if (!bufferA_) {
    bufferA_.reset(new char[kChunk]);
    bufferB_.reset(new char[kChunk]);
  }
  // A size of 0 is still read once: some files (in /proc, say) report none and have bytes.
  std::uint64_t left = size;
  do {
    const std::size_t want = size == 0 || left > kChunk ? kChunk : static_cast<std::size_t>(left);
    const long na = readFull(fa, bufferA_.get(), want);
    const long nb = readFull(fb, bufferB_.get(), want);
    if (na < 0 || nb < 0) return -1;
    if (na != nb) return 0;
    if (na == 0) return 1;
    if (std::memcmp(bufferA_.get(), bufferB_.get(), static_cast<std::size_t>(na)) != 0) return 0;
    if (size > 0) {
      // The size both share is known: once it is read, a last read that only finds the end
      // would double the calls for the small files that make up most trees.
      if (static_cast<std::uint64_t>(na) >= left) return 1;
      left -= static_cast<std::uint64_t>(na);
    }
  } while (true);
}

PairVerdict FileContents::judge(int dirFdA, const std::string& nameA, std::uint64_t sizeA,
                                int dirFdB, const std::string& nameB, std::uint64_t sizeB) {
  PairVerdict verdict;
  Fd fa{openNoFollow(dirFdA, nameA)};
  Fd fb{openNoFollow(dirFdB, nameB)};
  // Two copies of a tree are mostly equal files, and one status call per file is what the
  // listing made already: its kinds and sizes are trusted for the bytes compared here. The
  // open neither follows a link nor waits, and no more than the listed size is read, so an
  // entry swapped for a FIFO or device since then cannot hold the comparison up.
  if (fa.fd >= 0 && fb.fd >= 0 && sizeA == sizeB && sameBytes(fa.fd, fb.fd, sizeA) == 1) {
    verdict.outcome = PairVerdict::Equal;
    return verdict;
  }
  // The engine opens a differing pair again by path, which must not meet anything but two
  // regular files.
  auto kindNow = [](const Fd& file, int dirFd, const std::string& name) {
    struct stat st {};
    const int rc = file.fd >= 0 ? ::fstat(file.fd, &st)
                                : ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    return rc == 0 ? kindOfMode(st.st_mode) : EntryKind::File;
  };
  verdict.a = kindNow(fa, dirFdA, nameA);
  verdict.b = kindNow(fb, dirFdB, nameB);
  if (verdict.a != EntryKind::File || verdict.b != EntryKind::File)
    verdict.outcome = PairVerdict::KindChanged;
  return verdict;
}

void FileContents::report(const PairVerdict& verdict, const std::string& pathA,
                          const std::string& pathB, const wxString& label, LineBatch& batch) {
  if (verdict.outcome == PairVerdict::Equal) return;
  if (verdict.outcome == PairVerdict::KindChanged) {
    const std::string shown = toUtf8(label);
    batch.add(verdict.a != verdict.b
                  ? typeDiffersLine(shown, verdict.a, verdict.b)
                  : notComparedLine(shown, isSpecialKind(verdict.a) ? verdict.a : verdict.b));
    return;
  }
  batch.addAll(diffFiles(pathA, pathB, toUtf8(label)));
}

void FileContents::compareAt(int dirFdA, const std::string& nameA, std::uint64_t sizeA,
                             const std::string& pathA, int dirFdB, const std::string& nameB,
                             std::uint64_t sizeB, const std::string& pathB, const wxString& label,
                             LineBatch& batch) {
  report(judge(dirFdA, nameA, sizeA, dirFdB, nameB, sizeB), pathA, pathB, label, batch);
}

}  // namespace tsl
