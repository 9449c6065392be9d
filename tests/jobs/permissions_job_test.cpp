// Permission changes as an ordinary user, where the order of the changes and the system's
// refusals matter. Runs in a child process without an owner window: the file system and the
// operation log tell what happened.
#include "jobs/permissions_job.h"

#include "core/operation_log.h"
#include "core/text.h"
#include "jobs/job_tree_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tsl {
namespace {

using test::TempDir;

std::uint32_t modeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFFFFF;
}

// Runs a job with no owner and no callbacks and polls its control until it finishes. False means
// 60 seconds went by first. The caller keeps its own reference to the log, since the request is
// moved away.
bool runJob(PermissionsJob::Request request) {
  auto job = PermissionsJob::start(nullptr, std::move(request), {});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!job->control()->finished.load()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// The table describes the tree as it was before the swap, so the job works from paths that now
// lead somewhere else. The entries outside must keep their modes, while the rest of the tree is
// still changed.
TEST(PermissionsJobSwapTest, AFolderSwappedForALinkAfterPlanningLeavesWhatItLeadsToAlone) {
  TempDir dir;
  const test::SwappedTree swapped = test::plannedThenSwapped(dir);
  auto log = std::make_shared<OperationLog>("Setting attributes", "");
  PermissionsJob::Request request;
  request.targets = {{fromFileName(swapped.tree), true, swapped.table}};
  request.change.changeMode = true;
  request.change.modeAdd = 0044;
  request.recursive = true;
  request.log = log;
  ASSERT_TRUE(runJob(std::move(request)));
  // Followed through the link, this file would have become 0644 and its directory 0744.
  EXPECT_EQ(modeOf(swapped.outsideFile), 0600u);
  EXPECT_EQ(modeOf(swapped.outside), 0700u);
  EXPECT_EQ(modeOf(swapped.tree + "/top.txt"), 0644u);
  EXPECT_EQ(log->problemCount(), 2);  // inner.txt out of reach, sub now a link
}

TEST(PermissionsJobUserTest, DeepestFirstOrderLetsAUserCloseATreeAndRefusalsAreLogged) {
  if (!test::runningAsRoot())
    GTEST_SKIP() << "needs root to give the refused file to a user other than the one changing";
  TempDir dir;
  dir.openToEveryone();
  ASSERT_TRUE(test::giveToUnprivileged(dir.makeDir("mine")));
  // Written by root after "mine" was given away, so the file stays root's although it lies in the
  // other user's directory.
  const std::string foreign = dir.writeFile("mine/foreign.txt", "root's");
  ::chmod(foreign.c_str(), 0644);
  // Each check returns its own number, which comes back as the status, so a failure tells which
  // check it was.
  const int status = test::runAsUnprivileged([&] {
    dir.writeFile("mine/t/a/b/f.txt", "f");
    dir.writeFile("mine/t/top.txt", "t");
    auto log = std::make_shared<OperationLog>("Setting attributes", "");
    PermissionsJob::Request request;
    request.targets = {{fromFileName(dir / "mine/t"), true, nullptr},
                       {fromFileName(foreign), false, nullptr}};
    // Taking away the owner's read and search permission closes each directory; only a
    // change that handles what is inside first can reach everything.
    request.change.changeMode = true;
    // A parent changed first would lose its search permission and shut the user out of everything
    // below it.
    request.change.modeRemove = 0500;
    request.recursive = true;
    request.log = log;
    if (!runJob(std::move(request))) return 1;
    ::chmod((dir / "mine/t").c_str(), 0700);
    ::chmod((dir / "mine/t/a").c_str(), 0700);
    ::chmod((dir / "mine/t/a/b").c_str(), 0700);
    // The directories had to be opened again from the top down, because lstat needs search
    // permission on every directory above the file. 0644 without 0500 is 0244.
    if (modeOf(dir / "mine/t/a/b/f.txt") != 0244) return 2;
    if (modeOf(dir / "mine/t/top.txt") != 0244) return 3;
    if (modeOf(foreign) != 0644) return 4;
    // The one problem is the foreign file, so nothing inside the tree was refused.
    if (log->problemCount() != 1) return 5;
    const auto lines = log->text();
    // Only a file's owner or root may change its mode, and the system refuses others with this
    // text.
    if (!lines.back().text.Contains("Operation not permitted")) return 6;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(PermissionsJobUserTest, UnreadableDirectoryIsSkippedAndTheRestChanged) {
  TempDir dir;
  dir.openToEveryone();
  ASSERT_TRUE(test::giveToUnprivileged(dir.makeDir("mine")));
  // Has to run as an ordinary user, since root reads a directory whatever its mode says.
  const int status = test::runAsUnprivileged([&] {
    const std::string file = dir.writeFile("mine/t/f.txt", "f");
    const std::string closed = dir.writeFile("mine/t/closed/x.txt", "x");
    ::chmod(file.c_str(), 0600);
    ::chmod(closed.c_str(), 0600);
    ::chmod((dir / "mine/t/closed").c_str(), 0);
    auto log = std::make_shared<OperationLog>("Setting attributes", "");
    PermissionsJob::Request request;
    request.targets = {{fromFileName(dir / "mine/t"), true, nullptr}};
    request.change.changeMode = true;
    request.change.modeAdd = 0040;
    request.recursive = true;
    request.log = log;
    if (!runJob(std::move(request))) return 1;
    // 0600 with 0040 added; the closed directory beside it does not stop the job.
    if (modeOf(file) != 0640) return 2;
    ::chmod((dir / "mine/t/closed").c_str(), 0700);
    // Its directory had to be opened first for lstat to get through. The file was out of the job's
    // reach and keeps 0600 instead of becoming 0640.
    if (modeOf(closed) != 0600) return 3;
    if (log->problemCount() != 1) return 4;
    if (!log->text().back().text.Contains("could not be read")) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tsl
