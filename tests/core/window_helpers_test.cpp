/*
 * Tests three independent helpers: a one-line hex dump, a rectangle fit and the user data folder.
 * Most dump cases go through dumpLine, which supplies a buffer of a chosen size and returns the
 * text written; null, one-byte and zero-size buffers call hexDumpLine directly. The folder case
 * changes XDG_CONFIG_HOME between calls and expects each result to follow it.
 */
#include "core/window_helpers.h"

#include "support/temp_dir.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace tsl {
namespace {

std::string dumpLine(const std::string& bytes, std::uint64_t offset, unsigned flags,
                     std::size_t size = 160) {
  // The '#' fill shows that a NUL found inside the buffer at index n was written by the call.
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
  // With both width flags set, the 64-bit one wins.
  EXPECT_EQ(dumpLine("\x01", 0x1122334455667788ull, kHexOffset64 | kHexOffset16),
            "0x1122334455667788: 01 " + std::string(7 * 3, ' ') + " " + std::string(8 * 3, ' '));
  // Four digits are a minimum, so this offset prints five. The 15 absent bytes become 46 spaces: 7
  // * 3, one for the group gap, then 8 * 3.
  EXPECT_EQ(dumpLine("\xff", 0x12345, kHexOffset16), "0x12345: ff " + std::string(46, ' '));
  // More than 16 bytes: only the first 16 show.
  EXPECT_EQ(dumpLine(sixteen + "XYZ", 0, kHexCharacters).substr(49), "  01234567 89abcdef");
}

TEST(HexDumpLineTest, NeverWritesPastTheBuffer) {
  // Three bytes take nine characters and the NUL the tenth, so the fourth byte is dropped.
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

TEST(FitRectIntoAreaTest, TakesTheAreaSideThatIsTooSmall) {
  // Width 1600 exceeds 1280, so x and width come from the area; height 900 fits in 984, so y stays
  // 100 even though the bottom edge, 1000, lies outside.
  EXPECT_EQ(fitRectIntoArea({100, 100, 1600, 900}, {0, 0, 1280, 984}),
            (IntRect{0, 100, 1280, 900}));
  EXPECT_EQ(fitRectIntoArea({100, 100, 800, 900}, {10, 20, 1280, 600}),
            (IntRect{100, 20, 800, 600}));
  EXPECT_EQ(fitRectIntoArea({5, 6, 70, 80}, {0, 0, 70, 80}), (IntRect{5, 6, 70, 80}));
}

TEST(UserDataDirTest, IsAPrivateFolderUnderTheConfigHome) {
  test::SavedEnv savedConfigHome{"XDG_CONFIG_HOME"};
  const std::string config = test::testHome() + "/cfg-a/nested";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(userDataDir().utf8_string(), config + "/Tessaline");
  struct stat info {};
  // The test creates none of these folders itself, so stat must follow the userDataDir() call.
  ASSERT_EQ(::stat((config + "/Tessaline").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
  EXPECT_EQ(userDataDir().utf8_string(), test::testHome() + "/.config/Tessaline")
      << "a relative XDG_CONFIG_HOME is ignored";
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(userDataDir().utf8_string(), test::testHome() + "/.config/Tessaline");
}

}  // namespace
}  // namespace tsl
