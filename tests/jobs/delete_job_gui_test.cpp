/*
 * Runs delete jobs that report to an owner through events, and compares three accounts of each
 * run: the file system, the delivered result and the operation log. A test builds a tree in a
 * temporary folder, `start` launches the job, and the callbacks store snapshots and the result in
 * the fixture while events are processed. Nothing clears that stored state, so a test starts one
 * job. Tests that recycle read the Trash below XDG_DATA_HOME, which must be set and may already
 * hold items from other tests.
 */
#include "jobs/delete_job.h"

#include "core/operation_log.h"
#include "core/text.h"
#include "jobs/copy_job_fixture.h"
#include "jobs/job_framework.h"
#include "jobs/job_tree_fixture.h"
#include "support/files.h"
#include "support/gui_test.h"
#include "support/job_owner.h"
#include "support/temp_dir.h"

#include <dirent.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/frame.h>

#include <climits>
#include <cstdlib>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace tsl {
namespace {

using test::pumpEvents;
using test::TempDir;
using test::waitFor;

using test::exists;

// The original paths recorded in the Trash's info files, one per trashed item (duplicates
// would collapse, and show up as a shortfall).
std::set<std::string> trashedPaths(const std::string& trash) {
  // Without an info folder the set is empty and the count is 0, so the comparison at the end still
  // holds.
  std::set<std::string> paths;
  std::size_t files = 0;
  if (DIR* info = ::opendir((trash + "/info").c_str())) {
    while (const dirent* entry = ::readdir(info)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // Counting comes before the search for the path, so an info file without a Path line also
      // shows up as a shortfall.
      ++files;
      const std::string text = test::readFile(trash + "/info/" + name);
      // The leading newline ties the key to the start of a line. In "[Trash Info]\nPath=/a%20b\n"
      // the match is at 12, the value starts at 18 and the next newline is at 24, which gives 24 -
      // 12 - 6 = 6 characters. If no newline follows, the length becomes huge and substr takes the
      // rest of the text.
      const std::size_t at = text.find("\nPath=");
      if (at == std::string::npos) continue;
      const std::size_t end = text.find('\n', at + 6);
      const std::string escaped = text.substr(at + 6, end - at - 6);
      // The recorded path is URI-escaped; the test's names need only %XX undone.
      std::string path;
      for (std::size_t k = 0; k < escaped.size(); ++k) {
        // Two characters must follow the percent sign, otherwise it is kept as it is. "%20"
        // becomes the byte 0x20; `k += 2` skips the digits and the loop's own step skips the sign.
        // Bytes above 0x7F come back unchanged, so names that are not UTF-8 can be compared.
        if (escaped[k] == '%' && k + 2 < escaped.size()) {
          path += static_cast<char>(std::stoi(escaped.substr(k + 1, 2), nullptr, 16));
          k += 2;
        } else {
          path += escaped[k];
        }
      }
      paths.insert(path);
    }
    ::closedir(info);
  }
  EXPECT_EQ(paths.size(), files) << "two info files record the same original path";
  return paths;
}

// Reads the kernel's count for this process. The key is 8 characters long and atoi skips the blank
// space after it. The result is 0 if the line is not found.
int threadCount() {
  const std::string status = test::readFile("/proc/self/status");
  const std::size_t at = status.find("Threads:");
  return at == std::string::npos ? 0 : std::atoi(status.c_str() + at + 8);
}

class DeleteJobTest : public test::JobOwnerTest {
 protected:
  void TearDown() override {
    // The job has to end while the owner and the fixture's members still exist. `snapshots` and
    // `result` are declared after `job`, so without this reset they would be destroyed before it,
    // although its callbacks write to them.
    job.reset();
    JobOwnerTest::TearDown();
  }

  void start(std::vector<DeleteJob::Target> targets, bool recycle) {
    // The fixture keeps a share of the log, so a test can read it after the job has ended.
    log = std::make_shared<OperationLog>("Deleting", "");
    job = DeleteJob::start(owner, {std::move(targets), recycle, log, nullptr},
                           {[this](JobProgress::Snapshot s) { snapshots.push_back(std::move(s)); },
                            [this](DeleteJob::Result r) { result = std::move(r); }});
  }

  static DeleteJob::Target dirTarget(const std::string& path) {
    // A folder is passed with size 0 and no table: its contents and bytes have to come from the
    // job's own walk.
    return DeleteJob::Target{fromFileName(path), true, 0, nullptr};
  }
  static DeleteJob::Target fileTarget(const std::string& path, std::int64_t size) {
    return DeleteJob::Target{fromFileName(path), false, size, nullptr};
  }

  std::shared_ptr<OperationLog> log;
  std::unique_ptr<DeleteJob> job;
  std::vector<JobProgress::Snapshot> snapshots;
  std::optional<DeleteJob::Result> result;
};

TEST_F(DeleteJobTest, PermanentDeleteRemovesTheTreeButNothingLinksLeadTo) {
  TempDir dir;
  const std::string root = test::makeAwkwardTree(dir);
  const std::string outside = dir.writeFile("outside/kept.txt", "keep me");
  // Both links tie the tree to the outside folder. Following the symbolic link would delete
  // `kept.txt`. The hard link gives a file of the tree a fourth name, whose content must survive
  // the removal of the other three.
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (root + "/links/to-outside").c_str()), 0);
  ASSERT_EQ(::link((root + "/links/name1").c_str(), (dir / "outside/fourth-name").c_str()), 0);
  // Counted after the symbolic link was added, so the expected totals include it.
  const test::FindCounts counts = test::findCounts(root);
  const std::string loose = dir.writeFile("loose.bin", "12345");

  // The file inside the tree is reached through the tree, not a second time.
  const auto began = std::chrono::steady_clock::now();
  start({dirTarget(root), fileTarget(root + "/read-only.txt", 6), fileTarget(loose, 5)}, false);
  // Once the job counts as finished its result is queued already: no event loop runs while
  // this waits, yet one pass delivers it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!job->control()->finished.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(job->control()->finished.load());
  const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - began)
                             .count();
  pumpEvents();
  ASSERT_TRUE(result.has_value());

  EXPECT_FALSE(exists(root));
  EXPECT_FALSE(exists(loose));
  EXPECT_EQ(test::readFile(outside), "keep me");
  EXPECT_EQ(test::readFile(dir / "outside/fourth-name"), "three names");
  // The counts leave out the root, hence the 1 here; the next line adds 1 for `loose.bin`. The
  // file named both by itself and through the tree adds nothing: counted twice, it would give
  // `entries + 2` items and 6 bytes more.
  const std::int64_t entries = counts.files + counts.directories + 1;
  EXPECT_EQ(result->total, entries + 1);
  EXPECT_EQ(result->done, entries + 1);
  EXPECT_EQ(result->failed, 0);
  EXPECT_EQ(result->bytes, counts.bytes + 5);
  EXPECT_FALSE(result->cancelled);
  EXPECT_TRUE(result->remainingRecords.empty());
  EXPECT_EQ(log->problemCount(), 0);

  // Planning was shown, then the totals, and the last snapshot has everything done.
  ASSERT_FALSE(snapshots.empty());
  EXPECT_TRUE(snapshots.front().planning);
  const JobProgress::Snapshot& last = snapshots.back();
  EXPECT_EQ(last.itemsDone, last.itemsTotal);
  EXPECT_TRUE(last.totalsKnown);
  EXPECT_EQ(last.bytesDone, last.bytesTotal);
  // However many workers report, unforced snapshots leave at most every 100 ms; the three
  // forced ones (planning, totals, end) come on top.
  EXPECT_LE(static_cast<std::int64_t>(snapshots.size()), 3 + elapsedMs / 100 + 1);
}

TEST_F(DeleteJobTest, SmallTreeAndRepeatedTargetAndRefusedHome) {
  TempDir dir;
  dir.writeFile("small/a/b/c.txt", "c");
  dir.writeFile("small/top.txt", "t");
  const std::string home = std::getenv("HOME");
  const std::string homeFile = dir.writeFile("home-witness", "x");
  // The link is the witness that the home directory was not emptied. HOME must be set and must not
  // hold an entry of this name yet, or symlink fails and the test stops here.
  ASSERT_EQ(::symlink(homeFile.c_str(), (home + "/witness").c_str()), 0);

  // `small` has five entries with itself: two folders below it and two files. Given twice, it
  // accounts for the expected total of 10, so the refused home directory adds no items.
  start({dirTarget(dir / "small"), dirTarget(dir / "small"), dirTarget(home)}, false);
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_FALSE(exists(dir / "small"));
  // Both equal targets are attempted; the second finds nothing left to remove.
  EXPECT_EQ(result->total, 10);
  // The five entries that are already gone for the second target do not count as five failures;
  // there is one failure in all.
  EXPECT_EQ(result->failed, 1);
  EXPECT_TRUE(exists(home + "/witness"));
  const auto lines = log->text();
  bool refused = false;
  for (const auto& line : lines) refused = refused || line.text.Contains("home directory");
  EXPECT_TRUE(refused);
}

TEST_F(DeleteJobTest, AnOverflowedTableIsRefusedWhole) {
  TempDir dir;
  dir.writeFile("big/inside.txt", "i");
  // The table has no records, just the overflow mark. The job must not take it for an empty
  // folder, nor walk the folder afresh: total stays 0 and the file stays in place.
  auto table = std::make_shared<WalkRecords>();
  table->overflowed = true;
  start({DeleteJob::Target{fromFileName(dir / "big"), true, 0, table}}, false);
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_EQ(result->failed, 1);
  EXPECT_EQ(result->total, 0);
  EXPECT_TRUE(exists(dir / "big/inside.txt"));
  // The refusal must be the last line of the log, and back() needs the log to have at least one.
  EXPECT_TRUE(log->text().back().text.EndsWith("Delete it in parts."));
}

TEST_F(DeleteJobTest, TrashMovesItemsWithOddNamesAndKeepsThem) {
  TempDir dir;
  // The bytes 0xFF 0xFE are not valid UTF-8, so the name survives only if it is carried as bytes
  // all the way into the Trash.
  const std::string odd = dir.writeFile("odd\xff\xfe.txt", "odd");
  dir.writeFile("folder/inner.txt", "inner");
  start({fileTarget(odd, 3), dirTarget(dir / "folder")}, true);
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_EQ(result->done, 2);
  // When recycling, a target counts as one item whatever it contains: the folder with its inner
  // file is 1, not 2.
  EXPECT_EQ(result->total, 2);
  EXPECT_EQ(result->failed, 0);
  EXPECT_FALSE(exists(odd));
  EXPECT_FALSE(exists(dir / "folder"));
  // The items are looked up under their own names, so the Trash must not hold entries called
  // `folder` or the odd name from before.
  const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files";
  EXPECT_EQ(test::readFile(trash + "/odd\xff\xfe.txt"), "odd");
  EXPECT_EQ(test::readFile(trash + "/folder/inner.txt"), "inner");
}

TEST_F(DeleteJobTest, CancelWhilePausedReportsWhatRemains) {
  TempDir dir;
  const std::string root = test::makeAwkwardTree(dir);
  const test::FindCounts counts = test::findCounts(root);
  // Taken before the start, so that the job's threads show up as a difference.
  const int before = threadCount();
  start({dirTarget(root)}, false);
  // The pause can be set only once the job exists, so some items may go before it takes hold. The
  // checks below therefore add `done` to what remains and accept a value under 20 instead of
  // expecting 0.
  job->control()->paused = true;
  // The job thread and its two workers, all holding before their first item.
  ASSERT_TRUE(waitFor([&] { return threadCount() >= before + 3; }));
  // `paused` stays set. The waiting threads have to notice the cancellation while they hold, or no
  // result would arrive.
  job->control()->cancel = true;
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_TRUE(result->cancelled);
  // Both maps are keyed by the target's path. These checks come first because at() throws for a
  // missing key.
  ASSERT_EQ(result->remainingTotals.count(fromFileName(root)), 1u);
  ASSERT_EQ(result->remainingRecords.count(fromFileName(root)), 1u);
  const DirTotals left = result->remainingTotals.at(fromFileName(root));
  // What is left plus what went is everything; the target itself counts in neither.
  EXPECT_EQ(left.files + left.directories + 1 + result->done, result->total);
  EXPECT_EQ(result->total, counts.files + counts.directories + 1);
  EXPECT_LT(result->done, 20);
  // The records include the target itself while the totals do not, hence the 1.
  EXPECT_EQ(result->remainingRecords.at(fromFileName(root))->records.size(),
            static_cast<std::size_t>(left.files + left.directories + 1));
  EXPECT_TRUE(exists(root));
}

TEST_F(DeleteJobTest, AbandonedJobDeliversNothingMore) {
  TempDir dir;
  const std::string root = test::makeAwkwardTree(dir);
  start({dirTarget(root)}, false);
  job->control()->paused = true;
  // The handle takes the job over and leaves the fixture's pointer null, so the reset in TearDown
  // does nothing.
  RunningJobOf<DeleteJob> handle(std::move(job));
  // Waiting for a first snapshot proves that delivery worked before the job was abandoned.
  ASSERT_TRUE(waitFor([&] { return !snapshots.empty(); }));
  handle.abandon();
  // The pause is still set, so a holding thread must be released too, or this join would never
  // return. Events may still be queued afterwards; the snapshot count is taken before they are
  // processed and must not grow.
  handle.reset();  // joins the job's thread
  const std::size_t seen = snapshots.size();
  pumpEvents();
  EXPECT_EQ(snapshots.size(), seen);
  EXPECT_FALSE(result.has_value());
}

TEST_F(DeleteJobTest, ALongSelectionGoesToTheTrashWholeWithOneRecordPerItem) {
  // Two folders of files with the same names, shared among the threads in any order: every
  // item still needs a name of its own in the Trash and its own original path beside it.
  TempDir dir;
  std::vector<DeleteJob::Target> targets;
  std::set<std::string> sources;
  for (const char* folder : {"a", "b"}) {
    for (int i = 0; i < 700; ++i) {
      // Both folders use the names f000.txt to f699.txt, so 700 names collide in the Trash. The
      // content is the folder's one-letter name, which makes the size of 1 right.
      const std::string path = dir.writeFile(fmt::format("{}/f{:03}.txt", folder, i), folder);
      targets.push_back(fileTarget(path, 1));
      sources.insert(path);
    }
  }
  const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash";
  // Other tests may have trashed items already, so the new paths are found as the difference from
  // this set.
  const std::set<std::string> before = trashedPaths(trash);
  start(std::move(targets), true);
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }, std::chrono::seconds(120)));
  EXPECT_EQ(result->done, 1400);
  EXPECT_EQ(result->total, 1400);
  EXPECT_EQ(result->failed, 0);
  // The log must be entirely empty: a renamed duplicate is neither a failure nor worth a note.
  EXPECT_FALSE(log->hasContent());
  for (const std::string& path : sources) EXPECT_FALSE(exists(path)) << path;
  std::set<std::string> added;
  for (const std::string& path : trashedPaths(trash))
    if (!before.count(path)) added.insert(path);
  // Equal sets rule out both a lost path and a wrong one. Two records of the same path are caught
  // inside `trashedPaths`.
  EXPECT_EQ(added, sources);
}

TEST_F(DeleteJobTest, ATreeDeeperThanThePathLimitIsDeleted) {
  TempDir dir;
  const std::string bottom = test::makeDeepTree(dir / "deep", 30);
  // Makes sure that the tree really tests the limit: the kernel refuses a path this long in one
  // call, so the job can reach the bottom only in shorter steps from folder to folder.
  ASSERT_GT(bottom.size(), static_cast<std::size_t>(PATH_MAX));
  start({dirTarget(dir / "deep")}, false);
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }, std::chrono::seconds(60)));
  EXPECT_EQ(result->failed, 0);
  EXPECT_EQ(result->done, 32);  // the root, 30 levels and the file
  EXPECT_EQ(log->problemCount(), 0);
  EXPECT_FALSE(exists(dir / "deep"));
  // The temporary folder's own clean-up walks by path.
  std::system(("rm -rf '" + (dir / "deep") + "'").c_str());
}

}  // namespace
}  // namespace tsl
