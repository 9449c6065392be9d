#include "archive/member_spill.h"

#include "archive/archive_temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace tsl {

namespace {

bool writeAll(int fd, const char* data, size_t length, std::int64_t offset) {
  while (length > 0) {
    const ssize_t wrote = ::pwrite(fd, data, length, static_cast<off_t>(offset));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    data += wrote;
    length -= static_cast<size_t>(wrote);
    offset += wrote;
  }
  return true;
}

bool readAll(int fd, char* data, size_t length, std::int64_t offset) {
  while (length > 0) {
    const ssize_t got = ::pread(fd, data, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    length -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

}  // namespace

// The unlinked temporary file and the places in it. Segments give their place back from
// whichever thread drops the last reference to them, hence the lock.
class MemberSpillFile {
 public:
  explicit MemberSpillFile(int fd) : fd_(fd) {}
  ~MemberSpillFile() { ::close(fd_); }
  MemberSpillFile(const MemberSpillFile&) = delete;
  MemberSpillFile& operator=(const MemberSpillFile&) = delete;

  int fd() const { return fd_; }

  // A place for capacity bytes: a freed ordinary place when one is free, else the end.
  std::int64_t reserve(size_t capacity) {
    std::lock_guard<std::mutex> guard(lock_);
    ++live_;
    if (capacity <= MemberSpill::kSegmentBytes && !freePlaces_.empty()) {
      const std::int64_t place = freePlaces_.back();
      freePlaces_.pop_back();
      return place;
    }
    const std::int64_t place = end_;
    // Places stay aligned to whole segments, so a freed one always fits an ordinary segment.
    const auto unit = static_cast<std::int64_t>(MemberSpill::kSegmentBytes);
    end_ += (static_cast<std::int64_t>(capacity) + unit - 1) / unit * unit;
    return place;
  }

  void release(std::int64_t place, size_t capacity, bool written) {
    std::lock_guard<std::mutex> guard(lock_);
    --live_;
    if (live_ == 0) {
      // Nothing is held any more: the file starts over, empty.
      freePlaces_.clear();
      end_ = 0;
      if (::ftruncate(fd_, 0) != 0) {
        // The space stays taken until the process ends; the file is still usable.
      }
      return;
    }
    if (written) {
      const auto unit = static_cast<std::int64_t>(MemberSpill::kSegmentBytes);
      const std::int64_t span = (static_cast<std::int64_t>(capacity) + unit - 1) / unit * unit;
      if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(place),
                      static_cast<off_t>(span)) != 0) {
        // A file system without holes keeps the space until the place is used again.
      }
    }
    if (capacity <= MemberSpill::kSegmentBytes) freePlaces_.push_back(place);
  }

 private:
  const int fd_;
  std::mutex lock_;
  std::int64_t end_ = 0;
  size_t live_ = 0;
  std::vector<std::int64_t> freePlaces_;
};

struct MemberSpillSegment {
  MemberSpillSegment(std::shared_ptr<MemberSpillFile> owner, size_t size)
      : file(std::move(owner)), capacity(size), place(file->reserve(size)) {
    pending.reserve(capacity);
  }
  ~MemberSpillSegment() { file->release(place, capacity, written); }
  MemberSpillSegment(const MemberSpillSegment&) = delete;
  MemberSpillSegment& operator=(const MemberSpillSegment&) = delete;

  // Writes what was added; on success the memory is freed. A segment that cannot be written
  // keeps its bytes in memory.
  void seal() {
    if (sealed) return;
    sealed = true;
    if (writeAll(file->fd(), pending.data(), pending.size(), place)) {
      written = true;
      std::string().swap(pending);
    } else {
      pending.shrink_to_fit();
    }
  }

  const std::shared_ptr<MemberSpillFile> file;
  const size_t capacity;
  const std::int64_t place;
  std::string pending;  // the bytes added while not written
  bool sealed = false;
  bool written = false;
};

std::shared_ptr<const std::string> SpilledBytes::read() const {
  if (!segment_) return nullptr;
  const MemberSpillSegment& segment = *segment_;
  if (!segment.written) {
    if (static_cast<size_t>(offset_) + length_ > segment.pending.size()) return nullptr;
    return std::make_shared<const std::string>(segment.pending, offset_, length_);
  }
  std::string bytes(length_, '\0');
  if (!readAll(segment.file->fd(), bytes.data(), length_, segment.place + offset_)) return nullptr;
  return std::make_shared<const std::string>(std::move(bytes));
}

MemberSpill::MemberSpill() = default;

MemberSpill::~MemberSpill() = default;

bool MemberSpill::ensureFile() {
  if (file_) return true;
  if (unusable_) return false;
  TempFile made = createTempFile("tsl-store");
  if (made.fd < 0) {
    // Not tried again: every later member would pay for the failed attempt.
    unusable_ = true;
    return false;
  }
  // Unlinked at once: the file lives exactly as long as the process holds it.
  removeTempFile(made.path);
  file_ = std::make_shared<MemberSpillFile>(made.fd);
  return true;
}

SpilledBytes MemberSpill::add(std::string_view bytes) {
  SpilledBytes spilled;
  if (bytes.size() >= std::numeric_limits<std::uint32_t>::max() || !ensureFile()) return spilled;
  spilled.length_ = static_cast<std::uint32_t>(bytes.size());
  if (bytes.size() > kSegmentBytes) {
    // A long member fills a segment of its own, written at once.
    auto own = std::make_shared<MemberSpillSegment>(file_, bytes.size());
    own->pending.assign(bytes);
    own->seal();
    spilled.segment_ = std::move(own);
    return spilled;
  }
  if (filling_ && filling_->capacity - filling_->pending.size() < bytes.size()) seal();
  if (!filling_) filling_ = std::make_shared<MemberSpillSegment>(file_, kSegmentBytes);
  spilled.offset_ = static_cast<std::uint32_t>(filling_->pending.size());
  filling_->pending.append(bytes);
  spilled.segment_ = filling_;
  return spilled;
}

void MemberSpill::seal() {
  if (!filling_) return;
  filling_->seal();
  filling_.reset();
}

std::int64_t MemberSpill::allocatedBytes() const {
  if (!file_) return 0;
  struct stat facts {};
  if (::fstat(file_->fd(), &facts) != 0) return 0;
  return static_cast<std::int64_t>(facts.st_blocks) * 512;
}

}  // namespace tsl
