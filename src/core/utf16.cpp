/*
 * Turns UTF-16 bytes of either byte order into UTF-8 in one pass, replacing unpaired surrogates
 * instead of failing.
 */
#include "core/utf16.h"

#include "core/byte_order.h"
#include "core/utf8.h"

namespace tsl {

std::string utf16ToUtf8(const std::uint8_t* bytes, std::size_t length, Utf16Order order,
                        Utf16End end) {
  std::string out;
  if (bytes == nullptr) return out;
  const auto unitAt = [&](std::size_t at) -> char32_t {
    return order == Utf16Order::Big ? readBe16(bytes + at) : readLe16(bytes + at);
  };
  std::size_t at = 0;
  while (at + 2 <= length) {
    const char32_t unit = unitAt(at);
    if (unit == 0 && end == Utf16End::AtZero) break;
    at += 2;
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 2 <= length) {
      const char32_t low = unitAt(at);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For D83D DE00 this gives 0x10000 + 0xF400 + 0x200 = U+1F600. Without a matching low unit
        // only the first is consumed, so the next is decoded afresh.
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        at += 2;
        continue;
      }
    }
    appendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : unit);
  }
  return out;
}

}  // namespace tsl
