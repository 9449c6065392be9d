// Random-access bytes of a file or an archive member, shared by the archive layer, the hex
// and large-text viewers and the content search. Consumers own a source through a
// std::unique_ptr and never care whether the bytes live in memory, in a mapped file or behind
// an archive library.
#pragma once

#include <wx/string.h>

#include <cstdint>

namespace tsl {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Byte count of the whole source.
  virtual std::int64_t size() const = 0;
  // False while a streaming source has not yet learnt its length.
  virtual bool sizeKnown() const = 0;
  // True when reads at any offset are cheap (no decoding from the start).
  virtual bool randomAccess() const = 0;
  // Copies up to length bytes from offset into buffer and returns the count copied: 0 for
  // an offset outside 0..size-1, a null buffer, or when there is no data to read.
  virtual std::int64_t readAt(std::int64_t offset, void* buffer, std::int64_t length) = 0;
  // All bytes when they are in memory, else null. Bytes behind a mapped file may still
  // fault when read directly: such readers go through the mapped-read guard.
  virtual const std::uint8_t* data() const = 0;
  // The file behind the source is now shorter than when it was opened (no file: false).
  virtual bool backingFileShrank() const = 0;
  // Display name; may be empty.
  virtual wxString name() const = 0;

 protected:
  ByteSource() = default;
  ByteSource(const ByteSource&) = default;
  ByteSource& operator=(const ByteSource&) = default;
};

}  // namespace tsl
