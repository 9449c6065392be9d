/*
 * Checks the stored side of filters: the list of saved filters, the global filter, comparison of
 * rules, the names used for storage and the pruning of unknown file types. The saved list and the
 * global filter are process-wide objects that report changes through an onChanged callback, so
 * tests must reset them and detach their callbacks. Saved filters get rising ids starting from 1,
 * with 0 standing for no id, while editing calls address them by index.
 */
#include "model/filter.h"
#include "model/filter_store.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

SavedFilter named(const char* name, int64_t id = 0) {
  SavedFilter filter;
  filter.id = id;
  filter.name = name;
  return filter;
}

// The store is process-wide; every test starts it afresh.
class SavedFilterStoreTest : public ::testing::Test {
 protected:
  // Writes the fields directly, bypassing the store's own methods, so ids start at 1 again in
  // every test. The counting callback goes in last, when the reset is done.
  void SetUp() override {
    store.onChanged = nullptr;
    store.filters.clear();
    store.nextId = 1;
    store.onChanged = [this] { ++notified; };
  }
  // The callback captures this fixture, which is destroyed after the test while the store lives
  // on.
  void TearDown() override { store.onChanged = nullptr; }

  SavedFilterStore& store = SavedFilterStore::instance();
  int notified = 0;
};

TEST_F(SavedFilterStoreTest, AddRefusesAnEmptyNameSilently) {
  // A refused add returns 0, uses up no id and does not notify.
  EXPECT_EQ(store.add(named("")), 0);
  EXPECT_EQ(store.nextId, 1);
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(store.add(named("Images")), 1);
  // The id the caller brings, 99, is ignored and the next free one is assigned.
  EXPECT_EQ(store.add(named("Docs", 99)), 2);
  EXPECT_EQ(store.nextId, 3);
  EXPECT_EQ(notified, 2);
}

TEST_F(SavedFilterStoreTest, ReplaceAllKeepsIdsAndNumbersTheRestAfterTheLargest) {
  std::vector<SavedFilter> entries;
  entries.push_back(named("a"));
  entries.push_back(named("b", 5));
  entries.push_back(named("c"));
  store.replaceAll(std::move(entries));
  ASSERT_EQ(store.filters.size(), 3u);
  // The largest id given is 5, so the entries without one get 6 and 7 in list order, and nextId
  // becomes 8.
  EXPECT_EQ(store.filters[0].id, 6);
  EXPECT_EQ(store.filters[1].id, 5);
  EXPECT_EQ(store.filters[2].id, 7);
  EXPECT_EQ(store.nextId, 8);
  EXPECT_EQ(notified, 1);

  // Ids never go back, even when the list shrinks.
  store.replaceAll({});
  // Replacing with an empty list still notifies, and nextId stays at 8.
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(store.add(named("d")), 8);
}

TEST_F(SavedFilterStoreTest, UniqueNamesIgnoreCaseAndUnassignedEntries) {
  // An empty request yields a numbered name even though the store is empty.
  EXPECT_EQ(store.uniqueName(""), "Filter 2");
  EXPECT_EQ(store.uniqueName("Filter"), "Filter");
  store.add(named("filter"));
  EXPECT_EQ(store.uniqueName("Filter"), "Filter 2");
  store.add(named("Filter 2"));
  EXPECT_EQ(store.uniqueName("Filter"), "Filter 3");

  // An entry without an id is not avoided by uniqueName but counts as taken.
  store.filters.push_back(named("Loose"));
  EXPECT_EQ(store.uniqueName("Loose"), "Loose");
  EXPECT_TRUE(store.isNameTaken("LOOSE", 1));
  // The second argument is the id of an entry to leave out. With 0 the entry "filter" counts, but
  // with its own id 1 it does not, so a filter can keep its name when it is edited.
  EXPECT_TRUE(store.isNameTaken("FILTER", 0));
  EXPECT_FALSE(store.isNameTaken("FILTER", 1));
}

TEST_F(SavedFilterStoreTest, ReplaceCopyAndRemoveWorkByIndexAndKeepIds) {
  store.add(named("Images"));
  store.add(named("Docs"));

  store.replaceAt(0, named("Pictures", 42));
  EXPECT_EQ(store.filters[0].id, 1);
  EXPECT_EQ(store.filters[0].name, "Pictures");
  store.replaceAt(0, named(""));
  store.replaceAt(7, named("Nowhere"));
  EXPECT_EQ(store.filters[0].name, "Pictures");
  // Two adds and one successful replace. The empty name and the index past the end changed nothing
  // and did not notify.
  EXPECT_EQ(notified, 3);

  // An empty name asks the store to derive a free one from the original; a given name is taken as
  // it is, even if it differs from another only in case.
  EXPECT_EQ(store.copyAt(0, ""), 3);
  EXPECT_EQ(store.filters[2].name, "Pictures 2");
  EXPECT_EQ(store.copyAt(1, "docs"), 4);  // the caller checked the name
  EXPECT_EQ(store.filters[3].name, "docs");
  EXPECT_EQ(store.copyAt(9, "x"), 0);

  EXPECT_EQ(store.indexOf(2), 1);
  store.removeAt(1);
  EXPECT_EQ(store.indexOf(2), -1);
  EXPECT_EQ(store.find(2), nullptr);
  // 0 finds nothing, as it is no entry's id.
  EXPECT_EQ(store.find(0), nullptr);
  ASSERT_NE(store.find(3), nullptr);
  EXPECT_EQ(store.find(3)->name, "Pictures 2");
  const int before = notified;
  store.removeAt(99);
  EXPECT_EQ(notified, before);
  // Ids 1 to 4 were used, and neither the removal of 2 nor the failed copy changes what comes
  // next.
  EXPECT_EQ(store.add(named("Next")), 5);
}

TEST(GlobalFilterTest, AssignReplacesTheRulesAndNotifies) {
  GlobalFilter& global = GlobalFilter::instance();
  int notified = 0;
  global.onChanged = [&] { ++notified; };
  FilterRule rule;
  rule.name = "Red";
  global.assign({rule});
  ASSERT_EQ(global.filter.rules.size(), 1u);
  EXPECT_EQ(global.filter.rules[0].name, "Red");
  global.assign({});
  EXPECT_TRUE(global.filter.rules.empty());
  EXPECT_EQ(notified, 2);
  // The callback refers to a local variable of this test, while the global filter outlives it.
  global.onChanged = nullptr;
}

TEST(FilterEqualityTest, EveryFieldCountsAndTextsCompareExactly) {
  FilterRule a;
  a.name = "Photos";
  a.colour = Rgb{10, 20, 30};
  FilterCondition condition;
  condition.mask = "*.jpg";
  a.conditions.push_back(condition);
  FilterRule b = a;
  EXPECT_TRUE(a == b);

  b.conditions[0].mask = "*.JPG";
  EXPECT_FALSE(a == b);
  b = a;
  b.conditions[0].sizeTo = "1K";  // not used by a name condition, still compared
  EXPECT_FALSE(a == b);
  b = a;
  // Differs from the original only in the fourth component, which therefore takes part in the
  // comparison.
  b.colour = Rgb{10, 20, 30, 128};
  EXPECT_FALSE(a == b);
  b = a;
  b.colour.reset();
  EXPECT_FALSE(a == b);
  a.colour.reset();
  EXPECT_TRUE(a == b);
  b.name = "photos";
  EXPECT_FALSE(a == b);
  b = a;
  b.conditions.push_back(condition);
  EXPECT_FALSE(a == b);
}

TEST(FilterNamesTest, StoredNamesReadBackAndUnknownsFallBack) {
  // Kinds 0 to 7 must survive a round trip through their stored names; a number such as 12 is
  // written as "others" and so comes back as that kind.
  for (int32_t kind = 0; kind < 8; ++kind)
    EXPECT_EQ(conditionKindFromName(conditionKindName(kind)), kind);
  EXPECT_EQ(conditionKindName(12), "others");
  EXPECT_EQ(conditionKindFromName("colour"), FilterCondition::Others);
  EXPECT_EQ(ruleActionFromName("recolour"), FilterRule::Recolour);
  EXPECT_EQ(ruleActionFromName("ignore"), FilterRule::Ignore);
  // "hide" resembles the label shown for Ignore, but the stored name is "ignore", so it falls back
  // to Include.
  EXPECT_EQ(ruleActionFromName("hide"), FilterRule::Include);
  EXPECT_EQ(comparisonModeFromName("between"), FilterCondition::Between);
  EXPECT_EQ(comparisonModeFromName("sideways"), FilterCondition::Over);
  EXPECT_EQ(linkStateFromName(linkStateName(0)), 0);
  EXPECT_EQ(linkStateFromName(linkStateName(1)), 1);
  EXPECT_EQ(conditionKindLabel(FilterCondition::Modified), "Modification date");
  EXPECT_EQ(ruleActionLabel(FilterRule::Ignore), "Hide");
}

TEST(DropUnknownFileTypesTest, RemovesUnknownTypesAndRulesLeftEmpty) {
  FilterCondition types;
  types.kind = FilterCondition::FileType;
  types.types = {"image/png", "image/x-made-up", "text/plain"};
  FilterCondition unknownOnly = types;
  unknownOnly.types = {"x/nothing", "y/nothing"};
  FilterCondition others;
  others.kind = FilterCondition::Others;
  FilterCondition name;
  name.mask = "*";

  // Only the second rule goes: its single condition lost every type, and with no conditions left
  // it would match everything. The third rule was empty from the start and stays, and the fifth
  // loses one condition but keeps its mask. The rules after the dropped one move up an index.
  std::vector<FilterRule> rules(5);
  rules[0].name = "mixed";
  rules[0].conditions = {types};
  rules[1].name = "unknown only";
  rules[1].conditions = {unknownOnly};
  rules[2].name = "no conditions";
  rules[3].name = "others only";
  rules[3].conditions = {others};
  rules[4].name = "unknown and name";
  rules[4].conditions = {unknownOnly, name};

  pruneFilterRules(rules);
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[0].name, "mixed");
  ASSERT_EQ(rules[0].conditions.size(), 1u);
  EXPECT_EQ(rules[0].conditions[0].types, (std::vector<wxString>{"image/png", "text/plain"}));
  EXPECT_EQ(rules[1].name, "no conditions");
  EXPECT_EQ(rules[2].name, "others only");
  EXPECT_EQ(rules[3].name, "unknown and name");
  ASSERT_EQ(rules[3].conditions.size(), 1u);
  EXPECT_EQ(rules[3].conditions[0].kind, FilterCondition::Name);
}

}  // namespace
}  // namespace tsl
