// A whole file mapped read-only into memory, and the byte source over it. Viewers and
// searches read files of any size through a pointer without loading them.
//
// Another program may shrink the file while it is mapped; reading a page past the new end
// faults. Every read of the mapped bytes therefore goes through the guard of
// platform/sigbus_guard.h; MappedByteSource::readAt does so itself and, after a fault, treats
// the source as lost and never touches the mapping again.
#pragma once

#include "core/byte_source.h"

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tsl {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the regular file at path; closes any previous mapping first. Anything that is not
  // a regular file (FIFO, socket, device, directory) is refused at once, without blocking.
  // An empty file opens without a view. Never throws; false leaves the object empty.
  bool open(const wxString& path);
  // The same for a file-system path in its own bytes.
  bool openPath(const std::string& path);
  // Unmaps and closes; every field back to empty.
  void close() noexcept;

  // Start of the view; null when nothing is mapped or the file is empty.
  const std::uint8_t* data() const { return data_; }
  // Bytes mapped: the file's size when it was opened.
  std::int64_t size() const { return size_; }
  // A file is open (also for an empty file, which has no view).
  bool isOpen() const { return isOpen_; }
  // The file's size on disk now; 0 when not open, unreadable or not positive.
  std::int64_t currentSize() const;

 private:
  const std::uint8_t* data_ = nullptr;
  std::int64_t size_ = 0;
  bool isOpen_ = false;
  int fd_ = -1;
};

class MappedByteSource final : public ByteSource {
 public:
  // Null when the file cannot be opened or mapped.
  static std::unique_ptr<MappedByteSource> open(const wxString& path);
  static std::unique_ptr<MappedByteSource> openPath(const std::string& path);

  std::int64_t size() const override { return file_.size(); }
  bool sizeKnown() const override { return true; }
  bool randomAccess() const override { return true; }
  // Copies min(length, size - offset) bytes, guarded. Returns 0 for a negative offset, one
  // at or past the end, a null buffer, an empty file, and for every read once a read has
  // faulted.
  std::int64_t readAt(std::int64_t offset, void* buffer, std::int64_t length) override;
  // The view's start; null for an empty file and once the source is lost.
  const std::uint8_t* data() const override;
  bool backingFileShrank() const override;
  // Callers keep the name themselves.
  wxString name() const override { return {}; }

  // A read faulted because the file shrank underneath the mapping.
  bool lost() const { return lost_.load(std::memory_order_relaxed); }

 private:
  MappedByteSource() = default;

  MappedFile file_;
  // Several threads may read one source; the first fault stops them all.
  std::atomic<bool> lost_{false};
};

}  // namespace tsl
