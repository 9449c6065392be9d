/*
 * Turns a local file or an archive member into a source that can be read by offset. Local files
 * are mapped; for members openMemberBytes tries reading ranges in place, then a full extraction,
 * and falls back to a streaming source when the member does not fit. In the streaming source two
 * threads share one window under lock_: the decoder appends in take and sleeps once it is far
 * enough ahead, and readAt records where the reader is and wakes it. Each start needs the previous
 * decoder joined by stop first.
 */
#include "archive/member_byte_source.h"

#include "archive/content_ref.h"

#include "archive/archive_model.h"
#include "archive/archive_temp_file.h"
#include "archive/container_image.h"
#include "archive/spill_extract.h"
#include "platform/mapped_file.h"

#include <algorithm>
#include <cstring>

namespace tsl {

namespace {

// 64 MiB, given as both of the first two fields of the spill policies in openMemberBytes.
constexpr std::int64_t kMemoryLimit = 67108864;

}  // namespace

std::unique_ptr<ContainerMemberSource> ContainerMemberSource::open(
    std::unique_ptr<ContainerReader> reader, const wxString& memberPath) {
  if (!reader) return nullptr;
  std::uint64_t size = 0;
  // The call is made for the size and for whether the member can be read at all: the sink keeps no
  // bytes and returns false.
  if (!reader->readMember(
          memberPath, [](const char*, size_t) { return false; }, &size))
    return nullptr;
  return std::unique_ptr<ContainerMemberSource>(
      new ContainerMemberSource(std::move(reader), memberPath, static_cast<std::int64_t>(size)));
}

std::int64_t ContainerMemberSource::readAt(std::int64_t offset, void* buffer, std::int64_t length) {
  // With offset inside [0, size_) the subtraction below is at least 1: for size 100, a read of 64
  // at offset 90 is cut to 10.
  if (offset < 0 || offset >= size_ || buffer == nullptr || length <= 0) return 0;
  const auto count = static_cast<size_t>(std::min(length, size_ - offset));
  return static_cast<std::int64_t>(
      reader_->readAt(memberPath_, offset, static_cast<std::uint8_t*>(buffer), count));
}

std::int64_t MemoryByteSource::readAt(std::int64_t offset, void* buffer, std::int64_t length) {
  const auto total = static_cast<std::int64_t>(bytes_.size());
  if (offset < 0 || offset >= total || buffer == nullptr || length <= 0) return 0;
  const std::int64_t count = std::min(length, total - offset);
  std::memcpy(buffer, bytes_.data() + offset, static_cast<size_t>(count));
  return count;
}

SpilledFileSource::~SpilledFileSource() {
  // Members are destroyed only after this body has run, so without the reset the mapping would
  // still be open during the removal.
  inner_.reset();  // unmap before the file goes
  removeTempFile(tempPath_);
}

StreamingMemberSource::StreamingMemberSource(const ArchiveLocation& location, wxString memberPath,
                                             std::function<void()> onProgress)
    : archivePath_(location.archivePath),
      members_(location.members),
      memberPath_(std::move(memberPath)),
      onProgress_(std::move(onProgress)) {}

// The decoder uses this object's members, and destroying a std::thread that is still joinable ends
// the program.
StreamingMemberSource::~StreamingMemberSource() { stop(); }

// Any earlier decoder must have been joined: assigning to a joinable std::thread ends the program.
void StreamingMemberSource::start(std::int64_t offset) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    windowStart_ = offset;
    windowCount_ = 0;
    total_ = 0;
    finished_ = false;
    // The old source stays cancelled after stop and would end the new decoding at once.
    stopping_ = CancelSource();
    window_.assign(static_cast<size_t>(windowSize), '\0');
  }
  decoder_ = std::thread([this, offset, cancel = stopping_.token()] { decode(offset, cancel); });
}

void StreamingMemberSource::stop() {
  {
    // Cancelling under the lock keeps take from testing its wait condition just before the cancel
    // and then sleeping through the notify.
    std::lock_guard<std::mutex> guard(lock_);
    stopping_.cancel();
  }
  wakeUp_.notify_all();
  // Joined with lock_ released, because take and decode need it to get to their end.
  if (decoder_.joinable()) decoder_.join();
}

// Runs on the decoder thread, and blocks the extraction while the window is far enough ahead.
// produced counts from the member's first byte, skipped bytes included, so it gives the position
// of data.
void StreamingMemberSource::take(const char* data, size_t length, std::int64_t startOffset,
                                 std::int64_t& produced) {
  const auto n = static_cast<std::int64_t>(length);
  bool added = false;
  {
    std::unique_lock<std::mutex> guard(lock_);
    if (produced + n > startOffset) {
      // Skips what lies before the start: with startOffset 100, produced 64 and a piece of 50
      // bytes, copying begins at byte 36 of the piece.
      std::int64_t at = std::max<std::int64_t>(0, startOffset - produced);
      added = true;
      while (at < n && !stopping_.cancelled()) {
        wakeUp_.wait(guard, [&] {
          return stopping_.cancelled() || windowStart_ + windowCount_ < lastRead_ + readAheadLimit;
        });
        if (stopping_.cancelled()) {
          added = false;
          break;
        }
        if (windowCount_ == windowSize) {
          // Example: a full window from 0 with the last read at 20 MiB drops 4 MiB and then starts
          // at 4 MiB. The wait above lets a full window through only when the last read is over 16
          // MiB past its start, so drop is positive. That holds while readAheadLimit plus
          // keepBehind is no more than windowSize; beyond that, the continue below could loop
          // without sleeping.
          const std::int64_t drop =
              std::clamp<std::int64_t>(lastRead_ - keepBehind - windowStart_, 0, windowCount_);
          std::memmove(window_.data(), window_.data() + drop,
                       static_cast<size_t>(windowCount_ - drop));
          windowStart_ += drop;
          windowCount_ -= drop;
          // Nothing could be dropped: wait for the reader to move on.
          if (drop == 0) continue;
        }
        const std::int64_t part = std::min(n - at, windowSize - windowCount_);
        std::memcpy(window_.data() + windowCount_, data + at, static_cast<size_t>(part));
        windowCount_ += part;
        at += part;
      }
    }
  }
  // Called with lock_ released, since size and readAt lock the same non-recursive mutex.
  if (added && onProgress_) onProgress_();
  produced += n;
}

void StreamingMemberSource::decode(std::int64_t startOffset, const CancelToken& cancel) {
  std::int64_t produced = 0;
  ArchiveLocation location(archivePath_);
  location.members = members_;
  SpillPolicy policy;
  policy.passThrough = true;
  extractMember(location, memberPath_, policy,
                [&](const char* data, size_t length) { take(data, length, startOffset, produced); },
                cancel, {});
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A cancelled decoding stopped partway, so its count must not be published as the member's
    // size.
    if (!stopping_.cancelled()) {
      total_ = produced;
      finished_ = true;
    }
  }
  if (onProgress_) onProgress_();
}

std::int64_t StreamingMemberSource::size() const {
  std::lock_guard<std::mutex> guard(lock_);
  // Until the end is reached this is the end of what is decoded so far, so it changes between
  // calls; right after a restart at 84 MiB it is 84 MiB.
  return finished_ ? total_ : windowStart_ + windowCount_;
}

bool StreamingMemberSource::sizeKnown() const {
  std::lock_guard<std::mutex> guard(lock_);
  return finished_;
}

std::int64_t StreamingMemberSource::readAt(std::int64_t offset, void* buffer, std::int64_t length) {
  if (offset < 0 || buffer == nullptr || length <= 0) return 0;
  std::unique_lock<std::mutex> guard(lock_);
  if (offset < windowStart_) {
    // stop and start take lock_ themselves, and stop joins a decoder that may be waiting for it.
    guard.unlock();
    stop();
    // Starts 16 MiB early so that further small steps back stay in the window: a read at 100 MiB
    // restarts at 84 MiB, one at 10 MiB at 0.
    start(std::max<std::int64_t>(0, offset - keepBehind));
    return 0;
  }
  // Set even when offset is past the window: this is what lets the decoder drop old bytes and move
  // on towards it.
  lastRead_ = offset;
  wakeUp_.notify_all();
  const std::int64_t end = windowStart_ + windowCount_;
  if (offset >= end) return 0;
  const std::int64_t count = std::min(length, end - offset);
  std::memcpy(buffer, window_.data() + (offset - windowStart_), static_cast<size_t>(count));
  return count;
}

namespace {

std::unique_ptr<ByteSource> openMemberBytes(const ArchiveLocation& location,
                                            const wxString& memberPath, const CancelToken& cancel,
                                            std::function<void()> onProgress) {
  if (location.archivePath.empty() || memberPath.empty()) return nullptr;
  // Only a member directly in the outer archive can use a container reader; nested ones go to the
  // extraction further down.
  if (location.members.empty()) {
    if (std::unique_ptr<ContainerReader> reader = openContainerReader(location.archivePath)) {
      if (reader->canReadRanges())
        return ContainerMemberSource::open(std::move(reader), memberPath);
      SpillPolicy policy{kMemoryLimit, kMemoryLimit, "tsl-member", false};
      Extraction e = extractMember(location, memberPath, policy, {}, cancel, {});
      if (e.ok && e.spilled) {
        // On success the source takes over deleting the file; if mapping fails nobody owns it, so
        // it is removed here.
        if (auto mapped = MappedByteSource::open(e.spillPath))
          return std::make_unique<SpilledFileSource>(std::move(mapped), e.spillPath);
        removeTempFile(e.spillPath);
        return nullptr;
      }
      removeTempFile(e.spillPath);
      // Cut off at the memory limit because no temporary file could be made: never
      // shown as if it were the whole member; decode it as a stream instead.
      if (e.ok && !e.truncated) return std::make_unique<MemoryByteSource>(std::move(e.bytes));
      if (!e.ok || cancel.cancelled()) return nullptr;
      auto streaming =
          std::make_unique<StreamingMemberSource>(location, memberPath, std::move(onProgress));
      streaming->start(0);
      return streaming;
    }
  }
  SpillPolicy policy{kMemoryLimit, kMemoryLimit, "", false};
  Extraction e = extractMember(location, memberPath, policy, {}, cancel, {});
  // A failed extraction also goes on to streaming here, while the container branch above gives up
  // on one.
  if (e.ok && !e.truncated) return std::make_unique<MemoryByteSource>(std::move(e.bytes));
  if (cancel.cancelled()) return nullptr;
  auto streaming =
      std::make_unique<StreamingMemberSource>(location, memberPath, std::move(onProgress));
  // Returns before anything is decoded, so first reads may give 0 until onProgress is called.
  streaming->start(0);
  return streaming;
}

}  // namespace

std::unique_ptr<ByteSource> openContentBytes(const ContentRef& content, const CancelToken& cancel,
                                             std::function<void()> onProgress) {
  if (!content.valid || content.isDirectory || content.isParent || cancel.cancelled())
    return nullptr;
  if (content.isArchiveMember()) {
    return openMemberBytes(content.archive.location, content.archive.memberPath, cancel,
                           std::move(onProgress));
  }
  // Only valid facts can rule a file out; without them the mapping is tried.
  if (content.facts.valid && content.facts.notViewable) return nullptr;
  return MappedByteSource::open(content.localPath);
}

}  // namespace tsl
