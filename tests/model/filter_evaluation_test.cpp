/*
 * Checks what a compiled filter decides for single entries: whether a row shows and in which
 * colour. Entries are built in memory, and filters pass through the real compileFilter, so these
 * tests cover compiling and matching together. evaluateEntry takes a local and a global filter,
 * either of which may be null; the local one decides visibility and has first say on colour, while
 * the global one can only supply a colour. Within a filter the first matching rule ends the
 * search, so the order of rules matters. holds bypasses all that and asks one condition directly.
 */
#include "model/filter_compiler.h"
#include "model/filter_evaluation.h"

#include "core/file_entry.h"

#include <gtest/gtest.h>

#include <ctime>

namespace tsl {
namespace {

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};

FileEntry fileRow(const char* name, uint64_t size = 0) {
  FileEntry entry;
  entry.name = name;
  entry.extension = entryExtension(entry.name);
  entry.size = size;
  return entry;
}

FileEntry directoryRow(const char* name) {
  FileEntry entry = fileRow(name);
  // fileRow derives an extension from the name, and a directory row must not carry one.
  entry.extension.clear();
  entry.isDirectory = true;
  return entry;
}

// The kind is left at its default, which is Name.
FilterCondition nameIs(const char* mask) {
  FilterCondition condition;
  condition.mask = mask;
  return condition;
}

FilterRule rule(int32_t action, std::vector<FilterCondition> conditions,
                std::optional<Rgb> colour = std::nullopt) {
  FilterRule made;
  made.name = "r";
  made.action = action;
  made.colour = colour;
  made.conditions = std::move(conditions);
  return made;
}

std::shared_ptr<const CompiledFilter> compiled(std::vector<FilterRule> rules) {
  ListingFilter filter;
  filter.rules = std::move(rules);
  bool ok = false;
  wxString message;
  auto result = compileFilter(filter, ok, message);
  EXPECT_TRUE(ok) << message;
  return result;
}

// Whether one compiled condition holds for the entry.
bool holds(const FilterCondition& condition, const FileEntry& entry) {
  // Calls matches on the condition itself, so the exemption of directories in evaluateEntry plays
  // no part. The temporary shared pointer keeps the compiled filter alive until the full
  // expression ends.
  return compiled({rule(FilterRule::Include, {condition})})->rules[0].conditions[0].matches(entry);
}

TEST(FilterEvaluationTest, DirectoriesAndTheParentRowAreNeverHiddenOrColoured) {
  // A rule without conditions matches everything, so only the exemption can keep these rows
  // visible and uncoloured.
  const auto hideAll = compiled({rule(FilterRule::Ignore, {})});
  const auto colourAll = compiled({rule(FilterRule::Recolour, {}, kRed)});
  FileEntry parent = directoryRow("..");
  parent.isParent = true;
  for (const FileEntry& entry : {directoryRow("docs"), parent}) {
    for (const auto* local : {hideAll.get(), colourAll.get()}) {
      const FilterVerdict verdict = evaluateEntry(local, colourAll.get(), entry);
      EXPECT_TRUE(verdict.visible);
      EXPECT_FALSE(verdict.colour.has_value());
    }
  }
  // The control: the same filter does hide an ordinary file.
  EXPECT_FALSE(evaluateEntry(hideAll.get(), nullptr, fileRow("a.txt")).visible);
}

TEST(FilterEvaluationTest, FirstMatchingLocalRuleDecidesAndGlobalOnlyColours) {
  const auto local = compiled({
      rule(FilterRule::Include, {nameIs("keep*")}),
      rule(FilterRule::Recolour, {nameIs("*.log")}, kBlue),
      rule(FilterRule::Recolour, {nameIs("*.tmp")}),  // no valid colour
      rule(FilterRule::Ignore, {nameIs("*.bak")}),
  });
  // The actions of global rules do not matter here, only their order and colours. Thus keep.bak
  // turns red through a rule whose action is Ignore, and stays visible.
  const auto global = compiled({
      rule(FilterRule::Ignore, {nameIs("*.bak")}, kRed),
      rule(FilterRule::Include, {nameIs("keep*")}, kRed),
      rule(FilterRule::Recolour, {nameIs("*.tmp")}, kRed),
      rule(FilterRule::Recolour, {nameIs("*.nocolour")}),
      rule(FilterRule::Recolour, {nameIs("*")}, kBlue),
  });
  struct Case {
    const char* name;
    bool visible;
    std::optional<Rgb> colour;
  };
  // Take scratch.tmp: the third local rule matches and ends the local search without a colour,
  // then the third global rule gives red. For plain.txt no local rule matches, so it shows, and
  // the last global rule gives blue.
  const Case cases[] = {
      {"keep.bak", true, kRed},          // include stops the hide rule; the global colour applies
      {"server.log", true, kBlue},       // the local colour wins
      {"scratch.tmp", true, kRed},       // an invalid local colour falls through to the global one
      {"old.bak", false, std::nullopt},  // hidden by the local filter, whatever the global says
      {"x.nocolour", true,
       std::nullopt},  // the first global match ends the search, even uncoloured
      {"plain.txt", true, kBlue},
  };
  for (const Case& c : cases) {
    const FilterVerdict verdict = evaluateEntry(local.get(), global.get(), fileRow(c.name));
    EXPECT_EQ(verdict.visible, c.visible) << c.name;
    EXPECT_EQ(verdict.colour.has_value(), c.colour.has_value()) << c.name;
    if (c.colour) {
      EXPECT_EQ(verdict.colour, c.colour) << c.name;
    }
  }
  // Without filters, or with filters without rules, everything shows uncoloured.
  const auto none = compiled({});
  // The cast gives both list items the same pointer type, which the deduction of the loop's list
  // needs.
  for (const auto* filter : {static_cast<const CompiledFilter*>(nullptr), none.get()}) {
    const FilterVerdict verdict = evaluateEntry(filter, filter, fileRow("a"));
    EXPECT_TRUE(verdict.visible);
    EXPECT_FALSE(verdict.colour.has_value());
  }
}

TEST(FilterEvaluationTest, DatesSizesAndLinkCountsUseInclusiveBounds) {
  FilterCondition under;
  under.kind = FilterCondition::Modified;
  under.dateMode = FilterCondition::Under;
  under.dateTo = "2024-03-01";  // noon of that day
  int64_t elevenThatDay = 0;
  int64_t oneThatDay = 0;
  ASSERT_TRUE(parseDateText("2024-03-01 11:00", elevenThatDay));
  ASSERT_TRUE(parseDateText("2024-03-01 13:00", oneThatDay));
  FileEntry entry = fileRow("a.txt");
  entry.modified = elevenThatDay;
  // The bound is 12:00 local time, so 11:00 on the same day is under it and 13:00 is not.
  EXPECT_TRUE(holds(under, entry));
  entry.modified = oneThatDay;
  EXPECT_FALSE(holds(under, entry));

  // A missing time never holds, in any mode.
  FilterCondition over = under;
  over.dateMode = FilterCondition::Over;
  over.dateFrom = "1970-01-02";
  FilterCondition between = over;
  between.dateMode = FilterCondition::Between;
  // Together with the start in 1970 this range is wide, so the result depends on the time being
  // unknown and not on narrow bounds.
  between.dateTo = "2100-01-01";
  entry.modified = kUnknownTime;
  for (const FilterCondition& condition : {under, over, between})
    EXPECT_FALSE(holds(condition, entry));

  FilterCondition size;
  size.kind = FilterCondition::Size;
  // With both bounds at 10240 and a file of exactly that size, each of the three modes holds only
  // if its bounds are inclusive.
  size.sizeFrom = size.sizeTo = "10K";
  const FileEntry tenK = fileRow("a", 10240);
  for (int32_t mode : {0, 1, 2}) {
    size.sizeMode = mode;
    EXPECT_TRUE(holds(size, tenK)) << mode;
  }
  size.sizeMode = FilterCondition::Over;
  EXPECT_FALSE(holds(size, fileRow("a", 10239)));
  // Sizes compare as unsigned: the largest size is over everything.
  EXPECT_TRUE(holds(size, fileRow("a", UINT64_MAX)));

  FilterCondition links;
  links.kind = FilterCondition::HardLinks;
  links.linkMode = FilterCondition::Between;
  links.linkMin = 2;
  links.linkMax = 3;
  FileEntry linked = fileRow("a");
  // The range is 2 to 3 with both ends included, so counts 1 and 4 fall just outside.
  for (const auto& [count, expected] :
       {std::pair{1u, false}, std::pair{2u, true}, std::pair{3u, true}, std::pair{4u, false}}) {
    linked.linkCount = count;
    EXPECT_EQ(holds(links, linked), expected) << count;
  }
  links.linkMode = FilterCondition::Under;
  // Zero would satisfy "at most 3" as a number, so the unknown count has to be ruled out
  // separately.
  linked.linkCount = 0;  // unknown
  EXPECT_FALSE(holds(links, linked));
  FileEntry dir = directoryRow("d");
  // The count of 2 lies within the bound of 3; the condition fails because the entry is a
  // directory.
  dir.linkCount = 2;
  EXPECT_FALSE(holds(links, dir));
  // An under-condition whose upper bound is 0 compiles but never holds.
  links.linkMin = 3;
  links.linkMax = 0;
  linked.linkCount = 1;
  EXPECT_FALSE(holds(links, linked));
}

TEST(FilterEvaluationTest, PermissionsNeedPosixFacts) {
  FilterCondition perms;
  perms.kind = FilterCondition::Permissions;
  perms.permHas = 0100;    // owner may execute
  perms.permLacks = 0002;  // others may not write
  FileEntry entry = fileRow("run.sh");
  // Word 0 holds the mode, here with the regular-file bit 0100000 on top of 0755. The condition
  // looks at it only once hasPosixFacts is set, so the first check fails although the bits fit.
  entry.posixWords[0] = 0100755;
  EXPECT_FALSE(holds(perms, entry));
  entry.hasPosixFacts = true;
  EXPECT_TRUE(holds(perms, entry));
  // Both halves must hold. 0757 lets others write, which permLacks forbids, and 0644 below lacks
  // the owner's execute bit that permHas asks for.
  entry.posixWords[0] = 0100757;
  EXPECT_FALSE(holds(perms, entry));
  entry.posixWords[0] = 0100644;
  EXPECT_FALSE(holds(perms, entry));
}

TEST(FilterEvaluationTest, FileTypesGoThroughTheMimeTable) {
  FilterCondition types;
  types.kind = FilterCondition::FileType;
  types.types = {"image/png", "application/zip"};
  // The upper-case extension still finds its type, while a file merely named "png" has no
  // extension to look up.
  EXPECT_TRUE(holds(types, fileRow("a.PNG")));
  EXPECT_TRUE(holds(types, fileRow("b.zip")));
  EXPECT_FALSE(holds(types, fileRow("c.txt")));
  EXPECT_FALSE(holds(types, fileRow("png")));
}

TEST(FilterEvaluationTest, SymbolicLinksByStateAndTargetForm) {
  auto link = [](const char* target, bool broken) {
    FileEntry entry = fileRow("l");
    entry.isLink = true;
    entry.linkTarget = target;
    entry.isBrokenLink = broken;
    return entry;
  };
  FilterCondition symlink;
  symlink.kind = FilterCondition::Symlink;
  symlink.linkState = 0;  // the target exists
  struct Case {
    bool absolute;
    bool relative;
    FileEntry entry;
    bool expected;
  };
  // Setting both form flags or neither leaves the form of the target untested, so even an empty
  // target passes. With exactly one set, a leading "/" means absolute, any other non-empty text
  // means relative, and an empty target fits neither. An entry that is no link fails whatever the
  // flags say.
  const Case cases[] = {
      {false, false, link("/etc/x", false), true},
      {false, false, link("x", false), true},
      {false, false, link("x", true), false},  // wrong state
      {true, true, link("", false), true},
      {true, false, link("/etc/x", false), true},
      {true, false, link("x", false), false},
      {true, false, link("\\x", false), false},  // "\" is an ordinary character here
      {true, false, link("", false), false},
      {false, true, link("x", false), true},
      {false, true, link("\\x", false), true},
      {false, true, link("/x", false), false},
      {false, true, link("", false), false},
      {false, false, fileRow("plain"), false},
  };
  for (const Case& c : cases) {
    symlink.absolute = c.absolute;
    symlink.relative = c.relative;
    EXPECT_EQ(holds(symlink, c.entry), c.expected)
        << c.absolute << c.relative << " " << c.entry.linkTarget << " " << c.entry.isBrokenLink;
  }
  // State 1 asks for links whose target is missing, the reverse of state 0.
  symlink.linkState = 1;
  symlink.absolute = symlink.relative = false;
  EXPECT_TRUE(holds(symlink, link("gone", true)));
  EXPECT_FALSE(holds(symlink, link("here", false)));
}

TEST(FilterEvaluationTest, OthersAlwaysHoldAndUnknownKindsNever) {
  FilterCondition others;
  others.kind = FilterCondition::Others;
  FilterCondition unknown;
  unknown.kind = 9;
  EXPECT_TRUE(holds(others, fileRow("a")));
  EXPECT_FALSE(holds(unknown, fileRow("a")));
  // A rule without conditions decides for everything earlier rules left.
  const auto filter =
      compiled({rule(FilterRule::Include, {nameIs("*.c")}), rule(FilterRule::Ignore, {})});
  // x.c stops at the include rule; x.h passes it by and meets the rule without conditions, which
  // hides it.
  EXPECT_TRUE(filter->evaluate(fileRow("x.c")).visible);
  EXPECT_FALSE(filter->evaluate(fileRow("x.h")).visible);
}

}  // namespace
}  // namespace tsl
