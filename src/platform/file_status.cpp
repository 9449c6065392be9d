/*
 * Turns what lstat and stat say about a path into status records, listing facts, attribute bits
 * and identities. A path is first converted by toSystemPath; if that or the system call fails, the
 * caller gets an empty record, 0, false or a similar neutral value. statPath feeds the simple
 * yes/no questions and the attribute calls, while factsAt gathers the richer facts for listing
 * rows and previews. Calls that take a path query the system afresh, so two answers about one path
 * can disagree if it changes in between.
 */
#include "platform/file_status.h"

#include "core/path_key.h"
#include "core/text.h"
#include "platform/dir_reader.h"
#include "platform/user_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tsl {

namespace {

// changeAttributes compares only these bits, so a request that touches others alone succeeds
// without a write.
constexpr std::uint32_t kWritableAttributes = kAttrReadOnly;

// Whole seconds in milliseconds. The second before 1970 stays unknown: the toolkit's date
// type takes -1 for "invalid", so such a time could not be shown anyway.
std::int64_t toMilliseconds(const timespec& t) {
  if (t.tv_sec == -1) return kUnknownTime;
  std::int64_t ms;
  // Seconds too large for 64-bit milliseconds become unknown instead of wrapping. The nanoseconds
  // are dropped: 5.9 s gives 5000.
  if (__builtin_mul_overflow(static_cast<std::int64_t>(t.tv_sec), std::int64_t{1000}, &ms))
    return kUnknownTime;
  return ms;
}

bool isSpecialMode(mode_t mode) {
  return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

// 0 is kept for "could not be read", so a file that was read must not yield it, even with device
// and inode both 0.
std::uint64_t identityOf(const struct stat& st) {
  const std::uint64_t id = mixIdentity(st.st_dev, st.st_ino);
  return id == 0 ? 1 : id;
}

// The link's own text, read with a buffer that grows until the whole target fits.
bool readLinkText(int dirFd, const char* path, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlinkat(dirFd, path, buffer.data(), buffer.size());
    if (n < 0) return false;
    // readlinkat cuts a long target silently and adds no terminator. A completely filled buffer
    // may therefore hold only part of the text: a target of exactly 256 bytes is read again with
    // 1024.
    if (static_cast<size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    // Growing by four from 256 reaches this limit after six steps; a target that still fills the
    // buffer is given up.
    if (buffer.size() >= (1u << 20)) return false;
    buffer.resize(buffer.size() * 4);
  }
}

// Errors that mean the target cannot be reached by name. Others, such as EACCES, say nothing about
// whether it exists, so such a link is not reported as broken.
bool isBrokenLinkError(int code) {
  return code == ENOENT || code == ENOTDIR || code == ELOOP || code == ENAMETOOLONG;
}

// hidden and linkToDirectory come from the caller because st alone cannot tell them. isFile means
// only "not a directory", so it also holds for a FIFO, a device or a link that leads to no
// directory.
FileStatus statusFrom(const struct stat& st, bool hidden, bool linkToDirectory) {
  FileStatus s;
  s.exists = true;
  s.attributes = synthesizeAttributes(st.st_mode, hidden, linkToDirectory);
  s.isDirectory = (s.attributes & kAttrDirectory) != 0;
  s.isFile = !s.isDirectory;
  s.isLink = S_ISLNK(st.st_mode);
  s.isSpecial = isSpecialMode(st.st_mode);
  s.size = s.isDirectory || st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  s.mtime = toMilliseconds(st.st_mtim);
  s.mode = st.st_mode;
  s.identity = identityOf(st);
  s.device = st.st_dev;
  s.inode = st.st_ino;
  return s;
}

}  // namespace

// Only follow == 1 describes the target; any other value describes the link itself. Whether the
// result is hidden depends on the path as given, even when the link is followed.
FileStatus statPath(const std::string& given, int follow) {
  std::string path;
  if (!toSystemPath(given, path)) return {};
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  const bool hidden = isHiddenPath(path);
  if (!S_ISLNK(st.st_mode)) return statusFrom(st, hidden, false);
  struct stat target;
  // Needed without following too: a link to a directory carries the directory bit, and only the
  // target's mode shows that. A dangling link still exists then, with linkToDirectory false.
  const bool reachable = ::stat(path.c_str(), &target) == 0;
  if (follow == 1) return reachable ? statusFrom(target, hidden, false) : FileStatus{};
  return statusFrom(st, hidden, reachable && S_ISDIR(target.st_mode));
}

FileStatus statPath(const wxString& path, int follow) { return statPath(toFileName(path), follow); }

// Links are followed. 5 s and 7 ns give 5000000007, so two changes within one second can be told
// apart.
std::optional<std::int64_t> modifiedNanoseconds(const wxString& given) {
  std::string path;
  if (!toSystemPath(toFileName(given), path)) return std::nullopt;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool pathExists(const wxString& path, int follow) { return statPath(path, follow).exists; }

bool isDirectory(const wxString& path, int follow) {
  const FileStatus s = statPath(path, follow);
  return s.exists && s.isDirectory;
}

bool isFile(const wxString& path, int follow) {
  const FileStatus s = statPath(path, follow);
  return s.exists && s.isFile;
}

// Neither link is followed, so a link and its target count as different files. Inodes are unique
// only within a device, hence both are compared. When either path is missing, the path texts
// decide.
bool isSameFile(const wxString& a, const wxString& b) {
  const FileStatus sa = statPath(a, 0);
  const FileStatus sb = statPath(b, 0);
  if (sa.exists && sb.exists) return sa.device == sb.device && sa.inode == sb.inode;
  return samePath(a, b);
}

int openForAttributes(const wxString& given, bool follow) {
  std::string path;
  if (!toSystemPath(toFileName(given), path)) return -1;
  // O_PATH needs no read permission on the file and does not wait for a FIFO's other end. Together
  // with O_NOFOLLOW it yields a descriptor of the link itself, where an ordinary open would fail
  // with ELOOP.
  return ::open(path.c_str(), O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
}

int openState(const wxString& path) {
  const int fd = openForAttributes(path, true);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  if (errno == ENOENT || errno == ENOTDIR) return 1;
  if (errno == ELOOP) return 2;
  return 3;
}

// Only the last component is tested for being a link: a plain file reached through a linked
// directory keeps its spelling. A dangling link gives empty text, because realpath needs the
// target to exist.
wxString finalPath(const wxString& path) {
  std::string bytes;
  if (!toSystemPath(toFileName(path), bytes)) return path;
  struct stat st;
  if (::lstat(bytes.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  // With a null buffer realpath allocates the result, which must be released with free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(bytes.c_str(), nullptr),
                                                       &std::free);
  return resolved ? fromFileName(resolved.get()) : wxString();
}

std::uint64_t mixIdentity(std::uint64_t volume, std::uint64_t index) {
  constexpr std::uint64_t K = 0xff51afd7ed558ccdULL;
  if (volume == 0 && index == 0) return 0;
  // Multiplying just the volume makes the order of the two numbers matter, so (1, 2) and (2, 1)
  // differ. Unsigned overflow wraps by definition. The later steps are reversible, so x ends as 0
  // only if it is 0 here, when index equals volume * K; that case becomes 1.
  std::uint64_t x = index ^ (volume * K);
  x *= K;
  x ^= x >> 29;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 29;
  return x == 0 ? 1 : x;
}

std::uint64_t fileIdentity(const wxString& given) {
  std::string path;
  struct stat st;
  if (!toSystemPath(toFileName(given), path) || ::stat(path.c_str(), &st) != 0) return 0;
  return identityOf(st);
}

// On failure linkCount is left untouched, so a caller that reads it must check for 0 or preset it.
std::uint64_t fileIdentityWithLinkCount(const wxString& given, std::uint64_t* linkCount) {
  std::string path;
  struct stat st;
  if (!toSystemPath(toFileName(given), path) || ::lstat(path.c_str(), &st) != 0) return 0;
  if (linkCount) *linkCount = st.st_nlink;
  return identityOf(st);
}

wxString attributeText(std::uint32_t attributes) {
  if (attributes == 0) return {};
  static constexpr struct {
    char letter;
    std::uint32_t bit;
  } kShown[] = {{'A', kAttrArchive}, {'R', kAttrReadOnly}, {'H', kAttrHidden},
                {'S', kAttrSystem},  {'O', kAttrOffline},  {'I', kAttrNotContentIndexed}};
  wxString text;
  // Read-only and hidden give "-RH---". A non-zero value with none of these bits gives six dashes,
  // not empty text.
  for (const auto& shown : kShown) text += (attributes & shown.bit) ? shown.letter : '-';
  return text;
}

std::uint32_t fileAttributes(const wxString& path) {
  const FileStatus s = statPath(path, 0);
  return s.exists ? s.attributes : 0;
}

bool setFileAttributes(const std::string& given, std::uint32_t attributes) {
  std::string path;
  struct stat st;
  if (!toSystemPath(given, path) || ::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
    return false;
  // The owner's write bit alone decides: 0464 counts as read-only although the group may write.
  const bool readOnly = !(st.st_mode & S_IWUSR);
  const bool wantReadOnly = (attributes & kAttrReadOnly) != 0;
  if (readOnly == wantReadOnly) return true;
  // Drops the file type but keeps the set-id and sticky bits. Setting read-only turns 0664 into
  // 0444; clearing it gives 0644, so the group's write permission does not come back.
  const mode_t mode = st.st_mode & 07777;
  // Not through a link that took the entry's place since the look above.
  return ::fchmodat(AT_FDCWD, path.c_str(), wantReadOnly ? mode & ~mode_t(0222) : mode | S_IWUSR,
                    AT_SYMLINK_NOFOLLOW) == 0;
}

bool changeAttributes(const wxString& path, std::uint32_t set, std::uint32_t clear) {
  const std::string bytes = toFileName(path);
  const FileStatus s = statPath(bytes, 0);
  if (!s.exists) return false;
  // A bit in both set and clear ends up cleared.
  const std::uint32_t wanted = (s.attributes | set) & ~clear;
  if (((wanted ^ s.attributes) & kWritableAttributes) == 0) return true;
  return setFileAttributes(bytes, wanted);
}

std::uint32_t clearReadOnlyAttribute(const std::string& given) {
  std::string path;
  struct stat st;
  if (!toSystemPath(given, path) || ::lstat(path.c_str(), &st) != 0) return 0;
  // Permissions belong to the inode, so changing a file with several hard links would alter it
  // under its other names too. chmod follows links, which is why links are left out.
  if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR) || st.st_nlink > 1)
    return 0;
  // Taken from the mode before the change, so the caller learns the earlier state. The chmod below
  // turns 0444 into 0644.
  const std::uint32_t previous = synthesizeAttributes(st.st_mode, isHiddenPath(path), false);
  if (::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return 0;
  return previous;
}

namespace {

// name is looked up in dirFd (AT_FDCWD: the working directory); path is what it stands for.
FileFacts factsAt(int dirFd, const char* name, const std::string& path) {
  FileFacts f;
  struct stat st;
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return f;
  f.valid = true;
  f.isLink = S_ISLNK(st.st_mode);
  bool linkToDirectory = false;
  if (f.isLink) {
    std::string target;
    if (readLinkText(dirFd, name, target)) f.linkTarget = fromFileName(target);
    struct stat reached;
    // Flags of 0 follow the link. errno has to be read directly after this call fails, before
    // another call can overwrite it.
    if (::fstatat(dirFd, name, &reached, 0) == 0)
      linkToDirectory = S_ISDIR(reached.st_mode);
    else
      f.brokenLink = isBrokenLinkError(errno);
  }
  f.attributes = synthesizeAttributes(st.st_mode, isHiddenPath(path), linkToDirectory);
  f.isDirectory = (f.attributes & kAttrDirectory) != 0;
  f.size = f.isDirectory || st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  f.mtime = toMilliseconds(st.st_mtim);
  f.isSpecial = isSpecialMode(st.st_mode);
  f.mode = st.st_mode;
  f.uid = st.st_uid;
  f.gid = st.st_gid;
  f.owner = fromFileName(userName(st.st_uid));
  f.group = fromFileName(groupName(st.st_gid));
  // Saturates, so a huge count does not wrap to a small one.
  f.linkCount = st.st_nlink > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(st.st_nlink);
  f.identity = identityOf(st);
  f.device = st.st_dev;
  return f;
}

}  // namespace

FileFacts readFileFacts(const std::string& given) {
  std::string path;
  if (!toSystemPath(given, path)) return {};
  return factsAt(AT_FDCWD, path.c_str(), path);
}

FileFacts readFileFactsAt(int dirFd, const std::string& name, const std::string& path) {
  // name must be a single component: a slash could lead the lookup out of dirFd, and an absolute
  // name would ignore dirFd altogether.
  if (name.empty() || name.find('/') != std::string::npos) return {};
  return factsAt(dirFd, name.c_str(), path);
}

FileFacts readFileFacts(const wxString& path) { return readFileFacts(toFileName(path)); }

ExtraFileFacts readExtraFileFacts(const wxString& path) {
  const FileFacts f = readFileFacts(path);
  ExtraFileFacts x;
  if (!f.valid) return x;
  x.present = true;
  x.isLink = f.isLink;
  x.isDirectory = f.isDirectory;
  x.isSpecial = f.isSpecial;
  x.linkTarget = f.linkTarget;
  x.permissions = permissionText(f.mode);
  x.owner = f.owner;
  x.group = f.group;
  x.mtime = f.mtime;
  x.mode = f.mode;
  x.linkCount = f.linkCount;
  return x;
}

wxString permissionText(std::uint32_t mode) {
  char text[11];
  switch (mode & S_IFMT) {
    case S_IFDIR:
      text[0] = 'd';
      break;
    case S_IFLNK:
      text[0] = 'l';
      break;
    case S_IFIFO:
      text[0] = 'p';
      break;
    case S_IFSOCK:
      text[0] = 's';
      break;
    case S_IFCHR:
      text[0] = 'c';
      break;
    case S_IFBLK:
      text[0] = 'b';
      break;
    default:
      text[0] = '-';
      break;
  }
  static constexpr char kLetters[] = "rwxrwxrwx";
  // The mask moves from 0400 (owner read, i = 0) down to 0001 (others execute, i = 8).
  for (int i = 0; i < 9; ++i) text[1 + i] = (mode & (0400u >> i)) ? kLetters[i] : '-';
  // Set-id and sticky bits replace the execute letter: lower case when execute is also set.
  auto special = [&](int pos, std::uint32_t bit, char withExec, char withoutExec) {
    if (mode & bit) text[pos] = text[pos] == 'x' ? withExec : withoutExec;
  };
  // Runs after the nine letters are in place, since it looks for an 'x' there. A regular file with
  // 04755 shows "-rwsr-xr-x", with 04644 "-rwSr--r--"; a directory with 01777 shows "drwxrwxrwt".
  special(3, S_ISUID, 's', 'S');
  special(6, S_ISGID, 's', 'S');
  special(9, S_ISVTX, 't', 'T');
  text[10] = 0;
  return wxString::FromAscii(text);
}

void fillPosixFacts(const FileFacts& facts, FileEntry& entry) {
  // Invalid facts leave the entry as it was, including hasPosixFacts.
  if (!facts.valid) return;
  entry.hasPosixFacts = true;
  entry.posixWords = {facts.mode, facts.uid, facts.gid};
  entry.linkCount = facts.linkCount;
  entry.permissions = permissionText(facts.mode);
  entry.owner = facts.owner;
  entry.group = facts.group;
  entry.notViewable = facts.isSpecial;
}

const DefaultOwnership& defaultOwnership() {
  // Built once on first use with all texts empty; the reference stays valid until program exit.
  static const DefaultOwnership record;
  return record;
}

}  // namespace tsl
