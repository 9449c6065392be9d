#include "panel/change_throttle.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace tsl {
namespace {

using std::chrono::milliseconds;

TEST(ChangeThrottle, FirstChangeRunsAtOnceTheRestOfTheBurstWaitsForTheInterval) {
  ChangeThrottle throttle;
  const auto t0 = ChangeThrottle::Clock::time_point(std::chrono::hours(5));
  EXPECT_EQ(throttle.admit(t0), milliseconds(0));
  EXPECT_EQ(throttle.admit(t0 + milliseconds(200)), milliseconds(800));
  // A partial millisecond left still waits: the timer must not fire just before the end.
  EXPECT_EQ(throttle.admit(t0 + std::chrono::microseconds(999'600)), milliseconds(1));
  EXPECT_EQ(throttle.admit(t0 + milliseconds(1000)), milliseconds(0));
  // The interval counts from the last run, not from the first change.
  EXPECT_EQ(throttle.admit(t0 + milliseconds(1500)), milliseconds(500));
  EXPECT_EQ(throttle.admit(t0 + milliseconds(2000)), milliseconds(0));
}

TEST(ChangeThrottle, ResetLetsTheNextChangeRunAtOnce) {
  ChangeThrottle throttle(milliseconds(250));
  const auto t0 = ChangeThrottle::Clock::time_point(std::chrono::seconds(1));
  EXPECT_EQ(throttle.admit(t0), milliseconds(0));
  EXPECT_EQ(throttle.admit(t0 + milliseconds(100)), milliseconds(150));
  throttle.reset();
  EXPECT_EQ(throttle.admit(t0 + milliseconds(100)), milliseconds(0));
}

// The throttle runs on the steady clock by its type: a wall-clock time cannot be passed in,
// so setting the system time back or forward can neither stall nor unthrottle the updates.
static_assert(std::is_same_v<ChangeThrottle::Clock, std::chrono::steady_clock>);

}  // namespace
}  // namespace tsl
