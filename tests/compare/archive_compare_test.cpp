/*
 * Compares small archives with a folder on disk and checks the exact report lines, once with the
 * disk as side a and otherwise with the archive as side a. Each case fills an ArchiveSide and
 * passes it to compareWithArchive, which gathers the lines in the order they arrive. Two cases
 * have Python write a real tar file, the third supplies the member list itself. Two cases also put
 * a file beside the disk folder, where a member path with ".." would reach it.
 */
#include "archive/archive_fixtures.h"
#include "compare/dir_compare.h"
#include "compare/line_diff.h"
#include "core/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tsl {
namespace {

using test::TempDir;
using ArchiveLines = std::vector<std::string>;

ArchiveLines compareWithArchive(const ArchiveSide& side, const std::string& disk, bool archiveIsA) {
  ArchiveLines all;
  LineBatch batch([&](ArchiveLines lines) {
    for (auto& l : lines) all.push_back(std::move(l));
  });
  compareArchiveWithDisk(side, disk, archiveIsA, CancelToken(), batch);
  // Hands over the lines still held in the batch; without it a report shorter than a full batch
  // could come back incomplete.
  batch.flush(true);
  return all;
}

TEST(ArchiveCompare, ReportsAgainstDiskAndSkipsMembersThatClimbOut) {
  TempDir t;
  t.writeFile("secret.txt", "outside the compared folder\n");
  t.writeFile("disk/notes.txt", "disk only\n");
  t.writeFile("disk/same.txt", "same\n");
  t.writeFile("disk/changed.txt", "on disk\n");
  t.writeFile("disk/tools", "a file here");
  t.writeFile("disk/build/out.o", "below a one-sided folder");
  t.makeDir("disk/bin");
  // The link texts decide: tool points to ../y here and to ../x in the archive, so it is reported,
  // while same-link has the same text on both sides and gives no line. Neither target has to
  // exist.
  ASSERT_EQ(::symlink("../y", (t / "disk/bin/tool").c_str()), 0);
  ASSERT_EQ(::symlink("../lib", (t / "disk/bin/same-link").c_str()), 0);
  test::runPython(t.path(), R"(
import io, tarfile
def add(tar, name, data=b'', kind=tarfile.REGTYPE, link=''):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = link
    info.size = len(data) if kind == tarfile.REGTYPE else 0
    tar.addfile(info, io.BytesIO(data) if kind == tarfile.REGTYPE else None)
with tarfile.open('a.tar', 'w', format=tarfile.GNU_FORMAT) as tar:
    add(tar, 'docs/readme.txt', b'archive only\n')
    add(tar, 'same.txt', b'same\n')
    add(tar, 'changed.txt', b'in archive\n')
    add(tar, 'tools', kind=tarfile.DIRTYPE)
    add(tar, 'tools/t1', b'x')
    add(tar, 'bin', kind=tarfile.DIRTYPE)
    add(tar, 'bin/tool', kind=tarfile.SYMTYPE, link='../x')
    add(tar, 'bin/same-link', kind=tarfile.SYMTYPE, link='../lib')
    add(tar, '../secret.txt', b'hostile\n')
)");
  ArchiveSide side;
  side.location = ArchiveLocation(fromFileName(t / "a.tar"));
  // No members are supplied, so their names have to come from a.tar itself.
  side.membersComplete = false;
  const ArchiveLines got = compareWithArchive(side, t / "disk", false);
  // The disk is side a here. The folder build gets one line and out.o below it none, while
  // docs/readme.txt is named in full because the archive has no entry for docs. A changed type
  // does not hide what lies below: tools/t1 gets its own line.
  ArchiveLines want = {
      "Skipped archive member with an unsafe name: ../secret.txt",
      "Symlink differs: bin/tool (b: ../x, a: ../y)",
      "Only in a: build",
      "Only in b: docs/readme.txt",
      "Only in a: notes.txt",
      "File type differs: tools",
      "Only in b: tools/t1",
  };
  // The disk text comes first because the disk is side a; 8 and 11 are the byte counts of the two
  // texts.
  for (std::string& line :
       diffTexts("on disk\n", "in archive\n", 8, 11, false, false, "changed.txt"))
    want.push_back(std::move(line));
  EXPECT_EQ(got, want);
  // A file outside the compared folder would show in the lines of a pair it was diffed in.
  for (const std::string& line : got)
    EXPECT_EQ(line.find("outside the compared folder"), std::string::npos);
}

TEST(ArchiveCompare, HardLinkMemberIsComparedWithTheDataItShares) {
  // The link entries carry no data of their own. Read as empty files, both would differ from the
  // disk; with the 7 bytes of orig.txt, only other-link.txt does.
  TempDir t;
  t.writeFile("disk/orig.txt", "shared\n");
  t.writeFile("disk/same-link.txt", "shared\n");
  t.writeFile("disk/other-link.txt", "changed\n");
  test::runPython(t.path(), R"(
import io, tarfile
with tarfile.open('h.tar', 'w', format=tarfile.GNU_FORMAT) as tar:
    info = tarfile.TarInfo('orig.txt'); info.size = 7
    tar.addfile(info, io.BytesIO(b'shared\n'))
    for name in ('same-link.txt', 'other-link.txt'):
        link = tarfile.TarInfo(name); link.type = tarfile.LNKTYPE; link.linkname = 'orig.txt'
        tar.addfile(link)
)");
  ArchiveSide side;
  side.location = ArchiveLocation(fromFileName(t / "h.tar"));
  // Equal to its counterpart only with the data it shares, and diffed from that data.
  EXPECT_EQ(compareWithArchive(side, t / "disk", true),
            diffTexts("shared\n", "changed\n", 7, 8, false, false, "other-link.txt"));
}

TEST(ArchiveCompare, ListedMembersOutsideTheFolderAreSkippedWithANotice) {
  TempDir t;
  t.writeFile("secret.txt", "outside\n");
  t.writeFile("disk/keep.txt", "k\n");
  ArchiveSide side;
  // No such archive is ever written, so the names can only come from the members given below.
  side.location = ArchiveLocation(fromFileName(t / "missing.tar"));
  side.directory = "sub";
  side.membersComplete = true;
  // Only what lies below sub is compared. sub/../secret.txt starts with that prefix but leads out
  // of it and earns the notice; other/x is simply outside and gives no line.
  side.members = {{"sub/keep.txt", false, false, "", 2},
                  {"sub/../secret.txt", false, false, "", 8},
                  {"other/x", false, false, "", 1}};
  const ArchiveLines got = compareWithArchive(side, t / "disk", true);
  EXPECT_EQ(got, ArchiveLines{"Skipped archive member with an unsafe name: sub/../secret.txt"});
}

}  // namespace
}  // namespace tsl
