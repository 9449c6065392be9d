#include "platform/kernel_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tsl {

namespace {

constexpr std::size_t kPiece = 64 * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool onKernelFileSystem(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case SECURITYFS_MAGIC:
      return true;
    default:
      return false;
  }
}

KernelFileRead readKernelFile(const std::string& path, std::size_t limit, std::string& bytes,
                              const std::function<bool()>& stop) {
  bytes.clear();
  if (path.empty()) return KernelFileRead::NotKernelFile;
  // Not blocking: a FIFO in the file's place, or a kernel file that waits for events (a trace
  // pipe, the kernel log), must not hold the reader.
  int opened;
  do {
    opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (opened < 0 && errno == EINTR);
  const Descriptor fd(opened);
  if (fd.get() < 0) {
    // Whether it is one cannot be told without opening it; the usual read reports the failure.
    return KernelFileRead::NotKernelFile;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !onKernelFileSystem(fd.get()))
    return KernelFileRead::NotKernelFile;
  for (;;) {
    if (stop && stop()) return KernelFileRead::Failed;
    // One byte past the limit tells a file that ends there from one that goes on.
    const std::size_t room = std::min(kPiece, limit + 1 - bytes.size());
    const std::size_t had = bytes.size();
    bytes.resize(had + room);
    const ssize_t n = ::read(fd.get(), bytes.data() + had, room);
    if (n < 0 && errno == EINTR) {
      bytes.resize(had);
      continue;
    }
    bytes.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return KernelFileRead::Read;
      bytes.clear();
      return KernelFileRead::Failed;
    }
    if (n == 0) return KernelFileRead::Read;
    if (bytes.size() > limit) {
      bytes.clear();
      return KernelFileRead::TooLong;
    }
  }
}

}  // namespace tsl
