/*
 * Runs a network scan and a share listing against fake network calls and checks what reaches the
 * callbacks on the owner's side. A fake call parks at a shared gate, so each test decides when the
 * network answers. The test thread then waits for an effect, opens the gate or gives the job up,
 * waits until the job's control reads finished, and pumps events. Only after that last pump does a
 * count of zero, or of exactly one, prove anything.
 */
#include "jobs/network_scan_job.h"

#include "support/gui_test.h"
#include "support/job_owner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

namespace tsl {
namespace {

using test::pumpEvents;
using test::waitFor;

// A gate a fake network call waits at until the test opens it or the job is cancelled.
class NetGate {
 public:
  // True when opened, false when the token was cancelled first.
  bool pass(const CancelToken& token) {
    std::unique_lock lock(mutex_);
    // Set before the wait begins, so a test that sees it knows the fake call is under way and can
    // cancel or drop the job in the middle of it.
    reached_ = true;
    while (!open_) {
      if (token.cancelled()) return false;
      // A cancel does not notify this condition variable, so the wait wakes every 10 ms to look at
      // the token again. Only open() ends it sooner.
      changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool reached() {
    std::lock_guard lock(mutex_);
    return reached_;
  }

 private:
  // Guards both flags, which the job's call and the test thread share.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool reached_ = false;
};

class NetworkScanJobTest : public test::JobOwnerTest {};

TEST_F(NetworkScanJobTest, KnownComputersComeFirstThenDiscoveredOnesThenOneEndNotice) {
  std::vector<wxString> knownAskedWith;
  auto known = [&](const std::vector<wxString>& paths) {
    knownAskedWith = paths;
    return std::vector<NetworkHost>{{"mounted", "smb://mounted"}};
  };
  auto gate = std::make_shared<NetGate>();
  auto discover = [gate](const std::function<void(const NetworkHost&)>& found,
                         const CancelToken& token) {
    // Reported before the gate, while the second computer comes after it. The test can therefore
    // see "nas" arrive while discovery is still running.
    found({"nas", "smb://nas"});
    if (gate->pass(token)) found({"printer", "smb://printer"});
  };
  std::vector<wxString> hosts;
  int ends = 0;
  auto job = NetworkScanJob::start(
      owner, {{"/home", "smb://mounted/share"}, known, discover},
      {[&](NetworkHost host) { hosts.push_back(host.serverPath); }, [&] { ++ends; }});
  // Each computer arrives as it is found, not in one batch at the end.
  ASSERT_TRUE(waitFor([&] { return hosts.size() == 2; }));
  EXPECT_EQ(hosts, (std::vector<wxString>{"smb://mounted", "smb://nas"}));
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(knownAskedWith.size(), 2u);
  gate->open();
  ASSERT_TRUE(waitFor([&] { return ends == 1; }));
  EXPECT_EQ(hosts.back(), "smb://printer");
  // An end notice sent twice would show only after the job has finished and the remaining events
  // are pumped, so the count is checked again after both.
  EXPECT_TRUE(waitFor([&] { return job->control()->finished.load(); }));
  pumpEvents();
  EXPECT_EQ(ends, 1);
}

TEST_F(NetworkScanJobTest, AParkedScanStopsListeningAndDeliversNothingMore) {
  auto gate = std::make_shared<NetGate>();
  auto discover = [gate](const std::function<void(const NetworkHost&)>& found,
                         const CancelToken& token) {
    if (gate->pass(token)) found({"late", "smb://late"});
  };
  int hosts = 0;
  int ends = 0;
  auto job = NetworkScanJob::start(
      owner,
      {{}, [](const std::vector<wxString>&) { return std::vector<NetworkHost>{}; }, discover},
      {[&](NetworkHost) { ++hosts; }, [&] { ++ends; }});
  ASSERT_TRUE(waitFor([&] { return gate->reached(); }));
  // The fake call sits in the gate at this point, so only the cancelled token can bring it back.
  // pass() then returns false and "late" is never reported.
  job->control()->abandon();
  // The cancel shortens the listening; the end notice is posted and dropped.
  ASSERT_TRUE(waitFor([&] { return job->control()->finished.load(); }));
  pumpEvents();
  EXPECT_EQ(hosts, 0);
  EXPECT_EQ(ends, 0);
}

TEST_F(NetworkScanJobTest, AServerThatNeverAnswersHoldsUpNeitherTheOwnerNorItsEnd) {
  auto gate = std::make_shared<NetGate>();
  int results = 0;
  auto job =
      ShareListJob::start(owner,
                          {{"silent", "smb://silent"},
                           [gate](const NetworkHost&, std::vector<NetworkShare>&, wxString&) {
                             // This token belongs to no job, so giving the job up cannot end the
                             // wait; only open() can. That makes the call as deaf as a server that
                             // does not answer.
                             gate->pass(CancelToken());
                             return ShareListing::Listed;
                           }},
                          {[&](ShareListing, std::vector<NetworkShare>, wxString) { ++results; }});
  ASSERT_TRUE(waitFor([&] { return gate->reached(); }));
  // Held separately because the job object goes away next, while its work is still to be watched
  // until it finishes.
  const std::shared_ptr<JobControl> control = job->control();
  const auto before = std::chrono::steady_clock::now();
  job.reset();
  // The gate is still closed here, so a destructor that waited for the call to return would never
  // come back.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  gate->open();
  ASSERT_TRUE(waitFor([&] { return control->finished.load(); }));
  pumpEvents();
  EXPECT_EQ(results, 0);
}

TEST_F(NetworkScanJobTest, TheShareListingPassesItsOutcomeOnAndSharesOnlyWhenListed) {
  struct Case {
    ShareListing outcome;
    const char* message;
    size_t shares;
  };
  const Case cases[] = {
      {ShareListing::Listed, "", 2},
      {ShareListing::NeedsSignIn, "", 0},
      {ShareListing::Failed, "Connection refused", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::optional<std::tuple<ShareListing, std::vector<NetworkShare>, wxString>> got;
    auto job = ShareListJob::start(
        owner,
        {{"nas", "smb://nas"},
         [&c](const NetworkHost& host, std::vector<NetworkShare>& shares, wxString& message) {
           // Filled for all three outcomes, so the expected 0 shares for NeedsSignIn and Failed
           // show that the job itself drops the list.
           shares = {{"data", host.serverPath + "/data"}, {"public", host.serverPath + "/public"}};
           message = c.message;
           return c.outcome;
         }},
        {[&](ShareListing outcome, std::vector<NetworkShare> shares, wxString message) {
          got.emplace(outcome, std::move(shares), message);
        }});
    ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
    EXPECT_EQ(std::get<0>(*got), c.outcome);
    EXPECT_EQ(std::get<1>(*got).size(), c.shares);
    EXPECT_EQ(std::get<2>(*got), c.message);
  }
}

}  // namespace
}  // namespace tsl
