/*
 * Runs DiffJob with an owner from the test fixture and checks what its two callbacks receive:
 * batches of lines first, then one end. The callbacks write to locals of the test, and waitFor
 * gives them up to 20 seconds until the end has arrived.
 */
#include "compare/dir_compare.h"
#include "core/text.h"
#include "support/job_owner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

using DiffJobTest = test::JobOwnerTest;

TEST_F(DiffJobTest, DeliversBatchesInOrderThenOneEnd) {
  test::TempDir t;
  t.makeDir("b");
  // Folder b stays empty, so each of the 450 files becomes one line: a full batch of 400 and a
  // rest of 50.
  for (int i = 0; i < 450; ++i) t.writeFile(fmt::format("a/f{:03}", i));
  std::vector<std::size_t> batches;
  std::vector<std::string> first;
  int ends = 0;
  // Starts as true so that the check below passes only if the end callback really delivered false.
  bool cancelled = true;
  auto job = DiffJob::start(owner, fromFileName(t / "a"), fromFileName(t / "b"), true, "",
                            {[&](std::vector<std::string> lines) {
                               if (first.empty()) first = lines;
                               batches.push_back(lines.size());
                               // Fails if a batch arrives after the end.
                               EXPECT_EQ(ends, 0);
                             },
                             [&](bool c) {
                               ++ends;
                               cancelled = c;
                             }});
  ASSERT_TRUE(test::waitFor([&] { return ends > 0; }, std::chrono::seconds(20)));
  EXPECT_EQ(batches, (std::vector<std::size_t>{400, 50}));
  EXPECT_EQ(first.front(), "Only in a: f000");
  EXPECT_FALSE(cancelled);
  // The end is queued before the worker raises its flag: a slow worker raises it later.
  EXPECT_TRUE(
      test::waitFor([&] { return job->control()->finished.load(); }, std::chrono::seconds(20)));
}

TEST_F(DiffJobTest, EqualFilesSendNoBatchAndAnEnd) {
  test::TempDir t;
  t.writeFile("x", "same\n");
  t.writeFile("y", "same\n");
  int batches = 0, ends = 0;
  auto job = DiffJob::start(owner, fromFileName(t / "x"), fromFileName(t / "y"), false, "x",
                            {[&](std::vector<std::string>) { ++batches; }, [&](bool) { ++ends; }});
  // The end must come even when there is nothing to report, or whoever waits for it would wait on
  // forever.
  ASSERT_TRUE(test::waitFor([&] { return ends > 0; }, std::chrono::seconds(20)));
  EXPECT_EQ(batches, 0);
}

}  // namespace
}  // namespace tsl
