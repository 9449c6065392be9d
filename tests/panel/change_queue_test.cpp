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
    bool fromTimer;
    std::size_t rows;
    int names;
    bool rescan;
    Plan plan;
  };
  const Case cases[] = {
      {"first report in a small listing", false, 100, 1, false, Plan::Relist},
      {"first report at the large-listing edge", false, 10240, 1, false, Plan::Relist},
      {"first report in a large listing", false, 10241, 1, false, Plan::Incremental},
      {"deferred apply in a small listing", true, 100, 9, false, Plan::Incremental},
      {"queue at its limit", true, 20000, 512, false, Plan::Incremental},
      {"queue past its limit", true, 20000, 513, false, Plan::Relist},
      {"rescan, even from the timer", true, 20000, 3, true, Plan::Relist},
      {"empty queue", true, 20000, 0, false, Plan::Relist},
  };
  for (const Case& c : cases) {
    ChangeQueue queue;
    queueNames(queue, c.names);
    if (c.rescan) queue.add("", false);
    EXPECT_EQ(queue.plan(c.fromTimer, c.rows), c.plan) << c.what;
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

TEST(ChangeQueue, ABurstIsAppliedAtOnceThenOnceMoreWhenTheSecondHasPassed) {
  ChangeQueue queue;
  EXPECT_EQ(queue.admit(t0), milliseconds(0)) << "the first report of a burst";
  EXPECT_EQ(queue.admit(t0 + milliseconds(200)), milliseconds(800));
  EXPECT_TRUE(queue.timerPending());
  // The rest of the burst waits for the timer that is already set.
  EXPECT_EQ(queue.admit(t0 + milliseconds(300)), std::nullopt);
  EXPECT_EQ(queue.admit(t0 + milliseconds(999)), std::nullopt);
  EXPECT_TRUE(queue.timerFired(t0 + milliseconds(1000)));
  EXPECT_FALSE(queue.timerFired(t0 + milliseconds(1001))) << "one apply per timer";
  // The second counts from the deferred apply.
  EXPECT_EQ(queue.admit(t0 + milliseconds(1500)), milliseconds(500));
  // A timer whose event is late does not hold back a report that comes after its time.
  EXPECT_EQ(queue.admit(t0 + milliseconds(2100)), milliseconds(0));
  EXPECT_FALSE(queue.timerPending());
  EXPECT_FALSE(queue.timerFired(t0 + milliseconds(2101)));
}

TEST(ChangeQueue, ATimerOfADirectoryLeftDoesNothing) {
  ChangeQueue queue;
  queue.add("a", false);
  ASSERT_EQ(queue.admit(t0), milliseconds(0));
  ASSERT_EQ(queue.admit(t0 + milliseconds(10)), milliseconds(990));
  queue.reset();
  EXPECT_FALSE(queue.timerFired(t0 + milliseconds(1000)));
  EXPECT_TRUE(queue.names().empty());
  EXPECT_EQ(queue.admit(t0 + milliseconds(20)), milliseconds(0))
      << "a new directory's first report is applied at once";
}

}  // namespace
}  // namespace tsl
