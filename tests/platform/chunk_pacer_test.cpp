/*
 * Feeds a pacer invented call durations, with no disk behind it, and checks the size it asks for
 * next, through sizesAt for runs of full calls and directly for calls shorter than the size asked
 * for.
 */
#include "platform/chunk_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace tsl {
namespace {

using std::chrono::milliseconds;

constexpr std::size_t kMiB = 1u << 20;

// The sizes of the calls a copy makes when every full call takes took.
std::vector<std::size_t> sizesAt(milliseconds took, int calls) {
  ChunkPacer pacer;
  std::vector<std::size_t> sizes;
  for (int i = 0; i < calls; ++i) {
    // The size is read before the call is reported, so the first entry is the starting size. At 5
    // ms the list runs 16, 32, 64, 128 and then 128 again, the upper limit.
    sizes.push_back(pacer.size() / kMiB);
    pacer.finished(pacer.size(), took);
  }
  return sizes;
}

TEST(ChunkPacerTest, KeepsLargeCallsOnABusyDiskAndShrinksOnlyWhenACancelWouldWait) {
  struct Case {
    const char* what;
    milliseconds took;
    std::vector<std::size_t> mebibytes;
  };
  const Case cases[] = {
      {"a fast disk grows the calls up to the largest", milliseconds(5), {16, 32, 64, 128, 128}},
      {"a busy disk, each call slower, keeps the size", milliseconds(120), {16, 16, 16, 16, 16}},
      {"just under a quarter second still keeps it", milliseconds(250), {16, 16, 16}},
      {"calls too long to answer a cancel shrink to the smallest",
       milliseconds(900),
       {16, 8, 4, 2, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sizesAt(c.took, static_cast<int>(c.mebibytes.size())), c.mebibytes) << c.what;
  }
}

TEST(ChunkPacerTest, TheShortLastCallOfAFileSaysNothing) {
  ChunkPacer pacer;
  pacer.finished(pacer.size() - 1, milliseconds(1));
  EXPECT_EQ(pacer.size(), ChunkPacer::kFirstChunk);
  pacer.finished(pacer.size() / 2, milliseconds(5000));
  EXPECT_EQ(pacer.size(), ChunkPacer::kFirstChunk);
}

}  // namespace
}  // namespace tsl
