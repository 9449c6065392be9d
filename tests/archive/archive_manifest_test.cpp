// The member tables of the preview, compared as whole texts: a column that moves by one
// space, a missing column or a wrong time zone shows as a changed line.
#include "archive/archive_manifest.h"
#include "archive/archive_model.h"
#include "archive/member_store.h"

#include "archive_fixtures.h"
#include "core/format_size.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace tsl {
namespace {

// Joins the header and the rows into one string, with a newline after each, so that a test can
// compare a whole listing with one literal and the blanks in it count.
std::string text(const Manifest& manifest) {
  std::string all = manifest.header.utf8_string() + "\n";
  for (const wxString& line : manifest.lines) all += line.utf8_string() + "\n";
  return all;
}

ArchiveLocation at(const std::string& path) { return ArchiveLocation(wxString::FromUTF8(path)); }

// The member store and the size separators belong to the process, not to one test, so SetUp puts
// both into a known state and TearDown takes the separators back. NestedManifestTest derives from
// this class and runs the same suite set-up again, which is why the saved zone is emplaced for a
// suite and reset after it.
class ArchiveManifestTest : public ::testing::Test {
 protected:
  // Times are shown in local time: pin it before anything formats one.
  static void SetUpTestSuite() {
    // The old value has to be captured before setenv replaces it, or there would be nothing left
    // to go back to.
    savedZone_.emplace(std::initializer_list<const char*>{"TZ"});
    setenv("TZ", "UTC", 1);
    // The C library keeps the zone it has already worked out, so it is told to read TZ again.
    tzset();
  }
  static void TearDownTestSuite() { savedZone_.reset(); }
  // Optional, because it must come to life in SetUpTestSuite and end in TearDownTestSuite rather
  // than last as long as the program.
  static inline std::optional<test::SavedEnv> savedZone_;

  void SetUp() override {
    // A member kept by an earlier test could otherwise answer a read that is meant to go to the
    // file.
    ArchiveMemberStore::instance().clear();
    // The expected texts depend on this pair: the comma gives "1,234" and the point gives "19.5
    // Kb".
    setLocaleSeparators(L',', L'.');
  }

  void TearDown() override { setLocaleSeparators(0, L'.'); }

  test::TempDir dir_;
};

// The rows follow the order of the add() calls. "./docs" loses its "./" and gains a slash as a
// directory, the hard link "again" has "h" as its first mode letter and size 0 although its target
// holds 1234 bytes, and "empty" leaves its owner and group blank without moving the columns after
// them. The time 1700000000 is 2023-11-14 22:13:20 in UTC, and the seconds are not shown.
TEST_F(ArchiveManifestTest, TarListsEveryColumnItHasInArchiveOrder) {
  test::runPython(dir_.path(), R"(
import tarfile, io
def add(t, name, kind, mode, size=0, user='alice', group='staff', target=''):
    i = tarfile.TarInfo(name); i.type = kind; i.mode = mode; i.size = size
    i.uname = user; i.gname = group; i.mtime = 1700000000; i.linkname = target
    t.addfile(i, io.BytesIO(b'x' * size) if size else None)
with tarfile.open('tree.tar', 'w', format=tarfile.PAX_FORMAT) as t:
    add(t, './docs', tarfile.DIRTYPE, 0o755)
    add(t, 'docs/notes.txt', tarfile.REGTYPE, 0o644, 1234)
    add(t, 'docs/big.bin', tarfile.REGTYPE, 0o600, 20000, user='bob', group='wheel')
    add(t, 'latest', tarfile.SYMTYPE, 0o777, target='docs/notes.txt')
    add(t, 'again', tarfile.LNKTYPE, 0o644, target='docs/notes.txt')
    add(t, 'empty', tarfile.REGTYPE, 0o640, 0, user='', group='')
)");
  struct Case {
    SizeStyle sizes;
    std::string expected;
  };
  // The same archive is listed in two size styles. In the first, 1234 becomes "1,234" and 20000
  // becomes "19.5 Kb" (20000 / 1024 = 19.53); in the second both are plain digits. The widest size
  // then falls from seven characters to five, and the Size column narrows with it.
  const std::vector<Case> cases = {
      {SizeStyle{true, false},
       "Mode        Owner  Group     Size  Modified          Name\n"
       "drwxr-xr-x  alice  staff        0  2023-11-14 22:13  docs/\n"
       "-rw-r--r--  alice  staff    1,234  2023-11-14 22:13  docs/notes.txt\n"
       "-rw-------  bob    wheel  19.5 Kb  2023-11-14 22:13  docs/big.bin\n"
       "lrwxrwxrwx  alice  staff        0  2023-11-14 22:13  latest\n"
       "hrw-r--r--  alice  staff        0  2023-11-14 22:13  again\n"
       "-rw-r-----                      0  2023-11-14 22:13  empty\n"},
      {SizeStyle{false, false},
       "Mode        Owner  Group   Size  Modified          Name\n"
       "drwxr-xr-x  alice  staff      0  2023-11-14 22:13  docs/\n"
       "-rw-r--r--  alice  staff   1234  2023-11-14 22:13  docs/notes.txt\n"
       "-rw-------  bob    wheel  20000  2023-11-14 22:13  docs/big.bin\n"
       "lrwxrwxrwx  alice  staff      0  2023-11-14 22:13  latest\n"
       "hrw-r--r--  alice  staff      0  2023-11-14 22:13  again\n"
       "-rw-r-----                    0  2023-11-14 22:13  empty\n"},
  };
  for (const Case& c : cases) {
    // The empty arguments are the cancel token and the progress callback, so a listing needs
    // neither. The 0 between them sets no limit on the rows.
    const Manifest manifest = readManifest(at(dir_ / "tree.tar"), {}, 0, {}, c.sizes);
    EXPECT_TRUE(manifest.ok);
    EXPECT_FALSE(manifest.truncated);
    EXPECT_EQ(manifest.count, 6u);
    EXPECT_EQ(text(manifest), c.expected);
  }
}

// cpio records link counts but no owner names: a right-aligned "Links" column and no
// "Owner" or "Group".
TEST_F(ArchiveManifestTest, CpioShowsLinkCountsAndNoOwners) {
  // "ln" gives d/a and d/b one inode with a link count of 2, while d/c keeps 1. The times are set
  // after it because making a link changes the time of the directory d.
  dir_.writeFile("d/a", "hello");
  dir_.writeFile("d/c", "0123456789");
  test::runIn(
      dir_.path(),
      "ln d/a d/b && chmod 644 d/a d/c && chmod 755 d && touch -h -d @1700000000 d/a d/c d && "
      "bsdtar -cf links.cpio --format newc d");
  const Manifest manifest = readManifest(at(dir_ / "links.cpio"), {}, 0, {});
  ASSERT_TRUE(manifest.ok);
  ASSERT_EQ(manifest.count, 4u);
  EXPECT_EQ(manifest.header, "Mode        Links  Size  Modified          Name");
  EXPECT_EQ(manifest.lines[0], "drwxr-xr-x      2     0  2023-11-14 22:13  d/");
  // The files come in the order the archiver met them, which the file system decides.
  const auto& lines = manifest.lines;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "-rw-r--r--      1    10  2023-11-14 22:13  d/c"),
            lines.end());
  for (const char* linked : {"  d/a", "  d/b"}) {
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const wxString& l) { return l.EndsWith(linked); });
    ASSERT_NE(line, lines.end()) << linked;
    // The mode takes the first 10 characters, so the 7 from position 10 are the two-space gap and
    // the five-wide Links column. The size shown for the linked pair is not compared.
    EXPECT_EQ(line->substr(10, 7), "      2") << *line;
  }
}

// The high 16 bits of external_attr hold the Unix mode, and create_system 3 marks the entry as
// made on Unix, so 0o40700 shows as "drwx------". Four entries are written but three are counted:
// "./" names the root itself and gets no row. There is no Owner or Group column, as nothing here
// records a name.
TEST_F(ArchiveManifestTest, ZipShowsDirectoriesWithASlashAndLeavesOutTheDotEntry) {
  test::runPython(dir_.path(), R"(
import zipfile
def info(name, mode):
    i = zipfile.ZipInfo(name, (2023, 11, 14, 22, 13, 20)); i.external_attr = mode << 16
    i.create_system = 3
    return i
with zipfile.ZipFile('dirs.zip', 'w') as z:
    z.writestr(info('./', 0o40755), '')
    z.writestr(info('a/', 0o40755), '')
    z.writestr(info('a/b/', 0o40700), '')
    z.writestr(info('a/b/c.txt', 0o100644), 'hello', zipfile.ZIP_DEFLATED)
)");
  const Manifest manifest = readManifest(at(dir_ / "dirs.zip"), {}, 0, {});
  EXPECT_TRUE(manifest.ok);
  EXPECT_EQ(manifest.count, 3u);
  EXPECT_EQ(text(manifest),
            "Mode        Size  Modified          Name\n"
            "drwxr-xr-x     0  2023-11-14 22:13  a/\n"
            "drwx------     0  2023-11-14 22:13  a/b/\n"
            "-rw-r--r--     5  2023-11-14 22:13  a/b/c.txt\n");
}

TEST_F(ArchiveManifestTest, LimitStopsTheListingTheMomentItIsReached) {
  test::runPython(dir_.path(), R"(
import tarfile
for n in (2000, 5000):
    with tarfile.open(f'many{n}.tar', 'w') as t:
        for i in range(n):
            t.addfile(tarfile.TarInfo(f'f{i:05}'))
)");
  struct Case {
    const char* file;
    std::uint64_t limit;
    std::uint64_t count;
    bool truncated;
  };
  // A listing counts as cut off as soon as its row count reaches the limit, without a look at
  // whether more members follow. So 2000 members are cut off at limit 2000 but not at 2001, where
  // the end of the archive comes first.
  const std::vector<Case> cases = {
      {"many5000.tar", 2000, 2000, true},
      {"many2000.tar", 2000, 2000, true},  // reached with nothing left: still cut off
      {"many2000.tar", 2001, 2000, false},
      {"many5000.tar", 0, 5000, false},
  };
  for (const Case& c : cases) {
    const Manifest manifest = readManifest(at(dir_ / c.file), {}, c.limit, {});
    EXPECT_TRUE(manifest.ok) << c.file << " " << c.limit;
    EXPECT_EQ(manifest.count, c.count) << c.file << " " << c.limit;
    EXPECT_EQ(manifest.lines.size(), c.count) << c.file << " " << c.limit;
    EXPECT_EQ(manifest.truncated, c.truncated) << c.file << " " << c.limit;
  }

  // Cancelled once the first rows are out: the listing stops at its next check.
  CancelSource source;
  // The callback also runs with a null listing when there is only a percentage to report, so the
  // cancel waits for a call that brings rows. A listing stopped this way stays usable: ok is true,
  // truncated is set, and the rows read so far remain.
  const Manifest stopped =
      readManifest(at(dir_ / "many5000.tar"), source.token(), 0, [&](int, const Manifest* partial) {
        if (partial != nullptr) source.cancel();
      });
  EXPECT_TRUE(stopped.ok);
  EXPECT_TRUE(stopped.truncated);
  EXPECT_LT(stopped.count, 5000u);
}

// Rows already shown while reading do not make a listing of a damaged archive: the caller
// gets nothing.
TEST_F(ArchiveManifestTest, HeaderErrorAfterGoodRowsGivesNoListing) {
  // An empty ustar member is a single 512-byte header, so the header of member i starts at i *
  // 512. Overwriting block 100 therefore spoils the header of f100 and leaves the hundred before
  // it readable, enough for partial listings to go out first.
  test::runPython(dir_.path(), R"(
import tarfile
with tarfile.open('broken.tar', 'w', format=tarfile.USTAR_FORMAT) as t:
    for i in range(150):
        t.addfile(tarfile.TarInfo(f'f{i:03}'))
data = bytearray(open('broken.tar', 'rb').read())
data[100 * 512 : 101 * 512] = b'\x7f' * 512
open('broken.tar', 'wb').write(bytes(data))
)");
  std::uint64_t shown = 0;
  const Manifest manifest =
      readManifest(at(dir_ / "broken.tar"), {}, 0, [&](int, const Manifest* partial) {
        if (partial != nullptr) shown = partial->count;
      });
  // The callback must have seen at least two rows, or the checks below would not show that rows
  // already given out are withdrawn from the result.
  EXPECT_GE(shown, 2u);
  EXPECT_FALSE(manifest.ok);
  EXPECT_EQ(manifest.count, 0u);
  EXPECT_TRUE(manifest.lines.empty());
  EXPECT_TRUE(manifest.header.empty());

  EXPECT_FALSE(readManifest(at(dir_ / "missing.tar"), {}, 0, {}).ok);
  ::mkfifo((dir_ / "pipe.tar").c_str(), 0600);
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The call has
  // to return with ok false instead of hanging the test.
  EXPECT_FALSE(readManifest(at(dir_ / "pipe.tar"), {}, 0, {}).ok);
}

// The first rows are shown at once, each later partial listing is a prefix of the final
// one, and the share read only grows.
TEST_F(ArchiveManifestTest, ProgressShowsTheFirstRowsAtOnceAndPercentagesRise) {
  // Random bytes hardly compress, so the 40 members of 20000 bytes make a file of about 800 KB and
  // the share read can rise in steps. The fixed seed gives the same bytes on each run.
  test::runPython(dir_.path(), R"(
import tarfile, io, random
r = random.Random(5)
with tarfile.open('noisy.tar.gz', 'w:gz') as t:
    for i in range(40):
        data = bytes(r.getrandbits(8) for _ in range(20000))
        info = tarfile.TarInfo(f'part{i:02}'); info.size = len(data)
        t.addfile(info, io.BytesIO(data))
)");
  std::vector<std::uint64_t> counts;
  std::vector<int> percents;
  std::vector<std::vector<wxString>> partialLines;
  const Manifest manifest =
      readManifest(at(dir_ / "noisy.tar.gz"), {}, 0, [&](int percent, const Manifest* partial) {
        percents.push_back(percent);
        if (partial != nullptr) {
          counts.push_back(partial->count);
          partialLines.push_back(partial->lines);
        }
      });
  ASSERT_TRUE(manifest.ok);
  ASSERT_GE(counts.size(), 2u);
  // The first two partial listings hold exactly one row and two rows; how later ones are spaced is
  // left open.
  EXPECT_EQ(counts[0], 1u);
  EXPECT_EQ(counts[1], 2u);
  for (size_t i = 0; i < percents.size(); ++i) {
    EXPECT_GE(percents[i], 0);
    EXPECT_LE(percents[i], 100);
    if (i > 0) {
      EXPECT_GE(percents[i], percents[i - 1]);
    }
  }
  // The members have equal sizes and names of equal length, so no later row asks for a wider
  // column than the first ones and whole lines can be compared.
  for (const auto& lines : partialLines)
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], manifest.lines[i]);
}

// Before a member longer than 32 MiB is read past, the share read so far is reported:
// halfway through this archive it is about half.
TEST_F(ArchiveManifestTest, PercentagesFollowTheBytesTakenFromTheFile) {
  // The two 34 MiB members are above the 32 MiB mark and make up nearly the whole file. The report
  // before big1 comes close to 0 percent, and the one before big2 at about 34 of 68 MiB, which is
  // the value looked for between 40 and 60.
  test::runPython(dir_.path(), R"(
import tarfile, io
with tarfile.open('halves.tar', 'w') as t:
    for name, size in (('a', 10), ('b', 10), ('big1', 34 << 20), ('big2', 34 << 20)):
        info = tarfile.TarInfo(name); info.size = size
        t.addfile(info, io.BytesIO(bytes(size)))
)");
  std::vector<int> percents;
  const Manifest manifest =
      readManifest(at(dir_ / "halves.tar"), {}, 0,
                   [&](int percent, const Manifest*) { percents.push_back(percent); });
  ASSERT_TRUE(manifest.ok);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_GE(percents.front(), 0);
  EXPECT_LE(percents.back(), 100);
  EXPECT_TRUE(std::any_of(percents.begin(), percents.end(), [](int p) {
    return p >= 40 && p <= 60;
  })) << ::testing::PrintToString(percents);
}

// The table has no mode or time column, and a directory leaves its size blank instead of showing
// 0. Both entries of the root come before docs/big.bin, so the contents of docs follow after the
// level that holds it.
TEST_F(ArchiveManifestTest, UdfImageListsSizesAndNamesOnly) {
  dir_.writeFile("tree/hello.txt", "hello\n");
  dir_.writeFile("tree/docs/big.bin", std::string(123456, 'b'));
  test::runIn(dir_.path(), "genisoimage -quiet -udf -o disc.iso tree");
  const Manifest manifest = readManifest(at(dir_ / "disc.iso"), {}, 0, {});
  ASSERT_TRUE(manifest.ok);
  EXPECT_EQ(text(manifest),
            "   Size  Name\n"
            "         docs/\n"
            "      6  hello.txt\n"
            "123,456  docs/big.bin\n");

  // The row limit holds for this kind of image too: one of the three rows is returned and the
  // listing is marked as cut off.
  const Manifest limited = readManifest(at(dir_ / "disc.iso"), {}, 1, {});
  EXPECT_TRUE(limited.ok);
  EXPECT_TRUE(limited.truncated);
  EXPECT_EQ(limited.count, 1u);
}

// Puts a ZIP of four stored members, 600000 random bytes each, inside a plain tar. At about 2.4 MB
// the ZIP is larger than the 1 MiB head the store may keep, so a whole copy and a head can be told
// apart.
class NestedManifestTest : public ArchiveManifestTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: it clears the store and sets the separators that the expected
    // sizes need.
    ArchiveManifestTest::SetUp();
    test::runPython(dir_.path(), R"(
import tarfile, zipfile, random
r = random.Random(9)
with zipfile.ZipFile('inner.zip', 'w', zipfile.ZIP_STORED) as z:
    for i in range(4):
        info = zipfile.ZipInfo(f'm{i}.bin', (2023, 11, 14, 22, 13, 20))
        info.external_attr = 0o100644 << 16
        info.create_system = 3
        z.writestr(info, bytes(r.getrandbits(8) for _ in range(600000)))
with tarfile.open('outer.tar', 'w') as t:
    t.add('inner.zip', arcname='in/inner.zip')
)");
    // The exact bytes of the member, against which the tests compare what the store kept.
    inner_ = test::readFile(dir_ / "inner.zip");
    outer_ = at(dir_ / "outer.tar");
  }

  std::string inner_;
  ArchiveLocation outer_;
};

// A ZIP read as a stream has only its local headers, which carry no permission bits: the
// library gives them defaults until the kept copy is read with its central directory. The
// mode column is therefore left out here.
std::string withoutMode(const Manifest& manifest) {
  // Ten characters of mode and a gap of two make 12, so "-rw-r--r--  585.9 Kb" becomes "585.9 Kb".
  // A line shorter than 12 characters would make substr throw.
  std::string all = manifest.header.utf8_string().substr(12) + "\n";
  for (const wxString& line : manifest.lines) all += line.utf8_string().substr(12) + "\n";
  return all;
}

TEST_F(NestedManifestTest, ListsTheMemberAndKeepsItWholeSoTheNextReadNeedsNoFile) {
  const Manifest manifest = readNestedManifest(outer_, "in/inner.zip", {}, 0, {});
  ASSERT_TRUE(manifest.ok);
  EXPECT_FALSE(manifest.truncated);
  const std::string expected =
      "    Size  Modified          Name\n"
      "585.9 Kb  2023-11-14 22:13  m0.bin\n"
      "585.9 Kb  2023-11-14 22:13  m1.bin\n"
      "585.9 Kb  2023-11-14 22:13  m2.bin\n"
      "585.9 Kb  2023-11-14 22:13  m3.bin\n";
  EXPECT_EQ(withoutMode(manifest), expected);

  const auto kept = ArchiveMemberStore::instance().find(outer_, "in/inner.zip");
  // Nothing is kept if the read stopped early, so the pointer is asserted before the next line
  // follows it.
  ASSERT_TRUE(kept);
  EXPECT_TRUE(*kept == inner_);

  // Same size and time, other bytes: only the kept copy can still give the listing.
  test::scrambleKeepingStamp(dir_ / "outer.tar");
  const Manifest again = readNestedManifest(outer_, "in/inner.zip", {}, 0, {});
  EXPECT_EQ(withoutMode(again), expected);
  ASSERT_EQ(again.lines.size(), 4u);
  // The second listing comes from the kept copy, where the central directory supplies the mode
  // 0o100644 that the script stored.
  EXPECT_TRUE(again.lines[0].StartsWith("-rw-r--r--  "));
}

TEST_F(NestedManifestTest, ACutOffListingKeepsOnlyTheMembersHead) {
  // The limit stops the read after the first row, before the member has been taken in whole. The
  // store then has no full copy to find, only the leading bytes, at most 1 MiB, and these must
  // match the start of the real ZIP.
  const Manifest manifest = readNestedManifest(outer_, "in/inner.zip", {}, 1, {});
  EXPECT_TRUE(manifest.ok);
  EXPECT_TRUE(manifest.truncated);
  EXPECT_EQ(manifest.count, 1u);
  ArchiveMemberStore& store = ArchiveMemberStore::instance();
  EXPECT_FALSE(store.find(outer_, "in/inner.zip"));
  const std::string head = store.head(outer_, "in/inner.zip");
  ASSERT_FALSE(head.empty());
  EXPECT_LE(head.size(), 1048576u);
  EXPECT_TRUE(head == inner_.substr(0, head.size()));
}

// Past 128 MiB the member is no longer kept, but the listing still runs to its end.
TEST_F(ArchiveManifestTest, NestedMemberTooLargeToKeepIsListedWholeAndKeepsItsHead) {
  // The filler is 256 * 530 * 1024 bytes, or 132.5 MiB, just past what is kept. "last.txt" lies
  // behind it, so its row shows that reading went on after keeping had stopped.
  test::runPython(dir_.path(), R"(
import tarfile, zipfile
with zipfile.ZipFile('large.zip', 'w', zipfile.ZIP_STORED) as z:
    z.writestr('filler.bin', bytes(range(256)) * (530 * 1024))
    z.writestr('last.txt', 'the end')
with tarfile.open('outer.tar', 'w') as t:
    t.add('large.zip', arcname='large.zip')
)");
  const ArchiveLocation outer = at(dir_ / "outer.tar");
  const Manifest manifest = readNestedManifest(outer, "large.zip", {}, 0, {});
  ASSERT_TRUE(manifest.ok);
  EXPECT_FALSE(manifest.truncated);
  ASSERT_EQ(manifest.count, 2u);
  EXPECT_TRUE(manifest.lines[1].EndsWith("  last.txt"));

  ArchiveMemberStore& store = ArchiveMemberStore::instance();
  EXPECT_FALSE(store.find(outer, "large.zip"));
  const std::string head = store.head(outer, "large.zip");
  // The member is longer than the head limit, so the head is filled to exactly 1 MiB.
  EXPECT_EQ(head.size(), 1048576u);
  std::string start(head.size(), '\0');
  std::ifstream(dir_ / "large.zip", std::ios::binary)
      .read(start.data(), static_cast<std::streamsize>(start.size()));
  EXPECT_TRUE(head == start);
}

TEST_F(NestedManifestTest, MissingMemberOrStopBeforeItGivesNoListing) {
  // An unknown member gives ok false. So does a token cancelled before the member is reached,
  // unlike a cancel after the first rows, which leaves a usable partial listing.
  EXPECT_FALSE(readNestedManifest(outer_, "in/other.zip", {}, 0, {}).ok);
  CancelSource stopped;
  stopped.cancel();
  EXPECT_FALSE(readNestedManifest(outer_, "in/inner.zip", stopped.token(), 0, {}).ok);
  EXPECT_FALSE(ArchiveMemberStore::instance().find(outer_, "in/inner.zip"));
}

// A member of a nested location is listed through the chain of archives above it.
TEST_F(NestedManifestTest, DeeperLocationsAreListedThroughTheirChain) {
  // The chain is top.tar, then outer.tar, then in/inner.zip. The location names the first two and
  // the member argument the last.
  test::runIn(dir_.path(), "tar -cf top.tar outer.tar");
  const Manifest manifest =
      readNestedManifest(at(dir_ / "top.tar").child("outer.tar"), "in/inner.zip", {}, 0, {});
  ASSERT_TRUE(manifest.ok);
  EXPECT_EQ(manifest.count, 4u);
  // The line is plain ASCII, so its length in characters is also its length in bytes, and the last
  // 6 are the name.
  EXPECT_EQ(manifest.lines[3].utf8_string().substr(manifest.lines[3].length() - 6), "m3.bin");
}

}  // namespace
}  // namespace tsl
