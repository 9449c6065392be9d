/*
 * Formats up to 16 bytes as one line of text in the caller's buffer, sending every character
 * through a bounded writer that drops what does not fit, so a short buffer yields a cut line still
 * ending in NUL.
 */
#include "textview/hex_dump.h"

#include <algorithm>
#include <cstdio>

namespace tsl {

namespace {

// Appends text while a byte stays free for the terminating NUL.
class LineWriter {
 public:
  // Needs a size of at least 1, since the NUL is stored at once.
  LineWriter(char* buffer, std::size_t size) : buffer_(buffer), size_(size) { buffer_[0] = 0; }

  void put(char c) {
    if (length_ + 1 < size_) buffer_[length_++] = c;
  }
  void put(const char* text) {
    for (; *text; ++text) put(*text);
  }
  bool full() const { return length_ + 1 >= size_; }
  std::size_t finish() {
    buffer_[length_] = 0;
    return length_;
  }

 private:
  char* buffer_;
  std::size_t size_;
  std::size_t length_ = 0;
};

}  // namespace

std::size_t hexDumpLine(char* buffer, std::size_t size, const unsigned char* data,
                        std::size_t length, std::uint64_t offset, unsigned flags) {
  if (!buffer || size == 0) return 0;
  LineWriter line(buffer, size);
  if (!data || length == 0) return line.finish();

  char prefix[32] = "";
  // The widest flag set wins. The digits are a minimum width: offset 0x12345 under kHexOffset16
  // prints as "0x12345: ", while the casts to unsigned drop higher bits.
  if (flags & kHexOffset64)
    std::snprintf(prefix, sizeof prefix, "0x%016llx: ", static_cast<unsigned long long>(offset));
  else if (flags & kHexOffset32)
    std::snprintf(prefix, sizeof prefix, "0x%08x: ", static_cast<unsigned>(offset));
  else if (flags & kHexOffset16)
    std::snprintf(prefix, sizeof prefix, "0x%04x: ", static_cast<unsigned>(offset));
  line.put(prefix);
  if (line.full()) return line.finish();

  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < 16; ++i) {
    if (i < length) {
      line.put(kDigits[data[i] >> 4]);
      line.put(kDigits[data[i] & 0xF]);
    } else {
      // Blanks as wide as a byte's digits keep the character column aligned on a short line.
      line.put("  ");
    }
    line.put(' ');
    if (i == 7) line.put(' ');
  }
  if (flags & kHexCharacters) {
    line.put("  ");
    const std::size_t shown = std::min<std::size_t>(length, 16);
    for (std::size_t i = 0; i < shown; ++i) {
      const unsigned char c = data[i];
      // A space (0x20) is shown as a dot too.
      line.put(c >= 0x21 && c <= 0x7E ? static_cast<char>(c) : '.');
      if (i == 7) line.put(' ');
    }
  }
  return line.finish();
}

}  // namespace tsl
