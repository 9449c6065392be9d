// The one definition of well-formed UTF-8 that the text bridges and the repair of broken
// text share: shortest form only, no encoded surrogates, nothing above U+10FFFF, and no
// sequence cut off by the end of the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tsl {

// Length (1 to 4) of the well-formed UTF-8 sequence that starts at `pos`, or 0 when the byte
// there starts none. When `codePoint` is given it receives the decoded character.
std::size_t utf8SequenceAt(std::string_view bytes, std::size_t pos, char32_t* codePoint = nullptr);

// Offset of the first byte that does not start a well-formed sequence; bytes.size() when
// the whole text is well-formed.
std::size_t firstInvalidUtf8(std::string_view bytes);

inline bool isValidUtf8(std::string_view bytes) { return firstInvalidUtf8(bytes) == bytes.size(); }

// Appends the UTF-8 encoding of a code point (lone surrogates are written as their
// three-byte form, as the toolkit does).
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace tsl
