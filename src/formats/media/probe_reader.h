// The buffered random-access reader every media and audio probe reads a file through.
//
// Reads are absolute and 64-bit. A read is served from one window of at least 64 KiB that
// starts at the requested offset, so walking forward through small structures costs one
// fetch per 64 KiB. A read of nothing, of more than 32 MiB or past the end of the file fails:
// no hostile size field can make a probe allocate more than that or read past the file.
#pragma once

#include "core/byte_source.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsl {

class ProbeReader {
 public:
  static constexpr std::uint64_t kMaxRead = 33'554'432;
  static constexpr std::uint64_t kWindow = 65'536;

  // Reads through source (not owned), which may be null: then every read fails.
  explicit ProbeReader(ByteSource* source);

  // length bytes of the file from offset, valid until the next read on this reader; null
  // when they are not all there.
  const std::uint8_t* read(std::int64_t offset, std::uint64_t length);
  std::int64_t size() const { return size_; }

  // Bytes fetched from the source so far: what describing a file really cost.
  std::uint64_t bytesFetched() const { return fetched_; }

 private:
  ByteSource* source_ = nullptr;
  std::int64_t size_ = 0;
  std::vector<std::uint8_t> window_;
  std::int64_t windowOffset_ = 0;
  bool windowValid_ = false;
  std::uint64_t fetched_ = 0;
};

// Bytes held in memory as a source: for bytes already read (tests, fuzzing, embedded tags).
class MemoryBytes final : public ByteSource {
 public:
  MemoryBytes(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), size_(static_cast<std::int64_t>(size)) {}
  explicit MemoryBytes(const std::string& bytes) : MemoryBytes(bytes.data(), bytes.size()) {}

  std::int64_t size() const override { return size_; }
  bool sizeKnown() const override { return true; }
  bool randomAccess() const override { return true; }
  std::int64_t readAt(std::int64_t offset, void* buffer, std::int64_t length) override;
  const std::uint8_t* data() const override { return data_; }
  bool backingFileShrank() const override { return false; }
  wxString name() const override { return {}; }

 private:
  const std::uint8_t* data_;
  std::int64_t size_;
};

// The regular file at path (UTF-8) opened for probing; null for anything else — a FIFO,
// socket, device or directory is refused before a byte is read — and for an unreadable file.
std::unique_ptr<ByteSource> openProbeFile(const std::string& path);

}  // namespace tsl
