/*
 * Checks a background count of the files, directories and bytes directly inside one directory.
 * Tests lay out a small tree in a temporary directory, start the job, and let its callbacks write
 * into a TotalsSeen while the event loop runs. The control's finished flag is polled as well,
 * since it is set only after the last result has been queued.
 */
#include "jobs/directory_totals_job.h"

#include "support/gui_test.h"
#include "support/job_owner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

struct TotalsSeen {
  std::vector<DirTotals> progress;
  bool done = false;
  DirTotals totals;
  bool cancelled = false;
};

// The callbacks hold a reference to seen, so it must outlive the last delivery. Without progress,
// onProgress stays an empty function.
DirInfoJob::Callbacks recordTotalsInto(TotalsSeen& seen, bool withProgress = true) {
  DirInfoJob::Callbacks callbacks;
  if (withProgress) callbacks.onProgress = [&seen](DirTotals t) { seen.progress.push_back(t); };
  callbacks.onDone = [&seen](DirTotals t, bool cancelled) {
    seen.totals = t;
    seen.cancelled = cancelled;
    seen.done = true;
  };
  return callbacks;
}

class DirInfoJobTest : public test::JobOwnerTest {
 protected:
  // Waits for the end before returning, because the callbacks write into the local seen.
  TotalsSeen count(const std::string& path, bool withProgress = true) {
    TotalsSeen seen;
    auto job = DirInfoJob::start(owner, {wxString(path)}, recordTotalsInto(seen, withProgress));
    EXPECT_TRUE(test::waitFor([&] { return seen.done; }));
    // The flag follows the queued result, so it may still be on its way.
    EXPECT_TRUE(test::waitFor([&] { return job->control()->finished.load(); }));
    return seen;
  }

  TempDir dir;
};

TEST_F(DirInfoJobTest, AnEmptyDirectoryGivesZeroesAndNoRunningCount) {
  const TotalsSeen seen = count(dir.makeDir("empty"));
  EXPECT_EQ(seen.totals, (DirTotals{0, 0, 0}));
  EXPECT_FALSE(seen.cancelled);
  EXPECT_TRUE(seen.progress.empty());
}

TEST_F(DirInfoJobTest, OneLevelIsCountedAndLinksToDirectoriesAreFiles) {
  for (int i = 0; i < 197; ++i) dir.writeFile("big/f" + std::to_string(i), "12345");
  dir.writeFile("big/sub1/deep/inner.txt", "not counted");
  dir.makeDir("big/sub2");
  ASSERT_EQ(::symlink("sub2", (dir / "big/to-sub2").c_str()), 0);  // 4 bytes of link text

  const TotalsSeen seen = count(dir / "big");
  // The 197 files and the link make 198, sub1 and sub2 make 2, and the bytes are 985 + 4 = 989.
  // The contents of sub1 lie a level too deep to count.
  EXPECT_EQ(seen.totals, (DirTotals{198, 2, 197 * 5 + 4}));
  EXPECT_FALSE(seen.cancelled);
  // The first running count leaves at once after 64 entries; later ones are at least 250 ms
  // apart, which this directory is read well within.
  ASSERT_FALSE(seen.progress.empty());
  // The order in which the directory is read decides the mix, so only the sum of the two counts is
  // fixed.
  EXPECT_EQ(seen.progress.front().files + seen.progress.front().directories, 64);
  EXPECT_LE(seen.progress.size(), 3u);
}

TEST_F(DirInfoJobTest, WithoutAProgressCallbackOnlyTheEndArrives) {
  // 130 entries are well past the 64 after which a running count would be due.
  for (int i = 0; i < 130; ++i) dir.writeFile("d/f" + std::to_string(i));
  const TotalsSeen seen = count(dir / "d", false);
  EXPECT_EQ(seen.totals.files, 130);
}

TEST_F(DirInfoJobTest, AMissingDirectoryCountsZero) {
  const TotalsSeen seen = count(dir / "missing");
  // A missing directory ends like an empty one: zeroes, and not marked as cancelled.
  EXPECT_EQ(seen.totals, (DirTotals{0, 0, 0}));
  EXPECT_FALSE(seen.cancelled);
}

TEST_F(DirInfoJobTest, AnAbandonedCountDeliversNothing) {
  for (int i = 0; i < 300; ++i) dir.writeFile("d/f" + std::to_string(i));
  TotalsSeen seen;
  auto job = DirInfoJob::start(owner, {wxString(dir / "d")}, recordTotalsInto(seen));
  // The event loop has not run since the start, so results that are already queued are dropped
  // too.
  job->control()->dropDeliveries.exchange(true);
  job->control()->cancel.exchange(true);
  ASSERT_TRUE(test::waitFor([&] { return job->control()->finished.load(); }));
  test::pumpEvents();
  EXPECT_FALSE(seen.done);
  EXPECT_TRUE(seen.progress.empty());
}

}  // namespace
}  // namespace tsl
