/*
 * Checks, decodes and encodes UTF-8. The validity scan jumps over ASCII runs in blocks and hands
 * every other position to the sequence decoder, which alone decides what is well formed. The
 * encoder is separate and does not check its input.
 */
#include "core/utf8.h"

#include <cstdint>
#include <cstring>

namespace tsl {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Where the plain ASCII run starting at pos ends. Source text is mostly ASCII, and testing
// 32 bytes per step makes checking a large file a fraction of the time it takes to load it.
std::size_t endOfAscii(std::string_view bytes, std::size_t pos) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  const char* data = bytes.data();
  while (bytes.size() - pos >= 32) {
    std::uint64_t words[4];
    std::memcpy(words, data + pos, sizeof words);
    // A set top bit in any of the 32 bytes survives the OR. The block is then left to the byte
    // loop, which finds the exact position.
    if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) break;
    pos += 32;
  }
  while (pos < bytes.size() && static_cast<unsigned char>(data[pos]) < 0x80) ++pos;
  return pos;
}

}  // namespace

std::size_t utf8SequenceAt(std::string_view bytes, std::size_t pos, char32_t* codePoint) {
  if (pos >= bytes.size()) return 0;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  char32_t maximum = 0x10FFFF;
  if (lead < 0x80) {
    // The output is written only on success, so a caller's variable keeps its old value when 0 is
    // returned.
    if (codePoint) *codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    // Continuation bytes cannot lead, C0 and C1 could only start overlong forms, and F5 upwards
    // would exceed U+10FFFF.
    return 0;
  }
  if (bytes.size() - pos < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!isContinuation(at(i))) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (at(i) & 0x3F);
  }
  // The lead byte alone does not rule out E0 80 80, which decodes to 0 and is below 0x800, or F4
  // 90 80 80, which decodes to 0x110000.
  if (value < minimum || value > maximum) return 0;
  if (value >= 0xD800 && value <= 0xDFFF) return 0;
  if (codePoint) *codePoint = value;
  return length;
}

std::size_t firstInvalidUtf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Plain ASCII runs are the common case; skip them without decoding.
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      pos = endOfAscii(bytes, pos);
      continue;
    }
    const std::size_t length = utf8SequenceAt(bytes, pos);
    if (length == 0) return pos;
    pos += length;
  }
  return bytes.size();
}

// The thresholds pick the shortest form, so U+20AC becomes E2 82 AC. The value is not
// range-checked; callers must keep it within U+10FFFF.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace tsl
