/*
 * Checks the walk that jobs plan from: a tree is read into a flat table of records, each pointing
 * to its parent by index, along with totals of files, directories and bytes. Some tests walk real
 * trees and compare the table with find or lstat. Others build small tables by hand to pin down
 * path rebuilding, ordering, limits, compaction, mount points and the attribute plan worked out
 * from a table. The last ones decide whether an earlier table may be used again, judged by
 * directory times against the time of the walk.
 */
#include "jobs/plan_walk.h"

#include "jobs/job_tree_fixture.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

// A plain file for tables built by hand; only the size is set, so it is neither a directory nor a
// link.
WalkRecord fileRecord(std::int64_t size = 0) {
  WalkRecord r;
  r.size = size;
  return r;
}

WalkRecord dirRecord() {
  WalkRecord r;
  r.isDirectory = 1;
  return r;
}

TEST(PlanWalkTest, SingleRootsFileLinkAndEmptyDirectory) {
  TempDir dir;
  const std::string file = dir.writeFile("f.bin", "12345");
  const std::string empty = dir.makeDir("empty");
  const std::string link = dir / "link";
  ASSERT_EQ(::symlink(empty.c_str(), link.c_str()), 0);

  WalkRecords t1;
  // Totals read files, directories, bytes. A root that is a file counts itself, whereas a root
  // directory or a root link that is not followed counts nothing, though each still gets its
  // record.
  EXPECT_EQ(walkTree(file, {}, {}, &t1, {}, false), (DirTotals{1, 0, 5}));
  ASSERT_EQ(t1.records.size(), 1u);
  EXPECT_EQ(t1.path(0), file);

  WalkRecords t2;
  EXPECT_EQ(walkTree(link, {}, {}, &t2, {}, false), (DirTotals{0, 0, 0}));
  ASSERT_EQ(t2.records.size(), 1u);
  EXPECT_EQ(t2.records[0].isLink, 1);

  WalkRecords t3;
  EXPECT_EQ(walkTree(empty, {}, {}, &t3, {}, false), (DirTotals{0, 0, 0}));
  EXPECT_EQ(t3.records.size(), 1u);
  EXPECT_TRUE(t3.unreadable.empty());

  // Following the root link walks the directory it leads to.
  dir.writeFile("empty/inside", "ab");
  WalkRecords t4;
  // The last argument makes the walk follow the root if it is a link. The record then stands for
  // the directory, and paths below it keep the link's own name.
  EXPECT_EQ(walkTree(link, {}, {}, &t4, {}, true), (DirTotals{1, 0, 2}));
  EXPECT_EQ(t4.records[0].isLink, 0);
  EXPECT_EQ(t4.path(1), link + "/inside");
}

TEST(PlanWalkTest, AwkwardTreeMatchesFindAndKeepsEveryName) {
  TempDir dir;
  const std::string root = test::makeAwkwardTree(dir);
  const test::FindCounts expected = test::findCounts(root);
  // Makes sure the tree is large enough for the comparison to mean something.
  ASSERT_GT(expected.files, 1500);

  WalkRecords table;
  const DirTotals totals = walkTree(root, {}, {}, &table, {}, false);
  EXPECT_EQ(totals.files, expected.files);
  EXPECT_EQ(totals.directories, expected.directories);
  EXPECT_EQ(totals.bytes, expected.bytes);
  // One record for the root, which the totals leave out, plus one for every entry below it; links
  // are among the files.
  ASSERT_EQ(table.records.size(),
            static_cast<std::size_t>(1 + expected.files + expected.directories));

  // Every rebuilt path names an existing entry; parents come first, depth follows them.
  std::set<std::string> paths;
  for (std::uint32_t i = 0; i < table.records.size(); ++i) {
    const WalkRecord& r = table.records[i];
    if (i > 0) {
      ASSERT_GE(r.parent, 0);
      // A parent's index is always smaller than its child's, so one forward pass over the table
      // meets every directory before its contents.
      ASSERT_LT(static_cast<std::uint32_t>(r.parent), i);
      EXPECT_EQ(r.depth, table.records[r.parent].depth + 1);
    }
    struct stat st;
    const std::string p = table.path(i);
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    paths.insert(p);
  }
  // These bytes are not valid UTF-8, so the name survives only if it is kept as raw bytes and
  // never converted to text.
  EXPECT_TRUE(paths.count(root + "/bad\xff\xfe"
                                 "name/inner\x80.bin"));

  // The three names of one file, and no link or directory among the hard links.
  ASSERT_EQ(table.hardLinks.size(), 3u);
  EXPECT_TRUE(std::is_sorted(table.hardLinks.begin(), table.hardLinks.end()));
  for (const auto& [index, identity] : table.hardLinks) {
    EXPECT_EQ(identity, table.hardLinks[0].second);
    std::uint64_t found = 0;
    EXPECT_TRUE(table.hardLinkIdentity(index, found));
  }
  std::uint64_t none = 0;
  // The root is a directory and has no entry in the list, so the lookup reports false.
  EXPECT_FALSE(table.hardLinkIdentity(0, none));

  // Links are never entered: nothing below links/to-dir was recorded.
  for (const std::string& p : paths) EXPECT_EQ(p.find("/to-dir/"), std::string::npos) << p;
  EXPECT_TRUE(mountPointPaths(table).empty());
}

TEST(PlanWalkTest, UnreadableDirectoryIsListedAndKeepsItsRecord) {
  TempDir dir;
  dir.openToEveryone();
  ASSERT_TRUE(test::giveToUnprivileged(dir.makeDir("mine")));
  const int status = test::runAsUnprivileged([&] {
    dir.makeDir("mine/open");
    dir.writeFile("mine/open/a", "1");
    const std::string closed = dir.makeDir("mine/closed");
    dir.writeFile("mine/closed/hidden", "22");
    ::chmod(closed.c_str(), 0);
    WalkRecords table;
    int asked = 0;
    const DirTotals totals = walkTree(
        dir / "mine", {}, {}, &table,
        [&](const std::string& p) {
          // The callback is asked about a directory that cannot be read, and false leaves it
          // unread. Counting only this path shows that it is asked exactly once.
          asked += p == closed;
          return false;
        },
        false);
    // One file of one byte and two directories are counted; the records are "mine", "open", "a"
    // and "closed". The hidden file appears in neither.
    const bool ok = totals == DirTotals{1, 2, 1} && table.unreadable.size() == 1 &&
                    table.unreadable[0] == closed && asked == 1 && table.records.size() == 4;
    ::chmod(closed.c_str(), 0700);
    return ok ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(PlanWalkTest, OneLevelScanCountsOnlyWhatIsDirectlyInside) {
  TempDir dir;
  dir.writeFile("d/a", "12");
  dir.writeFile("d/b", "345");
  dir.writeFile("d/sub/deeper/c", "not counted");
  std::vector<wxString> subdirs;
  const DirTotals totals = scanDirectoryLevel(wxString::FromUTF8(dir / "d"), &subdirs, {}, {});
  // "a" and "b" give 2 + 3 bytes. "sub" counts as a directory, but nothing below it is looked at.
  EXPECT_EQ(totals, (DirTotals{2, 1, 5}));
  ASSERT_EQ(subdirs.size(), 1u);
  EXPECT_EQ(subdirs[0], wxString::FromUTF8(dir / "d/sub"));
}

// Every kind a level can hold adds what a full walk of the same level adds: a link counts
// as a file of its own text's length whatever it leads to, a FIFO as an empty file.
TEST(PlanWalkTest, OneLevelScanAddsEveryKindAsTheWalkDoes) {
  TempDir dir;
  dir.writeFile("d/file", "12345");
  dir.makeDir("d/sub");
  ASSERT_EQ(::symlink("file", (dir / "d/to-file").c_str()), 0);             // 4 bytes
  ASSERT_EQ(::symlink("sub", (dir / "d/to-sub").c_str()), 0);               // 3 bytes
  ASSERT_EQ(::symlink("nowhere-at-all", (dir / "d/dangling").c_str()), 0);  // 14 bytes
  ASSERT_EQ(::mkfifo((dir / "d/fifo").c_str(), 0600), 0);
  const DirTotals level = scanDirectoryLevel(wxString::FromUTF8(dir / "d"), nullptr, {}, {});
  // The five files are the plain file, the three links and the FIFO, which adds no bytes.
  EXPECT_EQ(level, (DirTotals{5, 1, 5 + 4 + 3 + 14}));
  EXPECT_EQ(level, walkTree(dir / "d", {}, {}, nullptr, {}, false));
}

TEST(PlanWalkTest, CancelStopsTheWalk) {
  TempDir dir;
  const std::string root = test::makeAwkwardTree(dir, "tree", 2);
  auto cancelled = std::make_shared<JobControl>();
  // Cancelled before the walk starts, so the outcome does not depend on timing.
  cancelled->cancel = true;
  WalkRecords table;
  const DirTotals totals = walkTree(root, CancelToken(cancelled), {}, &table, {}, false);
  EXPECT_EQ(totals, (DirTotals{0, 0, 0}));
  // The root's record is made even so; only its contents are missing.
  EXPECT_EQ(table.records.size(), 1u);
}

TEST(PlanWalkTest, OverflowRefusesAppendsButCountingGoesOn) {
  TempDir dir;
  for (int i = 0; i < 10; ++i) dir.writeFile("t/file" + std::to_string(i), "abc");
  WalkRecords table;
  table.namePoolLimit = (dir / "t").size() + 3 * 5;  // the root and three names of five bytes
  const DirTotals totals = walkTree(dir / "t", {}, {}, &table, {}, false);
  // All ten files of three bytes are counted although only three of them fit into the table. The
  // totals stay right when the table is incomplete, so overflowed has to be checked before the
  // records are relied on.
  EXPECT_EQ(totals, (DirTotals{10, 0, 30}));
  EXPECT_TRUE(table.overflowed);
  EXPECT_EQ(table.records.size(), 4u);
  // The pool is full to the last byte, so even a name of one byte is refused. Success would return
  // the new record's index, so -1 cannot be mistaken for one.
  EXPECT_EQ(table.addChild(0, "x", fileRecord()), -1);

  WalkRecords small;
  small.recordLimit = 2;
  // The second limit works on the number of records: indexes 0 and 1 fit, the third append fails
  // and marks the table.
  EXPECT_EQ(small.addRoot("/r", dirRecord()), 0);
  EXPECT_EQ(small.addChild(0, "a", fileRecord()), 1);
  EXPECT_EQ(small.addChild(0, "b", fileRecord()), -1);
  EXPECT_TRUE(small.overflowed);
}

TEST(PlanWalkTest, PathsOrdersAndCompaction) {
  WalkRecords t;
  t.addRoot("/data/", dirRecord());          // 0
  t.addChild(0, "sub", dirRecord());         // 1
  t.addChild(0, "top.txt", fileRecord(4));   // 2
  t.addChild(1, "deep", dirRecord());        // 3
  t.addChild(3, "leaf.txt", fileRecord(6));  // 4
  // Records 2 and 4 are two names of the same file, with 77 as its identity.
  t.hardLinks = {{2, 77}, {4, 77}};
  EXPECT_EQ(t.path(0), "/data/");
  // The root already ends in a slash, and joining must not add a second one.
  EXPECT_EQ(t.path(4), "/data/sub/deep/leaf.txt");
  // An index outside the table, on either side, gives an empty path.
  EXPECT_EQ(t.path(-1), "");
  EXPECT_EQ(t.path(5), "");
  // A parent index beyond the table makes a root.
  WalkRecords r;
  EXPECT_EQ(r.addChild(9, "/x", fileRecord()), 0);
  EXPECT_EQ(r.records[0].parent, -1);

  // Depths are 0, 1, 1, 2, 3 in record order. Deepest first therefore begins with 4 and 3, and the
  // two records of depth 1 keep their record order.
  EXPECT_EQ(t.orderDeepestFirst(), (std::vector<std::uint32_t>{4, 3, 1, 2, 0}));
  EXPECT_EQ(t.orderShallowestFirst(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));

  // Removing "sub" leaves "deep" as a root of its own; hard links follow their records.
  const WalkRecords c = t.withoutRemoved({0, 1, 0});
  ASSERT_EQ(c.records.size(), 4u);
  EXPECT_EQ(c.path(1), "/data/top.txt");
  EXPECT_EQ(c.records[2].parent, -1);
  EXPECT_EQ(c.path(3), "deep/leaf.txt");
  // With record 1 gone, 2 becomes 1 and 4 becomes 3; a hard link that kept its old index would
  // point to the wrong file.
  EXPECT_EQ(c.hardLinks, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{1, 77}, {3, 77}}));
  // Two files of 4 and 6 bytes remain. Of the two directories left, the totals count one.
  EXPECT_EQ(tableTotals(c), (DirTotals{2, 1, 10}));
}

TEST(PlanWalkTest, MountPointsByVolume) {
  WalkRecords t;
  WalkRecord root = dirRecord();
  // Records hold a small index in place of the volume's number, and asking for 100 again below has
  // to give the same index.
  root.volume = t.volumeIndex(100);
  t.addRoot("/m", root);
  // The root has no parent record to compare with, so the volume of the directory above it is
  // noted separately. Here 200 differs from 100, which makes the root a mount point.
  t.noteRootParentVolume(0, 200);
  WalkRecord same = dirRecord();
  same.volume = t.volumeIndex(100);
  t.addChild(0, "same", same);
  WalkRecord other = dirRecord();
  other.volume = t.volumeIndex(300);
  t.addChild(0, "other", other);
  WalkRecord file = fileRecord();
  // On another volume than its parent, like "other", but only directories count as mount points.
  file.volume = other.volume;
  t.addChild(0, "file", file);
  EXPECT_TRUE(t.isMountPoint(0));
  EXPECT_FALSE(t.isMountPoint(1));
  EXPECT_TRUE(t.isMountPoint(2));
  EXPECT_FALSE(t.isMountPoint(3));
  EXPECT_EQ(mountPointPaths(t), (std::vector<std::string>{"/m", "/m/other"}));
}

TEST(PlanWalkTest, AttributePlanOrderAndCounts) {
  WalkRecords t;
  WalkRecord root = dirRecord();
  root.mode = 0701;
  t.addRoot("/r", root);  // 0 depth 0
  WalkRecord sub = dirRecord();
  sub.mode = 0700;
  t.addChild(0, "sub", sub);  // 1 depth 1
  WalkRecord exe = fileRecord();
  exe.mode = 0700;
  t.addChild(1, "exe", exe);  // 2
  WalkRecord plain = fileRecord();
  plain.mode = 0600;
  t.addChild(0, "plain", plain);  // 3
  WalkRecord right = fileRecord();
  right.mode = 0640;
  t.addChild(0, "right", right);  // 4
  WalkRecord link = fileRecord();
  link.isLink = 1;
  t.addChild(0, "link", link);  // 5

  AttributeChange change;
  // Adds group read everywhere, and group execute only on directories and on files that already
  // have an execute bit.
  change.changeMode = true;
  change.modeAdd = 0040;
  change.modeExecute = 0010;
  const AttributePlan plan = planAttributeChanges(t, change);
  // Files first in record order, then depth 1, then the root.
  EXPECT_EQ(plan.order, (std::vector<std::uint32_t>{2, 3, 1, 0}));
  // In the plan's order: exe 0700 becomes 0750, plain 0600 only 0640, sub 0700 becomes 0750 and
  // the root 0701 becomes 0751.
  EXPECT_EQ(plan.values, (std::vector<std::uint32_t>{0750, 0640, 0750, 0751}));
  // Start positions of the groups in the order, closed by the count: files at 0 to 1, the
  // directory of depth 1 at 2, the root at 3. Nothing in a group lies inside another entry of the
  // same group, but a later group can close directories that an earlier one still had to pass
  // through.
  EXPECT_EQ(plan.groups, (std::vector<std::uint64_t>{0, 2, 3, 4}));
  EXPECT_EQ(plan.alreadyRight, 1u);
  EXPECT_EQ(plan.linksSkipped, 1u);
  EXPECT_EQ(plan.count, 4u);

  const WalkRecords changed =
      t.withChanges({0, 0, 1}, {0, 0, 0750}, true, false, false, 0, false, 0);
  EXPECT_EQ(changed.records[2].mode, 0750);
  EXPECT_EQ(changed.records[3].mode, 0600);
}

// Sets every directory below and including root to a time well before now, as a tree that
// was left alone for a while.
void ageDirectories(const std::string& root, const std::vector<std::string>& relative) {
  const struct timespec old[2] = {{1'600'000'000, 123'456'789}, {1'600'000'000, 123'456'789}};
  for (const std::string& r : relative) {
    const std::string path = r.empty() ? root : root + "/" + r;
    // Setting a directory's times leaves its parent's modification time alone, so the paths can
    // come in any order.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
}

TEST(PlanWalkTest, AnEarlierWalkStandsOnlyWhileNoDirectoryOfItChanged) {
  struct Case {
    const char* what;
    std::function<void(TempDir&, const std::string& root)> after;  // what happens after the walk
    bool current;
  };
  const std::vector<Case> cases = {
      {"nothing changes", [](TempDir&, const std::string&) {}, true},
      {"a file is added three levels down",
       [](TempDir& dir, const std::string&) { dir.writeFile("top/a/b/c/late.txt", "x"); }, false},
      {"a file is removed at the top",
       [](TempDir&, const std::string& root) { ::unlink((root + "/f").c_str()); }, false},
      {"a directory is swapped for a link, its parent's time put back",
       [](TempDir& dir, const std::string& root) {
         ::rename((root + "/a/b/c").c_str(), (dir / "c-was-here").c_str());
         ::symlink((dir / "c-was-here").c_str(), (root + "/a/b/c").c_str());
         // The rename and the new link both stamp a/b. Putting the old time back removes that
         // trace, so the table still passes as current.
         ageDirectories(root, {"a/b"});
       },
       true},  // the jobs' descriptors refuse the link and say so
      {"a directory is swapped for another one",
       [](TempDir& dir, const std::string& root) {
         // The rename can replace a/b/c because that directory is empty. It gives a/b a new time,
         // and that is what exposes the swap.
         dir.writeFile("other/x.txt", "x");
         ::rename((dir / "other").c_str(), (root + "/a/b/c").c_str());
       },
       false},
      {"a file's contents change (its directory stays the same)",
       [](TempDir& dir, const std::string&) { dir.writeFile("top/f", "longer contents"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string root = dir.makeDir("top");
    dir.makeDir("top/a");
    dir.makeDir("top/a/b");
    dir.makeDir("top/a/b/c");
    dir.writeFile("top/f", "1");
    dir.writeFile("top/a/b/g", "2");
    // Has to come after everything is created, since each new entry stamps its directory with the
    // present time and the walk would then not be trusted.
    ageDirectories(root, {"", "a", "a/b", "a/b/c"});
    WalkRecords table;
    walkTree(root, {}, {}, &table, {}, false);
    // With no time recorded, the table would be refused in every case and those expecting false
    // would pass for the wrong reason.
    ASSERT_GT(table.walkedAt, 0);
    c.after(dir, root);
    EXPECT_EQ(walkStillCurrent(table), c.current);
  }
}

TEST(PlanWalkTest, AWalkOfDirectoriesChangedJustBeforeItIsNeverTrusted) {
  TempDir dir;
  const std::string root = dir.makeDir("top");
  dir.makeDir("top/a");
  // Only the root is aged, so the time of "a" alone decides the first check.
  ageDirectories(root, {""});
  // A time no earlier than the walk: a change right after the walk could share it. (Set
  // ahead rather than left at its making, which a slow machine could leave behind the walk.)
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const struct timespec ahead[2] = {{now.tv_sec + 60, 0}, {now.tv_sec + 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/a").c_str(), ahead, AT_SYMLINK_NOFOLLOW), 0);
  WalkRecords fresh;
  walkTree(root, {}, {}, &fresh, {}, false);
  EXPECT_FALSE(walkStillCurrent(fresh));

  // With "a" aged as well, the same tree passes, which shows that the time ahead was what made the
  // first table fail.
  ageDirectories(root, {"a"});
  WalkRecords aged;
  walkTree(root, {}, {}, &aged, {}, false);
  EXPECT_TRUE(walkStillCurrent(aged));
  // Zero stands for an unknown walk time and is refused, even though the same table was accepted
  // just before.
  aged.walkedAt = 0;
  EXPECT_FALSE(walkStillCurrent(aged)) << "a table that does not know when it was walked";
}

}  // namespace
}  // namespace tsl
