/*
 * Runs the search walk over small real trees and compares its hits with an outside measure: the
 * output of find and grep, the facts a folder listing reads, or a set of names written out by
 * hand. Each test plants its tree in a TempDir, fills a SearchForm with conditions and hands both
 * to walkTree, or to walkIntoResults where the hits are to be kept in records. What comes back is
 * a list of hits plus an outcome with counts and flags, and both are checked. Hits are compared as
 * sets or maps, because the order in which a file system lists names is not fixed.
 */
#include "search/search_walk.h"

#include "core/file_entry.h"
#include "core/paths.h"
#include "core/text.h"
#include "model/local_dir_reader.h"
#include "support/files.h"
#include "search/search_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <thread>

namespace tsl {
namespace {

using test::searchPattern;
using test::TempDir;
using test::walkIntoResults;
using test::walkTree;

// A tree with the names find and grep must agree on: nested folders, hidden names, a folder
// that matches too, links, upper case, spaces, and a name that is not UTF-8.
void plantMixedTree(const TempDir& t) {
  t.writeFile("root/a.txt", "nothing here\n");
  // Differs from the other names and texts by case alone: "*.txt" must pass it by, and "needle"
  // finds it only when case is ignored.
  t.writeFile("root/B.TXT", "the Needle in upper case\n");
  t.writeFile("root/sub dir/c.txt", "a needle\n");
  t.writeFile("root/sub dir/deeper/.hidden.txt", "needle at the end: needle");
  t.writeFile("root/sub dir/deeper/d.md", "needle\n");
  t.writeFile("root/x.txt/inside.log", "no\n");
  // The byte 0xff occurs in no valid UTF-8 text, so this name survives only if the walk carries
  // file names without loss.
  t.writeFile(std::string("root/odd\xff.txt"), "needle\n");
  // The length is given because a plain literal would end at its first NUL. The 10 bytes are NUL,
  // 0x01, the six letters, NUL and the literal's own terminator, so the needle lies in binary
  // data.
  t.writeFile("root/nl.bin", std::string("\0\1needle\0", 10));
  ASSERT_EQ(::symlink("a.txt", (t / "root/link.txt").c_str()), 0);
  // The links are relative, so each resolves from "root" itself: one to a file, this one to a
  // folder. Only the folder link can count as not followed.
  ASSERT_EQ(::symlink("sub dir", (t / "root/dirlink.txt").c_str()), 0);
}

TEST(SearchWalk, NameHitsAreTheSetFindGives) {
  TempDir t;
  plantMixedTree(t);
  SearchForm form;
  form.nameMatch = searchPattern("*.txt");
  const auto result = walkTree(t / "root", form);
  const auto expected =
      test::commandLines("find '" + (t / "root") + "' -mindepth 1 -name '*.txt' -print0");
  // The seven are a.txt, c.txt, .hidden.txt, the folder x.txt, the name with 0xff, link.txt and
  // dirlink.txt. Fixing the count keeps the next comparison from passing on two empty sets should
  // find fail.
  ASSERT_EQ(expected.size(), 7u);
  EXPECT_EQ(result.paths(), expected);
  EXPECT_EQ(result.outcome.linksNotFollowed, 1);  // dirlink.txt
  EXPECT_FALSE(result.outcome.stopped);
}

TEST(SearchWalk, ContentHitsAreTheSetGrepGives) {
  TempDir t;
  plantMixedTree(t);
  // A needle across the stretch at which the scan looks at the cancel flag, and one past it.
  std::string big(5 * 1024 * 1024, 'x');
  // The needle starts 3 bytes before the 4 MiB mark, so "nee" lies before it and "dle" after. A
  // scan that forgot its state at the mark would miss it.
  big.replace(4 * 1024 * 1024 - 3, 6, "needle");
  t.writeFile("root/big/across.dat", big);
  // Five MiB of "n" make every byte a possible start of a match, and the text then ends one letter
  // short. A hit here would mean that a partial match at the end of the file was taken for a whole
  // one.
  std::string tail(5 * 1024 * 1024, 'n');
  tail += "needl";
  t.writeFile("root/big/almost.dat", tail);
  ::unlink((t / "root/link.txt").c_str());  // grep -r does not follow links it meets
  ::unlink((t / "root/dirlink.txt").c_str());
  // B.TXT holds "Needle", so it belongs to the expected set only in the second round, when grep
  // gets its "i" as well.
  for (const bool matchCase : {true, false}) {
    SCOPED_TRACE(matchCase);
    SearchForm form;
    form.textInclude = searchPattern("needle", false, matchCase);
    const auto result = walkTree(t / "root", form);
    const auto expected = test::commandLines(std::string("grep -rlFZ") + (matchCase ? "" : "i") +
                                             " needle '" + (t / "root") + "'");
    EXPECT_EQ(result.paths(), expected);
    // Shows that grep itself finds the needle across the mark; without this, both sides could lack
    // the file and still be equal.
    EXPECT_EQ(expected.count(t / "root/big/across.dat"), 1u);
  }
}

TEST(SearchWalk, HitsNameTheExactFileEvenWhenItsNameIsNotUtf8) {
  TempDir t;
  const std::string odd = t.writeFile(std::string("d/sub/n\xff.Txt"), "x");
  t.writeFile("d/sub/n.txt", "x");
  SearchForm form;
  form.nameMatch = searchPattern("n*");
  const auto result = walkTree(t / "d", form);
  // Must be an assertion that ends the test, since both hits are indexed below.
  ASSERT_EQ(result.hits.size(), 2u);
  const SearchHit& hit =
      toFileName(result.hits[0].fullPath) == odd ? result.hits[0] : result.hits[1];
  EXPECT_EQ(toFileName(hit.fullPath), odd);
  // The entry's name is the path below the root, not the last component alone, and still holds the
  // odd byte. The extension beside it is in lower case: "Txt" becomes "txt".
  EXPECT_EQ(toFileName(hit.entry.name), std::string("sub/n\xff.Txt"));
  EXPECT_EQ(hit.entry.extension, "txt");
  EXPECT_FALSE(hit.entry.isDirectory);
  EXPECT_EQ(hit.entry.size, 1u);
  EXPECT_NE(hit.entry.modified, kUnknownTime);
}

TEST(SearchWalk, HitsWithoutFullPathsNameTheSameFiles) {
  TempDir t;
  t.writeFile(std::string("d/sub/n\xff.Txt"), "x");
  t.writeFile(std::string("d/sub/\xfe\xff.t\xffZ"), "x");
  t.writeFile("d/n.tar.GZ", "x");
  t.writeFile("d/.profile", "x");
  t.writeFile("d/noext", "x");
  // A folder with a dot in its name: it must be a hit for "*", yet have no extension.
  t.makeDir("d/sub/dir.D");
  // With a size condition the walk reads the facts itself; without, beside it.
  for (const bool sizeCondition : {false, true}) {
    SCOPED_TRACE(sizeCondition);
    SearchForm form;
    form.nameMatch = searchPattern("*");
    form.hasSizeMax = sizeCondition;
    // One MiB lets all the entries through, so the condition changes how the facts are read and
    // not which hits there are.
    form.sizeMax = 1 << 20;
    // The root as a user may give it, with a trailing slash.
    const auto withPaths = walkTree(t / "d" + "/", form);
    // The last argument turns full paths off; the empty braces before it keep the default limits.
    const auto without = walkTree(t / "d" + "/", form, {}, false);
    // Five files and two folders: "sub" and "sub/dir.D" are hits as well, while the root is not.
    ASSERT_EQ(withPaths.hits.size(), 7u);
    ASSERT_EQ(without.hits.size(), withPaths.hits.size());
    // Kept in records, the hits name the same files with the same extensions.
    const auto records = walkIntoResults(t / "d" + "/", form);
    ASSERT_EQ(records.paths(), withPaths.paths());
    std::map<std::string, const SearchHit*> byName;
    // The map points into withPaths.hits, which is const and outlives it, so the pointers stay
    // good for both loops below.
    for (const SearchHit& hit : withPaths.hits) byName[toFileName(hit.entry.name)] = &hit;
    const wxString root = normalizedSearchRoot(fromFileName(t / "d" + "/"));
    for (const SearchHit& hit : without.hits) {
      SCOPED_TRACE(toUtf8(hit.entry.name));
      EXPECT_TRUE(hit.fullPath.empty());
      // For a name the map lacks, operator[] adds a null pointer, so the assertion after it
      // catches a hit that withPaths does not have before anything is read through it.
      const SearchHit* same = byName[toFileName(hit.entry.name)];
      ASSERT_NE(same, nullptr);
      EXPECT_EQ(toFileName(hitFullPath(root, hit)), toFileName(same->fullPath));
      // For a hit that already carries its path, hitFullPath must give that same path and not join
      // the root to it a second time.
      EXPECT_EQ(hitFullPath(root, *same), same->fullPath);
      EXPECT_EQ(hit.entry.extension, same->entry.extension);
      // A directory has none.
      EXPECT_EQ(hit.entry.extension, hit.entry.isDirectory
                                         ? wxString()
                                         : entryExtension(lastPathComponent(same->fullPath)));
    }
    for (const SearchHit& hit : records.hits) {
      SCOPED_TRACE(toUtf8(hit.entry.name));
      const SearchHit* same = byName[toFileName(hit.entry.name)];
      ASSERT_NE(same, nullptr);
      EXPECT_EQ(toFileName(hit.fullPath), toFileName(same->fullPath));
      EXPECT_EQ(hit.entry.extension, same->entry.extension);
      EXPECT_EQ(hit.entry.isDirectory, same->entry.isDirectory);
    }
  }
  // At the root "/" the join must not double the slash: "/etc", not "//etc". The parent entry
  // stands for no hit and gives an empty path.
  SearchHit top;
  top.entry.name = "etc";
  EXPECT_EQ(hitFullPath("/", top), "/etc");
  top.entry.isParent = true;
  EXPECT_EQ(hitFullPath("/", top), "");
}

TEST(SearchWalk, NamesRelativeToTheRootWithTheirOwnExtension) {
  TempDir t;
  // The only dot is in the folder's name. An extension cut from the whole relative name would be
  // "2/README"; cut from the last component it is empty.
  t.writeFile("r/v1.2/README", "");
  t.writeFile("r/v1.2/x.TXT", "");
  SearchForm form;
  // Leaves the folder "v1.2" out of the hits, so the map below holds the two files alone.
  form.typeFile = true;
  const auto result = walkTree(t / "r" + "//", form);  // trailing separators go
  std::map<std::string, std::string> extensions;
  for (const SearchHit& hit : result.hits)
    extensions[toUtf8(hit.entry.name)] = toUtf8(hit.entry.extension);
  EXPECT_EQ(extensions,
            (std::map<std::string, std::string>{{"v1.2/README", ""}, {"v1.2/x.TXT", "txt"}}));
}

TEST(SearchWalk, SpecialFilesAreFoundByNameAndNeverOpened) {
  TempDir t;
  t.writeFile("f/needle.txt", "needle");
  ASSERT_EQ(::mkfifo((t / "f/needle.fifo").c_str(), 0600), 0);
  // A link to the FIFO is a trap of its own: opening it opens the FIFO behind it.
  ASSERT_EQ(::symlink("needle.fifo", (t / "f/needle.link").c_str()), 0);
  struct Case {
    const char* what;
    SearchForm form;
    std::set<std::string> names;
  };
  std::vector<Case> cases;
  {
    SearchForm f;
    f.nameMatch = searchPattern("needle*");
    f.typeFile = true;  // the archive probe runs, and must pass the FIFO by
    cases.push_back({"by name", f, {"needle.txt", "needle.fifo", "needle.link"}});
  }
  {
    SearchForm f;
    f.textInclude = searchPattern("needle");
    cases.push_back({"by contents", f, {"needle.txt"}});
  }
  {
    SearchForm f;
    // The FIFO and its link are no hits although "zzz" was not found in them: a text counts as
    // missing only from contents that can be read.
    f.textExclude = searchPattern("zzz");
    cases.push_back({"by a missing text", f, {"needle.txt"}});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Were the FIFO opened for reading, the walk would wait for a writer: one comes after
    // the time-out, so a failing test ends instead of hanging.
    auto running = std::async(std::launch::async, [&] { return walkTree(t / "f", c.form); });
    if (running.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the walk waits on the FIFO";
      // With O_NONBLOCK, opening a FIFO for writing fails at once if nobody has it open for
      // reading, so this cannot hang in turn. If the walk does wait there, the open releases it,
      // and the close gives it the end of file.
      const int fd = ::open((t / "f/needle.fifo").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    std::set<std::string> names;
    // get() waits for the walk to end and passes on any exception it threw. The loop keeps the
    // returned result alive, as "hits" is a member of that temporary.
    for (const SearchHit& hit : running.get().hits) names.insert(toUtf8(hit.entry.name));
    EXPECT_EQ(names, c.names);
  }
}

TEST(SearchWalk, LinkLoopsEndWhenLinksAreFollowed) {
  TempDir t;
  t.makeDir("loop/a");
  ASSERT_EQ(::symlink("..", (t / "loop/a/up").c_str()), 0);
  ASSERT_EQ(::symlink(".", (t / "loop/a/self").c_str()), 0);
  // A second way into "a", beside it. Together the links lead to the parent, to the folder itself
  // and to a sibling.
  ASSERT_EQ(::symlink("a", (t / "loop/b").c_str()), 0);
  SearchForm form;
  form.typeDir = true;
  form.followLinks = true;
  const auto result = walkTree(t / "loop", form);
  // The root is never entered again; "a" is entered once more through its first link, and
  // every other link to it is then counted as not followed.
  // Which of "a" and "b" comes first is the file system's choice; either way six entries are
  // seen and four links are left alone.
  EXPECT_EQ(result.hits.size(), 6u);
  EXPECT_EQ(result.outcome.linksNotFollowed, 4);
}

TEST(SearchWalk, SixtyFourLevelsBelowTheRootAreListedAndNoMore) {
  TempDir t;
  std::string rel = "deep";
  // Seventy levels are more than the walk will list, so it is the depth limit that ends it and not
  // the end of the tree.
  for (int i = 0; i < 70; ++i) rel += "/d";
  t.makeDir(rel);
  SearchForm form;
  form.typeDir = true;
  const auto result = walkTree(t / "deep", form);
  ASSERT_EQ(result.hits.size(), 65u);  // depths 0 to 64
  std::size_t deepest = 0;
  for (const SearchHit& hit : result.hits)
    deepest = std::max(deepest, toUtf8(hit.entry.name).size());
  // The folder listed at depth 64 yields a name 65 levels down: 65 letters and 64 slashes between
  // them, 129 characters.
  EXPECT_EQ(deepest, 65u * 2 - 1);  // "d/d/.../d"
}

// Where a hit's facts differ from those the listing of its folder reads: the names of the
// fields that differ, empty when none does.
std::string factsDifferFromListing(const SearchHit& hit, const std::string& root) {
  const std::string rel = toUtf8(hit.entry.name);
  FileEntry listed;
  // Splits the hit's path into folder and last name, as a listing takes them: "a/file.txt" under
  // root becomes root + "/a" and "file.txt". The slash after root ensures that there is one to
  // split at even for a name directly below it.
  fillListedEntry(fromFileName(root + "/" + rel).BeforeLast('/'), hit.entry.name.AfterLast('/'),
                  listed);
  const FileEntry& e = hit.entry;
  std::string differ;
  const auto check = [&](bool same, const char* field) {
    if (!same) differ += std::string(differ.empty() ? "" : " ") + field;
  };
  check(toFileName(hit.fullPath) == root + "/" + rel, "path");
  check(e.size == listed.size, "size");
  check(e.modified == listed.modified, "modified");
  check(e.isDirectory == listed.isDirectory, "isDirectory");
  check(e.isLink == listed.isLink, "isLink");
  check(e.isBrokenLink == listed.isBrokenLink, "isBrokenLink");
  check(e.linkTarget == listed.linkTarget, "linkTarget");
  check(e.permissions == listed.permissions, "permissions");
  check(e.owner == listed.owner, "owner");
  check(e.group == listed.group, "group");
  check(e.hasPosixFacts == listed.hasPosixFacts, "hasPosixFacts");
  check(e.posixWords == listed.posixWords, "posixWords");
  check(e.linkCount == listed.linkCount, "linkCount");
  check(e.attributes == listed.attributes, "attributes");
  check(e.notViewable == listed.notViewable, "notViewable");
  check(e.extension == listed.extension, "extension");
  check(e.identity == listed.identity, "identity");
  // Puts the hit's name in front only when something differs, so an empty result still means that
  // all the facts agree.
  return differ.empty() ? differ : rel + ": " + differ;
}

// A name search reads the facts of its hits apart from the walk, a search with a size
// condition reads them while testing: either way a hit holds what the listing would show,
// whatever its kind, and the texts hits share (one per mode, owner and group) are each hit's own.
TEST(SearchWalk, HitsHoldTheFactsTheListingShows) {
  TempDir t;
  t.writeFile("h/a/file.txt", "12345");
  t.writeFile("h/a/.hidden.txt", "1");
  t.writeFile("h/a/readonly.txt", "123");
  t.writeFile("h/a/run.txt", "");
  t.makeDir("h/a/dir.txt");
  t.writeFile("h/a/noexec/inner.txt", "12");
  ASSERT_EQ(::symlink("file.txt", (t / "h/a/link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("dir.txt", (t / "h/a/dirlink.txt").c_str()), 0);
  ASSERT_EQ(::symlink("gone", (t / "h/a/broken.txt").c_str()), 0);
  ASSERT_EQ(::mkfifo((t / "h/a/pipe.txt").c_str(), 0600), 0);
  // A second name for the same inode, so both have a link count of 2, and the mode set on file.txt
  // next shows on hard.txt too.
  ASSERT_EQ(::link((t / "h/a/file.txt").c_str(), (t / "h/a/hard.txt").c_str()), 0);
  ASSERT_EQ(::chmod((t / "h/a/file.txt").c_str(), 0640), 0);
  ASSERT_EQ(::chmod((t / "h/a/readonly.txt").c_str(), 0444), 0);
  // The set-user-ID bit with 0755 checks that mode bits above the usual nine come through as in
  // the listing.
  ASSERT_EQ(::chmod((t / "h/a/run.txt").c_str(), 04755), 0);
  t.openToEveryone();
  // Listed but not searchable (no x): its entries' facts cannot be read, by the listing either.
  ASSERT_EQ(::chmod((t / "h/a/noexec").c_str(), 0755 & ~0111), 0);
  const std::set<std::string> expected{"a/file.txt", "a/.hidden.txt", "a/readonly.txt",
                                       "a/run.txt",  "a/dir.txt",     "a/noexec/inner.txt",
                                       "a/link.txt", "a/dirlink.txt", "a/broken.txt",
                                       "a/pipe.txt", "a/hard.txt"};
  // The differences found, or "missing" when the hits are not the expected ones. The hits kept
  // in records, as the search's job keeps them, must show the same.
  const auto search = [&](bool sizeCondition, bool records) {
    SearchForm form;
    form.nameMatch = searchPattern("*.txt");
    form.hasSizeMax = sizeCondition;
    form.sizeMax = 1 << 20;
    const auto result = records ? walkIntoResults(t / "h", form) : walkTree(t / "h", form);
    std::set<std::string> names;
    std::string differ;
    for (const SearchHit& hit : result.hits) {
      names.insert(toUtf8(hit.entry.name));
      const std::string one = factsDifferFromListing(hit, t / "h");
      if (!one.empty()) differ += one + "; ";
    }
    // The sets must be equal, so an extra hit is reported as "missing" too. The differences found
    // are kept in the text either way.
    return names == expected ? differ : "missing; " + differ;
  };
  for (const bool sizeCondition : {false, true})
    for (const bool records : {false, true}) {
      SCOPED_TRACE(std::to_string(sizeCondition) + " records " + std::to_string(records));
      EXPECT_EQ(search(sizeCondition, records), "");
      // As a plain user, to whom the folder without x is closed.
      EXPECT_EQ(test::runAsUnprivileged([&] {
                  const std::string differ = search(sizeCondition, records);
                  // The callback hands back only a number, so the differences themselves are
                  // printed here.
                  if (!differ.empty())
                    std::fprintf(stderr, "as a plain user: %s\n", differ.c_str());
                  return differ.empty() ? 0 : 1;
                }),
                0);
    }
  ::chmod((t / "h/a/noexec").c_str(), 0755);
}

TEST(SearchWalk, TheHitLimitEndsTheSearchAsCappedNotStopped) {
  TempDir t;
  const std::string dir = t.makeDir("many");
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // Ten thousand more files than the limit of 50000 hits, all matching "f*", so the limit is
  // reached before the names run out.
  for (int i = 0; i < 60000; ++i) {
    // Opened relative to the folder's descriptor, which spares resolving the whole path for each
    // of the 60000 files.
    const int f = ::openat(fd, ("f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(f, 0);
    ::close(f);
  }
  ::close(fd);
  SearchForm form;
  form.nameMatch = searchPattern("f*");
  const auto result = walkTree(dir, form);
  EXPECT_EQ(result.hits.size(), 50000u);
  EXPECT_TRUE(result.outcome.capped);
  EXPECT_FALSE(result.outcome.stopped);
  // Fewer entries examined than exist shows that the walk itself ended early, and did not merely
  // drop the hits past the limit.
  EXPECT_LT(result.outcome.entriesExamined, 60000);
}

TEST(SearchWalk, PseudoFileSystemsAreEnteredOnlyAsTheRoot) {
  TempDir t;
  t.writeFile("p/status", "");
  ASSERT_EQ(::symlink("/proc/self", (t / "p/proc-link").c_str()), 0);
  SearchForm form;
  form.nameMatch = searchPattern("status");
  form.followLinks = true;
  const auto below = walkTree(t / "p", form);
  // /proc/self has a "status" too, but even with links followed the walk does not enter it from
  // below, so only the plain file is found.
  EXPECT_EQ(below.paths(), (std::set<std::string>{t / "p/status"}));

  form.followLinks = false;  // /proc/self/root leads to "/"
  // /proc/self is itself a symbolic link: given as the root it is entered although followLinks is
  // off.
  const auto onProc = walkTree("/proc/self", form);
  // Asks for this one path and not for the whole set, since each thread's folder under
  // /proc/self/task has a "status" of its own.
  EXPECT_EQ(onProc.paths().count("/proc/self/status"), 1u);
}

TEST(SearchWalk, ArchiveMembersAreFoundByNameAndByContents) {
  TempDir t;
  const std::vector<test::ArchiveMember> members = {
      {"docs/inner-name.md", "has the member needle inside"},
      {"split-a", "half a need"},
      {"split-b", "le and more"},
  };
  test::writeArchive(t / "arch/one.zip", true, members);
  test::writeArchive(t / "arch/two.tar.gz", false, members);
  t.writeFile("arch/plain.txt", "member needle, but not in an archive");
  struct Case {
    const char* what;
    SearchForm form;
    std::set<std::string> names;
  };
  std::vector<Case> cases;
  {
    SearchForm f;
    f.archInclude = searchPattern("inner-*.md");
    cases.push_back({"member name", f, {"one.zip", "two.tar.gz"}});
  }
  {
    SearchForm f;
    // Both archives have this member and drop out. So does plain.txt, which is no archive: a
    // condition on members can be met by archives alone.
    f.archExclude = searchPattern("split-b");
    cases.push_back({"excluded member name", f, {}});
  }
  {
    SearchForm f;
    f.textInclude = searchPattern("member needle");
    f.archiveContent = true;
    cases.push_back({"member contents", f, {"one.zip", "two.tar.gz", "plain.txt"}});
  }
  {
    SearchForm f;
    f.textInclude = searchPattern("member needle");
    cases.push_back({"contents without looking inside", f, {"plain.txt"}});
  }
  {
    SearchForm f;
    // "half a need" and "le and more" would read "a needle" if joined. Each member is searched by
    // itself, so a match must not run from one into the next.
    f.textInclude = searchPattern("a needle");
    f.archiveContent = true;
    cases.push_back({"a text split across two members", f, {}});
  }
  {
    SearchForm f;
    f.textInclude = searchPattern("member needle");
    // The two texts are in different members, yet the archive is judged as a whole: one member
    // with the excluded text rules it out. In plain.txt "needle" is followed by a comma, so "le
    // and" does not occur.
    f.textExclude = searchPattern("le and");
    f.archiveContent = true;
    cases.push_back({"an excluded text in another member", f, {"plain.txt"}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<std::string> names;
    for (const SearchHit& hit : walkTree(t / "arch", c.form).hits)
      names.insert(toUtf8(hit.entry.name));
    EXPECT_EQ(names, c.names);
  }
}

TEST(SearchWalk, AnArchiveThatInflatesPastItsBudgetIsSkippedAndCounted) {
  TempDir t;
  // The member's writer below refers to this string, so it must live until both archives with that
  // member have been written.
  const std::string zeros(1 << 20, '\0');
  // The declared size and the data must agree: 64 writes of 1 MiB make the 64 << 20 bytes
  // announced.
  test::ArchiveMember bomb{"zeros.bin", "", 64 << 20, [&](archive* writer) {
                             for (int i = 0; i < 64; ++i)
                               archive_write_data(writer, zeros.data(), zeros.size());
                           }};
  test::writeArchive(t / "b/bomb.zip", true, {bomb, {"late.txt", "needle"}});
  test::writeArchive(t / "b/honest.zip", true, {{"a.txt", "needle"}});
  struct stat st {};
  ASSERT_EQ(::stat((t / "b/bomb.zip").c_str(), &st), 0);
  // Makes sure that the archive is small on disk, under 1 MiB for 64 MiB of contents, so only the
  // inflated size can use up the budget.
  ASSERT_LT(st.st_size, 1 << 20);
  SearchForm form;
  form.textInclude = searchPattern("needle");
  form.archiveContent = true;
  SearchLimits limits;
  // A floor of 4 MiB is a sixteenth of what the zeros inflate to. The needle in late.txt comes
  // after them, so the budget is spent before it is reached.
  limits.archiveBudgetFloor = 4 << 20;
  const auto result = walkTree(t / "b", form, limits);
  EXPECT_EQ(result.paths(), (std::set<std::string>{t / "b/honest.zip"}));
  EXPECT_EQ(result.outcome.archivesSkipped, 1);

  // Inside one compression stream, passing over a member inflates it too: a search by member
  // name alone stops there as well.
  test::writeArchive(t / "n/bomb.tar.gz", false, {bomb, {"late.md", "x"}});
  test::writeArchive(t / "n/honest.tar.gz", false, {{"late.md", "x"}});
  SearchForm byName;
  byName.archInclude = searchPattern("late.md");
  const auto named = walkTree(t / "n", byName, limits);
  EXPECT_EQ(named.paths(), (std::set<std::string>{t / "n/honest.tar.gz"}));
  // The same limits apply, and the outcome belongs to this walk alone: the count is 1 again and
  // not 2.
  EXPECT_EQ(named.outcome.archivesSkipped, 1);
}

TEST(SearchWalk, KindsSizesDatesAndEmptyFilesDecideAsTheFormSays) {
  TempDir t;
  test::writeArchive(t / "k/pack.zip", true, {{"in.txt", "needle"}});
  t.writeFile("k/plain.txt", "needle and more");
  t.writeFile("k/empty.txt", "");
  t.makeDir("k/folder");
  // The pair holds the access time and the modification time, in seconds and nanoseconds. Only
  // plain.txt gets this age; the other entries keep the time at which they were made.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001
  ASSERT_EQ(::utimensat(AT_FDCWD, (t / "k/plain.txt").c_str(), old, 0), 0);
  struct Case {
    const char* what;
    std::function<void(SearchForm&)> fill;
    std::set<std::string> names;
  };
  const std::vector<Case> cases = {
      {"files only: an archive is no file",
       [](SearchForm& f) { f.typeFile = true; },
       {"plain.txt", "empty.txt"}},
      {"archives only", [](SearchForm& f) { f.typeArchive = true; }, {"pack.zip"}},
      {"folders only", [](SearchForm& f) { f.typeDir = true; }, {"folder"}},
      {"files and archives without archive criteria: the archive is read as a file",
       [](SearchForm& f) {
         f.typeFile = f.typeArchive = true;
         f.textInclude = searchPattern("needle");
       },
       {"plain.txt"}},
      {"an archive's raw bytes do not count as its contents",
       [](SearchForm& f) {
         f.typeArchive = true;
         // A zip file stores its members' names uncompressed, so "in.txt" does stand in the raw
         // bytes of pack.zip, and a plain scan of the file would find it.
         f.textInclude = searchPattern("in.txt");
       },
       {}},
      {"a file with the text but an archive member pattern set",
       [](SearchForm& f) {
         f.textInclude = searchPattern("needle");
         // Both conditions must hold for one entry: plain.txt has the text but no members, and
         // pack.zip has a matching member but is not looked into for the text, as archiveContent
         // is off.
         f.archInclude = searchPattern("*.txt");
       },
       {}},
      // Without archive criteria nothing is probed, so the archive is a file like any other.
      {"only a missing text: the empty file passes, folders do not",
       [](SearchForm& f) { f.textExclude = searchPattern("needle"); },
       {"empty.txt", "pack.zip"}},
      {"an include text: the empty file fails",
       [](SearchForm& f) { f.textInclude = searchPattern("needle"); },
       {"plain.txt"}},
      {"at most 6 bytes, folders included",
       [](SearchForm& f) {
         f.hasSizeMax = true;
         // The empty file has 0 bytes and passes, while plain.txt has 15 and fails. The bound does
         // not drop the folder.
         f.sizeMax = 6;
       },
       {"empty.txt", "folder"}},
      {"modified before 2002, the bound included",
       [](SearchForm& f) {
         f.hasDateTo = true;
         // In milliseconds, and exactly the time given to plain.txt: 1000000000 s times 1000. A
         // bound that left out its own value would find nothing.
         f.dateTo = 1000000000000;
       },
       {"plain.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SearchForm form;
    // Each case fills a fresh form, so no condition carries over from the case before.
    c.fill(form);
    std::set<std::string> names;
    for (const SearchHit& hit : walkTree(t / "k", form).hits) names.insert(toUtf8(hit.entry.name));
    EXPECT_EQ(names, c.names);
  }
}

}  // namespace
}  // namespace tsl
