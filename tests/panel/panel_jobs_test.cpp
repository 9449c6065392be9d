#include "panel/panel_job_slot.h"
#include "panel/panel_jobs.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tsl {
namespace {

// A job without a thread whose flags the test sets; it notes its destruction.
struct FakeJob {
  struct Request {
    int id;
  };
  struct Callbacks {};
  static std::vector<int>* destroyed;

  static std::unique_ptr<FakeJob> start(wxEvtHandler*, Request request, Callbacks) {
    return std::make_unique<FakeJob>(request.id);
  }
  explicit FakeJob(int id) : id(id) {}
  ~FakeJob() { destroyed->push_back(id); }
  const std::shared_ptr<JobControl>& control() const { return flags; }

  int id;
  std::shared_ptr<JobControl> flags = std::make_shared<JobControl>();
};
std::vector<int>* FakeJob::destroyed = nullptr;

class PanelJobSlotTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeJob::destroyed = &destroyed; }
  std::vector<int> destroyed;
};

TEST_F(PanelJobSlotTest, StartingAgainParksTheOldJobWithoutWaitingAndFreesItOnceFinished) {
  PanelJobSlot<FakeJob> slot(nullptr);
  FakeJob* first = slot.start({1}, {});
  const auto firstFlags = first->flags;
  slot.start({2}, {});
  // Parked, not destroyed: its thread might still run. Deliveries were dropped before cancel.
  EXPECT_TRUE(destroyed.empty());
  EXPECT_TRUE(firstFlags->dropDeliveries.load());
  EXPECT_TRUE(firstFlags->cancel.load());
  EXPECT_EQ(slot.parkedCount(), 1u);
  EXPECT_EQ(slot.current()->id, 2);

  slot.start({3}, {});  // job 1 still runs: it stays parked next to job 2
  EXPECT_TRUE(destroyed.empty());
  EXPECT_EQ(slot.parkedCount(), 2u);

  firstFlags->finished = true;
  slot.start({4}, {});
  EXPECT_EQ(destroyed, std::vector<int>{1});
  EXPECT_EQ(slot.parkedCount(), 2u);  // jobs 2 and 3
}

TEST_F(PanelJobSlotTest, DestroyingTheSlotRaisesEveryFlagFirstThenDestroysParkedBeforeCurrent) {
  std::vector<std::shared_ptr<JobControl>> flags;
  {
    PanelJobSlot<FakeJob> slot(nullptr);
    for (int id = 1; id <= 3; ++id) flags.push_back(slot.start({id}, {})->flags);
  }
  EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3}));
  for (const auto& f : flags) {
    EXPECT_TRUE(f->dropDeliveries.load());
    EXPECT_TRUE(f->cancel.load());
  }
}

// An operation that notes what was asked of it.
struct FakeOperation : RunningJob {
  explicit FakeOperation(std::vector<std::string>* log, std::string name)
      : log(log), name(std::move(name)) {}
  ~FakeOperation() override { log->push_back("delete " + name); }
  void cancel() override { log->push_back("cancel " + name); }
  void abandon() override { log->push_back("abandon " + name); }
  void setPaused(bool) override {}
  bool finished() const override { return done; }
  std::vector<std::string>* log;
  std::string name;
  bool done = false;
};

TEST(PanelJobs, RunFinishAndTheBusyState) {
  std::vector<std::string> log;
  int changes = 0;
  {
    PanelJobs jobs;
    jobs.onChanged = [&] { ++changes; };
    FakeOperation* a = nullptr;
    jobs.run("Copying", [&] {
      auto op = std::make_unique<FakeOperation>(&log, "a");
      a = op.get();
      return op;
    });
    EXPECT_TRUE(jobs.busy());
    EXPECT_EQ(jobs.label(), "Copying");
    jobs.finish();
    EXPECT_FALSE(jobs.busy());
    EXPECT_EQ(jobs.label(), "");
    EXPECT_EQ(jobs.parkedCount(), 1u) << "a finishing operation is kept until it says so";
    a->done = true;

    // A factory that makes nothing leaves the panel idle, without a label.
    jobs.run("Deleting", [] { return std::unique_ptr<RunningJob>(); });
    EXPECT_FALSE(jobs.busy());
    EXPECT_EQ(jobs.label(), "");

    jobs.run("Moving", [&] { return std::make_unique<FakeOperation>(&log, "b"); });
    jobs.finish();  // frees a, parks b
    EXPECT_EQ(log, std::vector<std::string>{"delete a"});
    jobs.run("Linking", [&] { return std::make_unique<FakeOperation>(&log, "c"); });
    EXPECT_EQ(changes, 6);
  }
  // Destruction stops the running one, then the parked ones, before it deletes any: parked in
  // order, the running one last.
  EXPECT_EQ(log, (std::vector<std::string>{"delete a", "abandon c", "abandon b", "delete b",
                                           "delete c"}));
}

}  // namespace
}  // namespace tsl
