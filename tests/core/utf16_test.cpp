#include "core/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

std::string decode(const std::string& bytes, Utf16Order order, Utf16End end) {
  return utf16ToUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), order, end);
}

TEST(Utf16ToUtf8, PairsSurrogatesReplacesLoneOnesAndDropsAnOddByte) {
  constexpr auto Be = Utf16Order::Big;
  constexpr auto Le = Utf16Order::Little;
  constexpr auto Zero = Utf16End::AtZero;
  constexpr auto Length = Utf16End::AtLength;
  struct Case {
    std::string bytes;
    Utf16Order order;
    Utf16End end;
    std::string utf8;
  };
  const Case cases[] = {
      {std::string("\x00\x41\xD8\x3D\xDE\x00", 6), Be, Length, "A\xF0\x9F\x98\x80"},
      {std::string("\x41\x00\x3D\xD8\x00\xDE", 6), Le, Length, "A\xF0\x9F\x98\x80"},
      // A high surrogate followed by no low one, a low one alone, a high one last.
      {std::string("\xD8\x3D\x00\x41", 4), Be, Length,
       "\xEF\xBF\xBD"
       "A"},
      {std::string("\xDE\x00\xD8\x3D", 4), Be, Length, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("\x41\x00\x3D\xD8", 4), Le, Zero, "A\xEF\xBF\xBD"},
      // A high surrogate whose low half is cut off by an odd byte count.
      {std::string("\x3D\xD8\x00", 3), Le, Length, "\xEF\xBF\xBD"},
      {std::string("\x00\x41\x00", 3), Be, Length, "A"},
      // A zero unit ends a C-style string, and is a character where the length bounds the text.
      {std::string("\x41\x00\x00\x00\x42\x00", 6), Le, Zero, "A"},
      {std::string("\x00\x00\x00\xE9", 4), Be, Length, std::string("\x00\xC3\xA9", 3)},
      {std::string("\xE9\x00", 2), Le, Zero, "\xC3\xA9"},
      {"", Le, Zero, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes, c.order, c.end), c.utf8) << c.utf8;
  EXPECT_EQ(utf16ToUtf8(nullptr, 4, Le, Zero), "");
}

}  // namespace
}  // namespace tsl
