#include "archive/single_file.h"

#include "archive/archive_manifest.h"
#include "archive/archive_model.h"
#include "archive/archive_recognition.h"
#include "archive/spill_extract.h"
#include "core/text.h"
#include "index_test_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

const std::string kManPage = ".TH DEMO 1\n.SH NAME\ndemo \\- shows a page\n";

std::vector<std::string> modelNames(const ArchiveFileSystemModel& model) {
  std::vector<std::string> names;
  for (size_t row = 0; row < model.rowCount(); ++row)
    if (!model.entry(row).isParent) names.push_back(toUtf8(model.entry(row).name));
  return names;
}

// A file compressed on its own by each compressor is an archive of one member, named as the
// file without the suffix, whose bytes are the file's; every way in (probe, listing, index
// and extraction) agrees.
TEST(SingleCompressedFile, EachCompressorGivesOneMemberNamedWithoutTheSuffix) {
  TempDir dir;
  dir.writeFile("demo.1", kManPage);
  const struct {
    const char* file;
    const char* member;
    std::vector<std::string> command;
  } cases[] = {
      {"demo.1.gz", "demo.1", {"gzip", "-k", "demo.1"}},
      {"demo.1.bz2", "demo.1", {"bzip2", "-k", "demo.1"}},
      {"demo.1.xz", "demo.1", {"xz", "-k", "demo.1"}},
      {"demo.1.zst", "demo.1", {"zstd", "-q", "demo.1"}},
      // gzip keeps the original name; the member is named by the file nonetheless.
      {"changelog.Debian.GZ",
       "changelog.Debian",
       {"sh", "-c", "gzip -c demo.1 > changelog.Debian.GZ"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(test::runToolIn(dir.path(), c.command), 0);
    const wxString path = fromUtf8(dir / c.file);
    const std::string member = c.member;

    EXPECT_TRUE(probeArchive(path));

    ArchiveFileSystemModel model;
    ASSERT_TRUE(model.open(ArchiveLocation(path), CancelToken{}, {}, {},
                           ArchiveFileSystemModel::OpenScope::WholeTree));
    EXPECT_EQ(modelNames(model), std::vector<std::string>{member});

    const Manifest manifest = readManifest(ArchiveLocation(path), CancelToken{}, 0, {});
    ASSERT_TRUE(manifest.ok);
    ASSERT_EQ(manifest.count, 1u);
    ASSERT_EQ(manifest.lines.size(), 1u);
    EXPECT_NE(manifest.lines[0].utf8_string().find(member), std::string::npos)
        << manifest.lines[0].utf8_string();

    const Extraction extraction =
        extractMember(ArchiveLocation(path), fromUtf8(member), SpillPolicy{}, {}, {}, {});
    EXPECT_TRUE(extraction.ok);
    EXPECT_EQ(extraction.bytes, kManPage);
  }
}

// A file compressed on its own inside a tar or a zip opens as it does on disk: Enter takes it
// for an archive, it lists (as a folder and as the viewer's listing) one member named without
// the suffix, and that member's bytes are the decompressed text. The member is read as a stream
// out of its parent, which cannot go back to its start for the second reading.
TEST(SingleCompressedFile, InsideAnotherArchiveOpensAsOneMember) {
  TempDir dir;
  dir.writeFile("notes.txt", kManPage);
  // More than a stream's first look ahead, and hard to compress, so the compressed member is
  // larger than what is peeked before it is read.
  std::string noise;
  std::uint32_t state = 12345;
  for (int i = 0; i < 300000; ++i) {
    state = state * 1664525u + 1013904223u;
    noise += static_cast<char>(state >> 24);
  }
  dir.writeFile("noise.bin", noise);
  ASSERT_EQ(test::runToolIn(dir.path(), {"sh", "-c",
                                         "gzip -k notes.txt && xz -k noise.bin && "
                                         "tar -cf outer.tar notes.txt.gz noise.bin.xz && "
                                         "zip -q outer.zip notes.txt.gz noise.bin.xz"}),
            0);
  const struct {
    const char* member;
    const char* inner;
    const std::string* bytes;
  } members[] = {{"notes.txt.gz", "notes.txt", &kManPage}, {"noise.bin.xz", "noise.bin", &noise}};
  for (const char* outerName : {"outer.tar", "outer.zip"}) {
    for (const auto& m : members) {
      SCOPED_TRACE(std::string(outerName) + "/" + m.member);
      const ArchiveLocation outer(fromUtf8(dir / outerName));
      const ArchiveLocation nested = outer.child(m.member);
      EXPECT_TRUE(isArchiveMember(outer, m.member, m.member));
      EXPECT_TRUE(probeArchiveMember(outer, m.member));

      ArchiveFileSystemModel model;
      ASSERT_TRUE(
          model.open(nested, CancelToken{}, {}, {}, ArchiveFileSystemModel::OpenScope::WholeTree));
      EXPECT_EQ(modelNames(model), std::vector<std::string>{m.inner});

      const Manifest manifest = readManifest(nested, CancelToken{}, 0, {});
      ASSERT_TRUE(manifest.ok);
      ASSERT_EQ(manifest.lines.size(), 1u);
      EXPECT_NE(manifest.lines[0].utf8_string().find(m.inner), std::string::npos);

      const Extraction extraction =
          extractMember(nested, fromUtf8(m.inner), SpillPolicy{}, {}, {}, {});
      EXPECT_TRUE(extraction.ok);
      EXPECT_TRUE(extraction.bytes == *m.bytes) << extraction.bytes.size();
    }
  }
  // A plain file named .gz inside an archive is still no archive.
  dir.writeFile("fake.gz", kManPage);
  ASSERT_EQ(test::runToolIn(dir.path(), {"tar", "-cf", "fake.tar", "fake.gz"}), 0);
  const ArchiveLocation fakeOuter(fromUtf8(dir / "fake.tar"));
  EXPECT_FALSE(probeArchiveMember(fakeOuter, "fake.gz"));
  ArchiveFileSystemModel fake;
  EXPECT_FALSE(fake.open(fakeOuter.child("fake.gz"), CancelToken{}, {}, {},
                         ArchiveFileSystemModel::OpenScope::WholeTree));
}

// Only a compressed stream under a compressed file's name is read this way: a plain file, a
// plain file named .gz, and a format that is compressed as a whole under a name of its own
// (an .svgz picture) are no archives, and a damaged compressed tar is not passed off as one file.
TEST(SingleCompressedFile, NothingElseBecomesAnArchive) {
  TempDir dir;
  dir.writeFile("plain.txt", kManPage);
  dir.writeFile("fake.gz", kManPage);
  dir.writeFile("picture.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
  dir.writeFile("demo.1", kManPage);
  ASSERT_EQ(test::runToolIn(dir.path(), {"sh", "-c",
                                         "gzip -c picture.svg > picture.svgz && "
                                         "gzip -c demo.1 > broken.tar.gz"}),
            0);
  for (const char* file : {"plain.txt", "fake.gz", "picture.svgz", "broken.tar.gz"}) {
    SCOPED_TRACE(file);
    const wxString path = fromUtf8(dir / file);
    EXPECT_FALSE(probeArchive(path));
    ArchiveFileSystemModel model;
    EXPECT_FALSE(model.open(ArchiveLocation(path), CancelToken{}, {}, {},
                            ArchiveFileSystemModel::OpenScope::WholeTree));
  }
  EXPECT_EQ(singleFileMemberName("notes.gz"), "notes");
  EXPECT_EQ(singleFileMemberName("dir/a.B.Xz"), "a.B");
  EXPECT_EQ(singleFileMemberName(".gz"), ".gz");
  EXPECT_EQ(singleFileMemberName("no-suffix"), "no-suffix");
}

// The Size and Modified cells of a listing's one row, read under its header's columns.
struct ListedFacts {
  std::string size;
  std::string modified;
};
ListedFacts listedFacts(const Manifest& manifest) {
  const std::string header = manifest.header.utf8_string();
  const std::string line = manifest.lines.empty() ? "" : manifest.lines[0].utf8_string();
  const size_t sizeEnd = header.find("Size") + 4;
  const size_t modifiedAt = header.find("Modified");
  const size_t nameAt = header.find("Name");
  if (sizeEnd < 4 || modifiedAt == std::string::npos || nameAt == std::string::npos ||
      line.size() < nameAt)
    return {"<no columns>", ""};
  const auto trimmed = [](std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  const size_t sizeStart = line.rfind("  ", sizeEnd - 1);
  return {trimmed(line.substr(sizeStart, sizeEnd - sizeStart)),
          trimmed(line.substr(modifiedAt, nameAt - modifiedAt))};
}

std::string localMinute(std::time_t seconds) {
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[64];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local));
}

// The viewer's listing of a file compressed on its own shows its member's real length, whether
// the format records it (gzip, and not reliably: a stream of two members records only the
// last one's) or not (bzip2); and the time gzip records in its (first) header, none when it
// records none.
TEST(SingleCompressedFile, ListingShowsTheMembersLengthAndTheTimeGzipRecords) {
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 8067; ++i)
    text += "line " + std::to_string(i) + " of a page that compresses well\n";
  text.resize(8067);
  dir.writeFile("page.1", text);
  dir.writeFile("tail.1", text.substr(0, 100));
  ASSERT_EQ(test::runToolIn(dir.path(), {"touch", "-d", "2024-03-05 06:07:08", "page.1"}), 0);
  struct stat status {};
  ASSERT_EQ(::stat((dir / "page.1").c_str(), &status), 0);
  const std::time_t stamp = status.st_mtime;
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  const struct {
    const char* file;
    const char* command;
    std::int64_t size;
    bool dated;
  } cases[] = {
      {"named.1.gz", "gzip -c page.1 > named.1.gz", length, true},
      {"bare.1.gz", "gzip -n -c page.1 > bare.1.gz", length, false},
      {"two.1.gz", "gzip -c page.1 > two.1.gz && gzip -c tail.1 >> two.1.gz", length + 100, true},
      // Through a pipe gzip has no time to record.
      {"piped.1.gz", "cat page.1 | gzip > piped.1.gz", length, false},
      {"page.1.bz2", "bzip2 -c page.1 > page.1.bz2", length, false},
      {"page.1.xz", "xz -c page.1 > page.1.xz", length, false},
      {"page.1.zst", "zstd -q -c page.1 > page.1.zst", length, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(test::runToolIn(dir.path(), {"sh", "-c", c.command}), 0);
    const Manifest manifest = readManifest(ArchiveLocation(fromUtf8(dir / c.file)), CancelToken{},
                                           0, {}, SizeStyle{false, false});
    ASSERT_TRUE(manifest.ok);
    ASSERT_EQ(manifest.lines.size(), 1u);
    const ListedFacts facts = listedFacts(manifest);
    EXPECT_EQ(facts.size, std::to_string(c.size)) << manifest.lines[0].utf8_string();
    EXPECT_EQ(facts.modified, c.dated ? localMinute(stamp) : "") << manifest.lines[0].utf8_string();

    // The panel's row agrees: the length counted, never a 0 taken for an unknown size.
    ArchiveFileSystemModel model;
    ASSERT_TRUE(model.open(ArchiveLocation(fromUtf8(dir / c.file)), CancelToken{}, {}, {},
                           ArchiveFileSystemModel::OpenScope::Browse));
    ASSERT_EQ(modelNames(model), std::vector<std::string>{toUtf8(singleFileMemberName(c.file))});
    const FileEntry& row = model.entry(model.entry(0).isParent ? 1 : 0);
    EXPECT_FALSE(row.sizeUnknown);
    EXPECT_EQ(row.size, static_cast<std::uint64_t>(c.size));
  }
}

// A stream that breaks off has no length to show: not the four bytes where its trailer would
// be, not a 0. Its member is still listed, as what the file holds.
TEST(SingleCompressedFile, ATruncatedStreamIsListedWithoutASize) {
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 400000; ++i) text += "row " + std::to_string(i * 7919) + "\n";
  dir.writeFile("cut.txt", text);
  ASSERT_EQ(
      test::runToolIn(dir.path(), {"sh", "-c",
                                   "gzip -c cut.txt > whole.gz && xz -c cut.txt > whole.xz && "
                                   "n=$(wc -c < whole.gz) && head -c $((n / 2)) whole.gz > "
                                   "cut.txt.gz && n=$(wc -c < whole.xz) && "
                                   "head -c $((n / 2)) whole.xz > cut.txt.xz"}),
      0);
  for (const char* file : {"cut.txt.gz", "cut.txt.xz"}) {
    SCOPED_TRACE(file);
    const ArchiveLocation location(fromUtf8(dir / file));
    const Manifest manifest = readManifest(location, CancelToken{}, 0, {}, SizeStyle{false, false});
    ASSERT_TRUE(manifest.ok);
    ASSERT_EQ(manifest.lines.size(), 1u);
    EXPECT_EQ(listedFacts(manifest).size, "") << manifest.lines[0].utf8_string();

    ArchiveFileSystemModel model;
    ASSERT_TRUE(
        model.open(location, CancelToken{}, {}, {}, ArchiveFileSystemModel::OpenScope::Browse));
    ASSERT_EQ(modelNames(model), std::vector<std::string>{"cut.txt"});
    const FileEntry& row = model.entry(model.entry(0).isParent ? 1 : 0);
    EXPECT_TRUE(row.sizeUnknown);
    EXPECT_EQ(row.size, 0u);
  }
}

// A file compressed twice is unpacked twice by the reader: its member is named for what it
// then holds, with that length, so name, size and bytes agree everywhere.
TEST(SingleCompressedFile, ACompressedFileCompressedAgainIsNamedForWhatItHolds) {
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 30000; ++i) text += "twice " + std::to_string(i) + "\n";
  dir.writeFile("x.txt", text);
  ASSERT_EQ(test::runToolIn(dir.path(), {"sh", "-c",
                                         "gzip -c x.txt | gzip -c > x.txt.gz.gz && "
                                         "gzip -c x.txt | xz -c > x.txt.gz.xz"}),
            0);
  EXPECT_EQ(singleFileMemberName("x.txt.gz.gz", 2), "x.txt");
  EXPECT_EQ(singleFileMemberName("data.gz", 2), "data");
  EXPECT_EQ(singleFileMemberName("x.txt.gz.gz"), "x.txt.gz");
  for (const char* file : {"x.txt.gz.gz", "x.txt.gz.xz"}) {
    SCOPED_TRACE(file);
    const ArchiveLocation location(fromUtf8(dir / file));
    ArchiveFileSystemModel model;
    ASSERT_TRUE(
        model.open(location, CancelToken{}, {}, {}, ArchiveFileSystemModel::OpenScope::Browse));
    ASSERT_EQ(modelNames(model), std::vector<std::string>{"x.txt"});
    const FileEntry& row = model.entry(model.entry(0).isParent ? 1 : 0);
    EXPECT_EQ(row.size, text.size());

    const Manifest manifest = readManifest(location, CancelToken{}, 0, {}, SizeStyle{false, false});
    ASSERT_EQ(manifest.lines.size(), 1u);
    EXPECT_EQ(listedFacts(manifest).size, std::to_string(text.size()));
    EXPECT_NE(manifest.lines[0].utf8_string().find("x.txt"), std::string::npos);
    EXPECT_EQ(manifest.lines[0].utf8_string().find("x.txt.gz"), std::string::npos);

    const Extraction extraction = extractMember(location, "x.txt", SpillPolicy{}, {}, {}, {});
    EXPECT_TRUE(extraction.ok);
    EXPECT_TRUE(extraction.bytes == text) << extraction.bytes.size();
  }
}

// xz records its length in the index at its end and Zstandard in its frame header, where the
// compressor knew it; a file whose index does not account for all of it (two streams) or a
// frame without the field records none.
TEST(SingleCompressedFile, XzAndZstandardRecordTheirLengthWhereTheyCan) {
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 70001; ++i) text += "length " + std::to_string(i) + "\n";
  text.resize(70001);
  dir.writeFile("t.txt", text);
  ASSERT_EQ(test::runToolIn(dir.path(), {"sh", "-c",
                                         "xz -c t.txt > one.xz && xz -c --block-size=9000 t.txt > "
                                         "blocks.xz && cat one.xz one.xz > two.xz && "
                                         "zstd -q -c t.txt > sized.zst && "
                                         "cat t.txt | zstd -q -c > piped.zst"}),
            0);
  const auto xz = [&](const char* file) {
    const std::string bytes = test::readFile(dir / file);
    return xzRecordedSize(bytes, bytes.size());
  };
  EXPECT_EQ(xz("one.xz"), std::optional<std::uint64_t>(70001));
  EXPECT_EQ(xz("blocks.xz"), std::optional<std::uint64_t>(70001));
  EXPECT_FALSE(xz("two.xz"));
  const std::string one = test::readFile(dir / "one.xz");
  EXPECT_FALSE(xzRecordedSize(one.substr(one.size() - 20), one.size() + 4));
  EXPECT_FALSE(xzRecordedSize(one.substr(0, one.size() - 1), one.size() - 1));
  EXPECT_FALSE(xzRecordedSize("YZ", 2));

  EXPECT_EQ(zstdRecordedSize(test::readFile(dir / "sized.zst")),
            std::optional<std::uint64_t>(70001));
  const std::string piped = test::readFile(dir / "piped.zst");
  EXPECT_FALSE(zstdRecordedSize(piped.substr(0, 18)));
  EXPECT_FALSE(zstdRecordedSize(std::string("\x28\xb5\x2f\xfd", 4)));
  // A two-byte field counts from 256; a one-byte one of a single segment from 0.
  EXPECT_EQ(zstdRecordedSize(std::string("\x28\xb5\x2f\xfd\x60\x10\x00", 7)),
            std::optional<std::uint64_t>(272));
  EXPECT_EQ(zstdRecordedSize(std::string("\x28\xb5\x2f\xfd\x20\x05", 6)),
            std::optional<std::uint64_t>(5));
}

// What a gzip file records is read from its header and its last four bytes, whatever they are.
TEST(SingleCompressedFile, GzipRecordsItsLengthAndTimeOnlyWhereItCan) {
  const std::string head("\x1f\x8b\x08\x00\x01\x02\x03\x04\x00\x03", 10);
  const std::string tail("\x93\x1f\x00\x00", 4);
  const SingleFileFacts facts = gzipRecordedFacts(head, tail, 40);
  EXPECT_EQ(facts.size, std::optional<std::uint64_t>(8083));
  EXPECT_EQ(facts.modified, std::optional<std::int64_t>(0x04030201));
  // No time recorded; a file of 4 GiB or more, whose length wrapped; too short to be gzip; not
  // gzip; not deflate.
  EXPECT_FALSE(
      gzipRecordedFacts(std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10), tail, 40).modified);
  EXPECT_FALSE(gzipRecordedFacts(head, tail, std::uint64_t{1} << 32).size);
  EXPECT_TRUE(gzipRecordedFacts(head, tail, (std::uint64_t{1} << 32) - 1).size);
  EXPECT_FALSE(gzipRecordedFacts(head, tail, 19).size);
  EXPECT_FALSE(gzipRecordedFacts(head.substr(0, 9), tail, 40).size);
  EXPECT_FALSE(gzipRecordedFacts(head, tail.substr(0, 3), 40).size);
  EXPECT_FALSE(gzipRecordedFacts("BZh91AY&SY", tail, 40).size);
  EXPECT_FALSE(gzipRecordedFacts(std::string("\x1f\x8b\x07\0\0\0\0\0\0\x03", 10), tail, 40).size);
}

}  // namespace
}  // namespace tsl
