#include "search/search_job.h"

#include "core/parked_jobs.h"
#include "core/text.h"
#include "search/search_fixtures.h"
#include "support/gui_test.h"
#include "support/job_owner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace tsl {
namespace {

using test::searchPattern;
using test::TempDir;

struct Seen {
  std::vector<std::size_t> batches;
  std::size_t hits = 0;
  int statuses = 0;
  bool done = false;
  bool hitsAfterDone = false;
  bool chunkOverRoom = false;
  bool emptyChunk = false;
  SearchOutcome outcome;
};

SearchJob::Callbacks recordInto(Seen& seen) {
  SearchJob::Callbacks callbacks;
  callbacks.onHits = [&seen](HitBatch batch) {
    seen.hitsAfterDone = seen.hitsAfterDone || seen.done;
    std::size_t hits = 0;
    for (const auto& chunk : batch.blocks) {
      hits += chunk.size();
      // A chunk never grows past the room it was made with: its hits never move.
      seen.chunkOverRoom = seen.chunkOverRoom || chunk.size() > SearchJob::kChunkHits;
      seen.emptyChunk = seen.emptyChunk || chunk.empty();
    }
    seen.batches.push_back(hits);
    seen.hits += hits;
  };
  callbacks.onStatus = [&seen](wxString, std::int64_t) { ++seen.statuses; };
  callbacks.onDone = [&seen](SearchOutcome outcome) {
    seen.outcome = outcome;
    seen.done = true;
  };
  return callbacks;
}

class SearchJobTest : public test::JobOwnerTest {
 protected:
  TempDir dir;
};

TEST_F(SearchJobTest, EveryHitArrivesInBatchesBeforeTheOutcome) {
  for (int i = 0; i < 450; ++i)
    dir.writeFile("t/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt");
  SearchForm form;
  form.nameMatch = searchPattern("*.txt");
  Seen seen;
  auto job = SearchJob::start(owner, {wxString::FromUTF8(dir / "t"), test::compiled(form), {}},
                              recordInto(seen));
  ASSERT_TRUE(test::waitFor([&] { return seen.done; }));
  EXPECT_EQ(seen.hits, 450u);
  EXPECT_FALSE(seen.hitsAfterDone);
  EXPECT_FALSE(seen.chunkOverRoom);
  EXPECT_FALSE(seen.emptyChunk);
  EXPECT_FALSE(seen.outcome.stopped);
  EXPECT_FALSE(seen.outcome.capped);
  EXPECT_GE(seen.statuses, 1);
  EXPECT_TRUE(test::waitFor([&] { return job->control()->finished.load(); }));
}

TEST_F(SearchJobTest, ACancelledSearchReportsStopped) {
  dir.writeFile("c/a.txt");
  SearchForm form;
  form.nameMatch = searchPattern("*");
  // The matcher holds the walk until the test has raised the cancel flag.
  std::promise<void> cancelled;
  std::shared_future<void> raised = cancelled.get_future().share();
  SearchCriteria criteria = test::compiled(form);
  criteria.nameMatchGlob = nullptr;  // the name goes to this matcher alone
  criteria.nameMatch = [raised](const wxString&) {
    raised.wait();
    return true;
  };
  Seen seen;
  auto job = SearchJob::start(owner, {wxString::FromUTF8(dir / "c"), std::move(criteria), {}},
                              recordInto(seen));
  job->control()->cancel.store(true);
  cancelled.set_value();
  ASSERT_TRUE(test::waitFor([&] { return seen.done; }));
  EXPECT_TRUE(seen.outcome.stopped);
}

// A search whose first name test does not come back until released: it stands in for a
// directory on a file system that stopped answering.
struct HungSearch {
  HungSearch() {
    SearchForm form;
    form.nameMatch = searchPattern("*");
    criteria = test::compiled(form);
    // The name goes to this matcher alone, not to the glob compiled beside the one it replaces.
    criteria.nameMatchGlob = nullptr;
    criteria.nameMatch = [opened = gate->get_future().share(), entered = entered](const wxString&) {
      entered->set_value();
      opened.wait();
      return true;
    };
  }
  void waitUntilHung() { entered->get_future().wait(); }
  void release() { gate->set_value(); }

  std::shared_ptr<std::promise<void>> gate = std::make_shared<std::promise<void>>();
  std::shared_ptr<std::promise<void>> entered = std::make_shared<std::promise<void>>();
  SearchCriteria criteria;
};

// Giving a hung search up, or parking it, must not wait for its worker.
TEST_F(SearchJobTest, GivingUpAHungSearchNeitherWaitsNorDeliversLater) {
  dir.writeFile("h/a.txt");
  HungSearch hung;
  Seen seen;
  auto job = SearchJob::start(owner, {wxString::FromUTF8(dir / "h"), std::move(hung.criteria), {}},
                              recordInto(seen));
  std::weak_ptr<JobControl> flags = job->control();
  hung.waitUntilHung();

  ParkedJobs<SearchJob> parked;
  parked.replace(std::move(job));
  parked.park();
  auto dropping = std::async(std::launch::async, [&] { parked.clear(); });
  const bool returned = dropping.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  hung.release();
  EXPECT_TRUE(returned) << "destroying the job waited for its worker";
  dropping.wait();
  // The worker ends by itself; what it found then is not delivered.
  ASSERT_TRUE(test::waitFor([&] {
    const auto control = flags.lock();
    return !control || control->finished.load();
  }));
  test::pumpEvents();
  EXPECT_EQ(seen.hits, 0u);
  EXPECT_FALSE(seen.done);
}

// An owner that only counts what is queued for it.
class QueueCounter : public wxEvtHandler {
 public:
  void QueueEvent(wxEvent* event) override {
    ++queued;
    delete event;
  }
  std::atomic<int> queued{0};
};

// A search given up and kept until its walk ends, as a place that goes away leaves it, queues
// nothing more on its owner: the owner may be gone by the time the walk ends.
TEST_F(SearchJobTest, AGivenUpSearchKeptPastItsOwnerQueuesNothingForIt) {
  dir.writeFile("h/a.txt");
  HungSearch hung;
  QueueCounter counter;
  Seen seen;
  ParkedJobs<SearchJob> kept;
  kept.replace(SearchJob::start(
      &counter, {wxString::FromUTF8(dir / "h"), std::move(hung.criteria), {}}, recordInto(seen)));
  hung.waitUntilHung();
  kept.giveUpAll();
  const int before = counter.queued.load();
  hung.release();
  ASSERT_TRUE(test::waitFor([&] { return kept.allFinished(); }));
  EXPECT_EQ(counter.queued.load(), before);
  kept.clear();
}

}  // namespace
}  // namespace tsl
