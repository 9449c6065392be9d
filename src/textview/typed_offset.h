// Reading a byte offset typed by the user: decimal, or hexadecimal after "0x".
#pragma once

#include <wx/string.h>

#include <cstdint>

namespace tsl {

struct TypedOffset {
  enum Reading { Blank, Invalid, Valid };
  Reading reading = Blank;
  // Offsets beyond the signed range (up to 2^64 - 1 may be typed) read as the largest value,
  // which lies past the end of every source: such an offset never wraps to a negative one.
  std::int64_t value = 0;
};

// White space around the number is ignored; a sign, a space inside, a leftover character or
// a number above 2^64 - 1 make the text invalid. "010" is ten: there is no octal.
TypedOffset readTypedOffset(const wxString& text);

}  // namespace tsl
