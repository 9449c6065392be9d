// The sums of a cpio archive of the "crc" form, judged as GNU cpio judges them: each regular
// file's data bytes against its header's check field, and only the member whose data was
// damaged fails, however the bytes arrive.
#include "archive/cpio_sum.h"
#include "archive/member_contents.h"

#include "archive_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace tsl {
namespace {
namespace cpio_sum {

class CpioSumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A hard link (its data goes with its last name), a symbolic link (whose target GNU cpio
    // stores without a sum), an empty file, a directory and two files with data; then the
    // same archive with one byte of d/f flipped, which GNU cpio calls a checksum error.
    test::runPython(dir_.path(), R"(
import os, random
os.makedirs('t/d')
open('t/a', 'w').write('hello')
os.link('t/a', 't/b')
os.symlink('a', 't/l')
open('t/e', 'w').close()
open('t/d/f', 'wb').write(random.Random(3).randbytes(300001))
open('t/g', 'w').write('after the damage')
)");
    test::runIn(
        dir_.path() + "/t",
        "(printf 'a\\nb\\nl\\ne\\nd\\nd/f\\ng\\n' | cpio --quiet -o -H crc > ../good.cpio)");
    test::runPython(dir_.path(), R"(
d = bytearray(open('good.cpio', 'rb').read())
f = open('t/d/f', 'rb').read()
at = d.find(f[:64])
d[at + 200000] ^= 0x01
open('bad.cpio', 'wb').write(d)
# The offset of each header, in the order of the members.
offsets, o = [], 0
while True:
    offsets.append(o)
    size, names = int(d[o + 54:o + 62], 16), int(d[o + 94:o + 102], 16)
    if d[o + 110:o + 110 + names - 1] == b'TRAILER!!!': break
    o = ((o + 110 + names + 3) & ~3) + size
    o = (o + 3) & ~3
open('offsets', 'w').write(' '.join(map(str, offsets)))
)");
    test::runIn(dir_.path() + "/t",
                "(cpio -i --only-verify-crc < ../bad.cpio 2> ../gnu.txt; true)");
    good_ = test::readFile(dir_ / "good.cpio");
    bad_ = test::readFile(dir_ / "bad.cpio");
    std::istringstream offsets(test::readFile(dir_ / "offsets"));
    for (std::int64_t at; offsets >> at;) offsets_.push_back(at);
  }

  // The failures of every member (by header order) after feeding the bytes in pieces of step.
  static std::vector<std::string> judge(const std::string& bytes, size_t step,
                                        const std::vector<std::int64_t>& offsets,
                                        std::int64_t* judged = nullptr) {
    CpioSumCheck check;
    for (size_t at = 0; at < bytes.size(); at += step)
      check.feed(bytes.data() + at, std::min(step, bytes.size() - at));
    std::vector<std::string> failures;
    for (std::int64_t offset : offsets) failures.push_back(check.failureAt(offset));
    if (judged != nullptr) *judged = check.membersJudged();
    return failures;
  }

  test::TempDir dir_;
  std::string good_;
  std::string bad_;
  std::vector<std::int64_t> offsets_;
};

TEST_F(CpioSumTest, OnlyTheDamagedMemberFailsHoweverTheBytesArrive) {
  ASSERT_EQ(offsets_.size(), 8u);  // seven members and the trailer
  // GNU cpio's own words name the sums found and stored; the check names the same.
  const std::string gnu = test::readFile(dir_ / "gnu.txt");
  const size_t open = gnu.find("checksum error (");
  ASSERT_NE(open, std::string::npos) << gnu;
  const std::string numbers = gnu.substr(open + 16, gnu.find(')', open) - open - 16);
  const std::string expected = "cpio checksum error: " + numbers.substr(0, numbers.find(',')) +
                               " should be " + numbers.substr(numbers.find("should be ") + 10);
  for (size_t step : {size_t{1}, size_t{7}, size_t{110}, size_t{4096}, bad_.size()}) {
    SCOPED_TRACE(step);
    std::int64_t judged = 0;
    EXPECT_EQ(judge(good_, step, offsets_, &judged), std::vector<std::string>(8));
    // b (the hard link's data), d/f and g carry data and a sum.
    EXPECT_EQ(judged, 3);
    std::vector<std::string> failures(8);
    failures[5] = expected;
    EXPECT_EQ(judge(bad_, step, offsets_), failures);
  }
}

TEST_F(CpioSumTest, AStreamReadAgainFromItsStartIsJudgedOnceAndOneMovedElsewhereNotAtAll) {
  CpioSumCheck again;
  again.feed(bad_.data(), 5000);
  again.restartAt(0);
  again.feed(bad_.data(), bad_.size());
  EXPECT_FALSE(again.failureAt(offsets_[5]).empty());
  EXPECT_EQ(again.membersJudged(), 3);

  CpioSumCheck moved;
  moved.feed(bad_.data(), 5000);
  moved.restartAt(6000);
  moved.feed(bad_.data() + 6000, bad_.size() - 6000);
  EXPECT_TRUE(moved.failureAt(offsets_[5]).empty());
}

// Bytes that stop being a header end the judging: nothing after them fails.
TEST_F(CpioSumTest, BytesThatAreNoHeaderEndTheJudging) {
  std::string broken = bad_;
  broken[static_cast<size_t>(offsets_[4]) + 20] = 'x';  // a digit of d's header
  EXPECT_EQ(judge(broken, 4096, offsets_), std::vector<std::string>(8));
}

// Walked for a copy, the damaged member fails by its sum and the members after it come out
// whole.
TEST_F(CpioSumTest, AWalkFailsTheDamagedMemberAndGoesOn) {
  std::vector<std::string> ends;
  std::string current;
  const bool completed = forEachMemberContent(
      ArchiveLocation(wxString::FromUTF8(dir_ / "bad.cpio")),
      [&](const char* data, size_t length) {
        current.append(data, length);
        return true;
      },
      [&] {
        ends.push_back("whole " + std::to_string(current.size()));
        current.clear();
        return true;
      },
      CancelToken{}, {},
      [&](const MemberBreak& why) {
        ends.push_back((why.kind == MemberBreak::Kind::Damaged ? "damaged: " : "other: ") +
                       why.detail);
        current.clear();
        return true;
      });
  EXPECT_TRUE(completed);
  ASSERT_EQ(ends.size(), 6u);  // a, b, l, e, d/f, g
  EXPECT_EQ(ends[1], "whole 5");
  EXPECT_EQ(ends[4].rfind("damaged: cpio checksum error: ", 0), 0u) << ends[4];
  EXPECT_EQ(ends[5], "whole 16");
}

}  // namespace cpio_sum
}  // namespace
}  // namespace tsl
