#include "panel/change_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tsl {
namespace {

using std::chrono::milliseconds;
using Plan = ChangeQueue::Plan;

const auto t0 = ChangeThrottle::Clock::time_point(std::chrono::hours(3));

void queueNames(ChangeQueue& queue, int count) {
  for (int i = 0; i < count; ++i) queue.add(wxString::Format("n%d", i), false);
}

// The next apply is the first after a quiet spell: a small listing with a name queued is then
// listed afresh rather than read entry by entry.
bool firstAfterQuiet(ChangeQueue queue) {
  queue.add("probe", false);
  return queue.plan(100) == Plan::Relist;
}

// A directory's modification time, and the system clock it is taken from, at ms milliseconds
// past t0.
std::int64_t wall(int ms) { return 1'800'000'000'000'000'000 + std::int64_t{ms} * 1'000'000; }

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
    bool givenUp = false;
    for (int i = 0; i < c.names; ++i) givenUp = queue.add(wxString::Format("n%d", i), false);
    if (c.rescan) givenUp = queue.add("", false);
    EXPECT_EQ(queue.plan(c.rows), c.plan) << c.what;
    EXPECT_EQ(givenUp, c.rescan || c.names > 512) << c.what;
  }
}

TEST(ChangeQueue, NamesAreKeptOnceAndExactlyAndNamelessReportsAskForARescan) {
  // A listing too large to relist for a few names, and no apply after a quiet spell: only a
  // rescan makes the plan a fresh listing.
  constexpr std::size_t kRows = 20000;
  ChangeQueue queue;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(queue.add("same", false));
  EXPECT_FALSE(queue.add("Same", false));
  EXPECT_EQ(queue.names().size(), 2u);
  EXPECT_EQ(queue.plan(kRows), Plan::Incremental);
  EXPECT_TRUE(queue.add("", false));
  EXPECT_EQ(queue.plan(kRows), Plan::Relist);
  EXPECT_TRUE(queue.add("later", false)) << "a rescan is not undone by names after it";
  queue.clearQueue();
  EXPECT_TRUE(queue.names().empty());
  EXPECT_FALSE(queue.add("y", false));
  EXPECT_EQ(queue.plan(kRows), Plan::Incremental);
  EXPECT_TRUE(queue.add("x", true)) << "the watcher lost track: the name alone cannot be trusted";
  EXPECT_EQ(queue.plan(kRows), Plan::Relist);
}

TEST(ChangeQueue, ABurstIsGatheredBrieflyThenAppliedOnceMoreWhenTheSecondHasPassed) {
  ChangeQueue queue;
  EXPECT_EQ(queue.admit(t0), ChangeQueue::kGather) << "the first report of a burst";
  EXPECT_TRUE(firstAfterQuiet(queue));
  // The rest of the burst waits for the timer that is already set.
  EXPECT_EQ(queue.admit(t0 + milliseconds(50)), std::nullopt);
  EXPECT_TRUE(queue.timerFired(t0 + milliseconds(100)));
  EXPECT_FALSE(queue.timerFired(t0 + milliseconds(101))) << "one apply per timer";
  queue.clearQueue();
  EXPECT_FALSE(firstAfterQuiet(queue));
  // The second counts from the apply.
  EXPECT_EQ(queue.admit(t0 + milliseconds(300)), milliseconds(800));
  EXPECT_EQ(queue.admit(t0 + milliseconds(999)), std::nullopt);
  EXPECT_TRUE(queue.timerFired(t0 + milliseconds(1100)));
  queue.clearQueue();
  // A report just before the second ends still waits for the gathering.
  EXPECT_EQ(queue.admit(t0 + milliseconds(2050)), ChangeQueue::kGather);
  EXPECT_FALSE(firstAfterQuiet(queue));
  // A timer whose event is late does not hold back a report that comes after its time.
  EXPECT_EQ(queue.admit(t0 + milliseconds(3200)), ChangeQueue::kGather);
  EXPECT_TRUE(firstAfterQuiet(queue));
  EXPECT_TRUE(queue.timerPending());
}

TEST(ChangeQueue, ABurstHeldBackIsListedOnceTheDirectoryHasBeenQuietForALookOrAfterASecond) {
  const auto at = [](int ms) { return t0 + milliseconds(ms); };
  ChangeQueue queue;
  ASSERT_EQ(queue.admit(t0), ChangeQueue::kGather);
  queueNames(queue, 600);
  queue.holdBegan(at(50), wall(50));
  // Changed 10 ms ago: looked at again once it will have been quiet for a look.
  ASSERT_TRUE(queue.timerFired(at(100)));
  EXPECT_EQ(queue.quietWait(at(100), wall(90), wall(100)), milliseconds(90));
  EXPECT_TRUE(queue.timerPending()) << "the next look";
  ASSERT_TRUE(queue.timerFired(at(190)));
  EXPECT_EQ(queue.quietWait(at(190), wall(185), wall(190)), milliseconds(95));
  ASSERT_TRUE(queue.timerFired(at(285)));
  EXPECT_EQ(queue.quietWait(at(285), wall(185), wall(285)), milliseconds(0)) << "it has passed";
  EXPECT_EQ(queue.plan(100000), Plan::Relist);
  queue.clearQueue();

  // A burst over for a look by the time the apply comes due is listed at its first look.
  ASSERT_EQ(queue.admit(at(1400)), ChangeQueue::kGather);
  queueNames(queue, 600);
  queue.holdBegan(at(1420), wall(1390));
  ASSERT_TRUE(queue.timerFired(at(1500)));
  EXPECT_EQ(queue.quietWait(at(1500), wall(1390), wall(1500)), milliseconds(0));
  queue.clearQueue();

  // A directory whose clock disagrees with this one (a file server's) is judged by its time
  // staying the same for a look: one that runs ahead shows no age, and one that runs behind
  // an age its last change cannot have.
  int t = 2600;
  for (const int skew : {5000, -5000}) {
    ASSERT_EQ(queue.admit(at(t)), ChangeQueue::kGather);
    queue.holdBegan(at(t), wall(t + skew));
    ASSERT_TRUE(queue.timerFired(at(t + 100)));
    EXPECT_EQ(queue.quietWait(at(t + 100), wall(t + 90 + skew), wall(t + 100)),
              ChangeQueue::kQuietLook)
        << skew;
    ASSERT_TRUE(queue.timerFired(at(t + 150)));
    EXPECT_EQ(queue.quietWait(at(t + 150), wall(t + 90 + skew), wall(t + 150)), milliseconds(50))
        << skew;
    ASSERT_TRUE(queue.timerFired(at(t + 200)));
    EXPECT_EQ(queue.quietWait(at(t + 200), wall(t + 90 + skew), wall(t + 200)), milliseconds(0))
        << skew;
    queue.clearQueue();
    t += 1500;
  }

  // One that never stops is listed after a second all the same.
  ASSERT_EQ(queue.admit(at(6000)), ChangeQueue::kGather);
  queue.holdBegan(at(6000), wall(6000));
  int ms = 6100;
  for (;; ms += static_cast<int>(ChangeQueue::kQuietLook.count())) {
    ASSERT_LT(ms, 7500);
    ASSERT_TRUE(queue.timerFired(at(ms)));
    if (queue.quietWait(at(ms), wall(ms), wall(ms)) == milliseconds(0)) break;
  }
  EXPECT_EQ(ms, 7000);
}

TEST(ChangeQueue, ATimerOfADirectoryLeftDoesNothing) {
  ChangeQueue queue;
  queue.add("a", false);
  ASSERT_EQ(queue.admit(t0), ChangeQueue::kGather);
  queue.reset();
  EXPECT_FALSE(queue.timerFired(t0 + milliseconds(100)));
  EXPECT_TRUE(queue.names().empty());
  EXPECT_EQ(queue.admit(t0 + milliseconds(20)), ChangeQueue::kGather);
  EXPECT_TRUE(firstAfterQuiet(queue)) << "a new directory's first report is the first of a burst";
}

}  // namespace
}  // namespace tsl
