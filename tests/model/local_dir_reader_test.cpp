/*
 * Checks how a local directory is read into FileEntry rows: the parent row comes first, then one
 * row for each name, filled as a lookup of that name alone would fill it. The tests make real
 * files, links, a pipe and modes in a temporary directory and compare what comes back. They also
 * fix what callers can rely on when a listing is cancelled or fails: the result is false and the
 * output vector keeps its old rows. The last tests cover loading a single entry and finding the
 * parent of a path.
 */
#include "model/local_dir_reader.h"

#include "core/paths.h"
#include "core/text.h"
#include "platform/file_status.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace tsl {
namespace {

using test::TempDir;

// The pointer leads into the vector, so it holds only while entries is not changed; a missing name
// gives null.
const FileEntry* findEntry(const std::vector<FileEntry>& entries, const wxString& name) {
  for (const auto& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

// Uses EXPECT throughout, so one run reports all differing fields of an entry. A field without a
// line here is not compared.
void expectSameEntry(const FileEntry& a, const FileEntry& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.extension, b.extension) << a.name;
  EXPECT_EQ(a.permissions, b.permissions) << a.name;
  EXPECT_EQ(a.owner, b.owner) << a.name;
  EXPECT_EQ(a.group, b.group) << a.name;
  EXPECT_EQ(a.hasPosixFacts, b.hasPosixFacts) << a.name;
  EXPECT_EQ(a.posixWords, b.posixWords) << a.name;
  EXPECT_EQ(a.linkCount, b.linkCount) << a.name;
  EXPECT_EQ(a.attributes, b.attributes) << a.name;
  EXPECT_EQ(a.isDirectory, b.isDirectory) << a.name;
  EXPECT_EQ(a.isLink, b.isLink) << a.name;
  EXPECT_EQ(a.notViewable, b.notViewable) << a.name;
  EXPECT_EQ(a.linkTarget, b.linkTarget) << a.name;
  EXPECT_EQ(a.isBrokenLink, b.isBrokenLink) << a.name;
  EXPECT_EQ(a.isParent, b.isParent) << a.name;
  EXPECT_EQ(a.size, b.size) << a.name;
  EXPECT_EQ(a.modified, b.modified) << a.name;
  EXPECT_EQ(a.identity, b.identity) << a.name;
}

TEST(ListDirectory, EmptyDirectoryHasOnlyTheParentRow) {
  TempDir dir;
  const wxString path = fromFileName(dir.makeDir("empty"));
  std::vector<FileEntry> entries;
  ASSERT_TRUE(listDirectory(path, &entries, {}));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "..");
  EXPECT_TRUE(entries[0].isParent);
  EXPECT_TRUE(entries[0].isDirectory);
  // The row stands for the directory above the listed one, so its identity is the hash of that
  // path, not of "..".
  EXPECT_EQ(entries[0].identity, pathIdentityHash(fromFileName(dir.path())));
}

TEST(ListDirectory, ParentRowOfTheRootDescribesTheRootItself) {
  std::vector<FileEntry> entries;
  ASSERT_TRUE(listDirectory("/", &entries, {}));
  ASSERT_FALSE(entries.empty());
  EXPECT_TRUE(entries[0].isParent);
  EXPECT_EQ(entries[0].identity, pathIdentityHash("/"));
  EXPECT_EQ(findEntry(entries, ".."), &entries[0]);
  // Needs a /tmp on the machine that runs the test.
  EXPECT_NE(findEntry(entries, "tmp"), nullptr);
}

TEST(ListDirectory, FillsEveryEntryExactlyAsASingleLookupWould) {
  TempDir dir;
  dir.writeFile("Photo.JPG", "12345");
  dir.writeFile(".hidden", "x");
  dir.writeFile("a.tar.gz");
  dir.writeFile("trailing.");
  dir.makeDir("dir.d");
  ASSERT_EQ(::symlink("Photo.JPG", (dir / "to-file.lnk").c_str()), 0);
  ASSERT_EQ(::symlink("dir.d", (dir / "to-dir.x").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir / "dangling").c_str()), 0);
  // Opening a pipe for reading can wait for a writer without end, which is why its row has to be
  // marked as not viewable.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((dir / "a.tar.gz").c_str(), 04751), 0);
  const std::string invalid = "caf\xe9.txt";
  dir.writeFile(invalid, "abc");

  const wxString path = fromFileName(dir.path());
  std::vector<FileEntry> entries;
  ASSERT_TRUE(listDirectory(path, &entries, {}));
  // The parent row, four files, one directory, three links, the pipe and the name with the invalid
  // byte.
  ASSERT_EQ(entries.size(), 11u);

  // Starts at 1 because row 0 is the parent row, which is not one of the names made above.
  for (size_t i = 1; i < entries.size(); ++i) {
    FileEntry single;
    fillListedEntry(path, entries[i].name, single);
    expectSameEntry(entries[i], single);
  }

  // The extension is the lower-cased text after the last dot: "a.tar.gz" gives "gz". A leading or
  // trailing dot gives none, and neither does a directory or a link to one. A link to a file uses
  // its own name, so "to-file.lnk" gives "lnk" and not "jpg".
  const struct {
    const char* name;
    const char* extension;
    bool directory;
    bool link;
    bool broken;
  } expected[] = {
      {"Photo.JPG", "jpg", false, false, false}, {".hidden", "", false, false, false},
      {"a.tar.gz", "gz", false, false, false},   {"trailing.", "", false, false, false},
      {"dir.d", "", true, false, false},         {"to-file.lnk", "lnk", false, true, false},
      {"to-dir.x", "", true, true, false},       {"dangling", "", false, true, true},
  };
  for (const auto& x : expected) {
    const FileEntry* e = findEntry(entries, x.name);
    ASSERT_NE(e, nullptr) << x.name;
    EXPECT_EQ(e->extension, x.extension) << x.name;
    EXPECT_EQ(e->isDirectory, x.directory) << x.name;
    EXPECT_EQ(e->isLink, x.link) << x.name;
    EXPECT_EQ(e->isBrokenLink, x.broken) << x.name;
    EXPECT_TRUE(e->hasPosixFacts) << x.name;
    EXPECT_FALSE(e->isParent) << x.name;
  }
  EXPECT_EQ(findEntry(entries, "Photo.JPG")->size, 5u);
  EXPECT_EQ(findEntry(entries, "dangling")->linkTarget, "missing");
  EXPECT_EQ(findEntry(entries, ".hidden")->attributes & kAttrHidden, kAttrHidden);
  // In 04751 the set-user-ID bit turns the owner's x into s; 7, 5 and 1 then read rws, r-x and
  // --x.
  EXPECT_EQ(findEntry(entries, "a.tar.gz")->permissions, "-rwsr-x--x");
  EXPECT_TRUE(findEntry(entries, "pipe")->notViewable);

  const FileEntry* odd = findEntry(entries, fromFileName(invalid));
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(toFileName(odd->name), invalid);
  EXPECT_EQ(odd->size, 3u);
  EXPECT_EQ(odd->extension, "txt");
}

// Owner, group and permission texts are made once and shared by the entries, even when more
// distinct modes come by than are remembered at once.
TEST(ListDirectory, EntriesShareRepeatedTextsAndKeepEachRight) {
  TempDir dir;
  for (int i = 0; i < 36; ++i) {
    const std::string name = fmt::format("f{:02}", i);
    dir.writeFile(name, "x");
    // Gives twelve modes, 0400 to 0413, each on three files. The owner's read bit is in all of
    // them.
    ASSERT_EQ(::chmod((dir / name).c_str(), 0400 | (i % 12)), 0);
  }
  std::vector<FileEntry> entries;
  ASSERT_TRUE(listDirectory(fromFileName(dir.path()), &entries, {}));
  ASSERT_EQ(entries.size(), 37u);
  for (size_t i = 1; i < entries.size(); ++i) {
    const FileEntry& e = entries[i];
    // Makes the text again from the entry's own mode, so a remembered text handed to the wrong
    // entry shows up here.
    EXPECT_EQ(e.permissions, permissionText(e.posixWords[0])) << e.name;
    // Compares addresses, not contents: equal texts in separate strings would fail.
    EXPECT_EQ(&e.owner.str(), &entries[1].owner.str()) << e.name;
    EXPECT_EQ(&e.group.str(), &entries[1].group.str()) << e.name;
  }
  EXPECT_FALSE(entries[1].owner.empty());
}

TEST(ListDirectory, CancelFlagIsReadEverySixtyFourEntries) {
  // With the flag set before the start, 63 files are still listed in full while 64 are not, so a
  // short listing can succeed although it was cancelled.
  for (int count : {63, 64, 200}) {
    TempDir dir;
    for (int i = 0; i < count; ++i) dir.writeFile(fmt::format("f{}", i));
    auto cancelled = std::make_shared<JobControl>();
    cancelled->cancel = true;
    // One named row beforehand tells an output left alone from one that was cleared or partly
    // filled.
    std::vector<FileEntry> entries(1);
    entries[0].name = "kept";
    const bool listed = listDirectory(fromFileName(dir.path()), &entries, CancelToken(cancelled));
    EXPECT_EQ(listed, count < 64) << count;
    if (listed) {
      EXPECT_EQ(entries.size(), static_cast<size_t>(count) + 1);
    } else {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].name, "kept");
    }
  }
}

TEST(ListDirectory, FailureLeavesTheOutputUntouched) {
  TempDir dir;
  std::vector<FileEntry> entries(2);
  EXPECT_FALSE(listDirectory(fromFileName(dir / "missing"), &entries, {}));
  EXPECT_FALSE(listDirectory(fromFileName(dir.writeFile("file")), &entries, {}));
  EXPECT_FALSE(listDirectory("", &entries, {}));
  EXPECT_EQ(entries.size(), 2u);

  // Mode 0 does not keep root from reading, so this check has to run unprivileged. The outer
  // directory is opened up first, so that the locked one is what makes the listing fail.
  dir.openToEveryone();
  const std::string locked = dir.makeDir("locked");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  EXPECT_EQ(test::runAsUnprivileged([&] {
              std::vector<FileEntry> out(3);
              return !listDirectory(fromFileName(locked), &out, {}) && out.size() == 3 ? 0 : 1;
            }),
            0);
}

TEST(LoadEntry, ReportsOnlyNamesThatExist) {
  TempDir dir;
  const wxString path = fromFileName(dir.path());
  FileEntry entry;
  entry.name = "untouched";
  EXPECT_FALSE(loadEntry(path, "gone", entry));
  EXPECT_EQ(entry.name, "untouched");

  ASSERT_EQ(::symlink("nowhere", (dir / "broken").c_str()), 0);
  // The link itself decides whether the name exists, not its target, so a broken link loads while
  // "gone" does not.
  ASSERT_TRUE(loadEntry(path, "broken", entry));
  EXPECT_EQ(entry.name, "broken");
  EXPECT_TRUE(entry.isLink);
  EXPECT_TRUE(entry.isBrokenLink);
  EXPECT_EQ(entry.linkTarget, "nowhere");
}

// Works on the text alone, and repeated or trailing slashes count as one separator: "/a/b/" and
// "/a//b" both give "/a". "/", "name" and "" come back unchanged, so a loop that climbs upwards
// has to stop when the result equals its input, not only at "/".
TEST(ParentDirectory, DropsTheLastComponent) {
  const struct {
    const char* path;
    const char* parent;
  } cases[] = {
      {"/", "/"},  {"/a", "/"},      {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a//b", "/a"},
      {"//", "/"}, {"name", "name"}, {"a/b", "a"},   {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parentDirectory(c.path), wxString(c.parent)) << c.path;
}

}  // namespace
}  // namespace tsl
