/*
 * Serves the toolkit's reads and seeks through readAt, moving position_ only by bytes delivered or
 * by an accepted seek.
 */
#include "imageio/positioned_input_stream.h"

namespace tsl {

size_t PositionedInputStream::OnSysRead(void* buffer, size_t size) {
  const std::int64_t got = readAt(position_, buffer, size);
  if (got == 0) {
    m_lasterror = wxSTREAM_EOF;
    return 0;
  }
  if (got < 0) {
    m_lasterror = wxSTREAM_READ_ERROR;
    return 0;
  }
  position_ += got;
  return static_cast<size_t>(got);
}

wxFileOffset PositionedInputStream::OnSysSeek(wxFileOffset offset, wxSeekMode mode) {
  wxFileOffset target = offset;
  if (mode == wxFromCurrent)
    target = position_ + offset;
  else if (mode == wxFromEnd)
    target = length_ + offset;
  // With length_ 10, -4 from the end gives 6; +1 gives 11 and is refused, position_ unchanged.
  if (target < 0 || target > length_) return wxInvalidOffset;
  position_ = target;
  return position_;
}

}  // namespace tsl
