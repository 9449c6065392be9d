#include "archive/gzip_check.h"

#include "archive/archive_input.h"
#include "index_test_support.h"
#include "support/temp_dir.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

// Incompressible bytes, so that gzip stores them and a flipped byte inflates without error.
std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

// What the library unpacks of the file read through the checking reader, and how it ended.
struct Reading {
  bool opened = false;
  std::string data;
  bool failed = false;
  bool damaged = false;
  std::string why;
};

Reading readRaw(const std::string& path) {
  Reading r;
  std::unique_ptr<ArchiveInput> file = FileInput::open(wxString::FromUTF8(path));
  if (!file) return r;
  archive* handle = openArchiveReader(std::move(file), wxString::FromUTF8(path));
  if (handle == nullptr) return r;
  r.opened = true;
  archive_entry* entry = nullptr;
  if (archive_read_next_header(handle, &entry) == ARCHIVE_OK) {
    char buffer[65536];
    la_ssize_t got = 0;
    while ((got = archive_read_data(handle, buffer, sizeof buffer)) > 0)
      r.data.append(buffer, static_cast<size_t>(got));
    r.failed = got < 0;
  } else {
    r.failed = true;
  }
  r.damaged = archiveStreamDamaged(handle);
  r.why = archiveStreamFailure(handle);
  archive_read_free(handle);
  return r;
}

// The folded CRC-32 agrees with zlib's at every length and alignment around its block sizes.
TEST(GzipCrc32, AgreesWithZlib) {
  const std::string bytes = randomBytes(70000, 3);
  const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
  for (size_t offset : {0, 1, 7, 15}) {
    for (size_t length : {0, 1, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 1000, 4096, 65537}) {
      SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(length));
      const auto expected = static_cast<std::uint32_t>(crc32(0, data + offset, length));
      EXPECT_EQ(gzipCrc32(0, data + offset, length), expected);
      // Continued from a value, in two pieces.
      const std::uint32_t first = gzipCrc32(0, data + offset, length / 3);
      EXPECT_EQ(gzipCrc32(first, data + offset + length / 3, length - length / 3), expected);
    }
  }
}

class CheckedGzipTest : public testing::Test {
 protected:
  void SetUp() override {
    first = randomBytes(150000, 1);
    second = randomBytes(70000, 2);
    dir.writeFile("first.bin", first);
    dir.writeFile("second.bin", second);
    dir.writeFile("empty.bin", "");
    ASSERT_EQ(test::runToolIn(dir.path(), {"sh", "-c",
                                           "gzip -c first.bin > one.bin.gz && "
                                           "gzip -n -c second.bin > two && "
                                           "cat one.bin.gz two > both.bin.gz && "
                                           "gzip -c empty.bin > empty.bin.gz && "
                                           "cp one.bin.gz padded.bin.gz && "
                                           "head -c 100 /dev/zero >> padded.bin.gz"}),
              0);
  }
  // A copy of one.bin.gz with the byte at offset (from the end when negative) flipped.
  std::string damaged(const std::string& name, long offset) {
    std::string bytes = test::readFile(dir / "one.bin.gz");
    const size_t at =
        offset < 0 ? bytes.size() - static_cast<size_t>(-offset) : static_cast<size_t>(offset);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    dir.writeFile(name, bytes);
    return dir / name;
  }

  TempDir dir;
  std::string first;
  std::string second;
};

TEST_F(CheckedGzipTest, WholeStreamsReadAsTheyAre) {
  const struct {
    const char* file;
    std::string expected;
  } cases[] = {
      {"one.bin.gz", first},
      {"both.bin.gz", first + second},  // two members, the second without a name
      {"padded.bin.gz", first},         // zeros after the last member are no member
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Reading r = readRaw(dir / c.file);
    ASSERT_TRUE(r.opened);
    EXPECT_FALSE(r.failed) << r.why;
    EXPECT_FALSE(r.damaged) << r.why;
    EXPECT_TRUE(r.data == c.expected) << r.data.size() << " bytes";
  }
}

// The data reads through (a tar inside can still be listed), and the stream says it is damaged.
TEST_F(CheckedGzipTest, ATrailerThatDisagreesMarksTheStreamDamagedWithItsReason) {
  const std::string one = test::readFile(dir / "one.bin.gz");
  // The stored data's byte: gzip stores random bytes as they are, past the header and name.
  const size_t stored = one.find(first.substr(100000, 32));
  ASSERT_NE(stored, std::string::npos);
  const struct {
    const char* name;
    long offset;
    const char* why;
  } cases[] = {
      {"text.bin.gz", static_cast<long>(stored) + 5, "CRC-32"},
      {"crc.bin.gz", -8, "CRC-32"},
      {"length.bin.gz", -4, "length field"},
      {"length-top.bin.gz", -1, "length field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading r = readRaw(damaged(c.name, c.offset));
    ASSERT_TRUE(r.opened);
    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(r.damaged);
    EXPECT_NE(r.why.find(c.why), std::string::npos) << r.why;
  }
}

TEST_F(CheckedGzipTest, AStreamThatBreaksOffFailsAfterWhatItHeld) {
  std::string bytes = test::readFile(dir / "one.bin.gz");
  bytes.resize(bytes.size() / 2);
  dir.writeFile("cut.bin.gz", bytes);
  const Reading r = readRaw(dir / "cut.bin.gz");
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.failed);
  EXPECT_GT(r.data.size(), 0u);
  EXPECT_TRUE(r.data == first.substr(0, r.data.size()));
}

TEST_F(CheckedGzipTest, FinishChecksWhatTheReaderLeft) {
  // A reader that stops early (as a tar's does at its end blocks) learns the stream's verdict
  // from finish.
  damaged("crc.bin.gz", -8);
  for (const char* name : {"one.bin.gz", "crc.bin.gz"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<ArchiveInput> file = FileInput::open(wxString::FromUTF8(dir / name));
    ASSERT_TRUE(file);
    CheckedGzipInput checked(*file);
    char head[1000];
    ASSERT_EQ(checked.read(head, sizeof head), static_cast<std::int64_t>(sizeof head));
    EXPECT_EQ(checked.finish(), std::string(name) == "one.bin.gz");
    EXPECT_EQ(checked.failedCheck(), std::string(name) != "one.bin.gz");
    EXPECT_TRUE(checked.rewind());
    EXPECT_TRUE(checked.failure().empty());
  }
}

}  // namespace
}  // namespace tsl
