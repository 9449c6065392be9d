/*
 * Checks hexDumpLine's text for one row and its behaviour when the buffer is short or missing.
 * dumpLine gives it a scratch buffer, checks the terminator and returns the text, so most cases
 * compare whole strings; the null, one-byte and zero-size buffers are passed directly.
 */
#include "textview/hex_dump.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

std::string dumpLine(const std::string& bytes, std::uint64_t offset, unsigned flags,
                     std::size_t size = 160) {
  // The '#' filler differs from the terminator, so the check on buffer[n] passes only if a '\0'
  // was written there.
  std::string buffer(size, '#');
  const std::size_t n =
      hexDumpLine(buffer.data(), size, reinterpret_cast<const unsigned char*>(bytes.data()),
                  bytes.size(), offset, flags);
  EXPECT_EQ(buffer[n], '\0');
  return buffer.substr(0, n);
}

TEST(HexDumpLineTest, WritesPrefixHexAndCharacters) {
  EXPECT_EQ(
      dumpLine("AB \x7f", 0x1F0, kHexOffset16 | kHexCharacters),
      "0x01f0: 41 42 20 7f " + std::string(4 * 3, ' ') + " " + std::string(8 * 3, ' ') + "  AB..");
  const std::string sixteen = "0123456789abcdef";
  EXPECT_EQ(dumpLine(sixteen, 0x12345678, kHexOffset32 | kHexCharacters),
            "0x12345678: 30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66   01234567 89abcdef");
  EXPECT_EQ(dumpLine("\x01", 0x1122334455667788ull, kHexOffset64 | kHexOffset16),
            "0x1122334455667788: 01 " + std::string(7 * 3, ' ') + " " + std::string(8 * 3, ' '));
  // An offset too wide for four digits gets a fifth instead of being cut; the 46 blanks are 7 * 3
  // + 1 + 8 * 3.
  EXPECT_EQ(dumpLine("\xff", 0x12345, kHexOffset16), "0x12345: ff " + std::string(46, ' '));
  // More than 16 bytes: only the first 16 show.
  EXPECT_EQ(dumpLine(sixteen + "XYZ", 0, kHexCharacters).substr(49), "  01234567 89abcdef");
}

TEST(HexDumpLineTest, NeverWritesPastTheBuffer) {
  // Three cells of three characters and the terminator use all 10 bytes.
  EXPECT_EQ(dumpLine("ABCDEFGH", 0, 0, 10), "41 42 43 ");
  EXPECT_EQ(dumpLine("AB", 0x10, kHexOffset32, 6), "0x000") << "a prefix that fills the buffer";
  EXPECT_EQ(dumpLine("AB", 0x10, kHexOffset16, 9), "0x0010: ");
  EXPECT_EQ(dumpLine("", 0, kHexOffset16), "");
  EXPECT_EQ(hexDumpLine(nullptr, 10, nullptr, 0, 0, 0), 0u);
  char one = 'x';
  EXPECT_EQ(hexDumpLine(&one, 1, reinterpret_cast<const unsigned char*>("A"), 1, 0, 0), 0u);
  EXPECT_EQ(one, '\0');
  char untouched = 'x';
  EXPECT_EQ(hexDumpLine(&untouched, 0, reinterpret_cast<const unsigned char*>("A"), 1, 0, 0), 0u);
  EXPECT_EQ(untouched, 'x');
}

}  // namespace
}  // namespace tsl
