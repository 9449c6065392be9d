#include "textview/typed_offset.h"

#include <charconv>
#include <limits>
#include <string>

namespace tsl {

TypedOffset readTypedOffset(const wxString& text) {
  wxString trimmed = text;
  trimmed.Trim(true).Trim(false);
  if (trimmed.empty()) return {};
  const wxScopedCharBuffer utf8 = trimmed.utf8_str();
  const std::string typed(utf8.data(), utf8.length());
  std::size_t start = 0;
  int base = 10;
  if (typed.size() >= 3 && typed[0] == '0' && (typed[1] == 'x' || typed[1] == 'X')) {
    start = 2;
    base = 16;
  }
  // from_chars takes no sign and skips no blanks, so "0x -5" cannot slip through as a
  // negated, wrapped value.
  std::uint64_t number = 0;
  const char* first = typed.data() + start;
  const char* last = typed.data() + typed.size();
  const auto [end, error] = std::from_chars(first, last, number, base);
  if (error != std::errc() || end != last) return {TypedOffset::Invalid, 0};
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return {TypedOffset::Valid, static_cast<std::int64_t>(number > kLargest ? kLargest : number)};
}

}  // namespace tsl
