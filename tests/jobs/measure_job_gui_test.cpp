/*
 * Checks a job that walks a list of paths in turn and reports files, directories and bytes for
 * each. The fixture's start() passes callbacks that collect the batches and the closing notice,
 * and the tests then run the event loop until that notice is in. A path may have running reports
 * before its complete one, so finals() picks out the complete ones. The totals are compared with
 * what find counts in the same tree.
 */
#include "jobs/measure_job.h"

#include "core/text.h"
#include "jobs/job_tree_fixture.h"
#include "support/gui_test.h"
#include "support/job_owner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <optional>

namespace tsl {
namespace {

using test::pumpEvents;
using test::TempDir;
using test::waitFor;

class MeasureJobTest : public test::JobOwnerTest {
 protected:
  // The job goes first, while the owner and the fields its callbacks write to still exist.
  void TearDown() override {
    job.reset();
    JobOwnerTest::TearDown();
  }

  void start(std::vector<wxString> paths, bool keepWalkTable = true) {
    MeasureJob::Callbacks callbacks;
    callbacks.onMeasured = [this](std::vector<MeasureJob::Measured> batch) {
      batches.push_back(std::move(batch));
    };
    callbacks.onDone = [this](bool stopped) {
      // Having a value means the job has ended; the value itself tells whether it was stopped.
      done = stopped;
      // Compared later with the final number of batches, to show that none came after the closing
      // notice.
      measuredBeforeDone = batches.size();
    };
    MeasureJob::Request request;
    request.paths = std::move(paths);
    request.keepWalkTable = keepWalkTable;
    job = MeasureJob::start(owner, std::move(request), std::move(callbacks));
  }

  // Keeps the order of arrival, so with several paths the results line up with the request.
  std::vector<MeasureJob::Measured> finals() const {
    std::vector<MeasureJob::Measured> out;
    for (const auto& batch : batches) {
      for (const auto& m : batch) {
        if (m.complete) out.push_back(m);
      }
    }
    return out;
  }

  std::unique_ptr<MeasureJob> job;
  std::vector<std::vector<MeasureJob::Measured>> batches;
  std::optional<bool> done;
  std::size_t measuredBeforeDone = 0;
};

TEST_F(MeasureJobTest, FinalReportsMatchFindAndCarryTheWalk) {
  TempDir dir;
  const std::string root = test::makeAwkwardTree(dir);
  const std::string file = dir.writeFile("single.bin", std::string(1234, 'z'));
  const test::FindCounts expected = test::findCounts(root);
  start({fromFileName(root), fromFileName(file)});
  ASSERT_TRUE(waitFor([&] { return done.has_value(); }, std::chrono::seconds(60)));
  EXPECT_FALSE(*done);
  EXPECT_EQ(measuredBeforeDone, batches.size());

  const auto reports = finals();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].path, fromFileName(root));
  // Hard links count once per name: the three names of the 11-byte file add 3 files and 33 bytes,
  // as find lists them.
  EXPECT_EQ(reports[0].totals, (DirTotals{expected.files, expected.directories, expected.bytes}));
  ASSERT_NE(reports[0].records, nullptr);
  // The table has one record for the root itself, which the totals leave out, hence the 1.
  EXPECT_EQ(reports[0].records->records.size(),
            static_cast<std::size_t>(1 + expected.files + expected.directories));
  // A path that is a plain file counts as one file and no directories.
  EXPECT_EQ(reports[1].totals, (DirTotals{1, 0, 1234}));
  // Running reports come before the final one of their path.
  EXPECT_TRUE(batches.back().back().complete);
}

TEST_F(MeasureJobTest, WithoutTheOptimisationNoTableIsKept) {
  TempDir dir;
  dir.writeFile("d/x", "12");
  start({fromFileName(dir / "d")}, false);
  ASSERT_TRUE(waitFor([&] { return done.has_value(); }));
  const auto reports = finals();
  ASSERT_EQ(reports.size(), 1u);
  // The directory asked for is not counted itself: only x with its 2 bytes is.
  EXPECT_EQ(reports[0].totals, (DirTotals{1, 0, 2}));
  EXPECT_EQ(reports[0].records, nullptr);
}

TEST_F(MeasureJobTest, EmptyListOnlySaysDone) {
  start({});
  ASSERT_TRUE(waitFor([&] { return done.has_value(); }));
  EXPECT_FALSE(*done);
  EXPECT_TRUE(batches.empty());
  // The notice is queued before the flag is set, so it may arrive a moment earlier.
  EXPECT_TRUE(waitFor([&] { return job->control()->finished.load(); }));
}

TEST_F(MeasureJobTest, CancelStopsAtThePathBeingWalked) {
  TempDir dir;
  const std::string root = test::makeAwkwardTree(dir);
  start({fromFileName(root), fromFileName(dir / "tree/d1"), fromFileName(dir / "tree/d2")});
  // Only cancel is set, not dropDeliveries, so the closing notice still arrives and says the job
  // was stopped.
  job->control()->cancel = true;
  ASSERT_TRUE(waitFor([&] { return done.has_value(); }));
  EXPECT_TRUE(*done);
  // Whatever was reported is unfinished and has no table; later paths were never reached.
  for (const auto& batch : batches) {
    // There may be no batches at all if the cancel is noticed before the first running report.
    for (const auto& m : batch) {
      EXPECT_FALSE(m.complete);
      EXPECT_EQ(m.records, nullptr);
      EXPECT_EQ(m.path, fromFileName(root));
    }
  }
}

TEST_F(MeasureJobTest, AbandonedMeasureDeliversNothing) {
  TempDir dir;
  const std::string root = test::makeAwkwardTree(dir);
  start({fromFileName(root)});
  // The event loop has not run since the start, so this must also discard whatever the thread has
  // already queued.
  job.reset();  // abandons and joins
  pumpEvents();
  EXPECT_TRUE(batches.empty());
  EXPECT_FALSE(done.has_value());
}

}  // namespace
}  // namespace tsl
