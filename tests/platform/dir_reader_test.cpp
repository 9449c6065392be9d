/*
 * Tests reading a directory entry by entry and describing single paths. openDirReader hands back a
 * reader even when opening fails; isOpen and error tell the outcome, next fills a RawDirEntry
 * until it returns false, and retry can open a failed reader later. statEntry fills the same
 * structure for one path. The tests build real entries in a TempDir and compare kinds, sizes,
 * times and attribute bits, including what remains known when an entry's status cannot be read or
 * was not asked for.
 */
#include "platform/dir_reader.h"

#include "core/file_entry.h"
#include "core/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

namespace tsl {
namespace {

using test::TempDir;

// Reads a directory to its end and keys the entries by name, so a name returned twice fails the
// emplace check. The error is fetched after the loop, because next returns false both at the end
// and on a failure.
std::map<std::string, RawDirEntry> listAll(const std::string& dir, int* error = nullptr) {
  std::map<std::string, RawDirEntry> out;
  DirReaderPtr reader = openDirReader(dir);
  EXPECT_TRUE(reader->isOpen()) << dir << ": " << reader->error();
  RawDirEntry e;
  while (reader->next(e)) {
    EXPECT_FALSE(e.name.empty());
    EXPECT_TRUE(out.emplace(e.name, e).second) << "listed twice: " << e.name;
  }
  if (error) *error = reader->error();
  return out;
}

void setMtime(const std::string& path, time_t sec, long nsec) {
  const timespec times[2] = {{sec, nsec}, {sec, nsec}};
  // Without the no-follow flag, a link's target would get the time instead of the link. An ASSERT
  // leaves only this helper, not the calling test.
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

TEST(DirReader, ListsEveryKindOfEntryWithItsFacts) {
  TempDir t;
  const std::string file = t.writeFile("file.txt", "12345");
  setMtime(file, 1700000000, 123456789);
  t.makeDir("sub");
  t.writeFile(".hidden", "x");
  const std::string ro = t.writeFile("readonly", "");
  chmod(ro.c_str(), 0444);
  ASSERT_EQ(0, symlink("sub", (t / "dirlink").c_str()));
  ASSERT_EQ(0, symlink("nowhere", (t / "dangling").c_str()));
  ASSERT_EQ(0, mkfifo((t / "fifo").c_str(), 0600));
  ASSERT_EQ(0, link(file.c_str(), (t / "hard").c_str()));

  int error = -1;
  auto all = listAll(t.path(), &error);
  EXPECT_EQ(0, error);
  // Six names made directly plus the two links made from file.txt and sub would miss one: the
  // eight are file.txt, sub, .hidden, readonly, dirlink, dangling, fifo and hard. The entries .
  // and .. are not listed.
  ASSERT_EQ(8u, all.size());

  const RawDirEntry& f = all["file.txt"];
  EXPECT_TRUE(f.hasStatus);
  EXPECT_FALSE(f.isDirectory || f.isLink || f.isSpecial || f.isHidden);
  EXPECT_EQ(5u, f.size);
  // Nanoseconds since the epoch: 1700000000 seconds times 1000000000, plus 123456789.
  EXPECT_EQ(1700000000123456789LL, f.mtime);
  EXPECT_EQ(0u, f.attributes);
  // The second name, hard, shares the inode, so both entries show a count of 2.
  EXPECT_EQ(2u, f.linkCount);
  EXPECT_EQ(f.inode, all["hard"].inode);

  const RawDirEntry& d = all["sub"];
  EXPECT_TRUE(d.isDirectory);
  // A directory's size is given as 0, whatever the file system stores for it.
  EXPECT_EQ(0u, d.size);
  EXPECT_EQ(kAttrDirectory, d.attributes);

  EXPECT_TRUE(all[".hidden"].isHidden);
  EXPECT_EQ(kAttrHidden, all[".hidden"].attributes);
  EXPECT_EQ(kAttrReadOnly, all["readonly"].attributes);

  // A link to a directory is a link, not a directory, yet carries the directory bit.
  const RawDirEntry& dl = all["dirlink"];
  EXPECT_TRUE(dl.isLink);
  EXPECT_FALSE(dl.isDirectory);
  EXPECT_EQ(kAttrDirectory | kAttrReparsePoint, dl.attributes);
  EXPECT_EQ(kReparseTagSymlink, dl.reparseTag);
  EXPECT_EQ(0u, dl.size);

  const RawDirEntry& dg = all["dangling"];
  EXPECT_TRUE(dg.isLink);
  EXPECT_EQ(kAttrReparsePoint, dg.attributes);
  EXPECT_EQ(7u, dg.size);  // a link's own size: the length of its target text

  EXPECT_TRUE(all["fifo"].isSpecial);
  EXPECT_FALSE(all["fifo"].isDirectory);
}

TEST(DirReader, NamesThatAreNotUtf8OrHoldControlCharactersRoundTrip) {
  TempDir t;
  const std::string names[] = {"bad\xff\xfe", "\x80", "tab\there", "line\nbreak", "\x1b[31m"};
  // Each file holds its own name, so its size is the length of the name, 10 for the one with the
  // line break. The size check below relies on this.
  for (const std::string& n : names) t.writeFile(n, n);
  auto all = listAll(t.path());
  ASSERT_EQ(std::size(names), all.size());
  for (const std::string& n : names) {
    ASSERT_TRUE(all.count(n)) << "missing a name of " << n.size() << " bytes";
    const wxString shown = fromFileName(n);
    EXPECT_FALSE(shown.empty());
    // The shown text must lead back to the exact bytes, or an entry could be listed but not
    // opened.
    EXPECT_EQ(n, toFileName(shown));
    RawDirEntry e;
    ASSERT_TRUE(statEntry(t.path() + "/" + toFileName(shown), e, 0));
    EXPECT_EQ(n.size(), e.size) << "stat reached another file";
  }
}

TEST(DirReader, EmptyDirectoryEndsAtOnce) {
  TempDir t;
  DirReaderPtr reader = openDirReader(t.path());
  ASSERT_TRUE(reader->isOpen());
  RawDirEntry e;
  EXPECT_FALSE(reader->next(e));
  // Asking again after the end is allowed and neither restarts the listing nor sets an error.
  EXPECT_FALSE(reader->next(e));
  EXPECT_EQ(0, reader->error());
}

TEST(DirReader, BadDirectoriesFailWithTheirReason) {
  TempDir t;
  const std::string file = t.writeFile("plain");
  ASSERT_EQ(0, mkfifo((t / "fifo").c_str(), 0600));
  // One component of 5000 characters, beyond the 255 bytes that Linux allows for a name.
  const std::string tooLong = "/" + std::string(5000, 'a');
  // The length 2 keeps the zero byte. Cut off there, the path would name the existing temporary
  // directory and open without complaint.
  const std::string withNul = t.path() + std::string("\0x", 2);
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {"", ENOENT},  // never the working directory
      {t / "missing", ENOENT},
      {file, ENOTDIR},
      {t / "fifo", ENOTDIR},  // must not block
      {tooLong, ENAMETOOLONG},
      {withNul, EINVAL},
  };
  for (const auto& c : cases) {
    DirReaderPtr reader = openDirReader(c.path);
    EXPECT_FALSE(reader->isOpen()) << c.path;
    EXPECT_EQ(c.error, reader->error()) << c.path;
    RawDirEntry e;
    EXPECT_FALSE(reader->next(e));
    EXPECT_FALSE(dirOpenError(c.path).empty());
  }
  EXPECT_EQ("No such file or directory", dirOpenError(t / "missing"));
  EXPECT_TRUE(isNotDirectoryError(openDirReader(file)->error()));
  EXPECT_EQ("", dirOpenError(t.path()));
}

TEST(DirReader, RetryOpensOnlyAReaderThatFailed) {
  TempDir t;
  DirReaderPtr reader = openDirReader(t / "later");
  EXPECT_FALSE(reader->isOpen());
  EXPECT_FALSE(reader->retry());
  t.makeDir("later");
  t.writeFile("later/x");
  // The same reader object is used again, and its earlier error is cleared by the success.
  EXPECT_TRUE(reader->retry());
  EXPECT_EQ(0, reader->error());
  EXPECT_FALSE(reader->retry());  // already open: left as it is
  RawDirEntry e;
  ASSERT_TRUE(reader->next(e));
  EXPECT_EQ("x", e.name);
}

TEST(DirReader, PermissionsAreHonouredForAnUnprivilegedUser) {
  TempDir t;
  t.openToEveryone();
  const std::string closed = t.makeDir("closed");
  t.writeFile("closed/secret");
  // Set after the file inside is written; mode 0 then refuses even the listing.
  chmod(closed.c_str(), 0);
  // Readable but not searchable: names are known, their status is not.
  const std::string noSearch = t.makeDir("nosearch");
  t.writeFile("nosearch/name");
  t.makeDir("nosearch/dir");
  chmod(noSearch.c_str(), 0444);

  // Run without root's rights, which would pass over both modes. The numbers 1 to 7 tell which
  // check failed.
  const int rc = test::runAsUnprivileged([&] {
    DirReaderPtr reader = openDirReader(closed);
    if (reader->isOpen() || !isAccessDeniedError(reader->error())) return 1;
    if (dirOpenError(closed) != "Permission denied") return 2;
    DirReaderPtr partial = openDirReader(noSearch);
    if (!partial->isOpen()) return 3;
    RawDirEntry e;
    int seen = 0;
    while (partial->next(e)) {
      if (e.hasStatus) return 4;
      // The kind comes from the directory's own record, so it is known even though the entry
      // cannot be examined.
      if (e.name == "dir" && !e.isDirectory) return 5;
      if (e.name == "name" && (e.isDirectory || e.attributes != 0)) return 6;
      ++seen;
    }
    return seen == 2 ? 0 : 7;
  });
  EXPECT_EQ(0, rc);
}

TEST(StatEntry, DescribesOnePathWithoutItsName) {
  TempDir t;
  const std::string file = t.writeFile("f", "abc");
  ASSERT_EQ(0, symlink("f", (t / "link").c_str()));
  ASSERT_EQ(0, symlink("gone", (t / "dangling").c_str()));

  RawDirEntry e;
  // The last argument 1 follows a link to its target, here the three bytes of f; 0 describes the
  // link itself.
  ASSERT_TRUE(statEntry(t / "link", e, 1));
  EXPECT_TRUE(e.name.empty());
  EXPECT_FALSE(e.isLink);
  EXPECT_EQ(3u, e.size);
  EXPECT_EQ(1u, e.linkCount);

  ASSERT_TRUE(statEntry(t / "link", e, 0));
  EXPECT_TRUE(e.isLink);

  // Following fails when the target is missing, while the link itself can still be described.
  EXPECT_FALSE(statEntry(t / "dangling", e, 1));
  ASSERT_TRUE(statEntry(t / "dangling", e, 0));
  EXPECT_TRUE(e.isLink);

  ASSERT_TRUE(statEntry("/", e, 0));
  EXPECT_TRUE(e.isDirectory);
  EXPECT_FALSE(e.isHidden);
  EXPECT_FALSE(statEntry("", e, 0));
}

TEST(DirReader, TimesKeepNanosecondsAndSaturate) {
  EXPECT_EQ(0, toNanoseconds(0, 0));
  // One second before the epoch plus one nanosecond: -1000000000 + 1.
  EXPECT_EQ(-999999999, toNanoseconds(-1, 1));
  // Times 1000000000, this many seconds would overflow 64 bits, so the result stops at the limit
  // instead of wrapping to the other sign.
  EXPECT_EQ(INT64_MAX, toNanoseconds(INT64_MAX / 1000, 0));
  EXPECT_EQ(INT64_MIN, toNanoseconds(INT64_MIN / 1000, 0));
}

// A walk that reads only names gets each entry's kind from the directory, without its facts.
TEST(DirReader, NamesAndTypesOnlyKeepsEveryKind) {
  TempDir t;
  t.writeFile("d/file", "12345");
  t.makeDir("d/sub");
  ASSERT_EQ(::symlink("file", (t / "d/link").c_str()), 0);
  ASSERT_EQ(::mkfifo((t / "d/fifo").c_str(), 0600), 0);
  DirReaderPtr reader = openDirReader(t / "d");
  ASSERT_TRUE(reader->isOpen());
  // Set before the first next, so it applies to every entry read here.
  reader->setNamesAndTypesOnly(true);
  std::map<std::string, std::string> kinds;
  RawDirEntry e;
  while (reader->next(e)) {
    EXPECT_FALSE(e.hasStatus);
    // Even file, which holds five bytes, shows 0: the size is unknown in this mode, not measured.
    EXPECT_EQ(e.size, 0u);
    kinds[e.name] = e.isDirectory ? "dir" : e.isLink ? "link" : e.isSpecial ? "special" : "file";
  }
  EXPECT_EQ(kinds, (std::map<std::string, std::string>{
                       {"file", "file"}, {"sub", "dir"}, {"link", "link"}, {"fifo", "special"}}));
}

}  // namespace
}  // namespace tsl
