#include "jobs/measure_runner.h"

#include "core/text.h"
#include "support/gui_test.h"
#include "support/job_owner.h"
#include "support/obey_mode_bits.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace tsl {
namespace {

using test::pumpEvents;
using test::TempDir;
using test::waitFor;

// Waits for a job's thread to end without running the event loop, so that everything it
// delivered is still queued.
bool finishedWithoutDelivering(const std::shared_ptr<JobControl>& control) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!control->finished.load()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

class MeasureRunnerTest : public test::JobOwnerTest {
 protected:
  void SetUp() override {
    JobOwnerTest::SetUp();
    dir.writeFile("one/a", std::string(10, 'a'));
    dir.writeFile("two/b", std::string(20, 'b'));
    dir.writeFile("two/c/d", std::string(30, 'd'));
    runner.emplace(owner);
  }
  void TearDown() override {
    released = true;
    runner.reset();
    ::chmod((dir / "locked").c_str(), 0700);
    JobOwnerTest::TearDown();
  }

  wxString path(const char* relative) const { return fromFileName(dir / relative); }

  MeasureJob::Callbacks recording(int tag) {
    MeasureJob::Callbacks callbacks;
    callbacks.onMeasured = [this, tag](std::vector<MeasureJob::Measured> batch) {
      for (auto& m : batch) delivered.emplace_back(tag, std::move(m));
    };
    callbacks.onDone = [this, tag](bool stopped) {
      doneTag = tag;
      doneStopped = stopped;
    };
    return callbacks;
  }

  // A walk held inside a directory it may not read until released or, when it watches, until
  // its job is told to stop.
  MeasureJob::Callbacks held(int tag, bool watchCancel) {
    MeasureJob::Callbacks callbacks = recording(tag);
    callbacks.onAccessDenied = [this, watchCancel](const std::string&) {
      inside = true;
      const auto stopping = [this] {
        const JobControl* control = heldFlags.load();
        return control && control->cancel.load();
      };
      while (!released.load() && !(watchCancel && stopping()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      sawCancel = stopping();
      left = true;
      return false;
    };
    return callbacks;
  }

  void startHeld(bool watchCancel) {
    const std::string locked = dir.makeDir("locked");
    ::chmod(locked.c_str(), 0);
    {
      test::ObeyModeBits bound;
      runner->start({fromFileName(locked)}, held(9, watchCancel));
    }
    heldControl = runner->currentControl();
    heldFlags = heldControl.get();
    ASSERT_TRUE(waitFor([&] { return inside.load(); }));
  }

  TempDir dir;
  std::optional<MeasureRunner> runner;
  std::vector<std::pair<int, MeasureJob::Measured>> delivered;
  std::optional<int> doneTag;
  bool doneStopped = false;
  std::shared_ptr<JobControl> heldControl;
  std::atomic<const JobControl*> heldFlags{nullptr};
  std::atomic<bool> inside{false}, released{false}, sawCancel{false}, left{false};
};

// A second start replaces the first: only the second's results reach the owner, even though
// the first may have queued its results already.
TEST_F(MeasureRunnerTest, ReplacingDeliversOnlyTheNewMeasurement) {
  runner->start({path("one")}, recording(1));
  const auto first = runner->currentControl();
  ASSERT_TRUE(finishedWithoutDelivering(first));
  runner->start({path("two")}, recording(2), false);
  EXPECT_EQ(runner->parkedCount(), 1u);
  ASSERT_TRUE(waitFor([&] { return doneTag.has_value(); }));
  EXPECT_EQ(*doneTag, 2);
  EXPECT_FALSE(doneStopped);
  ASSERT_FALSE(delivered.empty());
  for (const auto& [tag, m] : delivered) EXPECT_EQ(tag, 2);
  // The last record of the path is its complete one, and batches came before the end.
  EXPECT_TRUE(delivered.back().second.complete);
  EXPECT_EQ(delivered.back().second.totals, (DirTotals{2, 1, 50}));
}

// Cancelling drops what is already queued; a finished abandoned job is freed by the next
// cancel, even of an idle runner.
TEST_F(MeasureRunnerTest, CancelDropsQueuedResultsAndFreesEndedJobs) {
  runner->start({path("one"), path("two")}, recording(1));
  ASSERT_TRUE(finishedWithoutDelivering(runner->currentControl()));
  runner->cancel();
  EXPECT_FALSE(runner->running());
  EXPECT_EQ(runner->parkedCount(), 1u);
  pumpEvents();
  EXPECT_TRUE(delivered.empty());
  EXPECT_FALSE(doneTag.has_value());
  runner->cancel();
  EXPECT_EQ(runner->parkedCount(), 0u) << "the ended job is released by the next cancel";
}

// A walk that is stuck is dropped at once; it is kept until it has ended and only then
// released; waiting for it returns once it has noticed the cancel.
TEST_F(MeasureRunnerTest, DroppingDoesNotWaitAndEndedWalksAreReleased) {
  startHeld(false);
  runner->cancel();  // returns although the walk is held
  EXPECT_FALSE(left.load());
  EXPECT_EQ(runner->parkedCount(), 1u);
  runner->cancel();
  EXPECT_EQ(runner->parkedCount(), 1u) << "a walk that has not ended is kept";
  released = true;
  ASSERT_TRUE(waitFor([&] { return heldControl->finished.load(); }));
  EXPECT_TRUE(sawCancel.load());
  runner->cancel();
  EXPECT_EQ(runner->parkedCount(), 0u);
  pumpEvents();
  EXPECT_TRUE(delivered.empty());
  EXPECT_FALSE(doneTag.has_value());
}

TEST_F(MeasureRunnerTest, WaitingAndDestroyingReturnOnlyAfterTheWalkHasEnded) {
  startHeld(true);
  runner->cancelAndWait();
  EXPECT_TRUE(left.load());
  EXPECT_TRUE(sawCancel.load());
  EXPECT_EQ(runner->parkedCount(), 0u);

  inside = left = sawCancel = false;
  startHeld(true);
  runner.reset();
  EXPECT_TRUE(left.load());
  EXPECT_TRUE(sawCancel.load());
  pumpEvents();
  EXPECT_TRUE(delivered.empty());
}

}  // namespace
}  // namespace tsl
