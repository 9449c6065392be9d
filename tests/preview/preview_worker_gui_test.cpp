#include "preview/prepare/preview_worker.h"

#include "preview/preview_fixtures.h"
#include "support/gui_test.h"
#include "support/job_owner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tsl {
namespace {

using namespace std::chrono_literals;
using test::pumpEvents;
using test::waitFor;

// A job that stays in its step until the test lets it go, as a read on a hung mount does.
class HeldJob {
 public:
  PreviewWorker::Job job(int number) {
    return [this, number](const std::shared_ptr<JobControl>& control) {
      {
        std::lock_guard lock(mutex);
        started.push_back(number);
        controls.push_back(control);
      }
      if (number == held) gate.wait();
    };
  }
  std::vector<int> startedJobs() {
    std::lock_guard lock(mutex);
    return started;
  }

  int held = 1;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::mutex mutex;
  std::vector<int> started;
  std::vector<std::shared_ptr<JobControl>> controls;
};

class PreviewWorkerTest : public test::JobOwnerTest {
 protected:
  void TearDown() override {
    EXPECT_TRUE(waitForParkedPreviewWorkers(10s));
    test::JobOwnerTest::TearDown();
  }

  // A preparation of bytes read through input; its result lands in delivered.
  void prepare(PreviewWorker& worker, std::shared_ptr<ArchiveInput> input, const wxString& name) {
    worker.prepare(
        test::scriptedRequest(std::move(input), name, std::make_shared<std::string>()),
        [this](std::shared_ptr<PreparedPreview> result) { delivered.push_back(result->name); });
  }

  std::vector<wxString> delivered;
};

TEST_F(PreviewWorkerTest, TheNewestRequestWins) {
  HeldJob jobs;
  {
    PreviewWorker worker(owner);
    EXPECT_FALSE(worker.started());
    worker.request(jobs.job(1));
    ASSERT_TRUE(waitFor([&] { return jobs.startedJobs().size() == 1; }));
    // The running job is cancelled and its results dropped; the waiting ones never run.
    for (int n = 2; n <= 4; ++n) worker.request(jobs.job(n));
    EXPECT_TRUE(jobs.controls[0]->dropDeliveries.load());
    EXPECT_TRUE(jobs.controls[0]->cancel.load());
    jobs.release.set_value();
    ASSERT_TRUE(waitFor([&] { return jobs.startedJobs().size() == 2; }));
    std::this_thread::sleep_for(50ms);  // room for a wrong third start to show
    EXPECT_EQ(jobs.startedJobs(), (std::vector<int>{1, 4}));
    EXPECT_FALSE(jobs.controls[1]->cancel.load());
  }
}

TEST_F(PreviewWorkerTest, OnlyTheLastOfAQuickRunOfRequestsIsDelivered) {
  std::promise<void> release;
  auto first = std::make_shared<test::ScriptedInput>("first\n", -1, release.get_future().share());
  PreviewWorker worker(owner);
  prepare(worker, first, "first.txt");
  ASSERT_TRUE(waitFor([&] { return first->reads > 0; }));
  // The cursor runs on over many files while the first is still being read: each request
  // replaces the waiting one, so the run costs two preparations and shows one result.
  std::vector<std::shared_ptr<test::ScriptedInput>> inputs;
  for (int i = 0; i < 50; ++i) {
    inputs.push_back(std::make_shared<test::ScriptedInput>("text\n"));
    prepare(worker, inputs.back(), wxString::Format("file%d.txt", i));
  }
  release.set_value();
  ASSERT_TRUE(waitFor([&] { return !delivered.empty(); }));
  pumpEvents();
  EXPECT_EQ(delivered, (std::vector<wxString>{"file49.txt"}));
  int prepared = 0;
  for (const auto& input : inputs) prepared += input->reads > 0 ? 1 : 0;
  EXPECT_EQ(prepared, 1);
}

TEST_F(PreviewWorkerTest, ACancelledPreparationIsNotDelivered) {
  std::promise<void> release;
  auto input = std::make_shared<test::ScriptedInput>("text\n", -1, release.get_future().share());
  PreviewWorker worker(owner);
  worker.cancel();  // idle: nothing happens
  prepare(worker, input, "a.txt");
  ASSERT_TRUE(waitFor([&] { return input->reads > 0; }));
  worker.cancel();
  release.set_value();
  prepare(worker, std::make_shared<test::ScriptedInput>("b\n"), "b.txt");
  ASSERT_TRUE(waitFor([&] { return !delivered.empty(); }));
  pumpEvents();
  EXPECT_EQ(delivered, (std::vector<wxString>{"b.txt"}));
}

// Closing a panel or switching its presentation destroys the view and its worker on the GUI
// thread: that must not wait for a read that hangs, and nothing of it may arrive afterwards.
TEST_F(PreviewWorkerTest, GoingAwayNeverWaitsForARunningPreparation) {
  std::promise<void> release;
  const std::shared_future<void> gate = release.get_future().share();
  auto input = std::make_shared<test::ScriptedInput>("text\n", -1, gate);
  auto worker = std::make_unique<PreviewWorker>(owner);
  prepare(*worker, input, "hung.txt");
  ASSERT_TRUE(waitFor([&] { return input->reads > 0; }));

  // Should the destructor wait after all, the read is let go after a while so that the test
  // ends with a failure instead of hanging.
  std::thread rescue([gate, &release] {
    if (gate.wait_for(5s) == std::future_status::timeout) release.set_value();
  });
  const auto before = std::chrono::steady_clock::now();
  worker.reset();
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(took, 2s);
  EXPECT_EQ(parkedPreviewWorkers(), 1u);

  if (took < 5s) release.set_value();
  rescue.join();
  EXPECT_TRUE(waitForParkedPreviewWorkers(10s));
  EXPECT_EQ(parkedPreviewWorkers(), 0u);
  pumpEvents();
  EXPECT_TRUE(delivered.empty());
}

}  // namespace
}  // namespace tsl
