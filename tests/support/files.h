// Writing and probing single files in tests, through the system calls themselves.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace tsl::test {

// Writes the bytes with the given permission bits, whatever the process's mask; throws when
// the file cannot be written whole.
inline void writeBytes(const std::string& path, const std::string& contents, mode_t mode = 0644) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  if (!contents.empty() &&
      ::write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) {
    ::close(fd);
    throw std::runtime_error("short write " + path);
  }
  ::close(fd);
  ::chmod(path.c_str(), mode);
}

// Whether anything is at the path, a dangling symbolic link included.
inline bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace tsl::test
