/*
 * Computes destination paths purely as text, and asks the file system what stands at a path or
 * whether two names lead to one object. The queries taking whole paths pass them through
 * systemPath first and answer false when it returns nothing; their At counterparts use a directory
 * descriptor and a name as given. Nothing is kept between calls, so an answer describes only the
 * moment of its stat.
 */
#include "jobs/copy_job_paths.h"

#include "core/paths.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace tsl {

namespace {

// An embedded NUL would end the string early at c_str() and name another object, so such a path
// becomes empty, which callers treat as failure.
std::string systemPath(const std::string& path) {
  if (path.empty() || pathHasNul(path)) return {};
  return absoluteLongPath(path);
}

std::int64_t nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

std::string rebaseUtf8Path(const std::string& path, const std::string& sourceRoot,
                           const std::string& destinationRoot) {
  const bool rootEndsInSeparator = !sourceRoot.empty() && sourceRoot.back() == '/';
  std::string relative;
  // The character after the prefix decides: with root "/a/b", "/a/b/x" keeps "/x", but "/a/bc/x"
  // fails the test and keeps only "x".
  if (path.size() >= sourceRoot.size() && path.compare(0, sourceRoot.size(), sourceRoot) == 0 &&
      (path.size() == sourceRoot.size() || rootEndsInSeparator || path[sourceRoot.size()] == '/')) {
    relative = path.substr(sourceRoot.size());
  } else {
    const auto slash = path.rfind('/');
    relative = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  const auto firstKept = relative.find_first_not_of('/');
  relative.erase(0, firstKept == std::string::npos ? relative.size() : firstKept);

  // Stripping first keeps "/dst/" and "x" from giving "/dst//x".
  std::string result = destinationRoot;
  while (!result.empty() && result.back() == '/') result.pop_back();
  if (!relative.empty()) {
    result += '/';
    result += relative;
  }
  return result;
}

bool statForCollision(const std::string& path, std::int64_t& size, std::int64_t& time,
                      bool& isDirectory) {
  const std::string p = systemPath(path);
  struct stat st {};
  // On failure the output arguments keep whatever the caller had in them.
  if (p.empty() || ::lstat(p.c_str(), &st) != 0) return false;
  size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
  time = nanoseconds(st.st_mtim);
  isDirectory = S_ISDIR(st.st_mode);
  // Only the directory flag follows the link; a dangling one leaves it false, yet the entry still
  // counts as existing.
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    isDirectory = ::stat(p.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
  }
  return true;
}

bool isSameObject(const std::string& source, const std::string& destination,
                  bool followSourceLink) {
  const std::string s = systemPath(source);
  const std::string d = systemPath(destination);
  if (s.empty() || d.empty()) return false;
  struct stat from {};
  if ((followSourceLink ? ::stat(s.c_str(), &from) : ::lstat(s.c_str(), &from)) != 0) return false;
  struct stat to {};
  // The unfollowed look must come first: when both names are the same unfollowed link, following
  // the destination would compare its target's inode and miss the match.
  if (::lstat(d.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
    return true;
  return ::stat(d.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino;
}

bool statForCollisionAt(int dirFd, const std::string& name, std::int64_t& size, std::int64_t& time,
                        bool& isDirectory) {
  struct stat st {};
  // AT_FDCWD is itself negative, so this test also keeps a relative name from being looked up in
  // the working directory.
  if (dirFd < 0 || ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
  time = nanoseconds(st.st_mtim);
  isDirectory = S_ISDIR(st.st_mode);
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    isDirectory = ::fstatat(dirFd, name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
  }
  return true;
}

bool isSameObjectAt(int sourceDir, const std::string& sourceName, int destinationDir,
                    const std::string& destinationName, bool followSourceLink) {
  struct stat from {};
  if (::fstatat(sourceDir, sourceName.c_str(), &from, followSourceLink ? 0 : AT_SYMLINK_NOFOLLOW) !=
      0)
    return false;
  struct stat to {};
  if (::fstatat(destinationDir, destinationName.c_str(), &to, AT_SYMLINK_NOFOLLOW) == 0 &&
      to.st_dev == from.st_dev && to.st_ino == from.st_ino)
    return true;
  return ::fstatat(destinationDir, destinationName.c_str(), &to, 0) == 0 &&
         to.st_dev == from.st_dev && to.st_ino == from.st_ino;
}

}  // namespace tsl
