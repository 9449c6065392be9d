// Deleting at mount boundaries and without permission. These run in child processes (a mount
// namespace of their own, or an unprivileged user) with no owner window: what happened is read
// from the file system and the operation log.
#include "jobs/delete_job.h"

#include "core/operation_log.h"
#include "core/text.h"
#include "jobs/job_tree_fixture.h"
#include "../platform/private_mount.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tsl {
namespace {

using test::TempDir;

using test::exists;

// Runs a delete job to its end; false when it did not finish in time.
bool runDelete(std::vector<DeleteJob::Target> targets, bool recycle,
               const std::shared_ptr<OperationLog>& log) {
  // Without an owner or callbacks nothing is delivered, so the finished flag is the sign to wait
  // for. The log is shared with the caller, who can read it after the job is destroyed on return.
  auto job = DeleteJob::start(nullptr, {std::move(targets), recycle, log, nullptr}, {});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!job->control()->finished.load()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// The first line that contains both the path and the words decides: if its style is wrong the
// answer is false, even when a later line would fit. A kind other than kSkipped is checked against
// the failed style.
bool logHas(const OperationLog& log, std::int32_t kind, const std::string& path,
            const std::string& words) {
  for (const auto& line : log.text()) {
    const std::string text = toUtf8(line.text);
    if (text.find(path) != std::string::npos && text.find(words) != std::string::npos) {
      return kind == OperationLog::kSkipped ? line.style == OperationLog::kSkippedStyle
                                            : line.style == OperationLog::kFailedStyle;
    }
  }
  return false;
}

// Runs in the child once the mount is in place. The return value is the child's status: 1 for a
// timeout, 2 to 4 for the check that failed, 0 for success.
int checkMountKept(const TempDir& dir, bool recycle) {
  const std::string mount = dir / "tree/sub/mnt";
  // Written here and not in the test body, because the mount hides whatever the folder held
  // before. This file therefore lies on the other file system.
  dir.writeFile("tree/sub/mnt/inside.txt", "on the other file system");
  auto log = std::make_shared<OperationLog>("Deleting", "");
  if (!runDelete({DeleteJob::Target{fromFileName(dir / "tree"), true, 0, nullptr}}, recycle, log)) {
    return 1;
  }
  if (!exists(mount + "/inside.txt")) return 2;
  // `sub` has to stay because it holds the mount point, but the file beside the mount must still
  // go.
  if (exists(dir / "tree/a.txt") || exists(dir / "tree/sub/b.txt")) return 3;
  // The mount is reported as skipped, not as failed, since leaving it is intended.
  if (!logHas(*log, OperationLog::kSkipped, mount, "mounted")) return 4;
  return 0;
}

TEST(DeleteJobMountTest, PermanentDeleteLeavesAnotherFileSystemAlone) {
  TempDir dir;
  dir.writeFile("tree/a.txt", "a");
  dir.writeFile("tree/sub/b.txt", "b");
  dir.makeDir("tree/sub/mnt");
  const int status = test::runWithPrivateMount(dir / "tree/sub/mnt", test::tmpfsMount("size=1m"),
                                               [&] { return checkMountKept(dir, false); });
  if (status == test::kNoPrivateMount) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(status, 0);
}

// The tree cannot go to the Trash as one item here, as that would take the mount with it. The same
// checks as for permanent deletion apply, so the files around it must be gone from the tree.
TEST(DeleteJobMountTest, TrashKeepsTheMountAndTrashesWhatIsAroundIt) {
  TempDir dir;
  dir.writeFile("tree/a.txt", "a");
  dir.writeFile("tree/sub/b.txt", "b");
  dir.makeDir("tree/sub/mnt");
  const int status = test::runWithPrivateMount(dir / "tree/sub/mnt", test::tmpfsMount("size=1m"),
                                               [&] { return checkMountKept(dir, true); });
  if (status == test::kNoPrivateMount) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(status, 0);
}

// The table still lists `inner.txt` below `sub`, which is a link by now. Removing the entry by its
// path would follow the link to the outside, so the job has to fail that entry instead.
TEST(DeleteJobSwapTest, AFolderSwappedForALinkAfterPlanningTakesNothingOutsideWithIt) {
  TempDir dir;
  const test::SwappedTree swapped = test::plannedThenSwapped(dir);
  auto log = std::make_shared<OperationLog>("Deleting", "");
  ASSERT_TRUE(runDelete({DeleteJob::Target{fromFileName(swapped.tree), true, 0, swapped.table}},
                        false, log));
  EXPECT_EQ(test::readFile(swapped.outsideFile), "not in the tree");
  EXPECT_TRUE(logHas(*log, OperationLog::kFailed, swapped.tree + "/sub/inner.txt",
                     "no longer a directory"));
  // The link went as a link, and with it the rest of the tree.
  EXPECT_FALSE(exists(swapped.tree));
  EXPECT_TRUE(exists(swapped.outside));
}

TEST(DeleteJobPermissionTest, EntriesThatCannotBeRemovedFailWithTheSystemsReason) {
  TempDir dir;
  dir.openToEveryone();
  ASSERT_TRUE(test::giveToUnprivileged(dir.makeDir("mine")));
  // This file sits beside the tree to be deleted, in the same writable folder, and must remain.
  const std::string foreign = dir.writeFile("mine/foreign.txt", "root's");
  const int status = test::runAsUnprivileged([&] {
    dir.writeFile("mine/tree/free.txt", "f");
    // The child owns this file, but the folder loses its write permission next, and removing a
    // name needs write permission on the folder, not on the file.
    const std::string locked = dir.writeFile("mine/tree/locked/stuck.txt", "s");
    ::chmod((dir / "mine/tree/locked").c_str(), 0555);
    auto log = std::make_shared<OperationLog>("Deleting", "");
    const bool finished = runDelete(
        {DeleteJob::Target{fromFileName(dir / "mine/tree"), true, 0, nullptr}}, false, log);
    // One cause gives two log entries: the file fails with the permission error, and its folder
    // then fails because it is not empty. `free.txt` must go all the same. The result is stored
    // before the folder's mode is restored.
    const bool ok = finished && !exists(dir / "mine/tree/free.txt") && exists(locked) &&
                    logHas(*log, OperationLog::kFailed, locked, "Permission denied") &&
                    logHas(*log, OperationLog::kFailed, dir / "mine/tree/locked", "not empty") &&
                    exists(foreign);
    ::chmod((dir / "mine/tree/locked").c_str(), 0755);
    return ok ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tsl
