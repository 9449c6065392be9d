/*
 * Checks that size and date texts parse to exact numbers and that a listing filter compiles, or is
 * refused with the right message. The small builders make conditions and rules, and problemOf
 * wraps one rule in a filter, runs compileFilter and returns its message. compileFilter reports
 * through three channels that must agree: a non-null result, ok set to true and an empty message
 * on success, and the opposite of each on failure. The later tests read the compiled conditions
 * directly to see which bounds and bits survived.
 */
#include "model/filter_compiler.h"

#include <gtest/gtest.h>

#include <ctime>

namespace tsl {
namespace {

FilterCondition nameCondition(const char* mask) {
  FilterCondition condition;
  condition.kind = FilterCondition::Name;
  condition.mask = wxString::FromUTF8(mask);
  return condition;
}

FilterRule ruleOf(const char* name, std::vector<FilterCondition> conditions, bool enabled = true) {
  FilterRule rule;
  rule.name = name;
  rule.enabled = enabled;
  rule.conditions = std::move(conditions);
  return rule;
}

// The message for the only rule of a filter, or "" when it compiles.
wxString problemOf(const FilterRule& rule) {
  ListingFilter filter;
  filter.rules.push_back(rule);
  bool ok = false;
  // Starting with text and with ok false means a successful compile must overwrite both, so
  // outputs that were merely left alone fail the checks below.
  wxString message = "stale";
  const auto compiled = compileFilter(filter, ok, message);
  EXPECT_EQ(ok, compiled != nullptr);
  EXPECT_EQ(ok, message.empty());
  return message;
}

int64_t localMillis(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // A negative value makes mktime work out whether daylight saving applies on that date. With the
  // 0 left by the initialiser, summer dates would come out an hour off in zones that have it.
  parts.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&parts)) * 1000;
}

TEST(ParseSizeTextTest, ReadsNumbersWithBinaryUnits) {
  // Units are powers of 1024 and fractions are allowed: 5.5M is 5.5 * 1048576 = 5767168. The last
  // entry is the largest whole number of T that fits in 64 bits, (2^24 - 1) * 2^40, which is 2^64
  // - 2^40.
  const std::pair<const char*, uint64_t> sizes[] = {
      {"10K", 10240},
      {"5.5M", 5767168},
      {"1.5 GB", 1610612736},
      {"2kb", 2048},
      {"0.5K", 512},
      {"1e3", 1000},
      {"  42 ", 42},
      {"0", 0},
      {"1T", 1099511627776ULL},
      {"7b", 7},
      {"16777215T", 18446742974197923840ULL},
  };
  for (const auto& [text, expected] : sizes) {
    // Starts at 1 so that the "0" entry passes only if the parser really writes its result.
    uint64_t bytes = 1;
    EXPECT_TRUE(parseSizeText(text, bytes)) << text;
    EXPECT_EQ(bytes, expected) << text;
  }
  // A unit needs a number before it, and signs, unknown units, commas and a second unit are
  // refused. 16777216T is 2^24 * 2^40 = 2^64, one more than a uint64_t can hold.
  for (const char* text :
       {"", "  ", "B", "K", "KB", "-1", "12Q", "1PB", "16777216T", "nan", "inf", "1,5K", "1 K B"}) {
    uint64_t bytes = 0;
    EXPECT_FALSE(parseSizeText(text, bytes)) << text;
  }
}

TEST(ParseDateTextTest, ReadsLocalDatesWithOptionalTimes) {
  int64_t when = 0;
  ASSERT_TRUE(parseDateText("2024-03-01", when));
  // A date without a time means noon local time, not midnight, which matters wherever such a date
  // serves as a bound.
  EXPECT_EQ(when, localMillis(2024, 3, 1, 12, 0, 0));
  ASSERT_TRUE(parseDateText(" 2024-03-01 08:30 ", when));
  EXPECT_EQ(when, localMillis(2024, 3, 1, 8, 30, 0));
  ASSERT_TRUE(parseDateText("2024-03-01 08:30:15", when));
  EXPECT_EQ(when, localMillis(2024, 3, 1, 8, 30, 15));
  // Times before 1970 are negative milliseconds, so success has to be read from the return value
  // and not from the sign of the result.
  ASSERT_TRUE(parseDateText("1969-07-20 20:17", when));
  EXPECT_EQ(when, localMillis(1969, 7, 20, 20, 17, 0));
  ASSERT_TRUE(parseDateText("2024-02-29", when));
  // 2023 has no 29 February although 2024 does, and out-of-range months and hours are refused
  // instead of rolling over. A time needs at least hours and minutes, so "08" alone is not enough.
  for (const char* text :
       {"", "2024-03-01T08:30", "2023-02-29", "2024-13-01", "2024-03-01 25:00", "01.03.2024",
        "2024-03-01 08", "yesterday", "2024-03-01 08:30:15 extra"}) {
    EXPECT_FALSE(parseDateText(text, when)) << text;
  }
}

TEST(FilterCompilerTest, ReportsEachProblemInTheDialogsWords) {
  FilterCondition dateOver;
  dateOver.kind = FilterCondition::Modified;
  dateOver.dateFrom = "March";
  FilterCondition dateRange = dateOver;
  dateRange.dateMode = FilterCondition::Between;
  dateRange.dateFrom = "2024-03-02";
  dateRange.dateTo = "2024-03-01";
  FilterCondition sizeUnder;
  sizeUnder.kind = FilterCondition::Size;
  sizeUnder.sizeMode = FilterCondition::Under;
  sizeUnder.sizeFrom = "10K";  // the lower bound does not count under
  // Keeps the lower bound of 10K, so with 9K as the upper one the range runs from 10240 down to
  // 9216.
  FilterCondition sizeRange = sizeUnder;
  sizeRange.sizeMode = FilterCondition::Between;
  sizeRange.sizeTo = "9K";
  FilterCondition perms;
  perms.kind = FilterCondition::Permissions;
  perms.permHas = 0xF000;  // only bits beyond the twelve that count
  FilterCondition types;
  types.kind = FilterCondition::FileType;
  FilterCondition links;
  links.kind = FilterCondition::HardLinks;
  // Neither linkMin nor linkMax is set here, which is what triggers the message about a missing
  // minimum or maximum.
  links.linkMode = FilterCondition::Between;
  FilterCondition linkRange = links;
  linkRange.linkMin = 4;
  linkRange.linkMax = 2;

  const std::pair<FilterCondition, const char*> cases[] = {
      {nameCondition(""), "Rule 1 of \"R\" has no file mask"},
      {nameCondition("/"), "Rule 1 of \"R\": \"/\" is not a valid regular expression"},
      {nameCondition("/(x/i"), "Rule 1 of \"R\": \"/(x/i\" is not a valid regular expression"},
      {dateOver, "Rule 1 of \"R\" needs a date as YYYY-MM-DD"},
      {dateRange, "Rule 1 of \"R\" has a range that ends before it starts"},
      {sizeUnder, "Rule 1 of \"R\" needs a size such as 10K or 5.5M"},
      {sizeRange, "Rule 1 of \"R\" has a range that ends before it starts"},
      {perms, "Rule 1 of \"R\" has no permission bits chosen"},
      {types, "Rule 1 of \"R\" has no file types chosen"},
      {links, "Rule 1 of \"R\" needs a minimum or a maximum number of names"},
      {linkRange, "Rule 1 of \"R\" has a range that ends before it starts"},
  };
  for (const auto& [condition, expected] : cases) {
    EXPECT_EQ(problemOf(ruleOf("R", {condition})).utf8_string(), expected);
  }
  // Between needs both bounds, so an empty upper one gives the missing-size message before any
  // range test.
  sizeRange.sizeTo = "";
  EXPECT_EQ(problemOf(ruleOf("R", {sizeRange})).utf8_string(),
            "Rule 1 of \"R\" needs a size such as 10K or 5.5M");
  // Modes beyond "between" need both bounds but get no range test.
  sizeRange.sizeMode = 7;
  EXPECT_EQ(problemOf(ruleOf("R", {sizeRange})).utf8_string(),
            "Rule 1 of \"R\" needs a size such as 10K or 5.5M");
  // The range is now 10240 to 1, which between would refuse, yet mode 7 accepts it because both
  // texts parse.
  sizeRange.sizeTo = "1";
  EXPECT_EQ(problemOf(ruleOf("R", {sizeRange})).utf8_string(), "");
}

TEST(FilterCompilerTest, OnlyTheFirstProblemIsReportedWithItsPosition) {
  FilterCondition size;
  size.kind = FilterCondition::Size;
  size.sizeFrom = "lots";
  ListingFilter filter;
  filter.rules.push_back(ruleOf("Fine", {nameCondition("*.txt")}));
  // Positions count conditions within the rule, from 1, so the "Fine" rule does not shift them.
  // "/x" compiles without a closing slash, the size is third and is reported, and the empty mask
  // after it goes unmentioned.
  filter.rules.push_back(
      ruleOf("Photos", {nameCondition("*.jpg"), nameCondition("/x"), size, nameCondition("")}));
  bool ok = true;
  wxString message;
  EXPECT_EQ(compileFilter(filter, ok, message), nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, "Rule 3 of \"Photos\" needs a size such as 10K or 5.5M");
}

TEST(FilterCompilerTest, EqualBoundsAndUnusedBoundsCompile) {
  FilterCondition date;
  date.kind = FilterCondition::Modified;
  date.dateMode = FilterCondition::Between;
  date.dateFrom = date.dateTo = "2024-03-01";
  FilterCondition size;
  size.kind = FilterCondition::Size;
  size.sizeMode = FilterCondition::Under;
  size.sizeTo = "10K";
  // Under reads sizeTo alone, so this text is not parsed and cannot fail the compile. The compiled
  // condition then has hasSizeFrom false.
  size.sizeFrom = "garbage";
  FilterCondition links;
  links.kind = FilterCondition::HardLinks;
  links.linkMode = FilterCondition::Under;
  links.linkMin = 3;  // compiles, never holds
  FilterCondition symlink;
  symlink.kind = FilterCondition::Symlink;
  FilterCondition strange;
  // A kind the compiler does not know is no error; the rule still compiles.
  strange.kind = 42;
  EXPECT_EQ(problemOf(ruleOf("R", {date, size, links, symlink, strange})).utf8_string(), "");

  ListingFilter filter;
  filter.rules.push_back(ruleOf("R", {date, size}));
  bool ok = false;
  wxString message;
  const auto compiled = compileFilter(filter, ok, message);
  ASSERT_TRUE(compiled);
  // These references point into the compiled filter, so the shared pointer must outlive them.
  const CompiledCondition& d = compiled->rules[0].conditions[0];
  EXPECT_TRUE(d.hasDateFrom && d.hasDateTo);
  EXPECT_EQ(d.dateFrom, localMillis(2024, 3, 1, 12, 0, 0));
  const CompiledCondition& s = compiled->rules[0].conditions[1];
  EXPECT_FALSE(s.hasSizeFrom);
  EXPECT_TRUE(s.hasSizeTo);
  EXPECT_EQ(s.sizeTo, 10240u);
}

TEST(FilterCompilerTest, DisabledRulesAreSkippedWhateverTheyHold) {
  ListingFilter filter;
  // The empty mask would be refused in an enabled rule, so success shows that disabled rules are
  // not checked at all.
  filter.rules.push_back(ruleOf("Off", {nameCondition("")}, false));
  bool ok = false;
  wxString message;
  auto compiled = compileFilter(filter, ok, message);
  ASSERT_TRUE(compiled);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(compiled->hasRules);

  FilterRule empty = ruleOf("Everything", {});
  empty.action = FilterRule::Recolour;
  empty.colour = Rgb{255, 0, 0};
  filter.rules.push_back(empty);
  compiled = compileFilter(filter, ok, message);
  ASSERT_TRUE(compiled);
  EXPECT_TRUE(compiled->hasRules);
  // The disabled rule leaves no gap: the second rule of the filter is at index 0 of the compiled
  // one.
  ASSERT_EQ(compiled->rules.size(), 1u);
  EXPECT_TRUE(compiled->rules[0].conditions.empty());
  EXPECT_EQ(compiled->rules[0].action, FilterRule::Recolour);
  EXPECT_EQ(compiled->rules[0].colour, (Rgb{255, 0, 0}));
}

TEST(FilterCompilerTest, PermissionBitsAreCutToTwelve) {
  FilterCondition perms;
  perms.kind = FilterCondition::Permissions;
  // Masking with 07777 drops the file type bits: 0170755 becomes 0755, and 0xF002 below becomes
  // 02.
  perms.permHas = 0170755;
  perms.permLacks = 0xF002;
  ListingFilter filter;
  filter.rules.push_back(ruleOf("P", {perms}));
  bool ok = false;
  wxString message;
  const auto compiled = compileFilter(filter, ok, message);
  ASSERT_TRUE(compiled);
  EXPECT_EQ(compiled->rules[0].conditions[0].permHas, 0755u);
  EXPECT_EQ(compiled->rules[0].conditions[0].permLacks, 02u);
}

}  // namespace
}  // namespace tsl
