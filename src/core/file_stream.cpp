#include "core/file_stream.h"

#include "core/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tsl {

namespace {

struct OpenMode {
  int flags = 0;
  bool truncate = false;
  // The mode fdopen is given for the descriptor (no 'x', no 'e').
  char streamMode[4] = {};
};

bool parseMode(const char* mode, OpenMode& out) {
  if (mode == nullptr || *mode == '\0') return false;
  bool plus = false;
  bool exclusive = false;
  for (const char* p = mode + 1; *p != '\0'; ++p) {
    if (*p == '+')
      plus = true;
    else if (*p == 'x')
      exclusive = true;
    // 'b' means nothing here, 'e' is always in effect; glibc ignores other letters too.
  }
  const int writing = plus ? O_RDWR : O_WRONLY;
  switch (mode[0]) {
    case 'r':
      out.flags = plus ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      out.flags = writing | O_CREAT;
      out.truncate = true;
      break;
    case 'a':
      out.flags = writing | O_CREAT | O_APPEND;
      break;
    default:
      return false;
  }
  if (exclusive && (out.flags & O_CREAT) != 0) out.flags |= O_EXCL;
  out.streamMode[0] = mode[0];
  out.streamMode[1] = plus ? '+' : '\0';
  return true;
}

}  // namespace

std::FILE* openFileStream(const std::string& path, const char* mode) {
  OpenMode parsed;
  if (!parseMode(mode, parsed) || pathHasNul(path)) {
    errno = EINVAL;
    return nullptr;
  }
  const std::string target = absoluteLongPath(path);
  if (target.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  // Non-blocking so that a FIFO without a writer cannot hang the caller, and without the
  // truncation until the target is known to be a regular file.
  const int fd = ::open(target.c_str(), parsed.flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return nullptr;
  auto fail = [fd](int code) -> std::FILE* {
    ::close(fd);
    errno = code;
    return nullptr;
  };
  struct stat facts {};
  if (::fstat(fd, &facts) != 0) return fail(errno);
  if (S_ISDIR(facts.st_mode)) return fail(EISDIR);
  if (!S_ISREG(facts.st_mode)) return fail(EINVAL);
  const int statusFlags = ::fcntl(fd, F_GETFL);
  if (statusFlags < 0 || ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) return fail(errno);
  if (parsed.truncate && ::ftruncate(fd, 0) != 0) return fail(errno);
  std::FILE* stream = ::fdopen(fd, parsed.streamMode);
  if (stream == nullptr) return fail(errno);
  return stream;
}

bool seekFileStream(std::FILE* file, std::int64_t offset) {
  if (file == nullptr || offset < 0) return false;
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace tsl
