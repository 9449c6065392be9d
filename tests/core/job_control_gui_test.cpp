#include "core/job_control.h"
#include "core/parked_jobs.h"

#include "support/gui_test.h"
#include "support/job_owner.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/thread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tsl {
namespace {

using namespace std::chrono_literals;
using test::pumpEvents;
using test::waitFor;

class JobControlTest : public test::JobOwnerTest {};

TEST_F(JobControlTest, DeliversValuesOnTheGuiThreadInPostingOrder) {
  auto control = std::make_shared<JobControl>();
  std::vector<std::pair<int, std::vector<std::string>>> got;
  bool allOnGuiThread = true;
  std::function<void(int, std::vector<std::string>)> callback =
      [&](int n, std::vector<std::string> names) {
        allOnGuiThread = allOnGuiThread && wxThread::IsMain();
        got.emplace_back(n, std::move(names));
      };

  std::thread worker([&, control, callback] {
    for (int i = 0; i < 3; ++i) {
      postDelivery(owner, control, callback, i, std::vector<std::string>(i + 1, "x"));
    }
    // An empty callback queues nothing and does not disturb the others.
    postDelivery(owner, control, std::function<void(int)>(), 7);
  });
  worker.join();

  ASSERT_TRUE(waitFor([&] { return got.size() == 3; }));
  pumpEvents();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(allOnGuiThread);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].first, i);
    EXPECT_EQ(got[i].second.size(), static_cast<size_t>(i + 1));
  }
}

TEST_F(JobControlTest, AbandoningDropsAResultAlreadyQueued) {
  auto control = std::make_shared<JobControl>();
  int delivered = 0;
  std::function<void(int)> callback = [&](int) { ++delivered; };
  std::thread worker([&, control, callback] { postFinalDelivery(owner, control, callback, 1); });
  // Wait for the work to end without letting the queue run.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!control->finished.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(control->finished.load());

  std::shared_ptr<JobControl> held = control;
  abandonJob(held, worker);
  EXPECT_EQ(held, nullptr);
  EXPECT_FALSE(worker.joinable());
  pumpEvents();
  EXPECT_EQ(delivered, 0);
}

TEST_F(JobControlTest, FinishedIsSetOnlyOnceTheLastResultIsQueued) {
  auto control = std::make_shared<JobControl>();
  int delivered = 0;
  std::function<void(int)> callback = [&](int value) { delivered = value; };
  std::thread worker([&, control, callback] { postFinalDelivery(owner, control, callback, 42); });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!control->finished.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(control->finished.load());
  // Nothing has pumped the queue yet; the result must already be in it.
  static_cast<wxEvtHandler*>(owner)->ProcessPendingEvents();
  EXPECT_EQ(delivered, 42);
  worker.join();
}

TEST_F(JobControlTest, AbandoningAWorkingJobWaitsForItAndDeliversNothingAfterwards) {
  auto control = std::make_shared<JobControl>();
  std::atomic<int> posted{0};
  std::atomic<bool> ended{false};
  int delivered = 0;
  std::function<void(int)> callback = [&](int) { ++delivered; };
  std::thread worker([&, control, callback] {
    // Keeps producing until it sees the cancel request, then posts once more.
    while (!control->cancel.load()) {
      postDelivery(owner, control, callback, 1);
      ++posted;
      std::this_thread::sleep_for(1ms);
    }
    postDelivery(owner, control, callback, 2);
    ended = true;
  });
  ASSERT_TRUE(waitFor([&] { return delivered > 0; }));

  std::shared_ptr<JobControl> held = control;
  abandonJob(held, worker);
  EXPECT_TRUE(ended.load());
  EXPECT_TRUE(control->dropDeliveries.load());
  EXPECT_TRUE(control->cancel.load());
  const int before = delivered;
  pumpEvents();
  EXPECT_EQ(delivered, before);
  EXPECT_GT(posted.load(), 0);
}

TEST_F(JobControlTest, AbandoningWithoutAThreadOnlyRaisesTheFlags) {
  auto control = std::make_shared<JobControl>();
  std::shared_ptr<JobControl> held = control;
  std::thread none;
  abandonJob(held, none);
  EXPECT_EQ(held, nullptr);
  EXPECT_TRUE(control->dropDeliveries.load());
  EXPECT_TRUE(control->cancel.load());
  EXPECT_FALSE(control->finished.load());
}

// Spins without pumping the owner's queue until condition holds or ten seconds pass.
bool spinUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A job of the common shape whose work blocks on a gate of its own, deaf to its flags, as a
// call into a hung file system would; then it posts whether it was cancelled.
class BlockingJob {
 public:
  struct Request {
    std::shared_ptr<std::atomic<bool>> gate;
  };
  struct Callbacks {
    std::function<void(bool)> onDone;
  };

  BlockingJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
      : owner_(owner), request_(std::move(request)), callbacks_(std::move(callbacks)) {
    thread_.start([this] { run(); });
  }
  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  void run() {
    while (!request_.gate->load()) std::this_thread::yield();
    postFinalDelivery(owner_, thread_.control(), callbacks_.onDone, thread_.cancelled());
  }

  wxEvtHandler* owner_;
  Request request_;
  Callbacks callbacks_;
  JobThread thread_;
};

TEST_F(JobControlTest, JobThreadAbandonedBeforeStartOrAfterFinishDeliversNothing) {
  {
    JobThread idle;
    idle.abandon();  // no worker: nothing to wait for
    EXPECT_TRUE(idle.control()->dropDeliveries.load());
    EXPECT_TRUE(idle.control()->cancel.load());
    idle.abandon();
  }

  int delivered = 0;
  auto open = std::make_shared<std::atomic<bool>>(true);
  auto job = std::make_unique<BlockingJob>(owner, BlockingJob::Request{open},
                                           BlockingJob::Callbacks{[&](bool) { ++delivered; }});
  const std::shared_ptr<JobControl> flags = job->control();
  ASSERT_TRUE(spinUntil([&] { return flags->finished.load(); }));
  job.reset();  // the result sits in the queue already
  pumpEvents();
  EXPECT_EQ(delivered, 0);
}

TEST_F(JobControlTest, JobThreadSetsFinishedOnlyAfterTheWorkAndItsPostsAreDone) {
  // The work posts an ordinary delivery and returns: "finished" still follows the post.
  int delivered = 0;
  std::function<void(int)> callback = [&](int value) { delivered = value; };
  JobThread thread;
  thread.start([&] { postDelivery(owner, thread.control(), callback, 7); });
  ASSERT_TRUE(spinUntil([&] { return thread.control()->finished.load(); }));
  static_cast<wxEvtHandler*>(owner)->ProcessPendingEvents();
  EXPECT_EQ(delivered, 7);
}

TEST_F(JobControlTest, DestroyingAJobThreadRaisesDropBeforeCancelAndWaitsForTheWork) {
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  std::atomic<bool> droppedFirst{false};
  auto thread = std::make_unique<JobThread>();
  const std::shared_ptr<JobControl> flags = thread->control();
  thread->start([&, flags] {
    started = true;
    while (!flags->cancel.load()) std::this_thread::yield();
    droppedFirst = flags->dropDeliveries.load();
    ended = true;
  });
  ASSERT_TRUE(spinUntil([&] { return started.load(); }));
  thread.reset();
  EXPECT_TRUE(ended.load());
  EXPECT_TRUE(droppedFirst.load());
  EXPECT_TRUE(flags->finished.load());
}

TEST(CancelTokenTest, FollowsTheCancelFlagAndOutlivesTheJob) {
  const CancelToken never;
  EXPECT_FALSE(never.cancelled());
  EXPECT_TRUE(never.keepGoing());

  CancelToken token;
  std::shared_ptr<JobControl> flags;
  {
    JobThread thread;
    flags = thread.control();
    token = thread.token();
    EXPECT_TRUE(token.keepGoing());
    flags->dropDeliveries = true;  // only cancel counts
    EXPECT_FALSE(token.cancelled());
  }
  // The thread went (and raised cancel on its way); the copy still answers.
  EXPECT_TRUE(token.cancelled());
  EXPECT_FALSE(token.keepGoing());
}

TEST(CancelTokenTest, ASourceStopsItsTokensAndALinkedOneAlsoStopsOnItsOuter) {
  CancelSource outer;
  CancelSource inner(outer.token());
  CancelSource apart;
  const CancelToken innerToken = inner.token();
  EXPECT_FALSE(innerToken.cancelled());

  inner.cancel();  // raising the inner one leaves the outer alone
  EXPECT_TRUE(innerToken.cancelled());
  EXPECT_FALSE(outer.token().cancelled());

  CancelSource second(outer.token());
  const CancelToken secondToken = second.token();
  outer.cancel();  // the outer one reaches every source linked to it
  EXPECT_TRUE(second.cancelled());
  EXPECT_FALSE(secondToken.keepGoing());
  EXPECT_FALSE(apart.token().cancelled());
}

TEST(CancelTokenTest, OnlyATokenThatHoldsWhilePausedWaitsAndACancelEndsTheWait) {
  JobThread thread;
  const std::shared_ptr<JobControl>& flags = thread.control();
  flags->paused = true;
  EXPECT_TRUE(thread.token().keepGoing()) << "a plain token does not wait";

  const CancelToken held = thread.token().holdingWhilePaused();
  bool answer = true;
  std::thread worker([&] { answer = held.keepGoing(); });
  flags->cancel = true;
  worker.join();
  EXPECT_FALSE(answer);
  flags->paused = false;
  EXPECT_FALSE(held.keepGoing());
}

TEST_F(JobControlTest, ParkingNeverWaitsAndReapsOnlyFinishedJobs) {
  auto gate = std::make_shared<std::atomic<bool>>(false);
  std::vector<bool> results;
  auto startJob = [&] {
    return std::make_unique<BlockingJob>(
        owner, BlockingJob::Request{gate},
        BlockingJob::Callbacks{[&](bool cancelled) { results.push_back(cancelled); }});
  };

  ParkedJobs<BlockingJob> jobs;
  jobs.replace(startJob());
  const std::shared_ptr<JobControl> first = jobs.current()->control();
  jobs.replace(startJob());  // the first one is blocked: this must not wait for it
  EXPECT_TRUE(first->dropDeliveries.load());
  EXPECT_TRUE(first->cancel.load());
  EXPECT_FALSE(first->finished.load());
  EXPECT_EQ(jobs.parkedCount(), 1u);
  EXPECT_TRUE(jobs.running());
  EXPECT_FALSE(jobs.allFinished());

  // A job kept without being given up still delivers; a retired one is not cancelled.
  jobs.keep(startJob());
  EXPECT_EQ(jobs.parkedCount(), 2u);
  const std::shared_ptr<JobControl> current = jobs.current()->control();
  jobs.retire();
  EXPECT_FALSE(current->cancel.load());
  EXPECT_EQ(jobs.current(), nullptr);
  EXPECT_EQ(jobs.parkedCount(), 3u);

  *gate = true;
  ASSERT_TRUE(waitFor([&] { return jobs.allFinished(); }));
  jobs.reap();
  EXPECT_EQ(jobs.parkedCount(), 0u);
  pumpEvents();
  // The parked first job's result was dropped; the kept and the retired ones arrived.
  EXPECT_EQ(results, (std::vector<bool>{false, false}));
}

TEST_F(JobControlTest, ClearingParkedJobsGivesEveryOneUpBeforeTheFirstJoin) {
  auto gate = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::shared_ptr<JobControl>> flags;
  auto jobs = std::make_unique<ParkedJobs<BlockingJob>>();
  for (int i = 0; i < 3; ++i) {
    jobs->replace(
        std::make_unique<BlockingJob>(owner, BlockingJob::Request{gate}, BlockingJob::Callbacks{}));
    flags.push_back(jobs->current()->control());
  }
  // Opens the gate once every flag is up (or after the time-out), while the holder waits.
  std::atomic<bool> allUpFirst{false};
  std::thread opener([&] {
    allUpFirst = spinUntil([&] {
      for (const auto& f : flags)
        if (!f->cancel.load()) return false;
      return true;
    });
    *gate = true;
  });
  jobs.reset();
  opener.join();
  EXPECT_TRUE(allUpFirst.load());
  for (const auto& f : flags) {
    EXPECT_TRUE(f->dropDeliveries.load());
    EXPECT_TRUE(f->finished.load());
  }
}

}  // namespace
}  // namespace tsl
