/*
 * Checks how entries read through libarchive, and items of images, turn into ArchiveMemberHeader
 * values. The tests on entries build small archives with Python in a temporary directory, and
 * headersOf walks each one into a map that the expectations look up by stored path. Image items
 * need no file and go straight through memberHeaderFromItem. Zip members without Unix modes are
 * read twice, from the zip on disk and from the same zip inside a tar, because the mode they end
 * up with differs.
 */
#include "archive/member_header.h"

#include "archive/archive_input.h"
#include "archive/nested_open.h"
#include "archive_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <map>

namespace tsl {
namespace {

using test::TempDir;

// Every header of the archive at location, keyed by stored path, with the zip fix-up applied.
std::map<wxString, ArchiveMemberHeader> headersOf(const ArchiveLocation& location) {
  std::map<wxString, ArchiveMemberHeader> headers;
  std::unique_ptr<OpenedArchive> opened = openArchiveAt(location, {});
  EXPECT_TRUE(opened && opened->reader);
  if (!opened || !opened->reader) return headers;
  ZipModeFixup fixup(location);
  archive_entry* entry = nullptr;
  // Any result but ARCHIVE_OK ends the walk, an error just like the end of the archive, so callers
  // check the map's size before they look anything up.
  while (archive_read_next_header(opened->reader, &entry) == ARCHIVE_OK) {
    ArchiveMemberHeader header = memberHeaderFromEntry(entry);
    fixup.apply(opened->reader, entry, header);
    headers[header.storedPath] = header;
  }
  return headers;
}

TEST(MemberHeader, StoredNamesLinksAndSizes) {
  TempDir dir;
  test::runPython(dir.path(), R"(
import tarfile, io
with tarfile.open('t.tar', 'w', format=tarfile.GNU_FORMAT) as t:
    def add(name, data=b'', **kw):
        i = tarfile.TarInfo(name); i.size = len(data); i.mode = kw.get('mode', 0o644); i.mtime = kw.get('mtime', 1000)
        for k in ('type', 'linkname'):
            if k in kw: setattr(i, k, kw[k])
        t.addfile(i, io.BytesIO(data))
    add('./a/b.txt', b'12345', mode=0o4755)
    add('../evil', b'x')
    add('/abs/x', b'y')
    add('dir/', type=tarfile.DIRTYPE, mode=0o755)
    add('sym', type=tarfile.SYMTYPE, linkname='a/b.txt')
    add('hard', type=tarfile.LNKTYPE, linkname='./a//b.txt')
)");
  const auto headers = headersOf(ArchiveLocation(wxString(dir / "t.tar")));
  ASSERT_EQ(headers.size(), 6u);

  // The tar holds ./a/b.txt, but the key has lost its leading ./ and at() would throw if it had
  // not.
  const ArchiveMemberHeader& file = headers.at("a/b.txt");
  EXPECT_EQ(file.path, "a/b.txt");
  EXPECT_FALSE(file.unsafePath);
  EXPECT_EQ(file.size, 5);
  EXPECT_EQ(file.mode, 04755);
  EXPECT_EQ(file.mtime, 1000);

  const ArchiveMemberHeader& evil = headers.at("../evil");
  EXPECT_TRUE(evil.unsafePath);
  EXPECT_TRUE(evil.path.empty());

  const ArchiveMemberHeader& absolute = headers.at("/abs/x");
  EXPECT_TRUE(absolute.unsafePath);
  // An absolute path keeps its usable rest and is still flagged, whereas ../evil is left with no
  // path at all.
  EXPECT_EQ(absolute.path, "abs/x");

  const ArchiveMemberHeader& directory = headers.at("dir/");
  EXPECT_TRUE(directory.isDirectory);
  EXPECT_EQ(directory.path, "dir");
  EXPECT_EQ(directory.size, 0);

  const ArchiveMemberHeader& sym = headers.at("sym");
  EXPECT_TRUE(sym.isSymlink);
  EXPECT_EQ(sym.linkTarget, "a/b.txt");
  EXPECT_TRUE(sym.hardlinkTarget.empty());

  const ArchiveMemberHeader& hard = headers.at("hard");
  EXPECT_FALSE(hard.isSymlink);
  EXPECT_TRUE(hard.linkTarget.empty());
  // The link was written as ./a//b.txt; normalised, it equals the path of the member it refers to.
  EXPECT_EQ(hard.hardlinkTarget, "a/b.txt");
}

TEST(MemberHeader, ItemsOfImages) {
  ContainerReader::Item item{"d/f.bin", false, 42, 5999};
  ArchiveMemberHeader header = memberHeaderFromItem(item);
  EXPECT_EQ(header.path, "d/f.bin");
  EXPECT_EQ(header.size, 42);
  // 5999 thousandths become 5 whole seconds, cut off and not rounded.
  EXPECT_EQ(header.mtime, 5);
  EXPECT_TRUE(header.storedPath.empty());

  EXPECT_EQ(memberHeaderFromItem({"d", true, 42, kUnknownTime}).size, 0);
  EXPECT_EQ(memberHeaderFromItem({"d", true, 0, kUnknownTime}).mtime, 0);
  // -5000 gives -1 rather than -5, which also keeps it apart from the 0 of an unknown time.
  EXPECT_EQ(memberHeaderFromItem({"d", true, 0, -5000}).mtime, -1);
}

TEST(MemberHeader, WindowsZipMembersLoseTheLibrarysDefaultModeOnlyAtTopLevel) {
  TempDir dir;
  test::runPython(dir.path(), R"(
import zipfile
with zipfile.ZipFile('win.zip', 'w') as z:
    for n in ('a.txt', 'b/c.txt'):
        i = zipfile.ZipInfo(n); i.create_system = 0; z.writestr(i, 'data')
    i = zipfile.ZipInfo('run.sh'); i.create_system = 3; i.external_attr = 0o100750 << 16; z.writestr(i, '#!')
)");
  test::runIn(dir.path(), "tar -cf outer.tar win.zip");

  const auto top = headersOf(ArchiveLocation(wxString(dir / "win.zip")));
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top.at("a.txt").mode, 0);
  EXPECT_EQ(top.at("b/c.txt").mode, 0);
  // 0o100750 carries the regular-file type bits too; only the permission bits remain.
  EXPECT_EQ(top.at("run.sh").mode, 0750);

  const auto nested = headersOf(ArchiveLocation(wxString(dir / "outer.tar")).child("win.zip"));
  ASSERT_EQ(nested.size(), 3u);
  // Streamed from inside the tar the library sees only local headers and supplies its
  // default; that is kept.
  EXPECT_NE(nested.at("a.txt").mode, 0);
  EXPECT_NE(nested.at("b/c.txt").mode, 0);
}

}  // namespace
}  // namespace tsl
