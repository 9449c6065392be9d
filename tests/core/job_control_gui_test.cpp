#include "core/job_control.h"

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/thread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tsl {
namespace {

using namespace std::chrono_literals;
using test::pumpEvents;
using test::waitFor;

class JobControlTest : public ::testing::Test {
 protected:
  void SetUp() override { owner = new wxFrame(nullptr, wxID_ANY, "owner"); }
  void TearDown() override {
    owner->Destroy();
    pumpEvents();
  }
  wxFrame* owner = nullptr;
};

TEST_F(JobControlTest, DeliversValuesOnTheGuiThreadInPostingOrder) {
  auto control = std::make_shared<JobControl>();
  std::vector<std::pair<int, std::vector<std::string>>> got;
  bool allOnGuiThread = true;
  std::function<void(int, std::vector<std::string>)> callback =
      [&](int n, std::vector<std::string> names) {
        allOnGuiThread = allOnGuiThread && wxThread::IsMain();
        got.emplace_back(n, std::move(names));
      };

  std::thread worker([&, control, callback] {
    for (int i = 0; i < 3; ++i) {
      postDelivery(owner, control, callback, i, std::vector<std::string>(i + 1, "x"));
    }
    // An empty callback queues nothing and does not disturb the others.
    postDelivery(owner, control, std::function<void(int)>(), 7);
  });
  worker.join();

  ASSERT_TRUE(waitFor([&] { return got.size() == 3; }));
  pumpEvents();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(allOnGuiThread);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].first, i);
    EXPECT_EQ(got[i].second.size(), static_cast<size_t>(i + 1));
  }
}

TEST_F(JobControlTest, AbandoningDropsAResultAlreadyQueued) {
  auto control = std::make_shared<JobControl>();
  int delivered = 0;
  std::function<void(int)> callback = [&](int) { ++delivered; };
  std::thread worker([&, control, callback] { postFinalDelivery(owner, control, callback, 1); });
  // Wait for the work to end without letting the queue run.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!control->finished.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(control->finished.load());

  std::shared_ptr<JobControl> held = control;
  abandonJob(held, worker);
  EXPECT_EQ(held, nullptr);
  EXPECT_FALSE(worker.joinable());
  pumpEvents();
  EXPECT_EQ(delivered, 0);
}

TEST_F(JobControlTest, FinishedIsSetOnlyOnceTheLastResultIsQueued) {
  auto control = std::make_shared<JobControl>();
  int delivered = 0;
  std::function<void(int)> callback = [&](int value) { delivered = value; };
  std::thread worker([&, control, callback] { postFinalDelivery(owner, control, callback, 42); });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!control->finished.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(control->finished.load());
  // Nothing has pumped the queue yet; the result must already be in it.
  static_cast<wxEvtHandler*>(owner)->ProcessPendingEvents();
  EXPECT_EQ(delivered, 42);
  worker.join();
}

TEST_F(JobControlTest, AbandoningAWorkingJobWaitsForItAndDeliversNothingAfterwards) {
  auto control = std::make_shared<JobControl>();
  std::atomic<int> posted{0};
  std::atomic<bool> ended{false};
  int delivered = 0;
  std::function<void(int)> callback = [&](int) { ++delivered; };
  std::thread worker([&, control, callback] {
    // Keeps producing until it sees the cancel request, then posts once more.
    while (!control->cancel.load()) {
      postDelivery(owner, control, callback, 1);
      ++posted;
      std::this_thread::sleep_for(1ms);
    }
    postDelivery(owner, control, callback, 2);
    ended = true;
  });
  ASSERT_TRUE(waitFor([&] { return delivered > 0; }));

  std::shared_ptr<JobControl> held = control;
  abandonJob(held, worker);
  EXPECT_TRUE(ended.load());
  EXPECT_TRUE(control->dropDeliveries.load());
  EXPECT_TRUE(control->cancel.load());
  const int before = delivered;
  pumpEvents();
  EXPECT_EQ(delivered, before);
  EXPECT_GT(posted.load(), 0);
}

TEST_F(JobControlTest, AbandoningWithoutAThreadOnlyRaisesTheFlags) {
  auto control = std::make_shared<JobControl>();
  std::shared_ptr<JobControl> held = control;
  std::thread none;
  abandonJob(held, none);
  EXPECT_EQ(held, nullptr);
  EXPECT_TRUE(control->dropDeliveries.load());
  EXPECT_TRUE(control->cancel.load());
  EXPECT_FALSE(control->finished.load());
}

}  // namespace
}  // namespace tsl
