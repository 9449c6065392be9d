/*
 * Changes permissions on real trees through a job with an owner window and compares the disk with
 * what the job reports. The fixture's run() starts the job, collects its progress snapshots and
 * waits for the one result; the tests then read modes back with lstat and check the counters
 * against them. One test covers a recursive change over an awkward tree, the other a change of the
 * selected items alone. In both, symbolic links must be skipped and what they lead to left as it
 * was.
 */
#include "jobs/permissions_job.h"

#include "core/operation_log.h"
#include "core/text.h"
#include "jobs/job_tree_fixture.h"
#include "support/gui_test.h"
#include "support/job_owner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/frame.h>

#include <map>
#include <optional>

namespace tsl {
namespace {

using test::pumpEvents;
using test::TempDir;
using test::waitFor;

// Mode bits of every entry below root (links by their own lstat), keyed by path.
std::map<std::string, std::uint32_t> modesBelow(const std::string& root) {
  std::map<std::string, std::uint32_t> out;
  // Entries are separated by a zero byte, the one byte a path cannot contain, so names with line
  // breaks or invalid text come through whole. The output includes root itself.
  FILE* pipe = ::popen(fmt::format("find '{}' -print0", root).c_str(), "r");
  std::string path;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c != 0) {
      path += static_cast<char>(c);
      continue;
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) out[path] = st.st_mode;
    path.clear();
  }
  ::pclose(pipe);
  return out;
}

// Permission bits of the entry itself, without following a link. The failure value lies outside
// 07777, so it can never equal an expected mode.
std::uint32_t modeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFFFFF;
}

class PermissionsJobTest : public test::JobOwnerTest {
 protected:
  // The callbacks write into this fixture's snapshots and result, and members declared after the
  // job are destroyed before it. Dropping the job here ends it while both still exist.
  void TearDown() override {
    job.reset();
    JobOwnerTest::TearDown();
  }

  // Starts the job and pumps until the result arrives, for at most 60 seconds. Neither result nor
  // snapshots are cleared first, so a second call in one test would return at once with the old
  // result.
  void run(std::vector<PermissionsJob::Target> targets, const AttributeChange& change,
           bool recursive) {
    log = std::make_shared<OperationLog>("Setting attributes", "");
    PermissionsJob::Request request{std::move(targets), change, recursive, log, nullptr};
    PermissionsJob::Callbacks callbacks;
    callbacks.onProgress = [this](JobProgress::Snapshot s) { snapshots.push_back(std::move(s)); };
    callbacks.onResult = [this](PermissionsJob::Result r) { result = std::move(r); };
    job = PermissionsJob::start(owner, std::move(request), std::move(callbacks));
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }, std::chrono::seconds(60)));
  }

  static PermissionsJob::Target target(const std::string& path, bool isDirectory) {
    // The last member can carry an earlier walk of the target; with none given, the job has to
    // look at the tree itself.
    return PermissionsJob::Target{fromFileName(path), isDirectory, nullptr};
  }

  std::shared_ptr<OperationLog> log;
  std::unique_ptr<PermissionsJob> job;
  std::vector<JobProgress::Snapshot> snapshots;
  std::optional<PermissionsJob::Result> result;
};

TEST_F(PermissionsJobTest, RecursiveChangeTouchesExactlyWhatWasAskedAndNeverALinksTarget) {
  TempDir dir;
  const std::string root = test::makeAwkwardTree(dir);
  const std::string outside = dir.writeFile("outside.txt", "x");
  ::chmod(outside.c_str(), 0600);
  ASSERT_EQ(::symlink(outside.c_str(), (root + "/links/to-outside").c_str()), 0);
  ::chmod((root + "/d1/e1/g1/file3.txt").c_str(), 0751);
  // Taken after the link and the 0751 file are in place, so every path found later has an entry
  // here; at() throws for one that does not.
  const auto before = modesBelow(root);

  AttributeChange change;
  change.changeMode = true;
  change.modeAdd = 02020;      // set-group-id and group write
  change.modeRemove = 00004;   // others may not read
  change.modeExecute = 00010;  // group search on directories and executables only
  // The directory and a file inside it: the file is reached through the directory.
  run({target(root, true), target(root + "/read-only.txt", false)}, change, true);

  std::int64_t expectChanged = 0;
  std::int64_t expectRight = 0;
  std::int64_t links = 0;
  for (const auto& [path, mode] : modesBelow(root)) {
    const std::uint32_t old = before.at(path);
    if (S_ISLNK(old)) {
      ++links;
      EXPECT_EQ(mode, old) << path;
      continue;
    }
    // The expected mode comes from the same function that planning relies on, so this loop checks
    // which entries are reached. The fixed octal values further down check the arithmetic.
    const std::uint32_t want = changedMode(change, old & 07777, S_ISDIR(old));
    EXPECT_EQ(mode & 07777, want) << path;
    (want == (old & 07777) ? expectRight : expectChanged) += 1;
  }
  EXPECT_EQ(modeOf(outside), 0600u);
  // 0751 with 02020 added is 02771; others hold only the search bit, so removing 00004 takes
  // nothing away.
  EXPECT_EQ(modeOf(root + "/d1/e1/g1/file3.txt"), 02771u);
  // Without an execute bit of its own the file does not gain 00010, unlike file3.txt above.
  EXPECT_EQ(modeOf(root + "/read-only.txt"), 02460u);

  // The loop counted each path once, so the file that was also selected by itself must not be
  // counted twice by the job.
  EXPECT_EQ(result->changed, expectChanged);
  // In a recursive run the total covers only entries that need a change; those already right and
  // the links have counters of their own.
  EXPECT_EQ(result->total, expectChanged);
  EXPECT_EQ(result->alreadyRight, expectRight);
  EXPECT_EQ(result->linksSkipped, links);
  EXPECT_EQ(result->failed, 0);
  EXPECT_FALSE(result->cancelled);
  EXPECT_EQ(log->problemCount(), 0);

  // The updated walk carries the new modes and the totals of what is below the target.
  ASSERT_EQ(result->updatedRecords.count(fromFileName(root)), 1u);
  const WalkRecords& walk = *result->updatedRecords.at(fromFileName(root));
  for (std::uint32_t i = 0; i < walk.records.size(); ++i) {
    if (!walk.records[i].isLink) {
      EXPECT_EQ(walk.records[i].mode, modeOf(walk.path(i))) << i;
    }
  }
  const test::FindCounts counts = test::findCounts(root);
  // The totals describe what is below the target and leave the target directory itself out.
  EXPECT_EQ(result->updatedTotals.at(fromFileName(root)),
            (DirTotals{counts.files, counts.directories, counts.bytes}));
  EXPECT_EQ(snapshots.back().itemsDone, result->total);
}

TEST_F(PermissionsJobTest, WithoutRecursionOnlyTheSelectedItemsChange) {
  TempDir dir;
  const std::string folder = dir.makeDir("folder");
  const std::string inner = dir.writeFile("folder/inner.txt", "i");
  const std::string file = dir.writeFile("plain.txt", "p");
  const std::string link = dir / "link";
  ::chmod(folder.c_str(), 0700);
  ::chmod(inner.c_str(), 0600);
  ::chmod(file.c_str(), 0644);
  ASSERT_EQ(::symlink(inner.c_str(), link.c_str()), 0);

  AttributeChange change;
  change.changeMode = true;
  change.modeRemove = 00044;
  change.modeAdd = 01000;
  run({target(folder, true), target(file, false), target(link, false)}, change, false);
  // 0700 has none of the bits in 00044 to lose and gains 01000, giving 01700.
  EXPECT_EQ(modeOf(folder), 01700u);
  EXPECT_EQ(modeOf(inner), 0600u);  // neither inside nor behind the link
  // 0644 loses 00044, leaving 0600, and gains 01000.
  EXPECT_EQ(modeOf(file), 01600u);
  // A selected item already right still counts as changed; the link is left alone.
  EXPECT_EQ(result->total, 3);
  // Without recursion the total counts every selected item: two changed and one link skipped make
  // three.
  EXPECT_EQ(result->changed, 2);
  EXPECT_EQ(result->linksSkipped, 1);
  EXPECT_EQ(result->alreadyRight, 0);
  EXPECT_TRUE(result->updatedRecords.empty());
}

}  // namespace
}  // namespace tsl
