/*
 * Exercises ContentBuffer as a store between a producer that appends and a consumer that asks for
 * more: its memory limit, its spilling into a temporary file, its cancelling and its back
 * pressure. The fixture points TMPDIR at a directory of its own, so that spill files can be found
 * and counted there. The single-threaded tests append past a limit and look at what was kept. The
 * last two run a producer thread into the read-ahead window, wait until the pause hook reports it
 * held, then release or cancel it and join it before judging the outcome.
 */
#include "archive/content_buffer.h"

#include "support/temp_dir.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tsl {
namespace {

class ContentBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TMPDIR", tmp_.path().c_str(), 1); }
  size_t filesInTmp() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp_.path())) ++n;
    return n;
  }
  test::TempDir tmp_;
  // Constructed before SetUp changes the variable, and, being declared after tmp_, destroyed
  // before it.
  test::SavedEnv savedTmpdir_{"TMPDIR"};
};

TEST_F(ContentBufferTest, SmallLimitsMakeAOneByteBuffer) {
  // Limits below one are raised to one, so the first byte fits and the second is refused, which
  // also finishes the buffer.
  for (std::int64_t limit : {-5, 0, 1}) {
    ContentBuffer buffer(limit, "");
    EXPECT_EQ(buffer.memoryLimit(), 1);
    EXPECT_TRUE(buffer.append("a", 1));
    EXPECT_FALSE(buffer.append("b", 1));
    EXPECT_TRUE(buffer.finished());
    EXPECT_EQ(buffer.count(), 1);
  }
}

TEST_F(ContentBufferTest, WithoutPrefixAnOverflowTakesNothing) {
  ContentBuffer buffer(15, "");
  EXPECT_TRUE(buffer.append("12345", 5));
  EXPECT_TRUE(buffer.append("67890", 5));
  // Ten bytes held and ten more make 20, over the limit of 15. The piece is refused whole: the
  // five bytes that would still fit are not taken, and the count stays at 10.
  EXPECT_FALSE(buffer.append("abcdefghij", 10));
  EXPECT_TRUE(buffer.finished());
  EXPECT_EQ(buffer.count(), 10);
  EXPECT_EQ(std::string(buffer.memory(), 10), "1234567890");
  EXPECT_EQ(filesInTmp(), 0u);
}

TEST_F(ContentBufferTest, SpillsEverythingIntoAPrivateFileAndDeletesIt) {
  wxString path;
  {
    ContentBuffer buffer(15, "tsl-view");
    const char* before = buffer.memory();
    EXPECT_TRUE(buffer.append("12345", 5));
    EXPECT_TRUE(buffer.append("67890", 5));
    EXPECT_FALSE(buffer.spilled());
    EXPECT_EQ(buffer.memory(), before);  // storage never moves
    // Passing 15 bytes moves the earlier ten into the file too, so it holds all 20 in order.
    EXPECT_TRUE(buffer.append("abcdefghij", 10));
    EXPECT_TRUE(buffer.spilled());
    EXPECT_EQ(buffer.count(), 20);
    buffer.finish();
    path = buffer.spillPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(test::readFile(path.ToStdString()), "1234567890abcdefghij");
    struct stat st {};
    ASSERT_EQ(::stat(path.ToStdString().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // rfind with position 0 matches only at the start, so this asks that the path begin with the
    // directory and the prefix.
    EXPECT_EQ(path.ToStdString().rfind(tmp_.path() + "/tsl-view", 0), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(path.ToStdString()));
  EXPECT_EQ(filesInTmp(), 0u);
}

TEST_F(ContentBufferTest, TakenSpillFileOutlivesTheBuffer) {
  wxString taken;
  {
    ContentBuffer buffer(4, "tsl-view");
    ASSERT_TRUE(buffer.append("0123456789", 10));
    buffer.finish();
    // Taking the file passes its ownership to the caller: the buffer forgets the path and no
    // longer deletes it, so the test removes it itself.
    taken = buffer.takeSpillFile();
    EXPECT_TRUE(buffer.spillPath().empty());
  }
  EXPECT_EQ(test::readFile(taken.ToStdString()), "0123456789");
  std::filesystem::remove(taken.ToStdString());
}

TEST_F(ContentBufferTest, AppendAfterCancelFailsAtOnce) {
  ContentBuffer buffer(100, "");
  buffer.cancel();
  EXPECT_TRUE(buffer.finished());
  EXPECT_FALSE(buffer.append("x", 1));
  EXPECT_EQ(buffer.count(), 0);
  // An empty append succeeds even after a cancel, and with a null pointer.
  EXPECT_TRUE(buffer.append(nullptr, 0));
}

// The producer stops 16 MiB ahead of what was asked, tells the listener and the pause hook,
// and goes on once the consumer asks for more.
TEST_F(ContentBufferTest, BackPressureHoldsTheProducerUntilAskedForMore) {
  // The 20 MiB appended in all stay well under this limit, so the producer is held by the
  // read-ahead window and not by lack of room.
  ContentBuffer buffer(64 << 20, "");
  // A plain vector filled by the hook, so it is read only after the producer is joined; the
  // atomics beside it are polled while the thread runs.
  std::vector<int> hookCalls;
  std::atomic<int> paused{0};
  std::atomic<int> listened{0};
  buffer.setListener([&] { ++listened; });
  buffer.setPauseHook([&](bool waiting) {
    hookCalls.push_back(waiting ? 1 : 0);
    if (waiting) ++paused;
    return true;
  });
  const std::string piece(1 << 20, 'p');
  std::atomic<int> appended{0};
  std::thread producer([&] {
    for (int i = 0; i < 20; ++i) {
      if (!buffer.append(piece.data(), piece.size())) break;
      ++appended;
    }
    buffer.finish();
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (paused.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(paused.load(), 1);
  EXPECT_EQ(buffer.count(), ContentBuffer::readAheadWindow);
  // Sixteen pieces of 1 MiB fill the window. The seventeenth append is the one held, and none of
  // its bytes are counted yet.
  EXPECT_EQ(appended.load(), 16);
  EXPECT_GT(listened.load(), 0);
  // 8 MiB asked plus the 16 MiB window allows 24 MiB, enough for the remaining four pieces without
  // a second pause. Had the lower request below counted, the producer would have been held again
  // near 17 MiB.
  buffer.requestUpTo(8 << 20);
  buffer.requestUpTo(1);  // lower: ignored
  producer.join();
  EXPECT_EQ(appended.load(), 20);
  EXPECT_EQ(buffer.count(), 20 << 20);
  EXPECT_EQ(hookCalls, (std::vector<int>{1, 0}));
}

TEST_F(ContentBufferTest, CancelWakesAHeldProducerAndARefusingHookStopsIt) {
  for (bool byCancel : {true, false}) {
    ContentBuffer buffer(32 << 20, "");
    std::atomic<bool> waiting{false};
    buffer.setPauseHook([&](bool w) {
      if (w) waiting = true;
      // The hook refuses in both rounds; the rounds differ in whether a cancel or a request for
      // more follows the pause.
      return false;
    });
    const std::string piece(1 << 20, 'q');
    std::atomic<bool> result{true};
    std::thread producer([&] {
      for (int i = 0; i < 17 && result; ++i) result = buffer.append(piece.data(), piece.size());
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!waiting && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(waiting.load());
    if (byCancel)
      buffer.cancel();
    else
      buffer.requestUpTo(32 << 20);
    producer.join();
    EXPECT_FALSE(result.load());
    EXPECT_TRUE(buffer.finished());
    // The piece being held is dropped whole, leaving the sixteen before it.
    EXPECT_EQ(buffer.count(), 16 << 20);
  }
}

}  // namespace
}  // namespace tsl
