/*
 * Checks that filter rules, saved filters and colour rules survive the trip to JSON and back, and
 * pins down how damaged or older input is read. The first tests pass plain values through
 * rulesToJson and rulesFromJson. The later ones go through the process-wide SavedFilterStore and
 * GlobalFilter, so their fixture empties both before and after each test. Two kinds of bad input
 * are kept apart: a list element of the wrong shape is skipped, while a member that should be a
 * text, number or flag and is not throws the JSON library's type_error.
 */
#include "session/filter_section.h"

#include "model/filter_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tsl {
namespace {

using nlohmann::json;

// Only the kind is set; the other fields keep their defaults, so a comparison of whole conditions
// also catches a field that was touched by mistake.
FilterCondition filterSectionCondition(int32_t kind) {
  FilterCondition condition;
  condition.kind = kind;
  return condition;
}

// One rule per condition kind, every field of its kind away from the defaults.
std::vector<FilterRule> filterSectionEveryKind() {
  FilterCondition name = filterSectionCondition(FilterCondition::Name);
  name.mask = wxString::FromUTF8("*.t\xC3\xA9x");
  FilterCondition modified = filterSectionCondition(FilterCondition::Modified);
  modified.dateMode = FilterCondition::Between;
  modified.dateFrom = "2024-01-02";
  modified.dateTo = "2024-03-04 10:00";
  FilterCondition size = filterSectionCondition(FilterCondition::Size);
  size.sizeMode = FilterCondition::Under;
  size.sizeFrom = "10K";
  FilterCondition permissions = filterSectionCondition(FilterCondition::Permissions);
  // Octal literals: 0755 is 493 and 04000 is 2048. JSON has no octal form, so the file holds the
  // decimal numbers.
  permissions.permHas = 0755;
  permissions.permLacks = 04000;
  FilterCondition types = filterSectionCondition(FilterCondition::FileType);
  types.types = {"image/png", "text/plain"};
  FilterCondition links = filterSectionCondition(FilterCondition::HardLinks);
  links.linkMode = FilterCondition::Between;
  links.linkMin = 2;
  links.linkMax = 9;
  FilterCondition symlink = filterSectionCondition(FilterCondition::Symlink);
  symlink.linkState = 0;
  symlink.absolute = true;

  // The seven conditions are spread three, two and two. The third rule sets neither action nor
  // enabled, so it covers the defaults and is written as "include".
  std::vector<FilterRule> rules(3);
  rules[0].name = "hide";
  rules[0].action = FilterRule::Ignore;
  rules[0].enabled = false;
  rules[0].conditions = {name, modified, size};
  rules[1].name = wxString::FromUTF8("f\xC3\xA4rben");
  rules[1].action = FilterRule::Recolour;
  rules[1].colour = Rgb{255, 128, 0};
  rules[1].conditions = {permissions, types};
  rules[2].name = "show";
  rules[2].conditions = {links, symlink};
  return rules;
}

TEST(FilterSectionTest, RulesRoundTripAndAreWrittenInTheirForm) {
  const std::vector<FilterRule> rules = filterSectionEveryKind();
  const json written = rulesToJson(rules);
  EXPECT_EQ(rulesFromJson(written), rules);
  // This trip goes through text, where the parser picks the number types anew: 0755 leaves as 493
  // and comes back as an unsigned integer. The comparison above would miss a reader that relies on
  // the type the writer chose.
  EXPECT_EQ(rulesFromJson(json::parse(written.dump())), rules);

  EXPECT_EQ(written[0]["action"], "ignore");
  EXPECT_EQ(written[0]["enabled"], false);
  EXPECT_FALSE(written[0].contains("colour"));
  EXPECT_EQ(written[1]["action"], "recolour");
  // Two uppercase hex digits for each channel: 255 is FF, 128 is 80 and 0 is 00.
  EXPECT_EQ(written[1]["colour"], "#FF8000");
  EXPECT_EQ(written[2]["action"], "include");
  // Each condition carries its own kind's members and nothing of the others.
  const std::vector<json> expected = {
      {{"kind", "name"}, {"mask", "*.t\xC3\xA9x"}},
      {{"kind", "modified"},
       {"mode", "between"},
       {"from", "2024-01-02"},
       {"to", "2024-03-04 10:00"}},
      {{"kind", "size"}, {"mode", "under"}, {"from", "10K"}, {"to", ""}},
      {{"kind", "permissions"}, {"has", 0755}, {"lacks", 04000}},
      {{"kind", "filetype"}, {"types", {"image/png", "text/plain"}}},
      {{"kind", "hardlinks"}, {"mode", "between"}, {"min", 2}, {"max", 9}},
      {{"kind", "symlink"}, {"state", "valid"}, {"absolute", true}, {"relative", false}},
  };
  // Flattens the conditions in rule order, 3 + 2 + 2 = 7 entries. JSON objects compare by member,
  // so the order of members above does not matter, but the order of conditions does. An empty
  // bound such as the size's "to" is expected as an empty text, not left out.
  std::vector<json> conditions;
  for (const json& rule : written)
    for (const json& condition : rule["rules"]) conditions.push_back(condition);
  EXPECT_EQ(conditions, expected);
}

TEST(FilterSectionTest, WritingDropsWhatCannotBeReadBack) {
  FilterRule include;
  include.name = "include";
  include.colour = Rgb{1, 2, 3};  // only a recolour rule keeps its colour
  FilterRule uncoloured;
  uncoloured.name = "recolour without a colour";
  uncoloured.action = FilterRule::Recolour;
  FilterRule empty;
  empty.name = "no conditions";
  FilterRule others;
  others.name = "others";
  // A condition of kind Others is written with nothing but its kind and dropped on reading, so two
  // conditions go out and one comes back.
  others.conditions = {filterSectionCondition(FilterCondition::Others),
                       filterSectionCondition(FilterCondition::Name)};
  const json written = rulesToJson({include, uncoloured, empty, others});
  EXPECT_FALSE(written[0].contains("colour"));
  EXPECT_FALSE(written[1].contains("colour"));
  // The empty list has to be written: the reader skips a rule that has no "rules" array, so
  // leaving it out would lose the rule.
  EXPECT_EQ(written[2]["rules"], json::array());
  EXPECT_EQ(written[3]["rules"][0], json({{"kind", "others"}}));

  const std::vector<FilterRule> read = rulesFromJson(written);
  ASSERT_EQ(read.size(), 4u);
  EXPECT_FALSE(read[0].colour.has_value());
  EXPECT_TRUE(read[2].conditions.empty());
  ASSERT_EQ(read[3].conditions.size(), 1u);
  EXPECT_EQ(read[3].conditions[0].kind, FilterCondition::Name);
}

// What one rule object, or one condition inside a rule named "r", reads as.
struct FilterSectionCase {
  const char* what;
  std::string text;
  // Gets the rules read from the text. An ASSERT inside it returns from the lambda only, so the
  // loop still goes on to the next case.
  std::function<void(const std::vector<FilterRule>&)> check;
};

std::string filterSectionRule(const std::string& condition) {
  // The argument is pasted in as it is, so it may hold several conditions separated by commas, or
  // elements that are not objects at all.
  return R"([{"name": "r", "rules": [)" + condition + "]}]";
}

const FilterCondition& onlyCondition(const std::vector<FilterRule>& rules) {
  static const FilterCondition none;
  // ASSERT macros need a function returning void, hence ADD_FAILURE. The static condition gives
  // the caller something valid to read after the failure, where rules[0] of an empty vector would
  // be undefined behaviour.
  if (rules.size() != 1 || rules[0].conditions.size() != 1) {
    ADD_FAILURE() << "expected one rule with one condition";
    return none;
  }
  // Refers into the caller's vector, so it must not be used after that vector is gone.
  return rules[0].conditions[0];
}

TEST(FilterSectionTest, ReadsTolerantlyAndUnderstandsEarlierForms) {
  const std::vector<FilterSectionCase> cases = {
      {"not an array", R"({"name": "r", "rules": []})",
       [](const auto& rules) { EXPECT_TRUE(rules.empty()); }},
      {"elements that are no rule objects",
       R"([1, "x", null, [], {"name": "no rules member"}, {"name": "rules not an array",
          "rules": {}}, {"name": "", "rules": []}, {"rules": []}])",
       [](const auto& rules) { EXPECT_TRUE(rules.empty()); }},
      {"a named rule without conditions stays", R"([{"name": "r", "rules": []}])",
       [](const auto& rules) {
         ASSERT_EQ(rules.size(), 1u);
         EXPECT_TRUE(rules[0].enabled);
         EXPECT_EQ(rules[0].action, FilterRule::Include);
         EXPECT_FALSE(rules[0].colour.has_value());
         EXPECT_TRUE(rules[0].conditions.empty());
       }},
      {"actions compare exactly",
       R"([{"name": "a", "action": "Recolour", "rules": []}, {"name": "b", "action": "ignore",
          "rules": []}, {"name": "c", "action": "recolour", "colour": "#00ff80", "rules": []},
          {"name": "d", "action": "recolour", "colour": "no colour", "rules": []}])",
       [](const auto& rules) {
         ASSERT_EQ(rules.size(), 4u);
         // "Recolour" with a capital is unknown, so the default action stands and the rule is
         // kept.
         EXPECT_EQ(rules[0].action, FilterRule::Include);
         EXPECT_EQ(rules[1].action, FilterRule::Ignore);
         EXPECT_EQ(rules[2].action, FilterRule::Recolour);
         // Lowercase digits are accepted on reading: 00, ff and 80 give 0, 255 and 128. The extra
         // parentheses keep the commas in the braces from splitting the macro's arguments.
         EXPECT_EQ(rules[2].colour, (Rgb{0, 255, 128}));
         EXPECT_FALSE(rules[3].colour.has_value());
       }},
      {"unknown kinds are dropped, their rule stays",
       filterSectionRule(R"({"kind": "others"}, {"kind": "Size", "mode": "under"}, {},
                            "name", {"kind": "name", "mask": "*.c"})"),
       [](const auto& rules) { EXPECT_EQ(onlyCondition(rules).mask, "*.c"); }},
      {"unknown file types go, and the rule that held only them",
       R"([{"name": "gone", "rules": [{"kind": "filetype", "types": ["x/none", "y/none"]}]},
          {"name": "no types", "rules": [{"kind": "filetype", "types": "image/png"}]},
          {"name": "kept", "rules": [{"kind": "filetype", "types": ["x/none", 5,
           "image/png"]}, {"kind": "filetype", "types": ["x/none"]}]}])",
       [](const auto& rules) {
         // "gone" loses its one condition and goes with it, and so does "no types", whose types
         // are a text and not a list. In "kept", x/none and 5 are skipped, which leaves image/png
         // in the first condition; the second is left without a type and dropped.
         ASSERT_EQ(rules.size(), 1u);
         EXPECT_EQ(rules[0].name, "kept");
         EXPECT_EQ(onlyCondition(rules).types, std::vector<wxString>{"image/png"});
       }},
      {"a condition starts from its defaults",
       filterSectionRule(R"({"kind": "size"}, {"kind": "permissions"}, {"kind": "symlink"},
                            {"kind": "hardlinks"}, {"kind": "modified", "mode": "sideways"})"),
       [](const auto& rules) {
         ASSERT_EQ(rules.size(), 1u);
         FilterCondition expected;
         // One expected condition is reused with only its kind changed, so each must come back
         // with defaults elsewhere, the unknown mode "sideways" included. The search accepts the
         // conditions in any order.
         for (int32_t kind : {2, 3, 6, 5, 1}) {
           expected.kind = kind;
           const auto& read = rules[0].conditions;
           EXPECT_TRUE(std::find(read.begin(), read.end(), expected) != read.end()) << kind;
         }
       }},
      {"earlier permission form, lacking",
       filterSectionRule(R"({"kind": "permissions", "bits": 73, "perm": "lacks"})"),
       [](const auto& rules) {
         // 73 is 0111 in octal, the three execute bits. "perm" decides which of the two masks they
         // go to; the other stays 0.
         EXPECT_EQ(onlyCondition(rules).permLacks, 73u);
         EXPECT_EQ(onlyCondition(rules).permHas, 0u);
       }},
      {"earlier permission form, having",
       filterSectionRule(R"({"kind": "permissions", "bits": 73, "perm": "has"})"),
       [](const auto& rules) { EXPECT_EQ(onlyCondition(rules).permHas, 73u); }},
      {"the present form wins over the earlier one",
       filterSectionRule(R"({"kind": "permissions", "lacks": 2, "bits": 73, "perm": "has"})"),
       [](const auto& rules) {
         // One member of the present form is enough to make "bits" and "perm" count for nothing:
         // 73 is not merged into permHas.
         EXPECT_EQ(onlyCondition(rules).permHas, 0u);
         EXPECT_EQ(onlyCondition(rules).permLacks, 2u);
       }},
      {"numbers out of range are kept within it",
       filterSectionRule(R"({"kind": "permissions", "has": -5, "lacks": 1e30},
                            {"kind": "hardlinks", "mode": "between", "min": -1e30,
                             "max": 99999999999})"),
       [](const auto& rules) {
         ASSERT_EQ(rules.size(), 1u);
         ASSERT_EQ(rules[0].conditions.size(), 2u);
         // Each number stops at the nearest end of its field's range: -5 at 0 and 1e30 at
         // 4294967295 for the unsigned masks, -1e30 at -2147483648 and 99999999999 at 2147483647
         // for the signed bounds. Casting such a double straight to the integer type would be
         // undefined behaviour.
         EXPECT_EQ(rules[0].conditions[0].permHas, 0u);
         EXPECT_EQ(rules[0].conditions[0].permLacks, std::numeric_limits<uint32_t>::max());
         EXPECT_EQ(rules[0].conditions[1].linkMin, std::numeric_limits<int32_t>::min());
         EXPECT_EQ(rules[0].conditions[1].linkMax, std::numeric_limits<int32_t>::max());
       }},
      {"one-sided link bounds kept on the other side",
       filterSectionRule(R"({"kind": "hardlinks", "mode": "under", "min": 3, "max": 0},
                            {"kind": "hardlinks", "mode": "over", "min": 0, "max": 5},
                            {"kind": "hardlinks", "mode": "between", "min": 0, "max": 5},
                            {"kind": "hardlinks", "mode": "under", "min": 3, "max": 4})"),
       [](const auto& rules) {
         ASSERT_EQ(rules.size(), 1u);
         const auto& c = rules[0].conditions;
         ASSERT_EQ(c.size(), 4u);
         // With "under" the max is the bound that counts, with "over" the min. If that one is 0
         // and the other is not, the value moves across: 3, 0 becomes 0, 3 and 0, 5 becomes 5, 0.
         // "between" leaves 0, 5 alone, and "under" with 3, 4 stays because its own bound is set.
         EXPECT_EQ(std::make_pair(c[0].linkMin, c[0].linkMax), std::make_pair(0, 3));
         EXPECT_EQ(std::make_pair(c[1].linkMin, c[1].linkMax), std::make_pair(5, 0));
         EXPECT_EQ(std::make_pair(c[2].linkMin, c[2].linkMax), std::make_pair(0, 5));
         EXPECT_EQ(std::make_pair(c[3].linkMin, c[3].linkMax), std::make_pair(3, 4));
       }},
      {"symbolic-link states, present and earlier",
       filterSectionRule(R"({"kind": "symlink"}, {"kind": "symlink", "state": "relative"},
                            {"kind": "symlink", "state": "absolute", "relative": true},
                            {"kind": "symlink", "state": "Valid"})"),
       [](const auto& rules) {
         ASSERT_EQ(rules.size(), 1u);
         const auto& c = rules[0].conditions;
         ASSERT_EQ(c.size(), 4u);
         // A missing state and an unknown one, such as "Valid" with a capital in the last case,
         // both give 1.
         EXPECT_EQ(c[0].linkState, 1);
         // The earlier texts "relative" and "absolute" give state 0 with the flag of that name
         // set. A flag given beside them is kept, so "absolute" with relative true sets both.
         EXPECT_EQ(std::make_tuple(c[1].linkState, c[1].absolute, c[1].relative),
                   std::make_tuple(0, false, true));
         EXPECT_EQ(std::make_tuple(c[2].linkState, c[2].absolute, c[2].relative),
                   std::make_tuple(0, true, true));
         EXPECT_EQ(c[3].linkState, 1);
       }},
  };
  for (const FilterSectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(rulesFromJson(json::parse(c.text)));
  }
}

TEST(FilterSectionTest, AMemberOfTheWrongTypeIsTheLibrarysTypeError) {
  const std::vector<std::string> rules = {
      R"([{"name": 5, "rules": []}])",
      R"([{"name": null, "rules": []}])",
      R"([{"name": "r", "enabled": "yes", "rules": []}])",
      R"([{"name": "r", "enabled": 1, "rules": []}])",
      R"([{"name": "r", "action": 2, "rules": []}])",
      R"([{"name": "r", "colour": 16711680, "rules": []}])",
      filterSectionRule(R"({"kind": 0})"),
      filterSectionRule(R"({"kind": "name", "mask": null})"),
      filterSectionRule(R"({"kind": "modified", "mode": 0})"),
      filterSectionRule(R"({"kind": "size", "to": 10})"),
      filterSectionRule(R"({"kind": "permissions", "has": "755"})"),
      filterSectionRule(R"({"kind": "permissions", "lacks": true})"),
      filterSectionRule(R"({"kind": "permissions", "bits": 73, "perm": 1})"),
      filterSectionRule(R"({"kind": "hardlinks", "min": "2"})"),
      filterSectionRule(R"({"kind": "symlink", "absolute": "yes"})"),
      filterSectionRule(R"({"kind": "symlink", "state": false})"),
  };
  // Only a type_error passes, so a slip in one of the texts, which would throw a parse_error,
  // fails the test instead of looking like the expected error.
  for (const std::string& text : rules) {
    EXPECT_THROW(rulesFromJson(json::parse(text)), json::type_error) << text;
  }
  // Members of another kind are not read at all.
  EXPECT_NO_THROW(rulesFromJson(json::parse(filterSectionRule(R"({"kind": "name", "has": "x"})"))));

  // The last text shows that an error inside a filter's own rules comes out of
  // savedFiltersFromJson too, instead of costing only that rule.
  const std::vector<std::string> filters = {
      R"([{"id": "7", "name": "f"}])",
      R"([{"id": null, "name": "f"}])",
      R"([{"name": ["f"]}])",
      R"([{"name": "f", "rules": [{"name": 1, "rules": []}]}])",
  };
  for (const std::string& text : filters) {
    EXPECT_THROW(savedFiltersFromJson(json::parse(text)), json::type_error) << text;
  }
}

class FilterSectionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }

  static void clear() {
    SavedFilterStore& store = SavedFilterStore::instance();
    // Works on the members directly, so emptying sends no onChanged call. The callbacks have to go
    // as well: a test may install lambdas that capture its locals by reference, and those locals
    // are dead once its body has returned.
    store.filters.clear();
    store.nextId = 1;
    store.onChanged = nullptr;
    GlobalFilter::instance().filter.rules.clear();
    GlobalFilter::instance().onChanged = nullptr;
  }

  static std::vector<int64_t> ids() {
    std::vector<int64_t> out;
    for (const SavedFilter& filter : SavedFilterStore::instance().filters) out.push_back(filter.id);
    return out;
  }
};

TEST_F(FilterSectionStoreTest, SavedFiltersAndColourRulesSurviveARestart) {
  SavedFilterStore& store = SavedFilterStore::instance();
  SavedFilter sources;
  sources.name = "Sources";
  sources.filter.rules = filterSectionEveryKind();
  // Ids come from nextId, which clear set to 1: this filter gets 1 and the next one 2.
  store.add(sources);
  SavedFilter empty;
  empty.name = wxString::FromUTF8("\xE2\x98\x85 empty");
  store.add(empty);
  std::vector<FilterRule> colours = filterSectionEveryKind();
  GlobalFilter::instance().assign(colours);
  // Copied before the store is emptied, because the comparison at the end needs the ids that add
  // assigned.
  const std::vector<SavedFilter> before = store.filters;

  json document = {{"version", 1}};
  writeFilterSections(document);
  EXPECT_EQ(document["filters"][0]["id"], 1);
  EXPECT_EQ(document["filters"][1]["rules"], json::array());
  EXPECT_EQ(document["colours"], rulesToJson(colours));

  // Stands for the restart. It puts nextId back to 1, so the 3 expected at the end can only come
  // from the ids that were read. It also drops the callbacks, so they are installed after it.
  clear();
  int changes = 0;
  store.onChanged = [&changes] { ++changes; };
  GlobalFilter::instance().onChanged = [&changes] { ++changes; };
  const json reread = json::parse(document.dump());
  readSavedFilters(reread["filters"]);
  readColourRules(reread["colours"]);
  // Two reads give two notifications in all, however many filters and rules they bring in.
  EXPECT_EQ(changes, 2);
  ASSERT_EQ(store.filters.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(store.filters[i].id, before[i].id);
    EXPECT_EQ(store.filters[i].name, before[i].name);
    EXPECT_EQ(store.filters[i].filter.rules, before[i].filter.rules);
  }
  EXPECT_EQ(GlobalFilter::instance().filter.rules, colours);
  // A filter made after the restart does not take an id a tab may already name.
  EXPECT_EQ(store.add(sources), 3);
}

TEST_F(FilterSectionStoreTest, IdsAreNumberedAboveTheHighestAndNeverLowered) {
  SavedFilterStore& store = SavedFilterStore::instance();
  store.nextId = 4;
  readSavedFilters(json::parse(R"([{"name": "a"}, {"id": 9, "name": "b"}, {"name": "c"},
                                   {"id": 2, "name": ""}, {"id": -3, "name": "d"},
                                   {"id": 9, "name": "same id"}, 7])"));
  // The highest id read is 9, so numbering starts at 10 and not at nextId's 4: "a" gets 10, "c" 11
  // and "d", whose -3 is not accepted, 12. The entry with an empty name and the 7 are skipped and
  // use up no number. An id that occurs twice is kept both times.
  EXPECT_EQ(ids(), (std::vector<int64_t>{10, 9, 11, 12, 9}));
  EXPECT_EQ(store.nextId, 13);

  readSavedFilters(json::parse(R"([{"id": 1, "name": "low"}, {"name": "fresh"}])"));
  // Now nextId is the larger, 13 against 2, so the new filter gets 13 although the file's highest
  // id is 1.
  EXPECT_EQ(ids(), (std::vector<int64_t>{1, 13}));

  // Nothing read, or nothing readable: the store is replaced all the same.
  readSavedFilters(json());
  EXPECT_TRUE(store.filters.empty());
  readSavedFilters(json::parse(R"({"id": 1, "name": "not in an array"})"));
  EXPECT_TRUE(store.filters.empty());
}

TEST_F(FilterSectionStoreTest, IdsAtTheTopOfTheRangeRoundTripWithoutOverflow) {
  SavedFilterStore& store = SavedFilterStore::instance();
  const uint64_t top = std::numeric_limits<uint64_t>::max();
  const auto signedTop = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // top is 2^64 - 1, beyond what int64_t can hold. signedTop is 2^63 - 1, the last int64_t, so
  // taking "highest plus one" as the next id would be signed overflow.
  readSavedFilters(json::array(
      {json{{"id", top}, {"name", "top"}}, json{{"id", signedTop}, {"name", "signed top"}},
       json{{"id", signedTop - 1}, {"name", "below"}}, json{{"name", "fresh"}}}));
  // Only that no number overflows matters here (the sanitizer build would stop): ids this
  // high come from damaged files alone.
  EXPECT_GT(ids()[3], 0);
  SavedFilter more;
  more.name = "more";
  EXPECT_GT(store.add(more), 0);

  json document = json::object();
  writeFilterSections(document);
  EXPECT_EQ(document["filters"][0]["id"], top);
  EXPECT_EQ(document["filters"][1]["id"], signedTop);
}

TEST_F(FilterSectionStoreTest, AFailedReadLeavesStoreAndColoursAsTheyWere) {
  SavedFilterStore& store = SavedFilterStore::instance();
  SavedFilter kept;
  kept.name = "kept";
  store.add(kept);
  FilterRule colour;
  colour.name = "colour";
  GlobalFilter::instance().assign({colour});

  // The first element is good and the second throws, so a reader that filled the store as it went
  // would leave "new" behind.
  EXPECT_THROW(readSavedFilters(json::parse(R"([{"name": "new"}, {"name": 1}])")),
               json::type_error);
  // A null "enabled" is not the same as an absent one: absent gives the default, null throws.
  EXPECT_THROW(readColourRules(json::parse(R"([{"name": "new", "rules": []},
                                               {"name": "r", "enabled": null, "rules": []}])")),
               json::type_error);
  ASSERT_EQ(store.filters.size(), 1u);
  EXPECT_EQ(store.filters[0].name, "kept");
  ASSERT_EQ(GlobalFilter::instance().filter.rules.size(), 1u);
  EXPECT_EQ(GlobalFilter::instance().filter.rules[0].name, "colour");

  // Present but not a list: the colour rules are cleared.
  readColourRules(json("colours"));
  EXPECT_TRUE(GlobalFilter::instance().filter.rules.empty());
}

}  // namespace
}  // namespace tsl
