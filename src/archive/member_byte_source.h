// Byte sources over archive and image members for the viewers, without unpacking them to a
// visible file: read in place, held in memory, mapped from a private temporary file, or decoded
// by a thread of their own into a sliding window. openContentBytes (archive/content_ref.h)
// chooses among them.
#pragma once

#include "archive/archive_location.h"
#include "archive/container_reader.h"
#include "core/byte_source.h"

#include <wx/string.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tsl {

// A member of an image whose reader reads ranges in place.
class ContainerMemberSource final : public ByteSource {
 public:
  static std::unique_ptr<ContainerMemberSource> open(std::unique_ptr<ContainerReader> reader,
                                                     const wxString& memberPath);

  std::int64_t size() const override { return size_; }
  bool sizeKnown() const override { return true; }
  bool randomAccess() const override { return true; }
  std::int64_t readAt(std::int64_t offset, void* buffer, std::int64_t length) override;
  const std::uint8_t* data() const override { return nullptr; }
  bool backingFileShrank() const override { return false; }
  wxString name() const override { return memberPath_; }

 private:
  ContainerMemberSource(std::unique_ptr<ContainerReader> reader, wxString memberPath,
                        std::int64_t size)
      : reader_(std::move(reader)), memberPath_(std::move(memberPath)), size_(size) {}

  std::unique_ptr<ContainerReader> reader_;
  wxString memberPath_;
  std::int64_t size_;
};

class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::string bytes) : bytes_(std::move(bytes)) {}

  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  bool sizeKnown() const override { return true; }
  bool randomAccess() const override { return true; }
  std::int64_t readAt(std::int64_t offset, void* buffer, std::int64_t length) override;
  const std::uint8_t* data() const override {
    return reinterpret_cast<const std::uint8_t*>(bytes_.data());
  }
  bool backingFileShrank() const override { return false; }
  wxString name() const override { return {}; }

 private:
  std::string bytes_;
};

// A mapped temporary file that the source owns and deletes when destroyed.
class SpilledFileSource final : public ByteSource {
 public:
  SpilledFileSource(std::unique_ptr<ByteSource> inner, wxString tempPath)
      : inner_(std::move(inner)), tempPath_(std::move(tempPath)) {}
  ~SpilledFileSource() override;

  std::int64_t size() const override { return inner_->size(); }
  bool sizeKnown() const override { return true; }
  bool randomAccess() const override { return true; }
  std::int64_t readAt(std::int64_t offset, void* buffer, std::int64_t length) override {
    return inner_->readAt(offset, buffer, length);
  }
  const std::uint8_t* data() const override { return inner_->data(); }
  bool backingFileShrank() const override { return false; }
  wxString name() const override { return {}; }

 private:
  std::unique_ptr<ByteSource> inner_;
  wxString tempPath_;
};

// A member decoded from its first byte by a thread of its own into a 64 MiB window that
// slides forward as the reader moves on; a read before the window restarts the decoding.
class StreamingMemberSource final : public ByteSource {
 public:
  static constexpr std::int64_t windowSize = 67108864;
  static constexpr std::int64_t readAheadLimit = 50331648;
  static constexpr std::int64_t keepBehind = 16777216;

  StreamingMemberSource(const ArchiveLocation& location, wxString memberPath,
                        std::function<void()> onProgress);
  ~StreamingMemberSource() override;

  std::int64_t size() const override;
  bool sizeKnown() const override;
  bool randomAccess() const override { return false; }
  // 0 while the bytes at offset are not decoded yet: ask again after the next progress.
  std::int64_t readAt(std::int64_t offset, void* buffer, std::int64_t length) override;
  const std::uint8_t* data() const override { return nullptr; }
  bool backingFileShrank() const override { return false; }
  wxString name() const override { return memberPath_; }

  void start(std::int64_t offset);

 private:
  void stop();
  void decode(std::int64_t startOffset, const CancelToken& cancel);
  void take(const char* data, size_t length, std::int64_t startOffset, std::int64_t& produced);

  wxString archivePath_;
  std::vector<wxString> members_;
  wxString memberPath_;
  std::function<void()> onProgress_;
  mutable std::mutex lock_;
  std::condition_variable wakeUp_;
  std::thread decoder_;
  std::vector<char> window_;
  std::int64_t windowStart_ = 0;
  std::int64_t windowCount_ = 0;
  std::int64_t lastRead_ = 0;
  std::int64_t total_ = 0;
  bool finished_ = false;
  // Raised by stop(); a new one for every start.
  CancelSource stopping_;
};

}  // namespace tsl
