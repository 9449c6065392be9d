/*
 * Checks how member paths are cleaned up, how raw entry names are decoded, and how a member's data
 * is passed over. The skip tests build a two-member archive in memory with tarWithMember, open it
 * through Reader and read the first header before calling skipMemberData. Where the archive is
 * whole and nothing stops the skip, reading the next header must then yield "after", which proves
 * the reader stands exactly at the end of the first member's data.
 */
#include "archive/archive_entry.h"

#include "archive/archive_input.h"
#include "support/temp_dir.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tsl {
namespace {

TEST(NormalizeMemberPath, BringsEverySpellingIntoOneForm) {
  struct Case {
    const char* in;
    const char* out;
  };
  // An empty result covers two kinds of input here: paths with no component left, such as "/" or
  // ".", and paths with a ".." component, such as "../evil".
  const Case cases[] = {
      {"a/b/c.txt", "a/b/c.txt"},
      {"./a/b/c.txt", "a/b/c.txt"},
      {"a//b///c.txt", "a/b/c.txt"},
      {"a/./b/./c.txt", "a/b/c.txt"},
      {"a/b/c.txt///", "a/b/c.txt"},
      {"/a/b", "a/b"},
      {"//a", "a"},
      {"/", ""},
      {"./", ""},
      {".", ""},
      {"", ""},
      {"a\\b\\c.txt", "a\\b\\c.txt"},  // a backslash is part of its component
      {"../evil", ""},
      {"a/../../evil", ""},
      {"a/..", ""},
      {"..", ""},
      {"a/.../b", "a/.../b"},  // three dots are an ordinary name
      {"..a/b..", "..a/b.."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalizeMemberPath(wxString::FromUTF8(c.in)), wxString::FromUTF8(c.out)) << c.in;
}

TEST(ArchiveEntryPath, DropsOneLeadingDotSlashAndReadsForeignBytesAsLatin1) {
  struct Case {
    std::string raw;
    const char* expected;
  };
  // In "caf\xe9.txt" the byte E9 would have to start a longer UTF-8 sequence, but a dot follows,
  // so the name is read as ISO 8859-1: E9 becomes U+00E9, which is C3 A9 in UTF-8.
  const Case cases[] = {
      {"./docs/a.txt", "docs/a.txt"},
      {"././a", "./a"},  // only once; normalisation does the rest
      {"/abs/a", "/abs/a"},
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {"caf\xe9.txt", "caf\xc3\xa9.txt"},  // not UTF-8: ISO 8859-1
      {"\xff\xfe", "\xc3\xbf\xc3\xbe"},
  };
  for (const Case& c : cases) {
    archive_entry* entry = archive_entry_new();
    archive_entry_copy_pathname(entry, c.raw.c_str());
    EXPECT_EQ(archiveEntryPath(entry), wxString::FromUTF8(c.expected)) << c.raw;
    archive_entry_free(entry);
  }
  // An entry without a pathname has a null name in libarchive; it must come out as an empty path.
  archive_entry* unnamed = archive_entry_new();
  EXPECT_TRUE(archiveEntryPath(unnamed).empty());
  archive_entry_free(unnamed);
}

// A ustar archive holding one member of the given size with repeating data, and a second
// member "after" behind it.
std::string tarWithMember(la_int64_t size) {
  std::string bytes;
  archive* writer = archive_write_new();
  archive_write_set_format_pax_restricted(writer);
  archive_write_set_bytes_per_block(writer, 0);
  // The callback gets the address of bytes as its client data and must return the count it took,
  // since libarchive treats a smaller count as a partial write.
  archive_write_open(
      writer, &bytes, nullptr,
      [](archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
        static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
        return static_cast<la_ssize_t>(length);
      },
      nullptr);
  const std::string chunk(65536, 'x');
  for (const char* name : {"big", "after"}) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name);
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    const la_int64_t length = std::string(name) == "big" ? size : 3;
    archive_entry_set_size(entry, length);
    archive_write_header(writer, entry);
    // The last piece is cut to what is left: for "after", min(3, 65536) writes 3 bytes, then left
    // turns negative and the loop ends.
    for (la_int64_t left = length; left > 0; left -= static_cast<la_int64_t>(chunk.size()))
      archive_write_data(writer, chunk.data(), std::min<la_int64_t>(left, chunk.size()));
    archive_entry_free(entry);
  }
  // Closing sends the end-of-archive blocks through the callback, so it must come before bytes is
  // returned.
  archive_write_close(writer);
  archive_write_free(writer);
  return bytes;
}

// The handle reads from input, so input is declared first to be built first, and the destructor
// frees the handle while input still exists.
struct Reader {
  explicit Reader(std::string bytes)
      : input(MemoryInput::open(std::make_shared<const std::string>(std::move(bytes)))),
        handle(openArchiveReader(*input)) {}
  ~Reader() { archive_read_free(handle); }
  std::unique_ptr<ArchiveInput> input;
  archive* handle;
};

TEST(SkipMemberData, SkipsSmallDataAndReadsLongDataThroughWithStopChecks) {
  constexpr la_int64_t kLong = 40LL << 20;  // over the 32 MiB skip limit: 320 reads
  Reader reader(tarWithMember(kLong));
  ASSERT_NE(reader.handle, nullptr);
  archive_entry* entry = nullptr;
  ASSERT_EQ(archive_read_next_header(reader.handle, &entry), ARCHIVE_OK);
  int asked = 0;
  EXPECT_TRUE(skipMemberData(reader.handle, entry, {}, false, [&] { ++asked; }));
  // 40 MiB in 128 KiB reads is 320 reads, and 320 / 64 = 5; shorter reads would only raise the
  // count.
  EXPECT_GE(asked, 5);  // once per 64 reads of at most 128 KiB
  ASSERT_EQ(archive_read_next_header(reader.handle, &entry), ARCHIVE_OK);
  EXPECT_STREQ(archive_entry_pathname(entry), "after");
}

TEST(SkipMemberData, AStopInsideLongDataIsReported) {
  Reader reader(tarWithMember(40LL << 20));
  archive_entry* entry = nullptr;
  ASSERT_EQ(archive_read_next_header(reader.handle, &entry), ARCHIVE_OK);
  // Cancelled during the second round of reads: the stop is seen right after it.
  CancelSource source;
  int asked = 0;
  EXPECT_FALSE(skipMemberData(reader.handle, entry, source.token(), false, [&] {
    if (++asked == 2) source.cancel();
  }));
  // A full read would ask at least five times, so exactly 2 shows that no further round began.
  EXPECT_EQ(asked, 2);
}

TEST(SkipMemberData, DataOfUnrecordedSizeIsReadThrough) {
  Reader reader(tarWithMember(8LL << 20));
  archive_entry* entry = nullptr;
  ASSERT_EQ(archive_read_next_header(reader.handle, &entry), ARCHIVE_OK);
  // Only the entry forgets the size; the reader keeps its own count from the header. At 8 MiB the
  // member is below the skip limit, so being asked at all shows that the missing size forced the
  // reading.
  archive_entry_unset_size(entry);
  int asked = 0;
  EXPECT_TRUE(skipMemberData(reader.handle, entry, {}, false, [&] { ++asked; }));
  EXPECT_GE(asked, 1);  // read through in pieces, not skipped
  ASSERT_EQ(archive_read_next_header(reader.handle, &entry), ARCHIVE_OK);
  EXPECT_STREQ(archive_entry_pathname(entry), "after");
}

TEST(SkipMemberData, AMemberClaimingMoreThanTheArchiveHoldsEndsWithoutHanging) {
  std::string bytes = tarWithMember(40LL << 20);
  bytes.resize(1 << 20);  // the header claims 40 MiB, the archive stops at 1 MiB
  Reader reader(std::move(bytes));
  archive_entry* entry = nullptr;
  ASSERT_EQ(archive_read_next_header(reader.handle, &entry), ARCHIVE_OK);
  // The result is true although the data breaks off, because no stop was requested. The damage
  // shows at the next header, whose code must be below ARCHIVE_WARN, which rules out both success
  // and a normal end of archive.
  EXPECT_TRUE(skipMemberData(reader.handle, entry, {}));
  EXPECT_LT(archive_read_next_header(reader.handle, &entry), ARCHIVE_WARN);
}

}  // namespace
}  // namespace tsl
