#include "textview/whole_text_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tsl {
namespace {

constexpr std::size_t kPieceBytes = 1048576;

// Text whose character at the cut lies across it, so decoding piece by piece must move the cut.
std::string straddling(const std::string& filler, const std::string& character, std::size_t at) {
  std::string text;
  while (text.size() + filler.size() < at) text += filler;
  text.append(at - 1 - text.size(), 'x');
  text += character;
  text += "after the cut\n";
  return text;
}

std::string utf16(const std::u16string& text, bool big, bool mark) {
  std::string bytes;
  const auto put = [&](char16_t unit) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += big ? high : low;
    bytes += big ? low : high;
  };
  if (mark) put(0xFEFF);
  for (char16_t unit : text) put(unit);
  return bytes;
}

std::string decodedWhole(const std::string& bytes, TextEncoding encoding) {
  std::string out;
  bool faulted = false;
  EXPECT_TRUE(decodeWholeText(bytes.data(), static_cast<std::int64_t>(bytes.size()), encoding, {},
                              out, faulted));
  EXPECT_FALSE(faulted);
  return out;
}

// Every character decodes as in one piece, wherever the pieces are cut: a UTF-8 sequence or a
// UTF-16 surrogate pair across the cut, a stray byte read as Windows-1252, a UTF-16 mark.
TEST(WholeTextCopy, DecodesAcrossPiecesAsInOne) {
  const std::string page = "caf\xc3\xa9 \xf0\x9f\x93\x84\n";
  for (const std::size_t at : {kPieceBytes - 1, kPieceBytes, kPieceBytes + 1, kPieceBytes + 2}) {
    SCOPED_TRACE(at);
    const std::string text = straddling(page, "\xf0\x9f\x93\x84", at);
    EXPECT_TRUE(decodedWhole(text, TextEncoding::Utf8) == text);
    // A stray byte at the cut becomes its Windows-1252 character.
    std::string stray = straddling(page, "\x93", at);
    std::string expected = stray;
    expected.replace(at - 1, 1, "\xe2\x80\x9c");
    EXPECT_TRUE(decodedWhole(stray, TextEncoding::Utf8) == expected);
  }
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "UTF-16BE" : "UTF-16LE");
    std::u16string wide;
    // The pair's high surrogate ends the first piece: the mark and 524,286 units before it.
    wide.append(kPieceBytes / 2 - 2, u'w');
    wide += u"\U0001F4C4 done\n";
    const std::string expected = std::string(kPieceBytes / 2 - 2, 'w') + "\xf0\x9f\x93\x84 done\n";
    EXPECT_TRUE(decodedWhole(utf16(wide, big, true),
                             big ? TextEncoding::Utf16BE : TextEncoding::Utf16LE) == expected);
  }
}

TEST(WholeTextCopy, StopsWhenAskedBeforeTheNextPiece) {
  const std::string text(3 * kPieceBytes, 'q');
  std::vector<std::int64_t> asked;
  std::string out;
  bool faulted = true;
  EXPECT_FALSE(decodeWholeText(
      text.data(), static_cast<std::int64_t>(text.size()), TextEncoding::Utf8,
      [&](std::int64_t done) {
        asked.push_back(done);
        return done == 0;
      },
      out, faulted));
  EXPECT_FALSE(faulted);
  EXPECT_EQ(asked, (std::vector<std::int64_t>{0, static_cast<std::int64_t>(kPieceBytes)}));
  EXPECT_EQ(out.size(), kPieceBytes);
}

}  // namespace
}  // namespace tsl
