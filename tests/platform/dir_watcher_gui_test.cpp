#include "platform/dir_watcher.h"

#include "core/text.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;
using test::waitFor;

wxString W(const std::string& path) { return fromFileName(path); }

struct Seen {
  std::string directory, name;
  bool rescan;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "(" << s.directory << ", " << s.name << (s.rescan ? ", rescan" : "") << ")";
}

// Collects what a watcher reports.
class Recorder {
 public:
  explicit Recorder(DirWatcher& watcher) {
    watcher.onChange = [this](const DirWatcher::Change& c) {
      seen.push_back({toFileName(c.directory), toFileName(c.name), c.rescan});
    };
  }
  bool saw(const Seen& s) const { return std::find(seen.begin(), seen.end(), s) != seen.end(); }
  bool sawAbout(const std::string& name) const {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.name == name; });
  }
  // Waits until the report arrives; true when it did.
  bool waitFor(const Seen& s) {
    return test::waitFor([&] { return saw(s); });
  }
  std::vector<Seen> seen;
};

void touch(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fclose(f);
}

TEST(DirWatcher, SameSetSpelledDifferentlyRebuildsNothing) {
  TempDir dir;
  const std::string a = dir.makeDir("a");
  const std::string b = dir.makeDir("b");
  DirWatcher watcher(true);
  watcher.watch({W(a), W(b)});
  const int count = watcher.changeCount();
  EXPECT_TRUE(watcher.isWatched(W(a)));
  EXPECT_TRUE(watcher.isWatched(W(b + "/")));

  watcher.watch({W(b + "/"), W(a + "//")});
  EXPECT_EQ(watcher.changeCount(), count);

  // Two spellings of one directory in one call: one watched directory, under the first.
  watcher.watch({W(a + "/"), W(a)});
  EXPECT_EQ(watcher.changeCount(), count + 1);
  Recorder rec(watcher);
  touch(a + "/new");
  ASSERT_TRUE(rec.waitFor({a + "/", "new", false}));

  // Paths differ by case on Linux: another spelling in case is another directory.
  EXPECT_FALSE(watcher.isWatched(W(dir / "A")));
}

TEST(DirWatcher, OnlyEmptyTextsStopWatchingOnce) {
  TempDir dir;
  DirWatcher watcher(true);
  watcher.watch({W(dir.path())});
  const int count = watcher.changeCount();
  watcher.watch({wxString(), wxString()});
  EXPECT_EQ(watcher.changeCount(), count + 1);
  EXPECT_FALSE(watcher.isWatched(W(dir.path())));
  watcher.clear();
  watcher.watch({});
  EXPECT_EQ(watcher.changeCount(), count + 1);
}

TEST(DirWatcher, MissingDirectoryIsNotWatched) {
  TempDir dir;
  DirWatcher watcher(false);
  watcher.watch({W(dir / "missing"), W(dir.path())});
  EXPECT_FALSE(watcher.isWatched(W(dir / "missing")));
  EXPECT_TRUE(watcher.isWatched(W(dir.path())));
}

TEST(DirWatcher, EntryLevelReportsTheEntryAndAWatchedEntryItself) {
  TempDir dir;
  const std::string d = dir.path();
  const std::string sub = dir.makeDir("sub");
  const std::string other = dir.makeDir("other");
  DirWatcher watcher(true);
  Recorder rec(watcher);
  watcher.watch({W(d)});

  touch(d + "/file.txt");
  ASSERT_TRUE(rec.waitFor({d, "file.txt", false}));

  // Changes further down, in a directory nobody watches, are not reported; the change
  // after them is, so by then they would have arrived.
  touch(other + "/deeper.txt");
  touch(d + "/marker");
  ASSERT_TRUE(rec.waitFor({d, "marker", false}));
  EXPECT_FALSE(rec.sawAbout("deeper.txt"));

  // A subdirectory the owner also shows learns of its own change.
  watcher.watch({W(d), W(sub)});
  rec.seen.clear();
  ASSERT_EQ(::chmod(sub.c_str(), 0750), 0);
  ASSERT_TRUE(rec.waitFor({d, "sub", false}));
  ASSERT_TRUE(rec.waitFor({sub, "", false}));

  rec.seen.clear();
  ASSERT_EQ(::rename((d + "/file.txt").c_str(), (d + "/renamed.txt").c_str()), 0);
  ASSERT_TRUE(rec.waitFor({d, "file.txt", false}));
  ASSERT_TRUE(rec.waitFor({d, "renamed.txt", false}));
}

TEST(DirWatcher, DirectoryLevelReportsTheDirectory) {
  TempDir dir;
  const std::string d = dir.path();
  DirWatcher watcher(false);
  Recorder rec(watcher);
  watcher.watch({W(d)});
  touch(d + "/x");
  ASSERT_TRUE(rec.waitFor({d, "", false}));
  EXPECT_FALSE(rec.sawAbout("x"));
}

TEST(DirWatcher, EntriesWhoseNamesAreNotUtf8AreReportedByTheirBytes) {
  TempDir dir;
  const std::string d = dir.makeDir("caf\xe9");
  DirWatcher watcher(true);
  Recorder rec(watcher);
  watcher.watch({W(d)});
  ASSERT_TRUE(watcher.isWatched(W(d)));
  const int count = watcher.changeCount();

  touch(d + "/na\xefve");
  ASSERT_TRUE(rec.waitFor({d, "na\xefve", false}));
  rec.seen.clear();
  ASSERT_EQ(::unlink((d + "/na\xefve").c_str()), 0);
  ASSERT_TRUE(rec.waitFor({d, "na\xefve", false}));
  // An entry's deletion is no loss of the directory holding it: nothing is rebuilt.
  EXPECT_TRUE(watcher.isWatched(W(d)));
  EXPECT_EQ(watcher.changeCount(), count);
}

TEST(DirWatcher, DeletedDirectoryIsLostUntilItComesBack) {
  TempDir dir;
  const std::string parent = dir.path();
  const std::string d = dir.makeDir("gone");
  DirWatcher watcher(true);
  Recorder rec(watcher);
  watcher.watch({W(parent), W(d)});
  const int count = watcher.changeCount();

  ASSERT_EQ(::rmdir(d.c_str()), 0);
  ASSERT_TRUE(rec.waitFor({parent, "gone", false}));
  ASSERT_TRUE(rec.waitFor({d, "", false}));
  EXPECT_FALSE(watcher.isWatched(W(d)));
  // One rebuild follows once the event has been handled; the parent is watched again.
  ASSERT_TRUE(
      waitFor([&] { return watcher.changeCount() == count + 1 && watcher.isWatched(W(parent)); }));
  EXPECT_FALSE(watcher.isWatched(W(d)));

  // The same set while the directory is still missing changes nothing.
  watcher.watch({W(parent), W(d)});
  EXPECT_EQ(watcher.changeCount(), count + 1);

  ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
  ASSERT_TRUE(rec.waitFor({parent, "gone", false}));
  test::pumpEvents();
  watcher.watch({W(parent), W(d)});
  EXPECT_EQ(watcher.changeCount(), count + 2);
  EXPECT_TRUE(watcher.isWatched(W(d)));
  rec.seen.clear();
  touch(d + "/back");
  ASSERT_TRUE(rec.waitFor({d, "back", false}));
}

TEST(DirWatcher, DirectoryReplacedBeforeTheEventArrivesIsWatchedAnew) {
  TempDir dir;
  const std::string d = dir.makeDir("swap");
  DirWatcher watcher(true);
  Recorder rec(watcher);
  watcher.watch({W(d)});
  const int count = watcher.changeCount();
  ASSERT_EQ(::rmdir(d.c_str()), 0);
  ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
  ASSERT_TRUE(waitFor([&] { return watcher.changeCount() == count + 1; }));
  EXPECT_TRUE(watcher.isWatched(W(d)));
  touch(d + "/inside-new");
  ASSERT_TRUE(rec.waitFor({d, "inside-new", false}));
}

TEST(DirWatcher, WatchFromInsideTheCallbackIsStoredAtOnceAndRebuiltOnce) {
  TempDir dir;
  const std::string a = dir.makeDir("a");
  const std::string b = dir.makeDir("b");
  const std::string c = dir.makeDir("c");
  DirWatcher watcher(true);
  watcher.watch({W(a)});
  const int count = watcher.changeCount();
  bool storedAtOnce = false;
  bool watchedDuringHandling = true;
  int calls = 0;
  watcher.onChange = [&](const DirWatcher::Change&) {
    if (calls++ > 0) return;
    watcher.watch({W(a), W(b)});
    watcher.watch({W(a), W(c)});
    watcher.watch({W(a), W(b), W(c)});
    // The new set is known, but the system watches wait for the handling to end.
    storedAtOnce = watcher.changeCount() == count;
    watchedDuringHandling = watcher.isWatched(W(a));
  };
  touch(a + "/trigger");
  ASSERT_TRUE(waitFor([&] { return watcher.changeCount() == count + 1; }));
  EXPECT_TRUE(storedAtOnce);
  EXPECT_FALSE(watchedDuringHandling);
  test::pumpEvents();
  EXPECT_EQ(watcher.changeCount(), count + 1);
  EXPECT_TRUE(watcher.isWatched(W(b)));
  EXPECT_TRUE(watcher.isWatched(W(c)));

  Recorder rec(watcher);
  touch(c + "/after");
  ASSERT_TRUE(rec.waitFor({c, "after", false}));
}

TEST(DirWatcher, ReleaseUnderDropsOnlyDirectoriesStrictlyInside) {
  TempDir dir;
  const std::string a = dir.makeDir("A");
  const std::string ab = dir.makeDir("A/B");
  const std::string aB = dir.makeDir("AB");
  DirWatcher first(true), second(false);
  first.watch({W(a), W(ab), W(aB)});
  second.watch({W(aB)});
  const int secondCount = second.changeCount();

  DirWatcher::releaseUnder({W(a + "/"), wxString()});
  EXPECT_TRUE(first.isWatched(W(a)));
  EXPECT_FALSE(first.isWatched(W(ab)));
  EXPECT_TRUE(first.isWatched(W(aB)));
  EXPECT_EQ(second.changeCount(), secondCount);

  // The root holds everything else inside it.
  DirWatcher::releaseUnder({"/"});
  EXPECT_FALSE(first.isWatched(W(a)));
  EXPECT_FALSE(second.isWatched(W(aB)));
}

TEST(DirWatcher, DestroyedWatcherIgnoresItsQueuedRebuild) {
  TempDir dir;
  const std::string d = dir.path();
  auto watcher = std::make_unique<DirWatcher>(true);
  watcher->watch({W(d)});
  bool queued = false;
  watcher->onChange = [&](const DirWatcher::Change&) {
    if (queued) return;
    watcher->watch({W(d), W(dir.makeDir("more"))});
    queued = true;
  };
  touch(d + "/x");
  ASSERT_TRUE(waitFor([&] { return queued; }));
  watcher.reset();
  test::pumpEvents();

  // Destroying a watcher from inside its own callback is safe too.
  auto other = std::make_unique<DirWatcher>(true);
  other->watch({W(d)});
  other->onChange = [&](const DirWatcher::Change&) { other.reset(); };
  touch(d + "/y");
  ASSERT_TRUE(waitFor([&] { return other == nullptr; }));
  test::pumpEvents();
}

// An owner about to read its directory afresh holds the reports back: the system collects
// them unread, and resuming drops them and reports what changes after it.
TEST(DirWatcher, HeldReportsAreLeftUnreadAndDroppedOnResume) {
  TempDir dir;
  const std::string d = dir.makeDir("w");
  DirWatcher watcher(true);
  watcher.watch({W(d)});
  std::vector<Seen> seen;
  // Held from inside the first report: the rest of that read goes unreported.
  watcher.onChange = [&](const DirWatcher::Change& c) {
    seen.push_back({toFileName(c.directory), toFileName(c.name), c.rescan});
    watcher.hold();
  };
  for (int i = 0; i < 100; ++i) touch(d + "/f" + std::to_string(i));
  ASSERT_TRUE(waitFor([&] { return !seen.empty(); }));
  EXPECT_TRUE(watcher.holding());
  touch(d + "/held");
  test::pumpEvents();
  EXPECT_EQ(seen.size(), 1u);

  const int count = watcher.changeCount();
  watcher.resume();
  EXPECT_FALSE(watcher.holding());
  EXPECT_EQ(watcher.changeCount(), count + 1) << "a listing made before may have missed changes";
  EXPECT_TRUE(watcher.isWatched(W(d)));
  Recorder rec(watcher);
  touch(d + "/after");
  ASSERT_TRUE(rec.waitFor({d, "after", false}));
  EXPECT_FALSE(rec.sawAbout("held"));

  // A directory deleted while held went unreported: it counts as lost and is watched again
  // once it is back.
  watcher.hold();
  test::removeTree(d);
  watcher.resume();
  EXPECT_FALSE(watcher.isWatched(W(d)));
  ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
  watcher.watch({W(d)});
  EXPECT_TRUE(watcher.isWatched(W(d)));
  rec.seen.clear();
  touch(d + "/back");
  ASSERT_TRUE(rec.waitFor({d, "back", false}));
}

TEST(DirWatcher, OverflowAsksEveryWatchedDirectoryForARescan) {
  TempDir dir;
  const std::string a = dir.makeDir("a");
  const std::string b = dir.makeDir("b");
  DirWatcher watcher(true);
  watcher.watch({W(b), W(a)});
  std::vector<Seen> rescans;
  watcher.onChange = [&](const DirWatcher::Change& c) {
    if (c.rescan) rescans.push_back({toFileName(c.directory), toFileName(c.name), c.rescan});
  };
  // More events than the kernel queues while nobody reads them: the queue overflows.
  for (int i = 0; i < 17000; ++i) touch(a + "/f" + std::to_string(i));
  ASSERT_TRUE(waitFor([&] { return rescans.size() >= 2; }, std::chrono::seconds(60)));
  EXPECT_EQ(rescans[0], (Seen{b, "", true}));
  EXPECT_EQ(rescans[1], (Seen{a, "", true}));
}

}  // namespace
}  // namespace tsl
