/*
 * Maps a regular file read-only and hands out bounded copies of its bytes, even if the file
 * shrinks meanwhile. MappedFile owns the mapping and the descriptor together; MappedByteSource
 * reads through one, and a failed copy marks the source lost. The descriptor stays open after
 * mapping so that the present size can be compared with the mapped one.
 */
#include "platform/mapped_file.h"

#include "core/text.h"
#include "platform/sigbus_guard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace tsl {

MappedFile::~MappedFile() { close(); }

// The other object is left closed, so its destructor neither unmaps nor closes what now belongs
// here.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      isOpen_(std::exchange(other.isOpen_, false)),
      fd_(std::exchange(other.fd_, -1)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  // Assigning to itself would otherwise close the very mapping it is to keep.
  if (this != &other) {
    close();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    isOpen_ = std::exchange(other.isOpen_, false);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool MappedFile::open(const wxString& path) { return openPath(toFileName(path)); }

bool MappedFile::openPath(const std::string& path) {
  // The previous file is let go first, so a failed open leaves the object closed, not on the old
  // file.
  close();
  if (path.empty()) return false;
  // O_NONBLOCK: opening a FIFO without a writer must not hang before the type check.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::uint64_t>(st.st_size) > std::numeric_limits<std::size_t>::max()) {
    ::close(fd);
    return false;
  }
  // mmap refuses a length of zero, so an empty file is open with null data.
  if (st.st_size > 0) {
    void* view =
        ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
      ::close(fd);
      return false;
    }
    data_ = static_cast<const std::uint8_t*>(view);
  }
  size_ = st.st_size;
  fd_ = fd;
  isOpen_ = true;
  return true;
}

void MappedFile::close() noexcept {
  // munmap needs the mapped length, so the fields are reset only afterwards; a second close then
  // does nothing.
  if (data_) ::munmap(const_cast<std::uint8_t*>(data_), static_cast<std::size_t>(size_));
  if (fd_ >= 0) ::close(fd_);
  data_ = nullptr;
  size_ = 0;
  isOpen_ = false;
  fd_ = -1;
}

std::int64_t MappedFile::currentSize() const {
  if (fd_ < 0) return 0;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || st.st_size <= 0) return 0;
  return st.st_size;
}

std::unique_ptr<MappedByteSource> MappedByteSource::open(const wxString& path) {
  return openPath(toFileName(path));
}

std::unique_ptr<MappedByteSource> MappedByteSource::openPath(const std::string& path) {
  std::unique_ptr<MappedByteSource> source(new MappedByteSource);
  if (!source->file_.openPath(path)) return nullptr;
  return source;
}

std::int64_t MappedByteSource::readAt(std::int64_t offset, void* buffer, std::int64_t length) {
  const std::int64_t total = file_.size();
  if (lost() || offset < 0 || offset >= total || !buffer || length <= 0 || !file_.data()) return 0;
  // With 100 bytes mapped, 50 asked for at offset 90 give 10.
  const std::int64_t count = std::min(length, total - offset);
  // Touching mapped pages past the end of a truncated file raises SIGBUS, so the bytes are not
  // copied directly.
  if (!guardedCopy(buffer, file_.data() + offset, static_cast<std::size_t>(count))) {
    lost_.store(true, std::memory_order_relaxed);
    return 0;
  }
  return count;
}

const std::uint8_t* MappedByteSource::data() const { return lost() ? nullptr : file_.data(); }

// Growth does not count. A size that cannot be read comes back as 0 and so counts as shrunk,
// unless the mapped file was empty.
bool MappedByteSource::backingFileShrank() const { return file_.currentSize() < file_.size(); }

}  // namespace tsl
