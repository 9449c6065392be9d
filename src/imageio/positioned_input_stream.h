// A toolkit stream over bytes read at an offset, with a read position of its own: the image
// handlers' seeks and any other reader of the same bytes leave each other alone.
#pragma once

#include <wx/stream.h>

#include <cstddef>
#include <cstdint>

namespace tsl {

class PositionedInputStream : public wxInputStream {
 public:
  // length is taken once: the stream seeks within 0..length.
  explicit PositionedInputStream(std::int64_t length) : length_(length) {}

  wxFileOffset GetLength() const override { return length_; }
  bool IsSeekable() const override { return true; }

 protected:
  // Copies up to size bytes starting at offset: the number copied, 0 at the end, negative when
  // the bytes cannot be read.
  virtual std::int64_t readAt(std::int64_t offset, void* buffer, std::size_t size) = 0;

  size_t OnSysRead(void* buffer, size_t size) final;
  wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) final;
  wxFileOffset OnSysTell() const final { return position_; }

 private:
  std::int64_t length_;
  std::int64_t position_ = 0;
};

}  // namespace tsl
