#include "jobs/load_job.h"

#include "core/text.h"
#include "model/local_file_system_model.h"
#include "support/gui_test.h"
#include "support/job_owner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace tsl {
namespace {

using test::pumpEvents;
using test::TempDir;
using test::waitFor;

class LoadJobTest : public test::JobOwnerTest {};

TEST_F(LoadJobTest, ReadsASortedModelWithItsHashOrNothingForAMissingDirectory) {
  TempDir dir;
  for (const char* name : {"d/b", "d/c", "d/a"}) dir.writeFile(name, "x");
  LocalFileSystemModel byNameDescending;
  byNameDescending.setSort(0, false);
  std::optional<LocationRead> got;
  auto keep = [&](LocationRead read) { got = std::move(read); };

  auto job =
      LoadJob::start(owner, {byNameDescending.reader(fromFileName(dir / "d"), true)}, {keep});
  ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
  ASSERT_NE(got->model, nullptr);
  ASSERT_EQ(got->model->rowCount(), 4u);
  EXPECT_TRUE(got->model->entry(0).isParent);
  EXPECT_EQ(got->model->entry(1).name, "c") << "sorted as the model that made the reader";
  EXPECT_FALSE(got->model->sortAscending());
  EXPECT_NE(got->listingHash, 0u);

  got.reset();
  auto missing =
      LoadJob::start(owner, {byNameDescending.reader(fromFileName(dir / "gone"), true)}, {keep});
  ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
  EXPECT_EQ(got->model, nullptr);
}

// A read that hangs (a file system that stopped answering) must not hold up whoever gives it
// up, and its result, should it ever come, is delivered to nobody.
TEST_F(LoadJobTest, GivingUpAHangingReadReturnsAtOnceAndDeliversNothing) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  LocationReader hanging = [gate](const CancelToken&) {
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [&] { return gate->open; });
    LocationRead read;
    read.model = makeLocalModel("/");
    return read;
  };
  int delivered = 0;
  auto job = LoadJob::start(owner, {hanging}, {[&](LocationRead) { ++delivered; }});
  EXPECT_FALSE(job->waitFinished(std::chrono::milliseconds(1)));
  const std::shared_ptr<JobControl> control = job->control();
  job.reset();  // returns although the read still hangs
  EXPECT_TRUE(control->cancel.load());

  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
    gate->changed.notify_all();
  }
  // Anything the thread posts is queued before it marks itself finished.
  ASSERT_TRUE(waitFor([&] { return control->finished.load(); }));
  pumpEvents();
  EXPECT_EQ(delivered, 0);
}

// The listing made ahead at the start has no owner yet: its result waits for the one named.
TEST_F(LoadJobTest, AReadWithoutOwnerKeepsItsResultForTheOneNamedLater) {
  TempDir dir;
  dir.writeFile("d/one", "1");
  auto job =
      LoadJob::start(nullptr, {makeLocalModel("")->reader(fromFileName(dir / "d"), false)}, {});
  ASSERT_TRUE(job->waitFinished(std::chrono::seconds(10)));
  std::optional<LocationRead> got;
  job->deliverTo(owner, {[&](LocationRead read) { got = std::move(read); }});
  ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
  ASSERT_NE(got->model, nullptr);
  EXPECT_EQ(got->model->path(), fromFileName(dir / "d"));
  EXPECT_FALSE(job->takeResult().has_value()) << "a result is handed out once";
}

}  // namespace
}  // namespace tsl
