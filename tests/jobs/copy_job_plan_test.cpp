#include "jobs/copy_job_collision.h"
#include "jobs/copy_job_paths.h"
#include "jobs/copy_job_plan.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

TEST(RebaseUtf8Path, MovesPathsFromSourceRootToDestination) {
  struct Case {
    const char* path;
    const char* sourceRoot;
    const char* destinationRoot;
    const char* expected;
  };
  const Case cases[] = {
      {"/data/sub/a.txt", "/data", "/backup/", "/backup/sub/a.txt"},
      {"/data/sub/a.txt", "/data/", "/backup", "/backup/sub/a.txt"},
      // Not a prefix at a component boundary: only the last component is kept.
      {"/database/x", "/data", "/backup", "/backup/x"},
      {"/elsewhere/b.txt", "/data", "/backup", "/backup/b.txt"},
      // The root itself goes to the destination root without its trailing separators.
      {"/data", "/data", "/backup//", "/backup"},
      {"/x/y", "/", "/d", "/d/x/y"},
      // A backslash is an ordinary character of a name.
      {"/data/a\\b", "/data", "/d", "/d/a\\b"},
      {"/data\\b/c", "/data", "/d", "/d/c"},
      // Names that are not UTF-8 keep their bytes.
      {"/data/\xff\xfe/\x80", "/data", "/d", "/d/\xff\xfe/\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rebaseUtf8Path(c.path, c.sourceRoot, c.destinationRoot), c.expected)
        << c.path << " under " << c.sourceRoot;
  }
}

TEST(OverwriteUnderPolicy, FollowsEachPolicy) {
  using P = CopyIfExists;
  EXPECT_FALSE(overwriteUnderPolicy(P::SkipExisting, 1, 2, 3, 1));
  EXPECT_TRUE(overwriteUnderPolicy(P::OverwriteExisting, 1, 1, 1, 5));
  // Newer or resized: same size and time skipped; same size with an older destination
  // overwritten; a different size overwritten whatever the times.
  EXPECT_FALSE(overwriteUnderPolicy(P::OverwriteIfNewerOrResized, 10, 100, 10, 100));
  EXPECT_FALSE(overwriteUnderPolicy(P::OverwriteIfNewerOrResized, 10, 100, 10, 200));
  EXPECT_TRUE(overwriteUnderPolicy(P::OverwriteIfNewerOrResized, 10, 100, 10, 99));
  EXPECT_TRUE(overwriteUnderPolicy(P::OverwriteIfNewerOrResized, 11, 100, 10, 200));
  EXPECT_FALSE(overwriteUnderPolicy(P::AskEachTime, 11, 100, 10, 200));
}

TEST(CollisionDecider, WithoutAQuestionAskingSkipsAndApprovalsAreUsedOnce) {
  CollisionDecider decider(CopyIfExists::AskEachTime, {}, nullptr);
  EXPECT_FALSE(decider.decide("/s/a", "/d/a", 1, 1, 2, 2));
  decider.approve("/d/a");
  EXPECT_TRUE(decider.decide("/s/a", "/d/a", 1, 1, 2, 2));
  EXPECT_FALSE(decider.decide("/s/a", "/d/a", 1, 1, 2, 2));
  decider.approve("/d/b");
  decider.clearApprovals();
  EXPECT_FALSE(decider.decide("/s/b", "/d/b", 1, 1, 2, 2));
}

WalkRecord file(std::int64_t size) {
  WalkRecord record;
  record.size = size;
  return record;
}

WalkRecord directory() {
  WalkRecord record;
  record.isDirectory = 1;
  return record;
}

TEST(BuildCopyPlan, BatchesDirectoriesByDepthAndPutsFurtherHardLinkNamesLast) {
  WalkRecords table;
  const auto root = table.addRoot("/src/top", directory());  // 0, depth 0
  const auto a = table.addChild(root, "a", directory());     // 1, depth 1
  const auto one = table.addChild(root, "one", file(10));    // 2
  const auto b = table.addChild(root, "b", directory());     // 3, depth 1
  WalkRecord link;
  link.isLink = 1;
  link.size = 4;
  const auto l = table.addChild(root, "link", link);         // 4
  const auto two = table.addChild(a, "two", file(7));        // 5
  const auto three = table.addChild(b, "three", file(7));    // 6
  const auto deep = table.addChild(a, "deep", directory());  // 7, depth 2
  const auto four = table.addChild(deep, "four", file(7));   // 8
  // two, three and four are three names of one file.
  table.hardLinks = {{static_cast<std::uint32_t>(two), 99},
                     {static_cast<std::uint32_t>(three), 99},
                     {static_cast<std::uint32_t>(four), 99}};

  const CopyPlan plan = buildCopyPlan(table);
  EXPECT_EQ(plan.dirs, (std::vector<std::uint32_t>{0, 1, 3, 7}));
  EXPECT_EQ(plan.dirBatches, (std::vector<std::uint64_t>{0, 1, 3, 4}));
  EXPECT_EQ(plan.files, (std::vector<std::uint32_t>{2, 4, 5, 6, 8}));
  EXPECT_EQ(plan.fileBatches, (std::vector<std::uint64_t>{0, 3, 5}));
  EXPECT_EQ(plan.dirsDeepestFirst, (std::vector<std::uint32_t>{7, 1, 3, 0}));
  EXPECT_EQ(plan.linkedCount, 3);
  EXPECT_EQ(plan.totalItems, 9);
  EXPECT_EQ(plan.totalBytes, 10 + 7 * 3);  // the link's size does not count
  EXPECT_EQ(plan.isLink[l], 1);
  EXPECT_EQ(plan.sharesIdentity[one], 0);
  EXPECT_EQ(plan.sharesIdentity[three], 1);
  EXPECT_EQ(destinationPathOf(table, four, "/src", "/dst"), "/dst/top/a/deep/four");
}

TEST(BuildCopyPlan, SingleFileAndEmptyTables) {
  WalkRecords empty;
  const CopyPlan none = buildCopyPlan(empty);
  EXPECT_TRUE(none.files.empty());
  EXPECT_EQ(none.dirBatches, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(none.fileBatches, (std::vector<std::uint64_t>{0}));

  WalkRecords single;
  single.addRoot("/src/f", file(5));
  // A file with one name found in hardLinks alone shares its identity with nothing.
  single.hardLinks = {{0, 7}};
  const CopyPlan plan = buildCopyPlan(single);
  EXPECT_TRUE(plan.dirs.empty());
  EXPECT_EQ(plan.dirBatches, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(plan.files, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(plan.fileBatches, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(plan.linkedCount, 0);
  EXPECT_EQ(plan.totalBytes, 5);
}

}  // namespace
}  // namespace tsl
