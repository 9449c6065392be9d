/*
 * Makes, checks and renames names in the file system through direct system calls, handing back the
 * system's error where one stops them. Paths bound for a call first go through systemPath, whose
 * empty result marks a path that must not reach the system. Creating a directory builds on two
 * lookups: createDirectory asks planDirectoryPath, which counts what missingAncestors finds. No
 * state is kept between calls, so what a check saw may have changed by the time the change is
 * made, and the system call has the last word.
 */
#include "platform/links.h"

#include "core/paths.h"
#include "core/text.h"
#include "platform/reparse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace tsl {

namespace {

constexpr const char* kNoLinkPath = "no path";

// The absolute form the system receives; empty for a path that cannot be used.
std::string systemPath(const std::string& path) {
  // A NUL inside the path would end the C string early, and the system would then act on a
  // shorter, different path.
  if (path.empty() || pathHasNul(path)) return {};
  return absoluteLongPath(path);
}

std::string systemPath(const wxString& path) { return systemPath(toFileName(path)); }

std::string lastComponent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// "/a/b" gives "/a" and "/a" gives "/", but "/" gives itself again, so a loop that climbs with
// this must stop at the root on its own.
std::string parentPathUtf8(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nativeSeparatorsUtf8(const std::string& path) { return path; }

LinkCheck validateLinkTarget(const std::string& target, const std::string& linkPath) {
  LinkCheck check;
  if (target.empty()) {
    check.problem = "nothing to link to";
    return check;
  }
  const std::string t = systemPath(target);
  struct stat followed {};
  // Set before the checks that can refuse, so callers learn it along with a refusal.
  check.targetIsDirectory =
      !t.empty() && ::stat(t.c_str(), &followed) == 0 && S_ISDIR(followed.st_mode);
  if (check.targetIsDirectory) {
    check.problem = "a hard link cannot point at a directory";
    return check;
  }
  // A hard link names the entry itself (a link to a link stays a link), so the target's own
  // file system counts.
  std::string linkDir = parentPathUtf8(linkPath);
  // A bare link name holds no directory to examine, so the target stands in for it.
  if (linkDir.empty()) linkDir = target;
  const std::string d = systemPath(linkDir);
  struct stat targetStat {
  }, dirStat{};
  // The link's directory is followed, since the new entry lands where that path leads. A side that
  // cannot be examined raises no objection here; making the link will report the error.
  if (!t.empty() && !d.empty() && ::lstat(t.c_str(), &targetStat) == 0 &&
      ::stat(d.c_str(), &dirStat) == 0 && targetStat.st_dev != dirStat.st_dev) {
    check.problem = "a hard link cannot cross to another file system";
    return check;
  }
  check.ok = true;
  return check;
}

FsResult writeSymbolicLink(const std::string& linkPath, const std::string& targetText, bool) {
  const std::string l = systemPath(linkPath);
  if (l.empty() || targetText.empty() || pathHasNul(targetText))
    return fsFailure(std::string(kNoLinkPath));
  // The text goes in as given, not made absolute: the system resolves a relative target from the
  // link's directory, not from the working directory.
  if (::symlink(targetText.c_str(), l.c_str()) != 0) return fsFailure(errno);
  return fsSuccess();
}

FsResult writeJunction(const std::string&, const std::string&) {
  return fsFailure(std::string(kJunctionsUnsupported));
}

FsResult makeLink(const std::string& target, const std::string& linkPath, bool symbolic,
                  bool directory) {
  if (target.empty() || linkPath.empty()) return fsFailure(std::string(kNoLinkPath));
  if (symbolic) {
    // The parents are compared as text: "/a/l" to "/a/f" stores "f", while "/a/./f" counts as
    // lying elsewhere and is stored whole.
    const bool sameDirectory = parentPathUtf8(linkPath) == parentPathUtf8(target);
    return writeSymbolicLink(linkPath, sameDirectory ? lastComponent(target) : target, directory);
  }
  const std::string t = systemPath(target);
  const std::string l = systemPath(linkPath);
  if (t.empty() || l.empty()) return fsFailure(std::string(kNoLinkPath));
  if (::link(t.c_str(), l.c_str()) != 0) return fsFailure(errno);
  return fsSuccess();
}

std::vector<wxString> missingAncestors(const wxString& path, bool& blockedByFile) {
  blockedByFile = false;
  std::vector<wxString> missing;
  const std::string p = systemPath(path);
  if (p.empty()) return missing;
  // With only "/a" present, "/a/b/c" lists "/a/b" and stops at "/a".
  for (std::string up = parentPathUtf8(p); !up.empty(); up = parentPathUtf8(up)) {
    struct stat st {};
    // Any failure counts as missing, also an ancestor that may not be reached; the later mkdir
    // then reports the reason.
    if (::stat(up.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) break;
      blockedByFile = true;
      // Names gathered below the file are dropped, since none of them could be made.
      return {};
    }
    missing.push_back(fromFileName(up));
    // The root is its own parent, so without this the loop would not end.
    if (up == "/") break;
  }
  return missing;
}

DirectoryPlan planDirectoryPath(const wxString& path) {
  DirectoryPlan plan;
  const std::string p = systemPath(path);
  if (p.empty()) return plan;
  plan.valid = true;
  struct stat st {};
  // Links are followed, so a dangling link counts as not existing here, and mkdir then refuses the
  // taken name.
  if (::stat(p.c_str(), &st) == 0) {
    plan.exists = true;
    return plan;
  }
  const auto missing = missingAncestors(path, plan.blockedByFile);
  plan.missingParents = plan.blockedByFile ? 0 : static_cast<std::int32_t>(missing.size());
  return plan;
}

MakeDirResult createDirectory(const wxString& path, bool withParents, int mode) {
  MakeDirResult result;
  result.failedPath = path;
  const DirectoryPlan plan = planDirectoryPath(path);
  if (!plan.valid || plan.exists || plan.blockedByFile ||
      (plan.missingParents > 0 && !withParents)) {
    return result;
  }
  bool blocked = false;
  // The plan holds only a count, so the names are looked up again. Should a file have come into
  // the way since, the list is empty and the mkdir below fails with the cause.
  std::vector<wxString> toMake = missingAncestors(path, blocked);
  // Nearest first becomes topmost first, as mkdir needs the parent in place: "/a/b" before
  // "/a/b/c".
  std::reverse(toMake.begin(), toMake.end());
  toMake.push_back(fromFileName(systemPath(path)));
  for (const wxString& dir : toMake) {
    // The umask narrows 0777 to the usual bits. The first failure ends the work, and directories
    // already made stay, listed in created.
    if (::mkdir(toFileName(dir).c_str(), 0777) != 0) {
      result.failedPath = dir;
      result.error = systemErrorText(errno);
      return result;
    }
    result.created.push_back(dir);
  }
  // mkdir's mode would be cut by the umask, so exact bits need a chmod of their own. Its failure
  // clears only permissionsSet, as the directory does exist.
  if (mode >= 0 &&
      ::chmod(toFileName(toMake.back()).c_str(), static_cast<mode_t>(mode & 07777)) != 0) {
    result.permissionsSet = false;
  }
  result.firstCreated = result.created.front();
  result.ok = true;
  return result;
}

FsResult createNewFile(const wxString& path) {
  const std::string p = systemPath(path);
  if (p.empty()) return FsResult{};
  // O_EXCL makes the look and the creation one step, and refuses a link at that name even when it
  // dangles.
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd >= 0) {
    ::close(fd);
    return fsSuccess();
  }
  // Saved at once, because the lstat below may overwrite errno.
  const int code = errno;
  struct stat st {};
  if (code == EEXIST || (code == EACCES && ::lstat(p.c_str(), &st) == 0)) {
    FsResult taken;
    taken.alreadyExists = true;
    return taken;
  }
  return fsFailure(code);
}

FsResult movePath(const std::string& source, const std::string& target) {
  const std::string s = systemPath(source);
  const std::string t = systemPath(target);
  if (s.empty() || t.empty()) return fsFailure(std::string(kNoLinkPath));
  if (::rename(s.c_str(), t.c_str()) == 0) return fsSuccess();
  const int code = errno;
  FsResult failed = fsFailure(code);
  failed.crossDevice = code == EXDEV;
  return failed;
}

FsResult renameWithoutReplacing(const std::string& source, const std::string& target) {
  const std::string s = systemPath(source);
  const std::string t = systemPath(target);
  if (s.empty() || t.empty()) return fsFailure(std::string(kNoLinkPath));
  // The kernel checks and renames in one step, so no other program can take the name in between.
  if (::renameat2(AT_FDCWD, s.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE) == 0)
    return fsSuccess();
  int code = errno;
  // A file system without the flag: look first, then rename; the gap between the two is the
  // best such a file system allows.
  if (code == EINVAL || code == ENOSYS) {
    struct stat st {};
    // lstat, so that a dangling link counts as taken too.
    if (::lstat(t.c_str(), &st) == 0) {
      code = EEXIST;
    } else if (::rename(s.c_str(), t.c_str()) == 0) {
      return fsSuccess();
    } else {
      code = errno;
    }
  }
  if (code == EEXIST) {
    FsResult taken;
    taken.alreadyExists = true;
    return taken;
  }
  FsResult failed = fsFailure(code);
  failed.crossDevice = code == EXDEV;
  return failed;
}

bool sameDirectoryEntry(const std::string& a, const std::string& b) {
  const std::string pa = systemPath(a);
  const std::string pb = systemPath(b);
  if (pa.empty() || pb.empty()) return false;
  struct stat sa {
  }, sb{};
  // When either entry cannot be examined, the absolute paths are compared as text instead.
  if (::lstat(pa.c_str(), &sa) != 0 || ::lstat(pb.c_str(), &sb) != 0) return pa == pb;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace tsl
