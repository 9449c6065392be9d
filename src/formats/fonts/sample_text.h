// The specimen line the font view draws.
#pragma once

#include "core/utf8.h"

#include <string>
#include <string_view>
#include <vector>

namespace tsl {

// The font's own sample text when the face covers all of it (spaces need no glyph), else the
// pangram when the face covers that, else up to 40 printable code points the face does have.
// covered is the face's code points in ascending order.
std::u32string chooseSampleText(std::string_view preferred, const std::vector<char32_t>& covered);

}  // namespace tsl
