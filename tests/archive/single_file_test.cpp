#include "archive/single_file.h"

#include "archive/archive_manifest.h"
#include "archive/archive_model.h"
#include "archive/archive_recognition.h"
#include "archive/spill_extract.h"
#include "core/text.h"
#include "index_test_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tsl
