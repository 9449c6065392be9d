/*
 * Turns file bytes into text and back, telling UTF-16, UTF-8 and Windows-1252 apart by marks,
 * counts of zero bytes and UTF-8 validity. Whole texts go through decodeText, which falls back to
 * the next encoding when a conversion yields nothing. Large texts take two steps: streamEncoding
 * settles the encoding from the head, and decodeTextPiece applies it to each piece. Functions that
 * return bool assign out only on success.
 */
#include "core/codec.h"

#include "core/text.h"
#include "core/utf8.h"

#include <wx/strconv.h>

#include <array>
#include <optional>

namespace tsl {

namespace {

// Code points of bytes 0x80..0x9F; the five bytes the code page leaves undefined map to the C1
// control of the same value.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t cp1252ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
  return byte;
}

// The table search covers the rest, so U+20AC at index 0 gives 0x80 and U+0081 at index 1 gives
// 0x81, while U+0080 is in neither the ranges nor the table and is refused.
std::optional<unsigned char> unicodeToCp1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < kCp1252High.size(); ++i)
    if (kCp1252High[i] == c) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

// Whether a character can be written as UTF-8 or UTF-16 at all.
bool isEncodable(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

enum class Utf16Guess { None, LittleEndian, BigEndian };

// Without a mark: text whose every other byte is mostly zero is UTF-16 of mostly Latin text.
Utf16Guess guessUtf16ByZeros(std::string_view bytes, bool preferLittleOnTie) {
  const std::size_t n = std::min<std::size_t>(bytes.size() & ~std::size_t{1}, 4096);
  std::size_t even = 0, odd = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != 0) continue;
    ((i & 1) ? odd : even)++;
  }
  // Only the byte order is in question here, so there is an answer for any counts, little-endian
  // when they are equal.
  if (preferLittleOnTie) return odd < even ? Utf16Guess::BigEndian : Utf16Guess::LittleEndian;
  // Equals 3/8 of n, or three quarters of the n/2 bytes at one position. For n = 16 that is 6 of
  // 8: 6 odd zeros and no even ones mean little-endian, but one even zero would spoil it, since 8
  // * 1 is not below 6.
  const std::size_t threshold = (n + n / 2) / 4;
  if (odd >= threshold && 8 * even < odd) return Utf16Guess::LittleEndian;
  if (even >= threshold && 8 * odd < even) return Utf16Guess::BigEndian;
  return Utf16Guess::None;
}

const wxMBConv& utf16Conv(bool bigEndian) {
  static const wxMBConvUTF16LE little;
  static const wxMBConvUTF16BE big;
  return bigEndian ? static_cast<const wxMBConv&>(big) : static_cast<const wxMBConv&>(little);
}

// An empty string from non-empty bytes is how a failed conversion shows, and both convertBytes and
// decodeText test for it.
wxString convertToString(std::string_view bytes, const wxMBConv& conv) {
  if (bytes.empty()) return {};
  return wxString(bytes.data(), conv, bytes.size());
}

wxString decodeCp1252(std::string_view bytes) {
  std::wstring wide;
  wide.reserve(bytes.size());
  for (char b : bytes)
    wide.push_back(static_cast<wchar_t>(cp1252ToUnicode(static_cast<unsigned char>(b))));
  return wxString(wide);
}

bool hasUtf16LeMark(std::string_view b) {
  return b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF &&
         static_cast<unsigned char>(b[1]) == 0xFE;
}

bool hasUtf16BeMark(std::string_view b) {
  return b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFE &&
         static_cast<unsigned char>(b[1]) == 0xFF;
}

}  // namespace

bool convertBytes(std::string_view bytes, const wxMBConv& conv, std::string& out) {
  const wxString text = convertToString(bytes, conv);
  if (!bytes.empty() && text.empty()) return false;
  std::string utf8 = toUtf8(text);
  while (!utf8.empty() && utf8.back() == '\0') utf8.pop_back();
  out = std::move(utf8);
  return true;
}

bool decodeIfUtf16(std::string_view bytes, std::string& out) {
  if (bytes.size() < 2) return false;
  if (hasUtf16BeMark(bytes)) return convertBytes(bytes.substr(2), utf16Conv(true), out);
  if (hasUtf16LeMark(bytes)) {
    // FF FE 00 00 starts UTF-32 little-endian, which is not ours to decode.
    if (bytes.size() >= 4 && bytes[2] == 0 && bytes[3] == 0) return false;
    return convertBytes(bytes.substr(2), utf16Conv(false), out);
  }
  // In very short input a single zero would decide: for the two bytes 41 00 the threshold is 0,
  // and one odd zero would pass as UTF-16.
  if (bytes.size() < 16) return false;
  const Utf16Guess guess = guessUtf16ByZeros(bytes, false);
  if (guess == Utf16Guess::None) return false;
  return convertBytes(bytes, utf16Conv(guess == Utf16Guess::BigEndian), out);
}

bool repairUtf8(std::string_view in, std::string& out) {
  const std::size_t firstBad = firstInvalidUtf8(in);
  if (firstBad == in.size()) return false;
  std::string repaired;
  repaired.reserve(in.size() + in.size() / 8);
  repaired.append(in.substr(0, firstBad));
  std::size_t pos = firstBad;
  while (pos < in.size()) {
    // A length of 0 marks a byte outside any valid sequence. Only that byte is replaced and the
    // next one is tested afresh, so E9 21 becomes U+00E9 followed by an intact "!".
    const std::size_t length = utf8SequenceAt(in, pos);
    if (length > 0) {
      repaired.append(in.substr(pos, length));
      pos += length;
    } else {
      appendUtf8(repaired, cp1252ToUnicode(static_cast<unsigned char>(in[pos])));
      ++pos;
    }
  }
  out = std::move(repaired);
  return true;
}

DecodedText decodeText(std::string_view bytes) {
  DecodedText result;
  std::string probe;
  // The call serves only as the test. The UTF-8 in probe is dropped, and the text is converted
  // again from body, since the result must be a wxString.
  if (decodeIfUtf16(bytes, probe)) {
    bool bigEndian = false;
    std::string_view body = bytes;
    if (hasUtf16BeMark(bytes) || hasUtf16LeMark(bytes)) {
      bigEndian = hasUtf16BeMark(bytes);
      result.hadBom = true;
      body = bytes.substr(2);
    } else {
      // decodeIfUtf16 does not report which order it chose. The tie rule gives the same answer
      // from the same counts, as that guess needed one side to outnumber the other more than
      // eightfold.
      bigEndian = guessUtf16ByZeros(bytes, true) == Utf16Guess::BigEndian;
    }
    wxString text = convertToString(body, utf16Conv(bigEndian));
    if (!text.empty() || body.empty()) {
      result.text = std::move(text);
      result.encoding = bigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
      return result;
    }
    result.hadBom = false;
  }
  wxString utf8 = fromUtf8(bytes);
  if (!utf8.empty() || bytes.empty()) {
    result.text = std::move(utf8);
    result.encoding = TextEncoding::Utf8;
    return result;
  }
  result.text = decodeCp1252(bytes);
  result.encoding = TextEncoding::Windows1252;
  return result;
}

// Unlike decodeText this tries no conversion, so the head alone decides. The answer has to be kept
// for all pieces, as a later piece has no mark to go by.
TextEncoding streamEncoding(std::string_view head) {
  if (hasUtf16BeMark(head)) return TextEncoding::Utf16BE;
  if (hasUtf16LeMark(head) && !(head.size() >= 4 && head[2] == 0 && head[3] == 0))
    return TextEncoding::Utf16LE;
  if (head.size() < 16) return TextEncoding::Utf8;
  switch (guessUtf16ByZeros(head, false)) {
    case Utf16Guess::LittleEndian:
      return TextEncoding::Utf16LE;
    case Utf16Guess::BigEndian:
      return TextEncoding::Utf16BE;
    case Utf16Guess::None:
      break;
  }
  return TextEncoding::Utf8;
}

void decodeTextPiece(std::string_view bytes, TextEncoding encoding, bool atTextStart,
                     std::string& out, std::vector<std::uint32_t>& offsets) {
  out.clear();
  offsets.clear();
  // Gives every byte appended since the last call the offset from, which keeps offsets as long as
  // out: U+00E9 read at offset 4 adds two bytes and two entries of 4.
  const auto mapTo = [&](std::size_t from) {
    offsets.resize(out.size(), static_cast<std::uint32_t>(from));
  };
  if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
    const bool big = encoding == TextEncoding::Utf16BE;
    const auto unitAt = [&](std::size_t at) {
      const auto first = static_cast<unsigned char>(bytes[at]);
      const auto second = static_cast<unsigned char>(bytes[at + 1]);
      return static_cast<char32_t>(big ? (first << 8) | second : (second << 8) | first);
    };
    out.reserve(bytes.size() + bytes.size() / 2);
    offsets.reserve(out.capacity());
    std::size_t at = 0;
    if (atTextStart && bytes.size() >= 2 && unitAt(0) == 0xFEFF) at = 2;
    while (at < bytes.size()) {
      const std::size_t from = at;
      // Stays for whatever the branches below do not accept: a lone surrogate of either kind, or a
      // last byte without a partner.
      char32_t c = 0xFFFD;
      if (at + 1 < bytes.size()) {
        const char32_t unit = unitAt(at);
        at += 2;
        // The next unit is consumed only if it completes the pair, so D800 0041 gives U+FFFD and
        // then "A". A pair cut between two pieces gives U+FFFD in each, so callers need to cut
        // outside pairs.
        if (unit >= 0xD800 && unit < 0xDC00 && at + 1 < bytes.size()) {
          const char32_t low = unitAt(at);
          if (low >= 0xDC00 && low < 0xE000) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
          }
        } else if (unit < 0xD800 || unit >= 0xE000) {
          c = unit;
        }
      } else {
        ++at;
      }
      appendUtf8(out, c);
      mapTo(from);
    }
    // One entry more than out has bytes, so the end of an output range can be looked up like its
    // start.
    offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
    return;
  }
  const std::size_t firstBad = firstInvalidUtf8(bytes);
  if (firstBad == bytes.size()) {
    out.assign(bytes);
    return;
  }
  out.reserve(bytes.size() + bytes.size() / 4);
  offsets.reserve(out.capacity());
  out.append(bytes.substr(0, firstBad));
  for (std::size_t i = 0; i < firstBad; ++i) offsets.push_back(static_cast<std::uint32_t>(i));
  // A sequence cut by the end of a piece counts as invalid: C3 A9 split in two is read as U+00C3
  // and U+00A9. Callers therefore need to cut between characters.
  for (std::size_t pos = firstBad; pos < bytes.size();) {
    const std::size_t length = utf8SequenceAt(bytes, pos);
    if (length > 0) {
      for (std::size_t i = 0; i < length; ++i) {
        out.push_back(bytes[pos + i]);
        offsets.push_back(static_cast<std::uint32_t>(pos + i));
      }
      pos += length;
    } else {
      appendUtf8(out, cp1252ToUnicode(static_cast<unsigned char>(bytes[pos])));
      mapTo(pos);
      ++pos;
    }
  }
  offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
}

bool encodeText(const wxString& text, TextEncoding encoding, bool withBom, std::string& out,
                wxString* firstBad) {
  const auto reportBad = [&](wxUniChar c) {
    if (firstBad) *firstBad = wxString(c);
    return false;
  };

  if (encoding == TextEncoding::Windows1252) {
    std::string bytes;
    bytes.reserve(text.length());
    for (const wxUniChar c : text) {
      const auto byte = unicodeToCp1252(c.GetValue());
      if (!byte) return reportBad(c);
      bytes.push_back(static_cast<char>(*byte));
    }
    out = std::move(bytes);
    return true;
  }

  // Text that holds a lone surrogate or a value beyond Unicode cannot be written in any
  // Unicode form; saving it would silently drop or mangle content.
  for (const wxUniChar c : text)
    if (!isEncodable(c.GetValue())) return reportBad(c);

  if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
    const bool bigEndian = encoding == TextEncoding::Utf16BE;
    std::string bytes;
    if (withBom) bytes.append(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
    if (!text.empty()) {
      const wxMBConv& conv = utf16Conv(bigEndian);
      // The first call, with no buffer, only measures the bytes; the second fills a body of that
      // size.
      const size_t needed = conv.FromWChar(nullptr, 0, text.wc_str(), text.length());
      // The converter does not say which character failed, so the first one is named; the text is
      // not empty here.
      if (needed == wxCONV_FAILED) return reportBad(text[0]);
      std::string body(needed, '\0');
      conv.FromWChar(body.data(), needed, text.wc_str(), text.length());
      bytes += body;
    }
    out = std::move(bytes);
    return true;
  }

  out = toUtf8(text);
  return true;
}

const char* encodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
      return "UTF-16";
    case TextEncoding::Windows1252:
      return "Windows-1252";
    case TextEncoding::Utf8:
      break;
  }
  return "UTF-8";
}

}  // namespace tsl
