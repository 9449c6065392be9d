/*
 * Checks how an archive turns into directories that can be browsed. Most tests make a real archive
 * with Python or the system's tools, have a helper read it into the model's index, and then use
 * load() to pick the directory whose rows are compared. Others fill the index by hand with
 * resetIndex, addMember and finishIndex, or build a listing in steps with setLocation and
 * applyDelta. The model shows one directory at a time, so entry(), rowCount() and path() describe
 * whatever was loaded last, and the order of load() and the checks matters.
 */
#include "archive/archive_model.h"

#include "index_test_support.h"
#include "core/text.h"
#include "model/local_dir_reader.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;
using DeltaItem = ArchiveFileSystemModel::DeltaItem;

// The rows of the directory shown, by name, without the ".." row.
std::map<std::string, FileEntry> rowsByName(const ArchiveFileSystemModel& model) {
  // Directories get a trailing "/" in their key, so a file and a directory of one name, such as
  // "same" and "same/", stay two rows. The entries are copies and remain valid after the model
  // loads another directory.
  std::map<std::string, FileEntry> rows;
  for (size_t i = 0; i < model.rowCount(); ++i) {
    const FileEntry& e = model.entry(i);
    if (e.isParent) continue;
    rows[e.name.utf8_string() + (e.isDirectory ? "/" : "")] = e;
  }
  return rows;
}

// The names come out in the byte order of the map, whatever sort the model has, so expected lists
// must be written in that order.
std::vector<std::string> names(const ArchiveFileSystemModel& model) {
  std::vector<std::string> out;
  for (const auto& [name, entry] : rowsByName(model)) out.push_back(name);
  return out;
}

using Names = std::vector<std::string>;

// Sets the access and the modification time in whole seconds. A failed assertion leaves only this
// helper, and the calling test goes on.
void setTime(const std::string& path, time_t seconds) {
  utimbuf times{seconds, seconds};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// A tar made to hold what real archives contain and what damaged or hostile ones add: an
// implied directory completed later, hard links before and after their target, a symbolic
// link, "./" and "/" names, a ".." member, duplicates, a file and a directory of one name, a
// FIFO, a name in ISO 8859-1 and a time before the epoch.
const char* kTarScript = R"PY(
import io, sys, tarfile
def add(t, name, data=b"", kind=tarfile.REGTYPE, mtime=1000000000, mode=0o644, link="", uname="", gname=""):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.mtime = mtime
    info.mode = mode
    info.linkname = link
    info.uname = uname
    info.gname = gname
    info.size = len(data) if kind == tarfile.REGTYPE else 0
    t.addfile(info, io.BytesIO(data) if info.size else None)
with tarfile.open(sys.argv[1], "w", format=tarfile.GNU_FORMAT, encoding="latin-1") as t:
    add(t, "docs/sub/a.txt", b"abc", uname="alice", gname="staff")
    add(t, "docs/", kind=tarfile.DIRTYPE, mtime=1100000000, mode=0o750, uname="bob", gname="wheel")
    add(t, "docs", kind=tarfile.DIRTYPE, mtime=1100000001, mode=0o750)
    add(t, "early", kind=tarfile.LNKTYPE, link="data/file.bin")
    add(t, "data/file.bin", b"12345", mtime=1200000000)
    add(t, "late", kind=tarfile.LNKTYPE, link="./data/file.bin")
    add(t, "./link", kind=tarfile.SYMTYPE, link="data/file.bin", mode=0o777)
    add(t, "../evil.txt", b"evil")
    add(t, "docs/../../evil2.txt", b"evil")
    add(t, "/abs/x.txt", b"x")
    add(t, "dup.txt", b"1")
    add(t, "dup.txt", b"22")
    add(t, "same", b"four")
    add(t, "same/", kind=tarfile.DIRTYPE)
    add(t, "pipe", kind=tarfile.FIFOTYPE)
    add(t, "caf\u00e9.txt", b"latin")
    add(t, "old.txt", b"o", mtime=-1)
)PY";

// Each test gets a fresh copy of the mixed tar, already indexed, with the root as the directory
// shown.
class ArchiveModelTar : public ::testing::Test {
 protected:
  void SetUp() override {
    archivePath = dir / "mixed.tar";
    ASSERT_EQ(test::runScriptIn(dir.path(), kTarScript, {archivePath}), 0);
    // Comes after the script because writing the archive would change its time again. The model
    // gives times in milliseconds, so this one appears as 1234567890000 in the ".." row of a
    // top-level directory.
    setTime(archivePath, 1234567890);
    run = test::indexArchiveFile(model, archivePath);
  }

  TempDir dir;
  std::string archivePath;
  ArchiveFileSystemModel model;
  // What the indexing run reported; complete tells whether the archive was read to its end without
  // an error.
  test::IndexRun run;
};

TEST_F(ArchiveModelTar, EachDirectoryListsExactlyItsMembers) {
  // The members that are left out do not make the run incomplete.
  EXPECT_TRUE(run.complete);
  EXPECT_EQ(model.path(), wxString::FromUTF8(archivePath));
  // "../evil.txt" and "docs/../../evil2.txt" lead above the root and are dropped, not moved into
  // it. "/abs/x.txt" loses its leading slash and implies the directory "abs", "./link" becomes
  // "link", and the two dup.txt members share one row.
  EXPECT_EQ(names(model), (Names{"abs/", "caf\xc3\xa9.txt", "data/", "docs/", "dup.txt", "early",
                                 "late", "link", "old.txt", "pipe", "same", "same/"}));
  ASSERT_TRUE(model.load("docs"));
  EXPECT_EQ(model.path(), wxString::FromUTF8(archivePath + "/docs"));
  EXPECT_EQ(names(model), Names{"sub/"});
  ASSERT_TRUE(model.load("docs/sub"));
  EXPECT_EQ(names(model), Names{"a.txt"});
  ASSERT_TRUE(model.load("data"));
  EXPECT_EQ(names(model), Names{"file.bin"});
  ASSERT_TRUE(model.load("abs"));
  EXPECT_EQ(names(model), Names{"x.txt"});
  // The name stands for both a file and a directory; load() finds the directory, which has no
  // members of its own.
  ASSERT_TRUE(model.load("same"));
  EXPECT_TRUE(names(model).empty());
  // Nothing escaped above the root.
  for (const ArchiveItem& item : model.itemsUnder(""))
    EXPECT_EQ(item.path.Find("evil"), wxNOT_FOUND) << item.path;
}

TEST_F(ArchiveModelTar, RowsCarrySizesTimesOwnersAndLinkFacts) {
  auto rows = rowsByName(model);
  // An implied directory completed by its two own entries: their texts and the last
  // recorded time, in one row.
  const FileEntry& docs = rows["docs/"];
  // The second entry for docs supplies the time, 1100000001 seconds. It has no owner or group, and
  // that does not erase "bob" and "wheel" from the first.
  EXPECT_EQ(docs.modified, 1100000001000);
  EXPECT_EQ(docs.permissions, "drwxr-x---");
  EXPECT_EQ(docs.owner, "bob");
  EXPECT_EQ(docs.group, "wheel");
  EXPECT_EQ(docs.size, 0u);

  // A hard link takes its size from the target as known when the link is met. "early" comes before
  // data/file.bin and stays at 0. "late" comes after it, and its target "./data/file.bin" is
  // matched without the "./", which gives 5.
  EXPECT_EQ(rows["early"].size, 0u);  // listed before its target
  EXPECT_EQ(rows["late"].size, 5u);   // after it
  // Hard links are shown as ordinary files: only symbolic links set isLink and carry a target.
  for (const char* hard : {"early", "late"}) {
    EXPECT_FALSE(rows[hard].isLink);
    EXPECT_TRUE(rows[hard].linkTarget.empty());
  }
  EXPECT_TRUE(rows["link"].isLink);
  EXPECT_EQ(rows["link"].linkTarget, "data/file.bin");
  EXPECT_EQ(rows["link"].permissions, "lrwxrwxrwx");

  EXPECT_EQ(rows["dup.txt"].size, 1u);  // the first of two members wins
  EXPECT_EQ(rows["same"].size, 4u);
  EXPECT_TRUE(rows["pipe"].notViewable);
  EXPECT_EQ(rows["pipe"].permissions, "prw-r--r--");
  // The tar holds the name with the single ISO 8859-1 byte E9; the row has it as proper text,
  // which is C3 A9 in UTF-8. The 5 is the length of the data "latin".
  EXPECT_EQ(rows["caf\xc3\xa9.txt"].size, 5u);
  EXPECT_EQ(rows["caf\xc3\xa9.txt"].extension, "txt");
  // The member's time is -1, one second before the epoch, and is reported as unknown instead of as
  // a negative time.
  EXPECT_EQ(rows["old.txt"].modified, kUnknownTime);
  EXPECT_EQ(rows["dup.txt"].modified, 1000000000000);
  EXPECT_EQ(rows["dup.txt"].permissions, "-rw-r--r--");

  ASSERT_TRUE(model.load("docs"));
  // Copied by value, because the map returned by rowsByName is gone at the end of the statement.
  const FileEntry sub = rowsByName(model)["sub/"];
  EXPECT_EQ(sub.modified, kUnknownTime);  // implied only
  EXPECT_TRUE(sub.permissions.empty());
  EXPECT_TRUE(sub.owner.empty());
  ASSERT_TRUE(model.load("docs/sub"));
  const FileEntry a = rowsByName(model)["a.txt"];
  EXPECT_EQ(a.size, 3u);
  EXPECT_EQ(a.owner, "alice");
  EXPECT_EQ(a.group, "staff");
}

// The ".." row takes its facts from one of three places, depending on the depth of the directory
// shown: the file system directory around the archive, the archive file, or a row of the index.
TEST_F(ArchiveModelTar, TheParentRowDescribesWhereItLeads) {
  // At the root: the directory that holds the archive.
  FileEntry holder;
  // Reads the facts of the real directory from disk, to compare with what the model put into its
  // ".." row.
  fillEntryFacts(wxString::FromUTF8(dir.path()), holder);
  ASSERT_TRUE(model.entry(0).isParent);
  EXPECT_EQ(model.entry(0).modified, holder.modified);
  EXPECT_EQ(model.entry(0).owner, holder.owner);
  EXPECT_TRUE(model.entry(0).isDirectory);

  // In a top-level directory: the archive file itself.
  ASSERT_TRUE(model.load("docs"));
  FileEntry file;
  fillEntryFacts(wxString::FromUTF8(archivePath), file);
  EXPECT_EQ(model.entry(0).modified, 1234567890000);
  EXPECT_EQ(model.entry(0).owner, file.owner);
  EXPECT_EQ(model.entry(0).group, file.group);

  // Deeper: the parent directory's own row.
  ASSERT_TRUE(model.load("docs/sub"));
  // These are the values that the archive's own entries gave to docs, the same ones its row shows
  // at the root.
  EXPECT_EQ(model.entry(0).modified, 1100000001000);
  EXPECT_EQ(model.entry(0).permissions, "drwxr-x---");
  EXPECT_EQ(model.entry(0).owner, "bob");
  EXPECT_EQ(model.entry(0).size, 0u);
}

TEST_F(ArchiveModelTar, LoadAcceptsOnlyDirectoriesOfTheIndex) {
  // Trailing slashes are dropped before the lookup, so the current directory reads "docs/sub".
  ASSERT_TRUE(model.load("docs/sub///"));
  EXPECT_EQ(model.currentDir(), "docs/sub");
  EXPECT_EQ(model.parentPath(), "docs");
  // Row 99 does not exist, and an index past the last row gives the current directory. Row 1 is
  // the first one after "..".
  EXPECT_EQ(model.enterPath(99), "docs/sub");
  EXPECT_EQ(model.enterPath(1), "docs/sub/a.txt");

  const size_t before = model.rowCount();
  const wxString path = model.path();
  // Two files, an unknown name and a member that was rejected while indexing. A load that fails
  // must leave the directory, the rows and the path as they were, so that the view stays on
  // something valid.
  for (const char* missing : {"data/file.bin", "nowhere", "docs/sub/a.txt", "evil.txt"}) {
    EXPECT_FALSE(model.load(missing)) << missing;
    EXPECT_EQ(model.currentDir(), "docs/sub");
    EXPECT_EQ(model.rowCount(), before);
    EXPECT_EQ(model.path(), path);
  }
  ASSERT_TRUE(model.load("docs"));
  // The parent of a top-level directory is the root, written as an empty string. The root itself
  // also answers with an empty string, so parentPath() alone does not tell the two apart.
  EXPECT_TRUE(model.parentPath().empty());
  for (const char* root : {"/", "", "//"}) {
    ASSERT_TRUE(model.load(root)) << root;
    EXPECT_TRUE(model.currentDir().empty());
    EXPECT_TRUE(model.parentPath().empty());
    EXPECT_EQ(model.path(), wxString::FromUTF8(archivePath));
  }
}

// Runs keys 0 to 3 in both directions. The ".." row is not part of the sorting, so even a
// descending order must not carry it to the end.
TEST_F(ArchiveModelTar, SortingKeepsTheParentRowFirst) {
  for (int key = 0; key < 4; ++key) {
    for (bool ascending : {true, false}) {
      model.setSort(key, ascending);
      EXPECT_TRUE(model.entry(0).isParent) << key << ascending;
      EXPECT_EQ(model.sortKey(), key);
    }
  }
  model.setSort(2, false);
  ASSERT_TRUE(model.load("docs/sub"));  // the order survives a change of directory
  EXPECT_TRUE(model.entry(0).isParent);
  EXPECT_EQ(model.sortKey(), 2);
  EXPECT_FALSE(model.sortAscending());
}

TEST_F(ArchiveModelTar, ItemsUnderCoverTheTreeBelowADirectoryOnly) {
  // The result is sorted here, so these checks are about which items are returned and not about
  // their order.
  auto paths = [&](const char* dirPath) {
    std::vector<std::string> out;
    for (const ArchiveItem& item : model.itemsUnder(dirPath))
      out.push_back(item.path.utf8_string() + (item.isDirectory ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
  };
  // The directory asked for is not among its own items, and a trailing slash makes no difference.
  EXPECT_EQ(paths("docs"), (Names{"docs/sub/", "docs/sub/a.txt"}));
  EXPECT_EQ(paths("docs/"), paths("docs"));
  EXPECT_EQ(paths("data"), Names{"data/file.bin"});
  // The root gives the whole index, including directories such as "abs" and "docs/sub" that have
  // no entry of their own in the tar.
  EXPECT_EQ(paths(""), (Names{"abs/", "abs/x.txt", "caf\xc3\xa9.txt", "data/", "data/file.bin",
                              "docs/", "docs/sub/", "docs/sub/a.txt", "dup.txt", "early", "late",
                              "link", "old.txt", "pipe", "same", "same/"}));
  for (const ArchiveItem& item : model.itemsUnder("")) {
    if (item.path == "link") {
      EXPECT_TRUE(item.isLink);
      EXPECT_EQ(item.linkTarget, "data/file.bin");
    }
    // The item has the size found through the link target, the same 5 as the row.
    if (item.path == "late") {
      EXPECT_EQ(item.size, 5);
    }
  }
}

// Hard links and repeated members find their path exactly, names outside ASCII included:
// the first member of a path is shown, and a link takes the size its target had last.
TEST(ArchiveModelLinks, HardLinksAndRepeatsMatchPathsOutsideAscii) {
  // The order of the members decides the sizes. h1 is met after the 5-byte member and h2 after the
  // 3-byte one of the same path, so they get 5 and 3. h3 spells the "ä" as "a" with a combining
  // mark and finds no target. "u/a.bin" has the plain letters, and its size of 1 must not turn up
  // in any of the three links.
  TempDir dir;
  const std::string path = dir / "links.tar";
  ASSERT_EQ(test::runScriptIn(dir.path(), R"PY(
import io, sys, tarfile
def add(t, name, data=b"", link=""):
    info = tarfile.TarInfo(name)
    info.type = tarfile.LNKTYPE if link else tarfile.REGTYPE
    info.linkname = link
    info.size = len(data)
    t.addfile(info, io.BytesIO(data) if data else None)
with tarfile.open(sys.argv[1], "w", format=tarfile.GNU_FORMAT, encoding="utf-8") as t:
    add(t, "\u00fc/\u00e4.bin", b"12345")
    add(t, "h1", link="\u00fc/\u00e4.bin")
    add(t, "\u00fc/\u00e4.bin", b"123")
    add(t, "h2", link="\u00fc/\u00e4.bin")
    add(t, "h3", link="\u00fc/a\u0308.bin")
    add(t, "u/a.bin", b"1")
)PY",
                              {path}),
            0);
  ArchiveFileSystemModel model;
  test::indexArchiveFile(model, path);
  auto rows = rowsByName(model);
  EXPECT_EQ(rows["h1"].size, 5u);
  EXPECT_EQ(rows["h2"].size, 3u);
  EXPECT_EQ(rows["h3"].size, 0u);  // another spelling is another path
  ASSERT_TRUE(model.load(wxString::FromUTF8("\xc3\xbc")));
  rows = rowsByName(model);
  // Two members of one path make one row, and it keeps the 5 bytes of the first, although h2 took
  // the size of the second.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows["\xc3\xa4.bin"].size, 5u);
}

TEST(ArchiveModel, SiblingsSharingAPrefixStayApartInItemsUnder) {
  ArchiveFileSystemModel model;
  // Starts an index for a location without opening a file; the members are then added by hand.
  model.resetIndex(ArchiveLocation("/x.tar"));
  // "doc-x" and "doc.d" sort between "doc" and "doc/", "doc0" after everything below "doc".
  for (const char* path :
       {"doc/a", "docs/b", "doc.txt", "doc/sub/c", "doc-x/d", "doc.d/e", "doc0/f", "doc/z/g"})
    model.addMember(path, false, 1, kUnknownTime, "", "", "", false, "", false);
  // Closes the index once the last member is in; the queries below come after it.
  model.finishIndex();
  std::vector<wxString> paths;
  for (const ArchiveItem& item : model.itemsUnder("doc")) paths.push_back(item.path);
  // The visitor hands out the same items in the same order.
  std::vector<wxString> visited;
  model.forEachItemUnder("doc",
                         [&visited](const ArchiveItem& item) { visited.push_back(item.path); });
  // Compared before the sort below, so that it checks the order of the two results as well as
  // their contents.
  EXPECT_EQ(visited, paths);
  std::sort(paths.begin(), paths.end());
  // "doc/sub" and "doc/z" were never added; they exist because members lie below them. In byte
  // order "-" (2D) and "." (2E) come before "/" (2F) and "0" (30) after it, so a search for the
  // bare prefix "doc" would also take in the neighbours.
  EXPECT_EQ(paths, (std::vector<wxString>{"doc/a", "doc/sub", "doc/sub/c", "doc/z", "doc/z/g"}));
}

TEST(ArchiveModel, ANewModelIsEmptyAndCanOnlyCopyOut) {
  ArchiveFileSystemModel model;
  EXPECT_TRUE(model.path().empty());
  // Without a location there is not even a ".." row, and the load of the root on the next line
  // fails as well.
  EXPECT_EQ(model.rowCount(), 0u);
  EXPECT_FALSE(model.load(""));
  EXPECT_FALSE(model.appliesFilters());
  const ModelCapabilities caps = model.capabilities();
  EXPECT_TRUE(caps.copyOut);
  // Nothing inside an archive can be changed through this model, so the four writing capabilities
  // must be off.
  EXPECT_FALSE(caps.remove || caps.modify || caps.create || caps.acceptNew);
}

// ZIP archives from Unix (permission bits, a symbolic link, times in the extra field) and
// from Windows (no permission bits, DOS times, directories only implied).
TEST(ArchiveModelZip, UnixAndWindowsZipsListTheirMembers) {
  test::SavedEnv savedZone{"TZ"};
  // The DOS time in a ZIP has no zone and is read as local time, so the zone is fixed before any
  // archive is read.
  setenv("TZ", "UTC", 1);
  tzset();
  TempDir dir;
  const std::string a = dir.writeFile("tree/top/a.txt", "hello");
  const std::string b = dir.writeFile("tree/top/deep/b.bin", std::string(3000, 'b'));
  // A mode that differs from the one of a.txt shows that the permissions come from the archive
  // entry.
  ASSERT_EQ(chmod(b.c_str(), 0600), 0);
  ASSERT_EQ(symlink("a.txt", (dir / "tree/top/ln").c_str()), 0);
  setTime(a, 1500000000);
  setTime(b, 1500000100);
  // "-y" stores the symbolic link itself; without it zip would follow the link and store a second
  // copy of a.txt.
  ASSERT_EQ(test::runToolIn(dir / "tree", {"zip", "-r", "-y", "../unix.zip", "top"}), 0);

  ASSERT_EQ(test::runScriptIn(dir.path(), R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, data in (("top/a.txt", b"hello"), ("top/deep/b.bin", b"b" * 3000)):
        info = zipfile.ZipInfo(name, date_time=(2020, 1, 2, 3, 4, 6))
        info.create_system = 0
        info.external_attr = 0
        z.writestr(info, data)
)PY",
                              {dir / "windows.zip"}),
            0);

  for (const char* zip : {"unix.zip", "windows.zip"}) {
    SCOPED_TRACE(zip);
    const bool unix = std::string(zip) == "unix.zip";
    ArchiveFileSystemModel model;
    EXPECT_TRUE(test::indexArchiveFile(model, dir / zip).complete);
    EXPECT_EQ(names(model), Names{"top/"});
    ASSERT_TRUE(model.load("top"));
    // The script writes no link into windows.zip, so "ln" is expected in unix.zip alone.
    EXPECT_EQ(names(model), unix ? (Names{"a.txt", "deep/", "ln"}) : (Names{"a.txt", "deep/"}));
    auto rows = rowsByName(model);
    EXPECT_EQ(rows["a.txt"].size, 5u);
    // unix.zip gives back the file's own time of 1500000000 seconds. windows.zip has only the DOS
    // time 2020-01-02 03:04:06, which is 1577934246 seconds in UTC.
    EXPECT_EQ(rows["a.txt"].modified, unix ? 1500000000000 : 1577934246000);
    // For windows.zip it is enough that some permission text is there; its exact value is checked
    // only for the Unix archive.
    EXPECT_FALSE(rows["a.txt"].permissions.empty());
    if (unix) {
      EXPECT_EQ(rows["a.txt"].permissions, "-rw-r--r--");
      EXPECT_TRUE(rows["ln"].isLink);
      EXPECT_EQ(rows["ln"].linkTarget, "a.txt");
    } else {
      EXPECT_EQ(rows["deep/"].modified, kUnknownTime);  // implied by its member
    }
    ASSERT_TRUE(model.load("top/deep"));
    rows = rowsByName(model);
    EXPECT_EQ(rows["b.bin"].size, 3000u);
    if (unix) {
      EXPECT_EQ(rows["b.bin"].permissions, "-rw-------");
    }
  }
}

// The same tree through every compressor and container the system's tools make.
TEST(ArchiveModelFormats, EveryFormatListsTheSameTree) {
  TempDir dir;
  dir.writeFile("tree/r.txt", "root");
  dir.writeFile("tree/d/x.txt", std::string(20000, 'x'));
  // An empty directory has no members that could imply it, so it is listed only if its own entry
  // is read.
  dir.makeDir("tree/d/empty");
  const std::string tree = dir / "tree";
  struct Format {
    const char* file;
    std::vector<std::string> command;
  };
  // The commands run inside "tree" and write to its parent, so that the archive does not become
  // part of its own input.
  const Format formats[] = {
      {"t.tar", {"tar", "cf", "../t.tar", "r.txt", "d"}},
      {"t.tar.gz", {"tar", "czf", "../t.tar.gz", "r.txt", "d"}},
      {"t.tar.bz2", {"tar", "cjf", "../t.tar.bz2", "r.txt", "d"}},
      {"t.tar.xz", {"tar", "cJf", "../t.tar.xz", "r.txt", "d"}},
      {"t.tar.zst", {"tar", "--zstd", "-cf", "../t.tar.zst", "r.txt", "d"}},
      {"t.zip", {"zip", "-r", "../t.zip", "r.txt", "d"}},
      {"t.7z", {"7z", "a", "../t.7z", "r.txt", "d"}},
  };
  for (const Format& format : formats) {
    SCOPED_TRACE(format.file);
    ASSERT_EQ(test::runToolIn(tree, format.command), 0);
    ArchiveFileSystemModel model;
    EXPECT_TRUE(test::indexArchiveFile(model, dir / format.file).complete);
    EXPECT_EQ(names(model), (Names{"d/", "r.txt"}));
    EXPECT_EQ(rowsByName(model)["r.txt"].size, 4u);
    ASSERT_TRUE(model.load("d"));
    EXPECT_EQ(names(model), (Names{"empty/", "x.txt"}));
    EXPECT_EQ(rowsByName(model)["x.txt"].size, 20000u);
    // The load succeeds although nothing lies below the directory, and names() is empty because it
    // leaves out the ".." row.
    ASSERT_TRUE(model.load("d/empty"));
    EXPECT_TRUE(names(model).empty());
  }
}

TEST(ArchiveModelDamage, EmptyTruncatedAndFakeArchivesListWhatCanBeRead) {
  TempDir dir;
  // With /dev/null as the list of files, tar writes a valid archive without members. That counts
  // as complete and shows only the ".." row.
  ASSERT_EQ(test::runToolIn(dir.path(), {"tar", "cf", "empty.tar", "--files-from", "/dev/null"}),
            0);
  ArchiveFileSystemModel empty;
  EXPECT_TRUE(test::indexArchiveFile(empty, dir / "empty.tar").complete);
  EXPECT_EQ(empty.rowCount(), 1u);
  EXPECT_TRUE(empty.entry(0).isParent);

  for (int i = 0; i < 6; ++i)
    dir.writeFile("tree/f" + std::to_string(i) + ".bin",
                  std::string(100000, static_cast<char>('a' + i)));
  ASSERT_EQ(test::runToolIn(dir / "tree", {"tar", "cf", "../full.tar", "f0.bin", "f1.bin", "f2.bin",
                                           "f3.bin", "f4.bin", "f5.bin"}),
            0);
  std::string bytes = test::readFile(dir / "full.tar");
  // A member takes 512 bytes of header and 100000 bytes of data padded to 100352, so 100864 in
  // all. Half of the six-member file ends shortly after three of them, inside the data of f3.bin.
  // Four headers are intact at most, which gives the upper bound of 4 rows below.
  bytes.resize(bytes.size() / 2);
  const std::string cut = dir.writeFile("cut.tar", bytes);
  ArchiveFileSystemModel truncated;
  test::indexArchiveFile(truncated, cut);  // ends at the cut, however the library reports it
  const Names seen = names(truncated);
  EXPECT_GE(seen.size(), 2u);
  EXPECT_LE(seen.size(), 4u);
  EXPECT_EQ(seen.front(), "f0.bin");

  // The four bytes are the signature of a ZIP local header, so the file looks like a ZIP until the
  // filler after it is read. The run must end as incomplete with no members listed.
  const std::string fake =
      dir.writeFile("fake.zip", std::string("PK\x03\x04", 4) + std::string(300, 'z'));
  ArchiveFileSystemModel faked;
  EXPECT_FALSE(test::indexArchiveFile(faked, fake).complete);
  EXPECT_EQ(faked.rowCount(), 1u);
}

TEST(ArchiveModelNested, AZipInsideATarGzListsFromItsBytes) {
  TempDir dir;
  dir.writeFile("inner/in/file.txt", "inside");
  dir.writeFile("outer/readme", "r");
  ASSERT_EQ(test::runToolIn(dir / "inner", {"zip", "-r", "../outer/nested.zip", "in"}), 0);
  ASSERT_EQ(
      test::runToolIn(dir / "outer", {"tar", "czf", "../outer.tar.gz", "nested.zip", "readme"}), 0);

  ArchiveFileSystemModel outer;
  ASSERT_TRUE(test::indexArchiveFile(outer, dir / "outer.tar.gz").complete);
  EXPECT_EQ(names(outer), (Names{"nested.zip", "readme"}));
  // The row of the nested archive shows the size of the ZIP file itself, not of what is packed
  // inside it.
  EXPECT_EQ(rowsByName(outer)["nested.zip"].size, test::readFile(dir / "outer/nested.zip").size());

  // The member's bytes, taken from the outer archive, read as an archive of their own.
  auto zipBytes = std::make_shared<std::string>();
  {
    // The reader takes its bytes from this input, so the input must outlive the handle. The handle
    // is freed at the end of the block, before the input is destroyed.
    std::unique_ptr<ArchiveInput> file = FileInput::open(wxString::FromUTF8(dir / "outer.tar.gz"));
    archive* handle = openArchiveReader(*file);
    ASSERT_NE(handle, nullptr);
    archive_entry* entry = nullptr;
    while (archive_read_next_header(handle, &entry) == ARCHIVE_OK) {
      // Names are normalised before the comparison, so a member stored as "./nested.zip" would be
      // found too.
      if (normalizeMemberPath(archiveEntryPath(entry)) != "nested.zip") continue;
      char buffer[4096];
      la_ssize_t got = 0;
      // archive_read_data returns 0 at the end of the member and a negative value on an error, and
      // the loop ends on both.
      while ((got = archive_read_data(handle, buffer, sizeof buffer)) > 0)
        zipBytes->append(buffer, got);
      break;
    }
    archive_read_free(handle);
  }
  std::unique_ptr<ArchiveInput> memory = MemoryInput::open(zipBytes);
  // The input is only bytes in memory and has no path, so the location supplies the one that
  // path() shows.
  const ArchiveLocation location =
      ArchiveLocation(wxString::FromUTF8(dir / "outer.tar.gz")).child("nested.zip");
  ArchiveFileSystemModel inner;
  ASSERT_TRUE(test::indexArchive(inner, *memory, location).complete);
  EXPECT_EQ(inner.path(), wxString::FromUTF8(dir / "outer.tar.gz/nested.zip"));
  EXPECT_EQ(names(inner), Names{"in/"});
  EXPECT_EQ(inner.entry(0).modified, kUnknownTime);  // the root of a nested archive
  EXPECT_TRUE(inner.entry(0).owner.empty());
  ASSERT_TRUE(inner.load("in"));
  EXPECT_EQ(inner.path(), wxString::FromUTF8(dir / "outer.tar.gz/nested.zip/in"));
  EXPECT_EQ(rowsByName(inner)["file.txt"].size, 6u);
}

// A first batch of exactly the first row, then the rest; a staged model that applies the
// batches lists what the finished index lists.
TEST(ArchiveModelDelta, BatchesReachAStagedListingThatMatchesTheFinishedOne) {
  TempDir dir;
  dir.writeFile("tree/first.txt", "1");
  dir.writeFile("tree/d/e/f.txt", "22");
  dir.writeFile("tree/d/g.txt", "333");
  ASSERT_EQ(test::runToolIn(dir / "tree", {"tar", "cf", "../t.tar", "first.txt", "d"}), 0);

  ArchiveFileSystemModel finished;
  const test::IndexRun run = test::indexArchiveFile(finished, dir / "t.tar", true);
  ASSERT_TRUE(run.complete);
  ASSERT_GE(run.batches.size(), 2u);
  // A view can show something as soon as the first member is read, because its row is not held
  // back for a fuller batch.
  ASSERT_EQ(run.batches[0].size(), 1u);
  EXPECT_EQ(run.batches[0][0].entry.name, "first.txt");
  EXPECT_TRUE(run.batches[0][0].parentDir.empty());
  size_t rows = 0;
  for (const auto& batch : run.batches) rows += batch.size();
  // The sum over the batches would exceed 5 if a directory were sent again with its later members.
  EXPECT_EQ(rows, 5u);  // first.txt, d, e, f.txt, g.txt: each row once

  ArchiveFileSystemModel staged;
  // Setting the location is enough to show the root with its ".." row, before any member is known.
  staged.setLocation(ArchiveLocation(wxString::FromUTF8(dir / "t.tar")));
  EXPECT_EQ(staged.path(), wxString::FromUTF8(dir / "t.tar"));
  EXPECT_EQ(staged.rowCount(), 1u);
  // An empty batch is valid and changes nothing.
  staged.applyDelta({});
  EXPECT_EQ(staged.rowCount(), 1u);
  // The batches are applied in the order in which they arrived, and no finishIndex call follows
  // before the directories are loaded.
  for (const auto& batch : run.batches) staged.applyDelta(batch);
  for (const char* d : {"", "d", "d/e"}) {
    ASSERT_TRUE(staged.load(d)) << d;
    ASSERT_TRUE(finished.load(d)) << d;
    EXPECT_EQ(names(staged), names(finished)) << d;
    EXPECT_EQ(staged.path(), finished.path());
  }
}

TEST(ArchiveModelDelta, ADirectoryRowCanBeEnteredBeforeItsEntriesArrive) {
  ArchiveFileSystemModel staged;
  staged.setLocation(ArchiveLocation("/x.tar"));
  // parentDir is left empty, which places the row at the root.
  DeltaItem dirRow;
  dirRow.entry.name = "d";
  dirRow.entry.isDirectory = true;
  staged.applyDelta({dirRow});
  EXPECT_EQ(names(staged), Names{"d/"});
  ASSERT_TRUE(staged.load("d"));
  // Only the ".." row is there so far, but the directory is already the one shown.
  EXPECT_EQ(staged.rowCount(), 1u);
  EXPECT_EQ(staged.path(), "/x.tar/d");

  DeltaItem file;
  file.parentDir = "d";
  file.entry.name = "late.txt";
  // The new row belongs to the directory shown now, so it appears without another load().
  staged.applyDelta({file});
  EXPECT_EQ(names(staged), Names{"late.txt"});
}

}  // namespace
}  // namespace tsl
