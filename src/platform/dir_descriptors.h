// Reaching directories through descriptors rather than by path text.
//
// An operation over a tree that another program may change meanwhile must not let a
// directory that was swapped for a symbolic link lead it somewhere else: each step down is
// opened relative to the directory above it and never follows a link. Walking up by ".."
// from an open directory finds the directories that really hold it, whatever spelling, link
// or bind mount the path went through.
#pragma once

#include <string>

namespace tsl {

// A descriptor that closes itself.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The directory at path, following links on the way (the path is the caller's choice), as a
// descriptor that serves only as the base of further *at calls. -1 with errno on failure.
int openDirectoryPath(const std::string& path);

// The directory name inside dirFd, never through a link: a link (or anything else that is not
// a directory) fails with ENOTDIR or ELOOP. Only search permission is needed. -1 with errno.
int openDirectoryBelow(int dirFd, const std::string& name);

// Splits path (absolute and normalised first, trailing "/" dropped) into the directory that
// holds its last component and that component's name. "/" gives "/" and ".". False for an
// empty path or one holding a NUL.
bool splitParentName(const std::string& path, std::string& parent, std::string& name);

// The directory holding path, opened as by openDirectoryPath, with path's last component in
// name ("." for "/"). -1 with errno on failure.
int openParentOf(const std::string& path, std::string& name);

// Whether path is the directory at directory or lies below it, judged by identity (device and
// inode) of the directories that really hold path: from path, or its nearest existing
// ancestor, up to the root by "..". A bind mount or a link that makes a place inside the
// directory look like somewhere else is seen through. The directory is taken through a final
// link only with followDirectoryLink; false when it is not a directory.
bool liesWithin(const std::string& path, const std::string& directory, bool followDirectoryLink);

}  // namespace tsl
