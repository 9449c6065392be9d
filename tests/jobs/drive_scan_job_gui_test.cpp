/*
 * Checks a job that asks each drive root for its facts on a separate thread and delivers every
 * answer as it comes. The slow case is played by a StalledDrive, whose wait() blocks the reading
 * thread until the test calls release(). Tests first wait until the drive has been asked, then
 * look at what the job does meanwhile, and only then let it answer. Deliveries arrive through the
 * event loop, so absence is checked after pumping it.
 */
#include "jobs/drive_scan_job.h"

#include "support/gui_test.h"
#include "support/job_owner.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace tsl {
namespace {

using test::pumpEvents;
using test::waitFor;

// A drive that does not answer until the test lets it.
class StalledDrive {
 public:
  // Runs on the job's reading thread and blocks it there. The answer is kNotReady, so it can be
  // told from a real read, which gives kRead.
  VolumeFacts wait() {
    std::unique_lock lock(mutex_);
    asked_ = true;
    changed_.notify_all();
    // The condition is tested under the lock, so a release() that came first is not missed and a
    // spurious wake-up goes back to waiting.
    changed_.wait(lock, [&] { return released_; });
    VolumeFacts facts;
    facts.state = VolumeFacts::kNotReady;
    return facts;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool released_ = false;
};

class DriveScanJobTest : public test::JobOwnerTest {};

TEST_F(DriveScanJobTest, AStalledDriveDelaysOnlyItsOwnRowAndTheEnd) {
  auto stalled = std::make_shared<StalledDrive>();
  auto reader = [stalled](const wxString& root) {
    if (root == "/slow") return stalled->wait();
    return readVolumeFacts(root);
  };
  std::vector<std::pair<wxString, VolumeFacts>> got;
  // The slow root is listed first, so getting "/" first shows that answers come in the order they
  // are ready, not in the order asked.
  auto job = DriveScanJob::start(
      owner, {{"/slow", "/"}, reader},
      {[&](wxString root, VolumeFacts facts) { got.emplace_back(root, facts); }});
  ASSERT_TRUE(waitFor([&] { return got.size() == 1; }));
  EXPECT_EQ(got[0].first, "/");
  EXPECT_EQ(got[0].second.state, VolumeFacts::kRead);
  EXPECT_GT(got[0].second.totalBytes, 0u);
  // Each drive is read on a thread of its own: the fast one may answer before the slow one's
  // thread has even asked.
  EXPECT_TRUE(waitFor([&] { return stalled->asked(); }));
  // One outstanding drive is enough to keep the whole job unfinished.
  EXPECT_FALSE(job->control()->finished.load());

  stalled->release();
  ASSERT_TRUE(waitFor([&] { return got.size() == 2; }));
  EXPECT_EQ(got[1].first, "/slow");
  EXPECT_EQ(got[1].second.state, VolumeFacts::kNotReady);
  EXPECT_TRUE(waitFor([&] { return job->control()->finished.load(); }));
}

TEST_F(DriveScanJobTest, NoRootsFinishesAtOnceWithoutDeliveries) {
  int deliveries = 0;
  auto job = DriveScanJob::start(owner, {{}, {}}, {[&](wxString, VolumeFacts) { ++deliveries; }});
  // Checked without waiting: with no roots the flag is already set when start returns.
  EXPECT_TRUE(job->control()->finished.load());
  pumpEvents();
  EXPECT_EQ(deliveries, 0);
}

TEST_F(DriveScanJobTest, AJobGoneWhileADriveHangsNeitherWaitsNorDelivers) {
  // Shared with the reader, because the blocked thread still uses the drive after the job is gone.
  auto stalled = std::make_shared<StalledDrive>();
  int deliveries = 0;
  auto job = DriveScanJob::start(
      owner, {{"/slow"}, [stalled](const wxString&) { return stalled->wait(); }},
      {[&](wxString, VolumeFacts) { ++deliveries; }});
  ASSERT_TRUE(waitFor([&] { return stalled->asked(); }));
  // This copy keeps the flags readable once the job has been destroyed.
  const std::shared_ptr<JobControl> control = job->control();
  // Destroying the job must not wait for the drive, which has not answered.
  job.reset();
  // Still false here, which shows that the destructor returned while the read was blocked.
  EXPECT_FALSE(control->finished.load());
  stalled->release();
  ASSERT_TRUE(waitFor([&] { return control->finished.load(); }));
  pumpEvents();
  EXPECT_EQ(deliveries, 0);
}

TEST_F(DriveScanJobTest, AnUnreadableRootStillAnswers) {
  std::vector<VolumeFacts> got;
  auto job = DriveScanJob::start(owner, {{"/no/such/mount/point"}, {}},
                                 {[&](wxString, VolumeFacts facts) { got.push_back(facts); }});
  ASSERT_TRUE(waitFor([&] { return got.size() == 1; }));
  // A failed read is delivered like any other answer, with a state other than kRead and a size of
  // zero.
  EXPECT_NE(got[0].state, VolumeFacts::kRead);
  EXPECT_EQ(got[0].totalBytes, 0u);
}

}  // namespace
}  // namespace tsl
