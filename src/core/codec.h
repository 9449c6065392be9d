// Text codecs: file bytes to text and back without asking the user. Previews and the editor
// read UTF-8, UTF-16 (either byte order, with or without a byte order mark) and legacy
// single-byte text, and the editor saves in the encoding it loaded.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class wxMBConv;

namespace tsl {

enum class TextEncoding : int { Utf8 = 0, Utf16LE = 1, Utf16BE = 2, Windows1252 = 3 };

struct DecodedText {
  wxString text;
  TextEncoding encoding = TextEncoding::Utf8;
  bool hadBom = false;  // a UTF-16 byte order mark was consumed
};

// True when the bytes look like UTF-16 (mark, or the pattern of zero bytes in the first 4 KiB
// of text with no mark) and converted; out then holds the text as UTF-8.
bool decodeIfUtf16(std::string_view bytes, std::string& out);

// Converts bytes with a toolkit converter; false (out untouched) when nothing came out of
// non-empty input. Trailing NULs are dropped from out.
bool convertBytes(std::string_view bytes, const wxMBConv& conv, std::string& out);

// True when the input is not valid UTF-8: out then holds a copy in which every byte outside a
// valid sequence became its Windows-1252 character. False (out untouched) for valid input.
bool repairUtf8(std::string_view in, std::string& out);

// UTF-16 when it looks like it, else strict UTF-8, else Windows-1252, which never fails.
// A UTF-8 byte order mark stays in the text as U+FEFF.
DecodedText decodeText(std::string_view bytes);

// How a text too large to be decoded whole is read, decided from its first bytes (4 KiB are
// enough) by the rule decodeText follows: UTF-16 in the order its mark or its zero bytes show,
// else UTF-8 in which every byte outside a valid sequence is its Windows-1252 character, as
// repairUtf8 reads it. Never Windows1252.
TextEncoding streamEncoding(std::string_view head);

// Decodes a piece of a text read as streamEncoding decided to UTF-8. Each output byte's offset
// in the piece goes to offsets (for a character decoded from other bytes, the offset of its
// first byte), followed by the piece's length; offsets is left empty when every output byte is the input byte at the
// same offset. A UTF-16 piece starts at a code unit; a byte order mark at its start is read
// only when atTextStart, and a lone surrogate or an odd last byte becomes U+FFFD.
void decodeTextPiece(std::string_view bytes, TextEncoding encoding, bool atTextStart,
                     std::string& out, std::vector<std::uint32_t>& offsets);

// The text in the given encoding. Windows-1252 (and text no encoding can hold) fails on the
// first character it cannot store, reported through firstBad, with out untouched. withBom
// applies to UTF-16 only.
bool encodeText(const wxString& text, TextEncoding encoding, bool withBom, std::string& out,
                wxString* firstBad = nullptr);

// "UTF-8", "UTF-16" (either order) or "Windows-1252"; "UTF-8" for anything else.
const char* encodingName(TextEncoding encoding);

}  // namespace tsl
