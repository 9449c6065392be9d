// UTF-16 text as file formats store it (tags, shortcut fields, font name tables), made UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsl {

enum class Utf16Order { Little, Big };

// Whether a zero code unit ends the text (a C-style string) or is a character like any other.
enum class Utf16End { AtZero, AtLength };

// Decodes the code units of bytes[0, length): a high surrogate followed by a low one becomes
// their character, any other surrogate U+FFFD, and an odd last byte is left out. Never fails:
// the bytes are the file's and may be anything.
std::string utf16ToUtf8(const std::uint8_t* bytes, std::size_t length, Utf16Order order,
                        Utf16End end);

}  // namespace tsl
