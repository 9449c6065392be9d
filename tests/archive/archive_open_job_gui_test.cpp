/*
 * Runs an ArchiveOpenJob against small archives on disk and checks what reaches its owner. Each
 * test starts a job, then lets waitFor or pumpEvents run while callbacks from recordInto log their
 * calls in a Seen. The tests then compare that log with the model the job holds. Seen is captured
 * by reference and the job points at the fixture's owner, so both have to outlive the job;
 * declaring Seen before the job in each test ensures this.
 */
#include "archive/archive_open_job.h"

#include "archive/member_store.h"
#include "archive_fixtures.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

using test::TempDir;
using DeltaItem = ArchiveFileSystemModel::DeltaItem;

struct Seen {
  std::vector<std::string> order;  // "progress", "rows", "done"
  size_t rows = 0;
  bool done = false;
  bool opened = false;
  bool cancelled = false;
};

ArchiveOpenJob::Callbacks recordInto(Seen& seen) {
  ArchiveOpenJob::Callbacks callbacks;
  callbacks.onProgress = [&seen](int) { seen.order.push_back("progress"); };
  callbacks.onDelta = [&seen](ArchiveFileSystemModel::DeltaRows batch) {
    seen.order.push_back("rows");
    // Rows may come in several batches, so sizes are summed rather than overwritten.
    seen.rows += batch.size();
  };
  callbacks.onDone = [&seen](bool opened, bool cancelled) {
    seen.order.push_back("done");
    seen.done = true;
    seen.opened = opened;
    seen.cancelled = cancelled;
  };
  return callbacks;
}

class ArchiveOpenJobTest : public testing::Test {
 protected:
  void SetUp() override {
    ArchiveMemberStore::instance().clear();
    dir.writeFile("src/a.txt", "a");
    dir.writeFile("src/d/b.txt", "b");
    // Run inside src so member names carry no "src/" prefix; the archive lands beside src, not in
    // it.
    test::runIn(dir / "src", "tar -czf ../a.tar.gz a.txt d");
  }

  TempDir dir;
  wxEvtHandler owner;
};

TEST_F(ArchiveOpenJobTest, RowsThenDoneThenTheModelIsTheOwners) {
  Seen seen;
  auto job = ArchiveOpenJob::start(&owner, {ArchiveLocation(wxString(dir / "a.tar.gz"))},
                                   recordInto(seen));
  // The worker raises its finished flag only after the result is queued, so the result may be
  // handled here before the flag is up: wait for both, for as long as a busy machine needs.
  ASSERT_TRUE(test::waitFor([&] { return seen.done && job->control()->finished.load(); },
                            std::chrono::minutes(2)));
  EXPECT_TRUE(seen.opened);
  EXPECT_FALSE(seen.cancelled);
  EXPECT_EQ(seen.rows, 3u);  // a.txt, d, d/b.txt
  EXPECT_EQ(seen.order.back(), "done");
  // Together with the check on the last entry, this shows that no progress or rows were logged
  // after the end.
  EXPECT_EQ(std::count(seen.order.begin(), seen.order.end(), "done"), 1);

  // Taken out before the job is reset, so the model outlives it.
  std::unique_ptr<ArchiveFileSystemModel> model = std::move(job->model);
  ASSERT_TRUE(model);
  // Only the root level plus the parent row: d/b.txt is left out, so this 3 is not the 3 delivered
  // rows above.
  EXPECT_EQ(model->rowCount(), 3u);  // "..", a.txt, d
  job.reset();
}

TEST_F(ArchiveOpenJobTest, NoArchiveGivesDoneFalseAndAnEmptyModel) {
  const std::string text = dir.writeFile("notes.zip", "only text");
  Seen seen;
  auto job = ArchiveOpenJob::start(&owner, {ArchiveLocation(wxString(text))}, recordInto(seen));
  ASSERT_TRUE(test::waitFor([&] { return seen.done; }));
  EXPECT_FALSE(seen.opened);
  EXPECT_FALSE(seen.cancelled);
  ASSERT_TRUE(job->model);
  // A failed open has not even the ".." row.
  EXPECT_EQ(job->model->rowCount(), 0u);
}

TEST_F(ArchiveOpenJobTest, WithoutARowCallbackTheModelIsBuiltAllTheSame) {
  Seen seen;
  ArchiveOpenJob::Callbacks callbacks = recordInto(seen);
  callbacks.onDelta = nullptr;
  auto job = ArchiveOpenJob::start(&owner, {ArchiveLocation(wxString(dir / "a.tar.gz"))},
                                   std::move(callbacks));
  ASSERT_TRUE(test::waitFor([&] { return seen.done; }));
  EXPECT_EQ(seen.rows, 0u);
  // Counts at every depth without "..": a.txt, d and d/b.txt.
  EXPECT_EQ(job->model->itemsUnder("").size(), 3u);
}

TEST_F(ArchiveOpenJobTest, AnAbandonedJobDeliversNothing) {
  Seen seen;
  auto job = ArchiveOpenJob::start(&owner, {ArchiveLocation(wxString(dir / "a.tar.gz"))},
                                   recordInto(seen));
  job.reset();  // drop deliveries, cancel, join
  // Gives a delivery still queued after the reset its chance to run and be logged.
  test::pumpEvents();
  EXPECT_TRUE(seen.order.empty());
}

TEST_F(ArchiveOpenJobTest, FinishedIsSetAfterTheResultIsQueued) {
  // With no callbacks at all the job still ends by raising its finished flag.
  auto job = ArchiveOpenJob::start(&owner, {ArchiveLocation(wxString(dir / "a.tar.gz"))}, {});
  ASSERT_TRUE(test::waitFor([&] { return job->control()->finished.load(); }));
  ASSERT_TRUE(job->model);
}

}  // namespace
}  // namespace tsl
