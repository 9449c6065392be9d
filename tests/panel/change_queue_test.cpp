#include "panel/change_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

using std::chrono::milliseconds;
using Plan = ChangeQueue::Plan;

const auto t0 = ChangeThrottle::Clock::time_point(std::chrono::hours(3));

void queueNames(ChangeQueue& queue, int count) {
  for (int i = 0; i < count; ++i) queue.add(wxString::Format("n%d", i), false);
}

TEST(ChangeQueue, ChoosesBetweenAFreshListingAndReadingTheQueuedEntries) {
  struct Case {
    const char* what;
    bool afterQuiet;
    std::size_t rows;
    int names;
    bool rescan;
    Plan plan;
  };
  const Case cases[] = {
      {"first report in a small listing", true, 100, 1, false, Plan::Relist},
      {"first report at the large-listing edge", true, 10240, 1, false, Plan::Relist},
      {"first report in a large listing", true, 10241, 1, false, Plan::Incremental},
      {"later apply in a small listing", false, 100, 9, false, Plan::Incremental},
      {"queue at its limit", false, 20000, 512, false, Plan::Incremental},
      {"queue past its limit", false, 20000, 513, false, Plan::Relist},
      {"rescan, even after the first apply", false, 20000, 3, true, Plan::Relist},
      {"empty queue", false, 20000, 0, false, Plan::Relist},
  };
  for (const Case& c : cases) {
    ChangeQueue queue;
    if (!c.afterQuiet) {
      // An apply a moment ago: the next one is no longer the first after a quiet spell.
      ASSERT_TRUE(queue.admit(t0));
      ASSERT_TRUE(queue.timerFired(t0 + milliseconds(100)));
      queue.clearQueue();
      ASSERT_TRUE(queue.admit(t0 + milliseconds(200)));
    } else {
      ASSERT_TRUE(queue.admit(t0));
    }
    queueNames(queue, c.names);
    if (c.rescan) queue.add("", false);
    EXPECT_EQ(queue.plan(c.rows), c.plan) << c.what;
    EXPECT_EQ(queue.wantsRelist(), c.rescan || c.names > 512) << c.what;
  }
}

TEST(ChangeQueue, NamesAreKeptOnceAndExactlyAndNamelessReportsAskForARescan) {
  ChangeQueue queue;
  for (int i = 0; i < 5; ++i) queue.add("same", false);
  queue.add("Same", false);
  EXPECT_EQ(queue.names().size(), 2u);
  EXPECT_FALSE(queue.rescanNeeded());
  queue.add("", false);
  EXPECT_TRUE(queue.rescanNeeded());
  queue.clearQueue();
  EXPECT_TRUE(queue.names().empty());
  EXPECT_FALSE(queue.rescanNeeded());
  queue.add("x", true);
  EXPECT_TRUE(queue.rescanNeeded()) << "the watcher lost track: the name alone cannot be trusted";
}

TEST(ChangeQueue, ABurstIsGatheredBrieflyThenAppliedOnceMoreWhenTheSecondHasPassed) {
  ChangeQueue queue;
  EXPECT_EQ(queue.admit(t0), ChangeQueue::kGather) << "the first report of a burst";
  EXPECT_TRUE(queue.afterQuiet());
  // The rest of the burst waits for the timer that is already set.
  EXPECT_EQ(queue.admit(t0 + milliseconds(50)), std::nullopt);
  EXPECT_TRUE(queue.timerFired(t0 + milliseconds(100)));
  EXPECT_FALSE(queue.timerFired(t0 + milliseconds(101))) << "one apply per timer";
  queue.clearQueue();
  EXPECT_FALSE(queue.afterQuiet());
  // The second counts from the apply.
  EXPECT_EQ(queue.admit(t0 + milliseconds(300)), milliseconds(800));
  EXPECT_EQ(queue.admit(t0 + milliseconds(999)), std::nullopt);
  EXPECT_TRUE(queue.timerFired(t0 + milliseconds(1100)));
  queue.clearQueue();
  // A report just before the second ends still waits for the gathering.
  EXPECT_EQ(queue.admit(t0 + milliseconds(2050)), ChangeQueue::kGather);
  EXPECT_FALSE(queue.afterQuiet());
  // A timer whose event is late does not hold back a report that comes after its time.
  EXPECT_EQ(queue.admit(t0 + milliseconds(3200)), ChangeQueue::kGather);
  EXPECT_TRUE(queue.afterQuiet());
  EXPECT_TRUE(queue.timerPending());
}

TEST(ChangeQueue, ABurstHeldBackIsListedOnceTheDirectoryStopsChangingOrAfterASecond) {
  ChangeQueue queue;
  ASSERT_EQ(queue.admit(t0), ChangeQueue::kGather);
  queueNames(queue, 600);
  queue.holdBegan(t0 + milliseconds(50), 1000);
  ASSERT_TRUE(queue.timerFired(t0 + milliseconds(100)));
  EXPECT_EQ(queue.quietWait(t0 + milliseconds(100), 5000), ChangeQueue::kQuietLook);
  EXPECT_TRUE(queue.timerPending()) << "the next look";
  ASSERT_TRUE(queue.timerFired(t0 + milliseconds(200)));
  EXPECT_EQ(queue.quietWait(t0 + milliseconds(200), 9000), ChangeQueue::kQuietLook);
  ASSERT_TRUE(queue.timerFired(t0 + milliseconds(300)));
  EXPECT_EQ(queue.quietWait(t0 + milliseconds(300), 9000), milliseconds(0)) << "it has passed";
  EXPECT_EQ(queue.plan(100000), Plan::Relist);
  queue.clearQueue();

  // A burst already over when the apply comes due is listed at once.
  ASSERT_EQ(queue.admit(t0 + milliseconds(1400)), ChangeQueue::kGather);
  queueNames(queue, 600);
  queue.holdBegan(t0 + milliseconds(1420), 700);
  ASSERT_TRUE(queue.timerFired(t0 + milliseconds(1500)));
  EXPECT_EQ(queue.quietWait(t0 + milliseconds(1500), 700), milliseconds(0));
  queue.clearQueue();

  // One that never stops is listed after a second all the same.
  ASSERT_EQ(queue.admit(t0 + milliseconds(2600)), ChangeQueue::kGather);
  queue.holdBegan(t0 + milliseconds(2600), 0);
  std::int64_t mark = 0;
  auto at = t0 + milliseconds(2700);
  for (;; at += ChangeQueue::kQuietLook) {
    ASSERT_LT(at, t0 + milliseconds(4000));
    ASSERT_TRUE(queue.timerFired(at));
    if (queue.quietWait(at, mark += 100) == milliseconds(0)) break;
  }
  EXPECT_EQ(at, t0 + milliseconds(3600));
}

TEST(ChangeQueue, ATimerOfADirectoryLeftDoesNothing) {
  ChangeQueue queue;
  queue.add("a", false);
  ASSERT_EQ(queue.admit(t0), ChangeQueue::kGather);
  queue.reset();
  EXPECT_FALSE(queue.timerFired(t0 + milliseconds(100)));
  EXPECT_TRUE(queue.names().empty());
  EXPECT_EQ(queue.admit(t0 + milliseconds(20)), ChangeQueue::kGather);
  EXPECT_TRUE(queue.afterQuiet()) << "a new directory's first report is the first of a burst";
}

}  // namespace
}  // namespace tsl
