#include "jobs/record_directories.h"

#include "core/cancel_token.h"
#include "jobs/plan_walk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tsl {
namespace {

// A root with directories of files, the files listed one of each directory after the other
// (as a walk on several threads may record them), then the directories.
struct Tree {
  WalkRecords table;
  std::vector<std::uint32_t> order;
  std::vector<std::uint64_t> groups{0};
};

Tree interleavedTree(int directories, int filesEach) {
  Tree tree;
  WalkRecord root;
  root.isDirectory = 1;
  const std::int32_t top = tree.table.addRoot("/nowhere/top", root);
  std::vector<std::int32_t> dirs;
  for (int d = 0; d < directories; ++d) {
    WalkRecord dir;
    dir.isDirectory = 1;
    dirs.push_back(tree.table.addChild(top, "d" + std::to_string(d), dir));
  }
  for (int f = 0; f < filesEach; ++f)
    for (int d = 0; d < directories; ++d)
      tree.order.push_back(static_cast<std::uint32_t>(
          tree.table.addChild(dirs[d], "f" + std::to_string(f), WalkRecord{})));
  tree.groups.push_back(tree.order.size());
  for (std::int32_t d : dirs) tree.order.push_back(static_cast<std::uint32_t>(d));
  tree.groups.push_back(tree.order.size());
  return tree;
}

TEST(RunPlanGroupsTest, NoTwoThreadsWorkInOneDirectoryAtOnceAndEveryPositionRunsOnce) {
  struct Case {
    const char* what;
    int directories;
    int filesEach;
  };
  const Case cases[] = {
      {"many directories, spread over the threads", 40, 60},
      {"few large directories", 3, 1500},
      {"one directory of thousands", 1, 5000},
  };
  for (const Case& c : cases) {
    const Tree tree = interleavedTree(c.directories, c.filesEach);
    // Per record: how many steps are inside that record's directory right now.
    std::vector<std::atomic<int>> inside(tree.table.records.size());
    std::vector<std::atomic<int>> runs(tree.order.size());
    std::atomic<int> crowded{0};
    const auto step = [&](std::size_t position, RecordDirectories&) {
      runs[position].fetch_add(1);
      const std::int32_t parent = tree.table.records[tree.order[position]].parent;
      if (inside[parent].fetch_add(1) != 0) crowded.fetch_add(1);
      // Long enough for another thread in the same directory to be seen.
      for (int i = 0; i < 2000; ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
      std::this_thread::yield();
      inside[parent].fetch_sub(1);
    };
    JobControl control;
    const bool cancelled =
        runPlanGroups(tree.table, tree.groups, tree.order.size(), control, step, &tree.order);
    EXPECT_FALSE(cancelled) << c.what;
    EXPECT_EQ(crowded.load(), 0) << c.what;
    for (std::size_t p = 0; p < runs.size(); ++p)
      ASSERT_EQ(runs[p].load(), 1) << c.what << " " << p;
  }
}

}  // namespace
}  // namespace tsl
