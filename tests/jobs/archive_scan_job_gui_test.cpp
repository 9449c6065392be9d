/*
 * Runs archive scan jobs on small tar files built for each test and checks what reaches the
 * callbacks. The fixture's scan() starts a job, waits for its end and returns a Seen, which the
 * callbacks filled with the order of calls, the sizes of the partial tables and the final
 * manifest. The last test starts its job directly, because it has to abandon the scan while scan()
 * would wait for onDone.
 */
#include "jobs/archive_scan_job.h"

#include "archive/archive_fixtures.h"
#include "archive/member_store.h"
#include "support/gui_test.h"
#include "support/job_owner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;
using Manifest = ArchiveScanJob::Manifest;

struct Seen {
  std::vector<std::string> order;  // "progress", "partial", "done"
  std::vector<std::uint64_t> partialCounts;
  bool done = false;
  Manifest manifest;
  bool cancelled = false;
};

// The callbacks keep a reference to seen, so it has to outlive every delivery. A callback that is
// not asked for stays unset, which lets a test see how the job behaves without it.
ArchiveScanJob::Callbacks recordInto(Seen& seen, bool progress, bool partial) {
  ArchiveScanJob::Callbacks callbacks;
  if (progress) callbacks.onProgress = [&seen](int) { seen.order.push_back("progress"); };
  if (partial) {
    callbacks.onPartial = [&seen](int, Manifest m) {
      seen.order.push_back("partial");
      seen.partialCounts.push_back(m.count);
    };
  }
  callbacks.onDone = [&seen](Manifest m, bool cancelled) {
    seen.order.push_back("done");
    seen.manifest = std::move(m);
    seen.cancelled = cancelled;
    seen.done = true;
  };
  return callbacks;
}

class ArchiveScanJobTest : public test::JobOwnerTest {
 protected:
  void SetUp() override {
    // The store is one instance for the whole process, so what an earlier test left in it would
    // otherwise still be there.
    ArchiveMemberStore::instance().clear();
    JobOwnerTest::SetUp();
  }

  // An archive of count empty files, made once per test.
  std::string manyEntries(int count) {
    // The count is pasted into the script's range(), so 5000 gives the names f00000 to f04999.
    test::runPython(dir.path(),
                    "import tarfile\n"
                    "with tarfile.open('many.tar', 'w') as t:\n"
                    "    for i in range(" +
                        std::to_string(count) +
                        "):\n"
                        "        t.addfile(tarfile.TarInfo('f%05d' % i))\n");
    return dir / "many.tar";
  }

  Seen scan(const std::string& archive, const wxString& member, std::uint64_t limit, bool progress,
            bool partial) {
    Seen seen;
    auto job = ArchiveScanJob::start(owner, {ArchiveLocation(wxString(archive)), member, limit},
                                     recordInto(seen, progress, partial));
    // EXPECT_ is used because the ASSERT_ macros need a function that returns void.
    EXPECT_TRUE(test::waitFor([&] { return seen.done; }, std::chrono::seconds(60)));
    // The arrival of onDone and the job's finished flag are separate events, so both are awaited
    // before seen is returned.
    EXPECT_TRUE(test::waitFor([&] { return job->control()->finished.load(); }));
    return seen;
  }

  TempDir dir;
};

TEST_F(ArchiveScanJobTest, ListsTheArchiveOrTheArchiveInsideIt) {
  dir.writeFile("src/a.txt", "a");
  dir.writeFile("src/b.txt", "b");
  // The first tar runs in src and writes one level up, so inner.tar holds two files and outer.tar
  // holds only inner.tar. The counts 1 and 2 below therefore tell which archive was listed.
  test::runIn(dir / "src",
              "tar -cf ../inner.tar a.txt b.txt && cd .. && tar -cf outer.tar inner.tar");

  const Seen outer = scan(dir / "outer.tar", "", 0, false, false);
  EXPECT_TRUE(outer.manifest.ok);
  EXPECT_EQ(outer.manifest.count, 1u);
  EXPECT_FALSE(outer.cancelled);

  const Seen inner = scan(dir / "outer.tar", "inner.tar", 0, false, false);
  EXPECT_TRUE(inner.manifest.ok);
  EXPECT_EQ(inner.manifest.count, 2u);
  EXPECT_FALSE(inner.manifest.truncated);
}

TEST_F(ArchiveScanJobTest, TheLimitCapsTheTable) {
  const std::string archive = manyEntries(5000);
  struct Case {
    std::uint64_t limit;
    std::uint64_t count;
    bool truncated;
  };
  // A limit of 0 means no limit: all 5000 entries are listed and truncated stays false.
  for (const Case& c : {Case{2000, 2000, true}, Case{0, 5000, false}}) {
    const Seen seen = scan(archive, "", c.limit, false, false);
    EXPECT_EQ(seen.manifest.count, c.count) << c.limit;
    EXPECT_EQ(seen.manifest.truncated, c.truncated) << c.limit;
    EXPECT_FALSE(seen.cancelled);
    // Nothing but the end was asked for.
    EXPECT_EQ(seen.order, std::vector<std::string>{"done"}) << c.limit;
  }
}

TEST_F(ArchiveScanJobTest, PartialTablesGrowBeforeTheEndOrBecomeBarePercentages) {
  const std::string archive = manyEntries(5000);

  // The first two entries are reported at once, each with its table.
  const Seen withPartial = scan(archive, "", 0, true, true);
  ASSERT_GE(withPartial.partialCounts.size(), 2u);
  EXPECT_TRUE(std::is_sorted(withPartial.partialCounts.begin(), withPartial.partialCounts.end()));
  // Less than 5001 allows a partial table that already holds all 5000 entries.
  EXPECT_LT(withPartial.partialCounts.back(), 5000u + 1);
  EXPECT_EQ(withPartial.order.back(), "done");

  // Without onPartial every call, with or without a table, reaches onProgress.
  const Seen bare = scan(archive, "", 0, true, false);
  EXPECT_GE(std::count(bare.order.begin(), bare.order.end(), "progress"), 2);
  EXPECT_EQ(std::count(bare.order.begin(), bare.order.end(), "partial"), 0);
  EXPECT_EQ(bare.order.back(), "done");
  EXPECT_EQ(bare.manifest.count, 5000u);
}

TEST_F(ArchiveScanJobTest, NotAnArchiveGivesAnEmptyTable) {
  // A failed scan still calls onDone, with ok false; cancelled stays false, which tells failure
  // from cancellation.
  const Seen seen = scan(dir.writeFile("notes.tar", "just text"), "", 0, true, true);
  EXPECT_FALSE(seen.manifest.ok);
  EXPECT_EQ(seen.manifest.count, 0u);
  EXPECT_FALSE(seen.cancelled);
}

TEST_F(ArchiveScanJobTest, AnAbandonedScanDeliversNothingAndStillFinishes) {
  const std::string archive = manyEntries(5000);
  Seen seen;
  auto job = ArchiveScanJob::start(owner, {ArchiveLocation(wxString(archive)), "", 0},
                                   recordInto(seen, true, true));
  // Deliveries are dropped before the cancel is requested, so the job is never cancelled while
  // still allowed to deliver.
  job->control()->dropDeliveries.exchange(true);
  job->control()->cancel.exchange(true);
  ASSERT_TRUE(test::waitFor([&] { return job->control()->finished.load(); }));
  // Events still queued get their chance to run here; without this, an empty order could just mean
  // that a callback was pending.
  test::pumpEvents();
  EXPECT_TRUE(seen.order.empty());
}

}  // namespace
}  // namespace tsl
