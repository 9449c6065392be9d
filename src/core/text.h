// Bridges between the program's UTF-8 text and the toolkit's string type.
//
// Program text is UTF-8 in std::string; wxString appears only at toolkit boundaries.
// Text bridges are strict: bytes that are not UTF-8 yield an empty string, so callers holding
// bytes from files or archives repair them first (repairUtf8 in core/codec.h).
// File names are different: on Linux they are arbitrary byte strings, and one that is not
// UTF-8 must still be shown, opened, renamed and deleted as exactly itself. The file-name
// bridges map each invalid byte to a private-use character and back, so nothing is lost and
// a non-empty name never becomes empty.
#pragma once

#include <fmt/format.h>
#include <wx/string.h>

#include <string>
#include <string_view>

namespace tsl {

// UTF-8 form of a toolkit string; empty when the converter rejects the text.
std::string toUtf8(const wxString& text);

// Toolkit string from UTF-8 bytes (explicit length, embedded NUL bytes kept);
// empty when the bytes are not valid UTF-8.
wxString fromUtf8(std::string_view bytes);

// The same for a NUL-terminated UTF-8 string; a null pointer gives an empty string.
wxString fromUtf8Chars(const char* text);

// File-system name bytes as a toolkit string. Valid UTF-8 converts as usual; every byte that
// is not part of a valid sequence becomes a private-use character that toFileName turns back
// into that byte. Never empty for non-empty input.
wxString fromFileName(std::string_view bytes);

// The same into an existing string, whose storage is reused when it is large enough.
void assignFileName(std::string_view bytes, wxString& name);

// Exact inverse of fromFileName: the file-system bytes a toolkit string stands for.
std::string toFileName(const wxString& name);

// A name from fromFileName as the user sees it: each raw byte becomes U+FFFD, and each control
// character becomes a visible symbol, so that no name can break a line of a list, a log or a
// message: C0 controls U+0000..U+001F as their control pictures U+2400..U+241F ("\n" as U+240A),
// DEL as U+2421, the other line breaks (U+0085, U+2028, U+2029) as U+2424, and the controls
// of text direction (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069), which would
// show a name's characters in another order than they have, as U+2B1A. Always one
// character for one, so positions in the name stay positions in the shown text. Also for any
// text that may quote a name (messages, log lines). For showing only; operations, sorting and
// matching keep using the name itself.
wxString displayFileName(const wxString& name);

// A name as text that leaves the program (the clipboard): each raw byte becomes U+FFFD, every
// other character stays as it is.
wxString fileNameAsText(const wxString& name);

}  // namespace tsl

// Lets a wxString be an argument of a "{}" template: written as its UTF-8 text with the
// standard string format specification (fill, alignment, width, precision) applied.
template <>
struct fmt::formatter<wxString> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const wxString& text, FormatContext& ctx) const -> decltype(ctx.out()) {
    const std::string utf8 = tsl::toUtf8(text);
    return fmt::formatter<std::string_view>::format(std::string_view(utf8), ctx);
  }
};
