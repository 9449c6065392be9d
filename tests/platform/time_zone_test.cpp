/*
 * Checks that pinning the zone through TZ changes no local time and leaves a TZ that is already
 * set alone. Times are sampled before and after and compared as text.
 */
#include "platform/time_zone.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace tsl {
namespace {

// Local broken-down times of instants around the year, both ways through the conversion.
std::vector<std::string> localTimes() {
  std::vector<std::string> out;
  // Steps of a week plus 3607 seconds shift the time of day by 1:00:07 each round.
  for (std::time_t t = 1700000000; t < 1700000000 + 366 * 86400; t += 86400 * 7 + 3607) {
    std::tm local{};
    localtime_r(&t, &local);
    std::tm back = local;
    // With -1, mktime must work out daylight saving itself from the zone's rules.
    back.tm_isdst = -1;
    char text[64];
    std::strftime(text, sizeof text, "%F %T %z", &local);
    out.push_back(std::string(text) + " " + std::to_string(std::mktime(&back)));
  }
  return out;
}

TEST(TimeZone, PinningKeepsLocalTimesAndLeavesAChosenZone) {
  test::SavedEnv savedZone{"TZ"};
  ::unsetenv("TZ");
  ::tzset();
  const std::vector<std::string> before = localTimes();
  pinLocalTimeZone();
  ASSERT_NE(std::getenv("TZ"), nullptr);
  EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
  EXPECT_EQ(localTimes(), before);

  ::setenv("TZ", "Asia/Kolkata", 1);
  pinLocalTimeZone();
  EXPECT_STREQ(std::getenv("TZ"), "Asia/Kolkata");
  ::setenv("TZ", "", 1);
  pinLocalTimeZone();
  // An empty TZ counts as chosen too, unlike an unset one.
  EXPECT_STREQ(std::getenv("TZ"), "");
}

}  // namespace
}  // namespace tsl
