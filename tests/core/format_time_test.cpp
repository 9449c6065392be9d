/*
 * Compares formatFileTime with the C library's own rendering of the same instant. Expected texts
 * are computed at run time through localMinute, so the table holds in whatever time zone the
 * machine uses. Inputs are nanoseconds since 1970, and the rows around zero pin down how they
 * become whole seconds.
 */
#include "core/format_time.h"

#include "core/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace tsl {
namespace {

// The local wall-clock minute of whole seconds, read through the C library.
std::string localMinute(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

TEST(FormatFileTimeTest, LocalTimeToTheMinute) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  struct Case {
    const char* what;
    std::int64_t nanoseconds;
    std::string shown;
  };
  // Division drops the fraction toward zero: -1'999'999'999 ns gives -1 s and so "unknown", while
  // -500'000'000 ns gives 0, the epoch. 1'700'000'039 is second 59 of the minute starting at
  // 1'699'999'980.
  const Case cases[] = {
      {"an ordinary time", 1'700'000'000 * kSecond, localMinute(1'700'000'000)},
      // 1'699'999'980 is a whole minute in every zone of whole-minute offsets.
      {"seconds and fractions are not shown", 1'700'000'039 * kSecond + 999'999'999,
       localMinute(1'699'999'980)},
      {"the epoch", 0, localMinute(0)},
      {"half a second before 1970 truncates toward zero", -kSecond / 2, localMinute(0)},
      {"whole seconds of -1 mean no time", -kSecond, "unknown"},
      {"…also just before -2 s", -2 * kSecond + 1, "unknown"},
      {"two seconds before 1970 is a date", -2 * kSecond, localMinute(-2)},
      {"long before 1970", -86'400LL * 365 * 30 * kSecond, localMinute(-86'400LL * 365 * 30)},
  };
  for (const Case& c : cases) EXPECT_EQ(toUtf8(formatFileTime(c.nanoseconds)), c.shown) << c.what;
}

}  // namespace
}  // namespace tsl
