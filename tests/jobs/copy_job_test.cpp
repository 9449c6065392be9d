// Copying without permission and onto a full file system. These run in child processes (an
// unprivileged user, or a mount namespace of their own with a tiny RAM file system); the
// result reaches a plain event handler whose queue the child empties itself.
#include "jobs/copy_job.h"

#include "core/operation_log.h"
#include "core/text.h"
#include "jobs/copy_job_fixture.h"
#include "jobs/job_tree_fixture.h"
#include "../platform/private_mount.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace tsl {
namespace {

using test::TempDir;

using test::exists;

// Runs the job to its end in this process; false when no result came in time.
bool runToResult(CopyJob::Request request, CopyJob::Result& result) {
  // Destruction runs in reverse order of declaration: the job ends first, then the handler its
  // events are queued for, then the toolkit. The job must stay declared last, because its callback
  // writes to `delivered` and `result` by reference.
  wxInitializer toolkit;
  wxEvtHandler owner;
  bool delivered = false;
  CopyJob::Callbacks callbacks;
  callbacks.onResult = [&](CopyJob::Result got) {
    result = std::move(got);
    delivered = true;
  };
  auto job = CopyJob::start(&owner, std::move(request), std::move(callbacks));
  // The limit turns a hung job into a false return, which the callers report as "no result", so
  // the child process does not wait forever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!delivered && std::chrono::steady_clock::now() < deadline) {
    // No event loop runs here, so the queued callback executes inside this call, on this thread,
    // and `delivered` needs no locking. The loop goes round again if the first pass brings
    // nothing.
    if (job->control()->finished.load()) wxAppConsole::GetInstance()->ProcessPendingEvents();
    std::this_thread::yield();
  }
  return delivered;
}

// Kind and fragment must match in the same entry. The fragment under another kind does not end the
// search, so a later entry can still satisfy it.
bool logHas(const OperationLog& log, std::int32_t kind, const std::string& fragment) {
  for (const auto& [k, line] : test::logEntries(log)) {
    if (k == kind && line.find(fragment) != std::string::npos) return true;
  }
  return false;
}

// Reports a failed check from a child process and gives its exit status.
int failure(int code, const char* what) {
  std::fprintf(stderr, "check %d failed: %s\n", code, what);
  return code;
}

// The tree has one folder with mode 0 between two readable places. The job has to lose just that
// folder and still copy the sibling file and the sibling folder.
TEST(CopyJobUnprivilegedTest, AnUnreadableDirectoryIsSkippedAndLogged) {
  TempDir dir;
  dir.writeFile("src/top/open.txt", "readable");
  dir.writeFile("src/top/secret/hidden.txt", "not for everyone");
  dir.writeFile("src/top/more/also.txt", "readable too");
  ::chmod((dir / "src/top/secret").c_str(), 0);
  dir.makeDir("dst");
  ::chmod((dir / "dst").c_str(), 0777);
  dir.openToEveryone();
  const std::string source = dir / "src/top";
  const std::string destination = dir / "dst";

  // An EXPECT that failed in the child process would not reach this test's result. Each check
  // therefore returns a number of its own, and the parent compares the status with 0.
  const int status = test::runAsUnprivileged([&] {
    auto log = std::make_shared<OperationLog>("Copying", "");
    CopyJob::Request request;
    // The null table means that no earlier walk is handed over, so the job meets the unreadable
    // folder during its own planning.
    request.targets.push_back({fromFileName(source), true, nullptr, {}});
    request.sourceDir = fromFileName(dir / "src");
    request.destinationDir = fromFileName(destination);
    request.log = log;
    CopyJob::Result result;
    if (!runToResult(std::move(request), result)) return failure(1, "no result");
    if (result.unreadableDirs != 1) return failure(2, "unreadableDirs");
    // The escaped bytes are the UTF-8 form of an em dash. The fragment runs from the full source
    // path to the closing full stop, so a change of wording in the job must be repeated here.
    if (!logHas(
            *log, OperationLog::kSkipped,
            source + "/secret \xE2\x80\x94 could not be read, so nothing inside it was copied.")) {
      return failure(3, "log line");
    }
    if (test::fileContents(destination + "/top/open.txt") != "readable")
      return failure(4, "open.txt");
    if (test::fileContents(destination + "/top/more/also.txt") != "readable too")
      return failure(5, "also.txt");
    if (exists(destination + "/top/secret/hidden.txt")) return failure(6, "hidden copied");
    // An unreadable folder is counted in `unreadableDirs` alone: it neither raises `failed` nor
    // stops the job.
    if (result.failed != 0 || result.stopped) return failure(7, "failed or stopped");
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(CopyJobMountTest, AFullDestinationStopsTheJobWithoutPartialFiles) {
  TempDir dir;
  // Each big file is 700 * 1024 = 716800 bytes. One fits into the 1 MiB (1048576 bytes)
  // destination, but both need 1433600, so space runs out in whatever order they are copied.
  dir.writeFile("src/d/big1", std::string(700u << 10, 'a'));
  dir.writeFile("src/d/big2", std::string(700u << 10, 'b'));
  for (int i = 0; i < 10; ++i) dir.writeFile(fmt::format("src/d/small{}", i), "small");
  // A second target shows that a full disk ends the whole job and not just the folder being
  // copied.
  dir.writeFile("src/after", "the next item");
  dir.makeDir("small");
  const std::string destination = dir / "small";

  // The small file system is mounted for the child alone, so what was copied can be examined only
  // inside this function. After the child has ended, the parent sees an empty folder at the same
  // path.
  const int status = test::runWithPrivateMount(destination, test::tmpfsMount("size=1m"), [&] {
    auto log = std::make_shared<OperationLog>("Copying", "");
    CopyJob::Request request;
    request.targets.push_back({fromFileName(dir / "src/d"), true, nullptr, {}});
    request.targets.push_back({fromFileName(dir / "src/after"), false, nullptr, {}});
    request.sourceDir = fromFileName(dir / "src");
    request.destinationDir = fromFileName(destination);
    request.log = log;
    CopyJob::Result result;
    if (!runToResult(std::move(request), result)) return failure(1, "no result");
    if (!result.stopped) return failure(2, "not stopped");
    // This is the system's text for ENOSPC, compared whole, so the test relies on untranslated
    // system messages.
    if (toUtf8(result.stopReason) != "No space left on device") return failure(3, "stop reason");
    if (exists(destination + "/after")) return failure(4, "the next target was copied");
    // Whatever made it is whole; nothing half-written stays behind.
    for (const char* name : {"big1", "big2"}) {
      // A big file that is absent passes, since stat fails for it. One that exists must have its
      // full 716800 bytes.
      struct stat st {};
      if (::stat((destination + "/d/" + name).c_str(), &st) == 0 && st.st_size != (700 << 10)) {
        return failure(5, "partial file");
      }
    }
    // The manifest covers the destination below its top level too, so a leftover with the
    // temporary name part is found beside the files in `d` as well.
    const test::TreeManifest left = test::manifestOf(destination);
    for (const auto& [path, description] : left) {
      if (path.find(".tsln-") != std::string::npos) return failure(6, "temporary file left");
    }
    if (!logHas(*log, OperationLog::kFailed, "No space left on device"))
      return failure(7, "log line");
    // With `done` equal to `total` the job would claim to have dealt with items it never reached
    // after the stop.
    if (result.done >= result.total) return failure(8, "nothing was passed over");
    return 0;
  });
  if (status == test::kNoPrivateMount) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(status, 0);
}

// The job gets a table recorded before a folder of the tree was replaced by a link. It must notice
// that the disk no longer matches the plan, and not follow the link for copying or for removing.
// No child process is needed, so gtest's own checks work here.
TEST(CopyJobSwapTest, AMovedFolderSwappedForALinkRemovesNothingOutsideTheTree) {
  TempDir dir;
  const test::SwappedTree swapped = test::plannedThenSwapped(dir);
  // An existing destination makes the move copy and remove instead of renaming once.
  dir.makeDir("dst/tree");
  auto log = std::make_shared<OperationLog>("Moving", "");
  CopyJob::Request request;
  request.targets.push_back({fromFileName(swapped.tree), true, swapped.table, {}});
  request.sourceDir = fromFileName(dir.path());
  request.destinationDir = fromFileName(dir / "dst");
  request.move = true;
  request.log = log;
  CopyJob::Result result;
  // A missing result has to end the test here, because the counts below would be those of an
  // untouched Result.
  ASSERT_TRUE(runToResult(std::move(request), result));
  EXPECT_EQ(test::readFile(swapped.outsideFile), "not in the tree");
  EXPECT_EQ(test::readFile(dir / "dst/tree/top.txt"), "top");
  EXPECT_FALSE(exists(swapped.tree + "/top.txt"));
  // Nothing of what the link leads to is copied as the tree's own; the changed folder and the
  // tree that still holds it stay.
  EXPECT_FALSE(exists(dir / "dst/tree/sub/inner.txt"));
  EXPECT_EQ(result.sourcesNotRemoved, 2);
  EXPECT_TRUE(logHas(*log, OperationLog::kFailed, "no longer the folder that was planned"));
}

// A bind mount shows the source folder at a second place; the destination below that place is
// inside the source although no path says so.
TEST(CopyJobMountTest, AFolderIsNeitherMovedNorCopiedIntoItselfThroughABindMount) {
  TempDir dir;
  dir.writeFile("src/a.txt", "a");
  dir.writeFile("src/sub/b.txt", "b");
  dir.makeDir("view");
  const std::string source = dir / "src";
  const int status = test::runWithPrivateMount(dir / "view", test::bindMount(source), [&] {
    // Both rounds use the same tree. That works because a refused move leaves it as it was, which
    // the checks at the end of each round confirm before the copy starts.
    for (const bool move : {true, false}) {
      auto log = std::make_shared<OperationLog>(move ? "Moving" : "Copying", "");
      CopyJob::Request request;
      request.targets.push_back({fromFileName(source), true, nullptr, {}});
      request.sourceDir = fromFileName(dir.path());
      request.destinationDir = fromFileName(dir / "view/sub");
      request.move = move;
      request.log = log;
      CopyJob::Result result;
      if (!runToResult(std::move(request), result)) return failure(1, "no result");
      // The tree has four entries with its root, yet the total is 1: the target is refused as a
      // whole, before its contents are counted.
      if (result.failed != 1 || result.total != 1) return failure(2, "not refused");
      // A copy made through the mount would land in `view/sub/src`, which is `src/sub/src` when
      // seen from the source side.
      if (exists(source + "/sub/src")) return failure(3, "copied into itself");
      if (test::fileContents(source + "/a.txt") != "a" ||
          test::fileContents(source + "/sub/b.txt") != "b") {
        return failure(4, "sources removed");
      }
      const std::string words = move ? "cannot be moved into a folder inside itself"
                                     : "cannot be copied into a folder "
                                       "inside itself";
      if (!logHas(*log, OperationLog::kFailed, words)) return failure(5, "log line");
    }
    return 0;
  });
  if (status == test::kNoPrivateMount) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tsl
