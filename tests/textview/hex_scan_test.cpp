#include "textview/hex_search_job.h"

#include "platform/mapped_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tsl {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The scan steps through 8 Mi start positions forwards and 4 Mi backwards between looks at the
// cancel flag; a match that starts in one step and ends in the next must still be found, once.
TEST(HexScanTest, FindsMatchesAcrossStepsAndWithinBounds) {
  std::vector<std::uint8_t> data(20 * kMiB, 0);
  const auto put = [&](std::int64_t at, const char* text) {
    std::memcpy(data.data() + at, text, std::strlen(text));
  };
  // Just before the first forward step ends (its last start position is 8 Mi), straddling it.
  put(8 * kMiB - 1, "ABCD");
  put(12 * kMiB + 3, "ABCD");
  put(16 * kMiB + 1, "WXYZ");
  const auto abcd = bytesOf("ABCD");
  const std::int64_t size = static_cast<std::int64_t>(data.size());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> pattern;
    bool forward;
    std::int64_t from, bound, found;
  };
  const std::vector<Case> cases = {
      {"forward from 0", abcd, true, 0, size, 8 * kMiB - 1},
      {"forward from the match itself", abcd, true, 8 * kMiB - 1, size, 8 * kMiB - 1},
      {"forward past the first", abcd, true, 8 * kMiB, size, 12 * kMiB + 3},
      {"forward bound stops short of the start", abcd, true, 8 * kMiB, 12 * kMiB + 2, -1},
      {"forward bound equal to the start", abcd, true, 8 * kMiB, 12 * kMiB + 3, 12 * kMiB + 3},
      {"forward straddling the second step", bytesOf("WXYZ"), true, 0, size, 16 * kMiB + 1},
      {"backward from the end", abcd, false, size, 0, 12 * kMiB + 3},
      {"backward from the match itself", abcd, false, 12 * kMiB + 3, 0, 12 * kMiB + 3},
      {"backward below the second", abcd, false, 12 * kMiB + 2, 0, 8 * kMiB - 1},
      {"backward bound above the match", abcd, false, 12 * kMiB + 2, 8 * kMiB, -1},
      {"a pattern that would run past the end", bytesOf("\0\0\0\0\0"), true, size - 4, size, -1},
      {"the last start position", std::vector<std::uint8_t>(4, 0), true, size - 4, size, size - 4},
      {"longer than the bytes", std::vector<std::uint8_t>(data.size() + 1, 0), true, 0, size, -1},
      {"empty pattern", {}, true, 0, size, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scanForPattern(data.data(), size, c.pattern, c.forward, c.from, c.bound), c.found)
        << c.what;
}

// The scan tests many start positions at once; at every edge of such a block (the range's
// ends, the bytes' end) it must agree with a plain position-by-position search.
TEST(HexScanTest, AgreesWithAPlainSearchAtEveryEdge) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> data(301);
  for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>('a' + random() % 3);
  const auto size = static_cast<std::int64_t>(data.size());
  const auto plain = [&](const std::vector<std::uint8_t>& pattern, bool forward, std::int64_t from,
                         std::int64_t bound) -> std::int64_t {
    const std::int64_t lastStart = size - static_cast<std::int64_t>(pattern.size());
    const auto at = [&](std::int64_t p) {
      return std::equal(pattern.begin(), pattern.end(), data.begin() + p);
    };
    if (forward) {
      for (std::int64_t p = std::max<std::int64_t>(from, 0); p <= std::min(bound, lastStart); ++p)
        if (at(p)) return p;
    } else {
      for (std::int64_t p = std::min(from, lastStart); p >= std::max<std::int64_t>(bound, 0); --p)
        if (at(p)) return p;
    }
    return -1;
  };
  int compared = 0;
  for (std::size_t length : {1u, 2u, 3u, 5u, 17u}) {
    for (int round = 0; round < 40; ++round) {
      std::vector<std::uint8_t> pattern(length);
      // Half the patterns are taken from the bytes, so that they are found.
      const auto source = static_cast<std::size_t>(random() % (data.size() - length));
      for (std::size_t i = 0; i < length; ++i)
        pattern[i] = round % 2 ? data[source + i] : static_cast<std::uint8_t>('a' + random() % 3);
      const std::int64_t a = static_cast<std::int64_t>(random() % (data.size() + 20)) - 10;
      const std::int64_t b = static_cast<std::int64_t>(random() % (data.size() + 20)) - 10;
      for (bool forward : {true, false}) {
        const std::int64_t from = forward ? std::min(a, b) : std::max(a, b);
        const std::int64_t bound = forward ? std::max(a, b) : std::min(a, b);
        ASSERT_EQ(scanForPattern(data.data(), size, pattern, forward, from, bound),
                  plain(pattern, forward, from, bound))
            << "length " << length << (forward ? " forward " : " backward ") << from << " to "
            << bound;
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 400);
}

TEST(HexScanTest, CancelledScanReportsNothing) {
  std::vector<std::uint8_t> data(1024, 0);
  data[1000] = 1;
  std::atomic<bool> cancel{true};
  EXPECT_EQ(scanForPattern(data.data(), 1024, {1}, true, 0, 1024, &cancel), -1);
  EXPECT_EQ(scanForPattern(data.data(), 1024, {1}, false, 1024, 0, &cancel), -1);
  cancel = false;
  EXPECT_EQ(scanForPattern(data.data(), 1024, {1}, true, 0, 1024, &cancel), 1000);
}

// A long scan of a mapped file hands the pages it passed back; they are read again from the
// file, never lost.
TEST(HexScanTest, PagesHandedBackStillReadTheFile) {
  test::TempDir dir;
  std::string bytes(24 * kMiB, 'a');
  for (std::size_t i = 0; i < bytes.size(); i += 4099) bytes[i] = static_cast<char>('b' + i % 7);
  bytes.replace(bytes.size() - 3, 3, "end");
  bytes.replace(5, 3, "top");
  const std::string path = dir.writeFile("long.bin", bytes);
  MappedFile file;
  ASSERT_TRUE(file.openPath(path));
  const std::int64_t size = file.size();
  EXPECT_EQ(scanForPattern(file.data(), size, bytesOf("end"), true, 0, size, nullptr, true),
            size - 3);
  EXPECT_EQ(scanForPattern(file.data(), size, bytesOf("top"), false, size, 0, nullptr, true), 5);
  EXPECT_EQ(std::memcmp(file.data(), bytes.data(), bytes.size()), 0);
}

// Another program cutting the file short under the mapping turns the scan's reads into faults;
// the scan reports the bytes unreadable instead of taking the process down.
TEST(HexScanTest, FileTruncatedUnderTheMappingEndsTheScan) {
  test::TempDir dir;
  const std::string path = dir.writeFile("shrinks.bin", std::string(4 * kMiB, 'a'));
  MappedFile file;
  ASSERT_TRUE(file.openPath(path));
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  for (bool forward : {true, false})
    EXPECT_EQ(scanForPattern(file.data(), file.size(), bytesOf("zz"), forward,
                             forward ? 0 : file.size(), forward ? file.size() : 0),
              HexSearchJob::kUnreadable)
        << (forward ? "forward" : "backward");
}

}  // namespace
}  // namespace tsl
