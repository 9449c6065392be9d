/*
 * Checks readZipNamesWithoutPermissions, which gives the names of zip members whose central
 * directory records carry no usable Unix permissions, or no value when the file can't be read as a
 * zip. Most archives are built in memory, byte by byte: the put helpers append little-endian
 * fields, centralRecord and endRecord form the two structures, and zipOf or zip64Of joins them.
 * The bytes are written into a temporary directory and read back by path. Tests keep two outcomes
 * apart: an empty set means a valid zip with nothing to report, while no value means the directory
 * was refused.
 */
#include "archive/zip_central_directory.h"

#include "archive_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

// Zip fields are little-endian, so the low byte goes first: 0x1234 is appended as 34 12. Bits
// above the low 16 are dropped without an error.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
  // The cast keeps the low 32 bits, which must precede the high half.
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

// Holds what the tests vary from member to member; centralRecord fixes the other fields, mostly to
// zero.
struct CdEntry {
  std::string name;
  int host;            // high byte of version made by
  std::uint32_t mode;  // Unix mode in the high half of the external attributes
};

// A central directory record alone: the reader never looks at local headers or data.
std::string centralRecord(const CdEntry& e, const std::string& extra = {},
                          const std::string& comment = {}) {
  // The fixed part comes to 46 bytes: 4 of signature, 2 of version and host, 22 of zeros, 10 in
  // the five 16-bit fields and 8 in the two 32-bit ones. The three lengths must match the strings
  // appended at the end, since they are what leads to the next record.
  std::string out = "PK\x01\x02";
  out += static_cast<char>(20);
  out += static_cast<char>(e.host);
  out += std::string(22, '\0');  // version needed .. uncompressed size
  put16(out, static_cast<std::uint32_t>(e.name.size()));
  put16(out, static_cast<std::uint32_t>(extra.size()));
  put16(out, static_cast<std::uint32_t>(comment.size()));
  put16(out, 0);  // disk
  put16(out, 0);  // internal attributes
  // For example, mode 0100644 is 0x81A4 and is stored as 0x81A40000.
  put32(out, e.mode << 16);
  put32(out, 0);  // local header offset: deliberately meaningless
  return out + e.name + extra + comment;
}

// Without a comment this is 22 bytes, the smallest possible zip. The count is written twice, for
// this disk and for the whole archive, and only its low 16 bits are kept.
std::string endRecord(std::uint32_t count, std::uint32_t dirSize, const std::string& comment = {}) {
  std::string out = "PK\x05\x06";
  put16(out, 0);
  put16(out, 0);
  put16(out, count);
  put16(out, count);
  put32(out, dirSize);
  put32(out, 0x12345678);  // stored offset, never used
  put16(out, static_cast<std::uint32_t>(comment.size()));
  return out + comment;
}

// The directory starts at byte 0 and the end record follows it directly, so dirSize is also the
// end record's offset.
std::string zipOf(const std::vector<CdEntry>& entries, const std::string& comment = {}) {
  std::string dir;
  for (const CdEntry& e : entries) dir += centralRecord(e);
  return dir + endRecord(static_cast<std::uint32_t>(entries.size()),
                         static_cast<std::uint32_t>(dir.size()), comment);
}

using NameSet = std::unordered_set<std::string>;

// Hosts 3 and 19 have their mode looked at, and a member is reported when no permission bit is set
// there; a file type alone, as in 0100000, does not count. The sticky bit does, so 0101000 stays
// out. Under hosts 0 and 11 a member is reported whatever its mode, as ntfs.txt shows with 0644.
TEST(ZipCentralDirectory, HostsAndModesDecideWhichMembersCarryNoPermissions) {
  TempDir dir;
  const std::string path = dir / "a.zip";
  test::writeBytes(path, zipOf({
                             {"dos.txt", 0, 0},
                             {"ntfs.txt", 11, 0100644},
                             {"unix.txt", 3, 0100644},
                             {"typeonly", 3, 0100000},
                             {"sticky", 3, 0101000},
                             {"mac.app", 19, 0100755},
                             {"mac-empty", 19, 0040000},
                         }));
  const auto names = readZipNamesWithoutPermissions(path);
  // Must be an ASSERT, because the next line dereferences the result.
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (NameSet{"dos.txt", "ntfs.txt", "typeonly", "mac-empty"}));
}

TEST(ZipCentralDirectory, RealArchivesFromPythonAndZip) {
  TempDir dir;
  test::runPython(dir.path(), R"(
import zipfile
with zipfile.ZipFile('win.zip', 'w') as z:
    i = zipfile.ZipInfo('docs/readme.txt'); i.create_system = 0; z.writestr(i, 'hello')
    i = zipfile.ZipInfo('tool.sh'); i.create_system = 3; i.external_attr = 0o100755 << 16; z.writestr(i, '#!')
)");
  const auto names = readZipNamesWithoutPermissions(dir / "win.zip");
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (NameSet{"docs/readme.txt"}));

  // The zip tool stores Unix modes here, so the expected answer is an empty set, not a missing
  // value.
  dir.writeFile("src/a.txt", "a");
  test::runIn(dir.path(), "zip -qr unix.zip src");
  const auto unixNames = readZipNamesWithoutPermissions(dir / "unix.zip");
  ASSERT_TRUE(unixNames);
  EXPECT_TRUE(unixNames->empty());
}

TEST(ZipCentralDirectory, FilesThatAreNoZipGiveNoValue) {
  TempDir dir;
  // One byte less than the 22 of the smallest end record.
  test::writeBytes(dir / "short", std::string(21, 'P'));
  test::writeBytes(dir / "text.zip", std::string(5000, 'x'));
  dir.makeDir("folder.zip");
  EXPECT_FALSE(readZipNamesWithoutPermissions(dir / "short"));
  EXPECT_FALSE(readZipNamesWithoutPermissions(dir / "text.zip"));
  EXPECT_FALSE(readZipNamesWithoutPermissions(dir / "folder.zip"));
  EXPECT_FALSE(readZipNamesWithoutPermissions(dir / "missing.zip"));

  // An end record alone is a valid archive without members.
  test::writeBytes(dir / "empty.zip", endRecord(0, 0));
  const auto empty = readZipNamesWithoutPermissions(dir / "empty.zip");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(ZipCentralDirectory, CommentUpToTheLimitAndNoFurther) {
  TempDir dir;
  // 65535 is the most the 16-bit comment length can hold, so the end record begins 65557 bytes
  // before the end of the file, the farthest it can be.
  const std::string zip = zipOf({{"w.txt", 0, 0}}, std::string(65535, 'c'));
  test::writeBytes(dir / "comment.zip", zip);
  const auto names = readZipNamesWithoutPermissions(dir / "comment.zip");
  ASSERT_TRUE(names);
  EXPECT_EQ(names->count("w.txt"), 1u);

  // One more byte puts the end record beyond that distance, and its comment no longer ends where
  // the file does.
  test::writeBytes(dir / "garbage.zip", zip + "g");
  EXPECT_FALSE(readZipNamesWithoutPermissions(dir / "garbage.zip"));
}

TEST(ZipCentralDirectory, PrependedStubDoesNotMisplaceTheDirectory) {
  TempDir dir;
  // The directory now starts at 4096, which no field states. It can be found only by going back
  // dirSize bytes from the end record.
  test::writeBytes(dir / "sfx.exe",
                   std::string(4096, '\x90') + zipOf({{"setup.ini", 0, 0}, {"run", 3, 0100755}}));
  const auto names = readZipNamesWithoutPermissions(dir / "sfx.exe");
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (NameSet{"setup.ini"}));
}

TEST(ZipCentralDirectory, MalformedDirectoriesDropTheWholeSet) {
  TempDir dir;
  std::string records = centralRecord({"one", 0, 0}) + centralRecord({"two", 0, 0});
  // Three announced, two present.
  test::writeBytes(dir / "short.zip",
                   records + endRecord(3, static_cast<std::uint32_t>(records.size())));
  // Two good records don't save the result: a partial set is never returned here.
  EXPECT_FALSE(readZipNamesWithoutPermissions(dir / "short.zip"));
  // A size larger than everything before the end record.
  test::writeBytes(dir / "big.zip", records + endRecord(2, 1u << 20));
  // The records take 98 bytes, but the end record claims 1048576.
  EXPECT_FALSE(readZipNamesWithoutPermissions(dir / "big.zip"));
  // A name running past the directory.
  std::string cut = centralRecord({"abcdefgh", 0, 0});
  // The record shrinks from 54 bytes to 50 while its name length still says 8, so the name would
  // end 4 bytes past the directory.
  cut.resize(cut.size() - 4);
  test::writeBytes(dir / "cut.zip", cut + endRecord(1, static_cast<std::uint32_t>(cut.size())));
  EXPECT_FALSE(readZipNamesWithoutPermissions(dir / "cut.zip"));
  // A wrong record signature.
  std::string bad = records;
  // Only the first record's signature changes; the second stays intact, yet its name is not
  // returned either.
  bad[3] = 9;
  test::writeBytes(dir / "sig.zip", bad + endRecord(2, static_cast<std::uint32_t>(bad.size())));
  EXPECT_FALSE(readZipNamesWithoutPermissions(dir / "sig.zip"));
}

// Lays out filler, directory, 64-bit end record, optional locator and ordinary end record, in that
// order. With members "a" and "b" the directory fills bytes 100 to 193 and the 64-bit record
// starts at 194.
std::string zip64Of(const std::vector<CdEntry>& entries, bool withLocator) {
  std::string dir;
  for (const CdEntry& e : entries) dir += centralRecord(e);
  std::string out = std::string(100, 'D') + dir;  // data before the directory
  const std::uint64_t recordOffset = out.size();
  out += "PK\x06\x06";
  // The size counts what follows this field: two 16-bit, two 32-bit and four 64-bit values, 44
  // bytes.
  put64(out, 44);
  put16(out, 45);
  put16(out, 45);
  put32(out, 0);
  put32(out, 0);
  put64(out, entries.size());
  put64(out, entries.size());
  put64(out, dir.size());
  put64(out, 100);
  if (withLocator) {
    out += "PK\x06\x07";
    put32(out, 0);
    // The locator is the link to the 64-bit record, so it needs that record's own offset, not the
    // directory's.
    put64(out, recordOffset);
    put32(out, 1);
  }
  // All ones in the count and size mean that the real values are in the 64-bit record.
  return out + endRecord(0xFFFF, 0xFFFFFFFF);
}

TEST(ZipCentralDirectory, Zip64RecordsAreFollowed) {
  TempDir dir;
  test::writeBytes(dir / "z64.zip", zip64Of({{"a", 0, 0}, {"b", 3, 0100600}}, true));
  const auto names = readZipNamesWithoutPermissions(dir / "z64.zip");
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (NameSet{"a"}));

  // The 64-bit record is still there, but without the locator nothing points to it.
  test::writeBytes(dir / "nolocator.zip", zip64Of({{"a", 0, 0}}, false));
  EXPECT_FALSE(readZipNamesWithoutPermissions(dir / "nolocator.zip"));
}

// A sparse file: 256 MiB of zeros read as a directory of no entries.
void writeSparseZip(const std::string& path, std::uint64_t dirSize) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Extending the file leaves a hole that reads as zeros, so the large directory need not be
  // written out. The end record then goes right behind it, at offset dirSize.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(dirSize)), 0);
  const std::string end = endRecord(0, static_cast<std::uint32_t>(dirSize));
  ASSERT_EQ(::pwrite(fd, end.data(), end.size(), static_cast<off_t>(dirSize)),
            static_cast<ssize_t>(end.size()));
  ::close(fd);
}

TEST(ZipCentralDirectory, DirectorySizeIsBoundedAt256MiB) {
  TempDir dir;
  // Exactly 256 * 1024 * 1024 bytes is still accepted. With a count of 0 the zeros are not
  // rejected for lacking a record signature.
  writeSparseZip(dir / "limit.zip", 268435456);
  const auto names = readZipNamesWithoutPermissions(dir / "limit.zip");
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->empty());
  // Only the size differs, by one byte, so the refusal comes from the limit.
  writeSparseZip(dir / "over.zip", 268435457);
  EXPECT_FALSE(readZipNamesWithoutPermissions(dir / "over.zip"));
}

}  // namespace
}  // namespace tsl
