/*
 * Serves bounded reads from a single window over a byte source, refilling it only when the
 * requested range is not wholly inside. MemoryBytes and the source returned by openProbeFile can
 * both stand behind the reader.
 */
#include "formats/media/probe_reader.h"

#include "platform/mapped_file.h"

#include <algorithm>
#include <cstring>

namespace tsl {

ProbeReader::ProbeReader(ByteSource* source) : source_(source) {
  if (source_) size_ = std::max<std::int64_t>(source_->size(), 0);
}

const std::uint8_t* ProbeReader::read(std::int64_t offset, std::uint64_t length) {
  if (!source_ || length == 0 || length > kMaxRead) return nullptr;
  // offset is held within 0 to size_ first, so the remaining length cannot go negative and the
  // comparison cannot overflow.
  if (offset < 0 || offset > size_ || length > static_cast<std::uint64_t>(size_ - offset))
    return nullptr;
  const auto wanted = static_cast<std::int64_t>(length);
  if (windowValid_ && windowOffset_ <= offset &&
      windowOffset_ + static_cast<std::int64_t>(window_.size()) >= offset + wanted)
    return window_.data() + (offset - windowOffset_);

  // The fetch overwrites the buffer, so the old window must stop counting even if the read comes
  // up short.
  windowValid_ = false;
  const std::int64_t fill =
      std::min<std::int64_t>(std::max<std::int64_t>(kWindow, wanted), size_ - offset);
  window_.resize(static_cast<std::size_t>(fill));
  const std::int64_t got = source_->readAt(offset, window_.data(), fill);
  if (got > 0) fetched_ += static_cast<std::uint64_t>(got);
  if (got < wanted) return nullptr;
  window_.resize(static_cast<std::size_t>(got));
  windowOffset_ = offset;
  windowValid_ = true;
  return window_.data();
}

std::int64_t MemoryBytes::readAt(std::int64_t offset, void* buffer, std::int64_t length) {
  if (!buffer || !data_ || offset < 0 || offset >= size_ || length <= 0) return 0;
  const std::int64_t count = std::min(length, size_ - offset);
  std::memcpy(buffer, data_ + offset, static_cast<std::size_t>(count));
  return count;
}

std::unique_ptr<ByteSource> openProbeFile(const std::string& path) {
  return MappedByteSource::openPath(path);
}

}  // namespace tsl
