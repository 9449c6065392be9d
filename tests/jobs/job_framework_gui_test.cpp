/*
 * Checks the parts that background jobs are built from: the progress throttle and reporter, the
 * handle of a running job, the list of jobs given up, and the wait while paused. GateJob serves as
 * the job under control, since its thread stays busy until it is released or cancelled. The tests
 * steer it through the shared JobControl flags and watch what reaches the owner's event loop.
 * Cancelling and dropping deliveries are separate: a cancelled GateJob still posts its value
 * unless its deliveries are dropped as well.
 */
#include "jobs/job_framework.h"
#include "jobs/job_progress.h"

#include "support/gui_test.h"
#include "support/job_owner.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tsl {
namespace {

using test::pumpEvents;
using test::waitFor;

// A job of the standard shape that waits until released (or cancelled), then posts one
// value and finishes.
class GateJob {
 public:
  struct Request {};
  struct Callbacks {
    std::function<void(int)> onResult;
  };
  GateJob(wxEvtHandler* owner, Request, Callbacks callbacks)
      : owner_(owner), callbacks_(std::move(callbacks)) {
    // Started in the constructor's body, when every field that run() reads has been built.
    thread_.start([this] { run(); });
  }

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }
  std::atomic<bool> release{false};

 private:
  void run() {
    while (!release.load() && !thread_.cancelled()) std::this_thread::yield();
    // Reached after a cancel as well as after a release, so 42 is posted either way.
    postFinalDelivery(owner_, thread_.control(), callbacks_.onResult, 42);
  }

  wxEvtHandler* owner_;
  Callbacks callbacks_;
  // Declared last, so it is destroyed first, while the callbacks that its thread uses still exist.
  JobThread thread_;
};

class JobFrameworkTest : public test::JobOwnerTest {};

TEST(ProgressThrottleTest, AdmitsByTheHundredMillisecondRule) {
  struct Step {
    int at;
    bool force;
    bool admitted;
  };
  // The first report always passes; 99 ms later is too soon, 100 ms is not; a forced report
  // passes at once and restarts the interval.
  const std::vector<Step> steps = {{5000, false, true}, {5099, false, false}, {5100, false, true},
                                   {5110, true, true},  {5200, false, false}, {5210, false, true}};
  ProgressThrottle throttle;
  // One throttle carries its state through the steps, so their order matters. The refusal at 5099
  // does not restart the interval, or 5100 would fail. The forced report at 5110 does: 5200 is 90
  // ms later and refused, 5210 is 100 ms later and passes.
  for (const Step& s : steps) EXPECT_EQ(throttle.admit(s.at, s.force), s.admitted) << s.at;
}

TEST_F(JobFrameworkTest, ReporterPostsSnapshotsAndAbandonedOnesAreDropped) {
  JobProgress progress;
  progress.itemsTotal = 10;
  progress.itemsDone = 3;
  progress.setCurrent("/a/b");
  auto control = std::make_shared<JobControl>();
  std::vector<JobProgress::Snapshot> got;
  ProgressReporter reporter(
      owner, control, [&](JobProgress::Snapshot s) { got.push_back(s); }, progress);
  reporter.report(false);  // the first passes whenever it comes
  // Forced, because it follows the first within the interval and could be refused otherwise.
  reporter.report(true);
  ASSERT_TRUE(waitFor([&] { return got.size() == 2; }));
  EXPECT_EQ(got[0].itemsDone, 3);
  EXPECT_EQ(got[0].itemsTotal, 10);
  EXPECT_EQ(got[0].currentItem, "/a/b");

  reporter.report(true);
  // Set after the snapshot is posted but before the event loop runs, so the flag has to be looked
  // at on delivery too.
  control->dropDeliveries = true;
  pumpEvents();
  EXPECT_EQ(got.size(), 2u);

  // No callback: nothing is measured or posted.
  ProgressReporter silent(owner, control, {}, progress);
  silent.report(true);
}

TEST_F(JobFrameworkTest, RunningJobHandleSteersTheFlagsAndJoinsOnDestruction) {
  // A handle without a job counts as finished and accepts a cancel.
  RunningJobOf<GateJob> empty;
  EXPECT_TRUE(empty.finished());
  empty.cancel();

  int result = 0;
  auto handle = std::make_unique<RunningJobOf<GateJob>>(std::make_unique<GateJob>(
      owner, GateJob::Request{}, GateJob::Callbacks{[&](int v) { result = v; }}));
  std::shared_ptr<JobControl> flags = handle->job()->control();
  // Pausing only sets the flag here; GateJob does not look at it and goes on waiting at its gate.
  handle->setPaused(true);
  EXPECT_TRUE(flags->paused.load());
  EXPECT_FALSE(handle->finished());
  handle->cancel();
  ASSERT_TRUE(waitFor([&] { return result == 42; }));
  // The result is queued before the flag is set, so it may arrive a moment earlier.
  EXPECT_TRUE(waitFor([&] { return handle->finished(); }));

  // This callback would store 43, so a delivery that slipped through would change result.
  auto abandoned = std::make_unique<RunningJobOf<GateJob>>(std::make_unique<GateJob>(
      owner, GateJob::Request{}, GateJob::Callbacks{[&](int v) { result = v + 1; }}));
  // The gate is not released, so abandoning must also cancel; otherwise the join below would not
  // end.
  abandoned->abandon();
  abandoned.reset();  // joins
  pumpEvents();
  EXPECT_EQ(result, 42);
}

TEST_F(JobFrameworkTest, ParkedJobsAreGivenUpWithoutJoiningAndReapedWhenFinished) {
  int delivered = 0;
  ParkedJobs<GateJob> jobs;
  jobs.replace(std::make_unique<GateJob>(owner, GateJob::Request{},
                                         GateJob::Callbacks{[&](int) { ++delivered; }}));
  GateJob* first = jobs.current();
  // Copied because reap() destroys the first job, while its flags are still needed up to then.
  std::shared_ptr<JobControl> firstFlags = first->control();
  first->release = false;
  jobs.replace(std::make_unique<GateJob>(owner, GateJob::Request{},
                                         GateJob::Callbacks{[&](int) { ++delivered; }}));
  // Replacing sets both flags and keeps the old job parked instead of waiting for its thread.
  EXPECT_TRUE(firstFlags->dropDeliveries.load());
  EXPECT_TRUE(firstFlags->cancel.load());
  EXPECT_EQ(jobs.parkedCount(), 1u);
  ASSERT_TRUE(waitFor([&] { return firstFlags->finished.load(); }));
  jobs.reap();
  EXPECT_EQ(jobs.parkedCount(), 0u);
  jobs.current()->release = true;
  // The count reaches exactly 1: the first job's value was dropped and only the second's arrived.
  ASSERT_TRUE(waitFor([&] { return delivered == 1; }));
  jobs.clear();
  pumpEvents();
  EXPECT_EQ(delivered, 1);
}

TEST(PauseTest, APausedWaitEndsOnCancel) {
  JobControl control;
  EXPECT_TRUE(waitWhilePaused(control));
  control.paused = true;
  std::atomic<bool> left{false};
  bool answer = true;
  std::thread waiter([&] {
    answer = waitWhilePaused(control);
    left = true;
  });
  // May come before or after the waiter has begun to wait; it must get false in both cases.
  control.cancel = true;
  waiter.join();
  EXPECT_TRUE(left.load());
  // A plain bool can be read here because join() orders the waiter's write before it.
  EXPECT_FALSE(answer);
  // Cancelling ends the wait without clearing the pause.
  EXPECT_TRUE(control.paused.load());
}

}  // namespace
}  // namespace tsl
