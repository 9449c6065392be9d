// How text opens in a viewer or a content view: styled (syntax colours, rendered HTML and
// Markdown, tables, fonts as sheets), or as its plain characters. Stored in settings as 0 and 1.
#pragma once

#include <cstdint>

namespace tsl {

enum class TextMode : std::uint8_t { Rich = 0, Plain = 1 };

}  // namespace tsl
