// The rules by which a condition row turns typed and ticked values into a condition: kind and
// choice position, which bounds a pair of fields sets, link counts, permission letters.
#include "filters/filter_condition_row.h"
#include "filters/filter_condition_values.h"
#include "model/filter_compiler.h"

#include <gtest/gtest.h>

#include <array>

namespace tsl {
namespace {

using C = FilterCondition;

TEST(ConditionValuesTest, KindsAndChoicePositionsMapBothWays) {
  struct Case {
    int position;
    int32_t kind;
  };
  const Case cases[] = {{0, C::Name},        {1, C::FileType},  {2, C::Size},   {3, C::Modified},
                        {4, C::Permissions}, {5, C::HardLinks}, {6, C::Symlink}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(conditionKindAtPosition(c.position), c.kind);
    EXPECT_EQ(conditionPositionOfKind(c.kind), c.position);
  }
  // Nothing selected and kinds the rows do not offer fall back to Name at the top.
  EXPECT_EQ(conditionKindAtPosition(-1), C::Name);
  EXPECT_EQ(conditionKindAtPosition(7), C::Name);
  for (int32_t kind : {int32_t{C::Others}, int32_t{-1}, int32_t{42}})
    EXPECT_EQ(conditionPositionOfKind(kind), 0) << kind;
}

// Dates and sizes: the upper field alone decides Over; an empty upper field means Over even
// when the lower one is empty too.
TEST(ConditionValuesTest, TextPairsGiveTheirMode) {
  struct Case {
    const char* lower;
    const char* upper;
    int32_t mode;
  };
  const Case cases[] = {
      {"2024-01-01", "", C::Over},
      {"", "2024-01-01", C::Under},
      {"2024-01-01", "2024-02-01", C::Between},
      {"", "", C::Over},
      {"5K", "10K", C::Between},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lower) + "|" + c.upper);
    EXPECT_EQ(textRangeMode(c.lower, c.upper), c.mode);
  }
}

TEST(ConditionValuesTest, ReadPositiveIntTakesOnlyWholePositiveNumbers) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {
      {"5", 5},
      {"  5 \t", 5},
      {"+7", 7},
      {"0012", 12},
      {"0", 0},
      {"-3", 0},
      {"-0", 0},
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {"5x", 0},
      {"5 5", 0},
      {"+", 0},
      {"+-5", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"99999999999999999999", 0},
      {"1.5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(readPositiveInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(ConditionValuesTest, LinkCountsGiveTheirMode) {
  struct Case {
    int32_t minimum;
    int32_t maximum;
    int32_t mode;
  };
  const Case cases[] = {
      {5, 0, C::Over},
      {0, 9, C::Under},
      {2, 9, C::Between},
      {0, 0, C::Under},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum);
    EXPECT_EQ(linkRangeMode(c.minimum, c.maximum), c.mode);
  }
}

TEST(ConditionValuesTest, PermissionLettersAreThePosixBits) {
  struct Case {
    std::array<int, 4> states;  // User, Group, Other, Special
    uint32_t bits;
  };
  const Case cases[] = {
      {{0b101, 0, 0, 0}, 0500},   // r and x of User
      {{0, 0, 0, 0b100}, 01000},  // t of Special
      {{0, 0, 0, 0b001}, 04000},  // u of Special
      {{0, 0, 0, 0b010}, 02000},  // g of Special
      {{0b111, 0b101, 0b001, 0}, 0754}, {{0b111, 0b111, 0b111, 0b111}, 07777}, {{0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.bits);
    EXPECT_EQ(permBitsOfToggles(c.states), c.bits);
    for (std::size_t column = 0; column < 4; ++column)
      EXPECT_EQ(permToggleState(c.bits, column), c.states[column]) << column;
  }
}

// What "Add Condition" appends is a name condition the compiler refuses until it has a mask.
TEST(ConditionValuesTest, ANewConditionIsAnEmptyNameThatNeedsAMask) {
  const C condition = newFilterCondition();
  EXPECT_EQ(condition.kind, C::Name);
  EXPECT_TRUE(condition.mask.empty());
  EXPECT_EQ(condition.dateMode, C::Over);
  EXPECT_EQ(condition.sizeMode, C::Over);
  EXPECT_EQ(condition.linkMode, C::Over);
  EXPECT_EQ(condition.linkState, 1);
  EXPECT_EQ(condition.permHas, 0u);
  EXPECT_EQ(condition.permLacks, 0u);
  EXPECT_TRUE(condition.types.empty());
  EXPECT_FALSE(condition.absolute || condition.relative);
  ListingFilter filter;
  filter.rules.push_back(FilterRule{"Docs", true, FilterRule::Include, std::nullopt, {condition}});
  bool ok = true;
  wxString message;
  EXPECT_EQ(compileFilter(filter, ok, message), nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, "Rule 1 of \"Docs\" has no file mask");
}

}  // namespace
}  // namespace tsl
