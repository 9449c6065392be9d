// The text routines of the font reader: big-endian UTF-16 from font tables to UTF-8, and the
// specimen line the font view draws. (UTF-8 encoding of one code point is core's appendUtf8.)
#pragma once

#include "core/utf8.h"

#include <string>
#include <string_view>
#include <vector>

namespace tsl {

// Big-endian 16-bit units (an odd last byte ignored); pairs of surrogates combine, a lone
// surrogate becomes U+FFFD.
std::string utf16BeToUtf8(std::string_view bytes);

// The font's own sample text when the face covers all of it (spaces need no glyph), else the
// pangram when the face covers that, else up to 40 printable code points the face does have.
// covered is the face's code points in ascending order.
std::u32string chooseSampleText(std::string_view preferred, const std::vector<char32_t>& covered);

}  // namespace tsl
