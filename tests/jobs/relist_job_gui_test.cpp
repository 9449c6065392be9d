/*
 * Runs the relisting and free-space jobs against temporary directories and checks what their
 * callbacks receive. A job is started with an owner, a request and callbacks; the test then waits
 * on a variable that the callback fills, so the variable has to be empty before each start. The
 * sorting test holds the job's listing against a model that loads the same directory itself. The
 * replacement test destroys one job while its successor lives.
 */
#include "jobs/free_space_job.h"
#include "jobs/relist_job.h"

#include "core/text.h"
#include "model/local_file_system_model.h"
#include "support/gui_test.h"
#include "support/job_owner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <optional>
#include <tuple>

namespace tsl {
namespace {

using test::pumpEvents;
using test::TempDir;
using test::waitFor;

class RelistJobTest : public test::JobOwnerTest {};

TEST_F(RelistJobTest, ListsWithHashAndReportsAVanishedDirectory) {
  TempDir dir;
  dir.writeFile("d/one", "1");
  dir.writeFile("d/two\xff", "22");
  // Stays empty until the callback has run, so a delivery that reports failure can be told from no
  // delivery yet.
  std::optional<std::tuple<bool, std::vector<FileEntry>, std::uint64_t>> got;
  auto callback = [&](bool listed, std::vector<FileEntry> entries, std::uint64_t hash) {
    got.emplace(listed, std::move(entries), hash);
  };
  auto job = RelistJob::start(owner, {fromFileName(dir / "d"), {}}, {callback});
  ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
  EXPECT_TRUE(std::get<0>(*got));
  const auto& entries = std::get<1>(*got);
  // The two files and the parent row, which comes first.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0].isParent);
  // The hash delivered must equal the one computed from the delivered entries, so a receiver can
  // compare either.
  EXPECT_EQ(std::get<2>(*got), listingHash(entries));

  // Without the reset the next wait would end at once on the first job's result.
  got.reset();
  auto missing = RelistJob::start(owner, {fromFileName(dir / "gone"), {}}, {callback});
  ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
  // A directory that cannot be listed still gets its callback, with false, no entries and a hash
  // of 0.
  EXPECT_FALSE(std::get<0>(*got));
  EXPECT_TRUE(std::get<1>(*got).empty());
  EXPECT_EQ(std::get<2>(*got), 0u);
}

// The worker sorts as the panel's model would: the model takes the listing in the order it comes.
TEST_F(RelistJobTest, SortsTheListingAsTheShownModelWould) {
  TempDir dir;
  dir.makeDir("d/Sub");
  dir.makeDir("d/another");
  // The size is the length of the name modulo 3: "b.txt" gets 2 bytes, "c" gets 1. Several files
  // thus share a size, and a sort by size has ties to settle.
  for (const char* name : {"b.txt", "A.TXT", "c", "_z", ".hidden", "B.log"})
    dir.writeFile(std::string("d/") + name, std::string(std::string(name).size() % 3, 'x'));
  const wxString path = fromFileName(dir / "d");
  for (int key = 0; key <= 3; ++key) {
    for (const bool ascending : {true, false}) {
      // The collation is read here and travels in the request, together with the key and
      // direction.
      const ListingSort sortedBy{key, ascending, FileSystemModel::collationInForce()};
      std::optional<std::vector<FileEntry>> got;
      auto job = RelistJob::start(
          owner, {path, sortedBy},
          {[&](bool, std::vector<FileEntry> entries, std::uint64_t) { got = std::move(entries); }});
      ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
      LocalFileSystemModel model;
      // The key is set before the load, so that the rows are compared in the order asked for.
      model.setSort(key, ascending);
      ASSERT_TRUE(model.load(path));
      // Checked before the loop, which indexes both sequences with the same row.
      ASSERT_EQ(got->size(), model.rowCount());
      for (size_t r = 0; r < got->size(); ++r)
        EXPECT_EQ((*got)[r].name, model.entry(r).name) << "key " << key << " row " << r;
    }
  }
}

TEST_F(RelistJobTest, ReplacedJobDeliversNothing) {
  TempDir dir;
  dir.writeFile("d/one", "1");
  int first = 0;
  int second = 0;
  auto job = RelistJob::start(owner, {fromFileName(dir / "d"), {}},
                              {[&](bool, std::vector<FileEntry>, std::uint64_t) { ++first; }});
  // Start the next, then destroy the old one: its result is dropped even if already queued.
  auto next = RelistJob::start(owner, {fromFileName(dir / "d"), {}},
                               {[&](bool, std::vector<FileEntry>, std::uint64_t) { ++second; }});
  // The assignment destroys the first job; the second goes on under this name.
  job = std::move(next);
  ASSERT_TRUE(waitFor([&] { return second == 1; }));
  // One more round of events gives a late delivery of the first job its chance to arrive before
  // the count is checked.
  pumpEvents();
  EXPECT_EQ(first, 0);
}

// None of "no", "such" and "place" exists, so the answer comes from the temporary directory above
// them.
TEST_F(RelistJobTest, FreeSpaceOfAMissingPathIsThatOfItsNearestParent) {
  TempDir dir;
  std::optional<std::pair<bool, std::int64_t>> got;
  auto job =
      FreeSpaceJob::start(owner, {fromFileName(dir / "no/such/place")},
                          {[&](bool known, std::int64_t bytes) { got.emplace(known, bytes); }});
  ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
  EXPECT_TRUE(got->first);
  // The amount depends on the machine, so only its sign can be checked.
  EXPECT_GT(got->second, 0);

  got.reset();
  // An empty path has no parent to fall back on: the callback reports an unknown amount and 0
  // bytes.
  auto none = FreeSpaceJob::start(
      owner, {wxString()}, {[&](bool known, std::int64_t bytes) { got.emplace(known, bytes); }});
  ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
  EXPECT_FALSE(got->first);
  EXPECT_EQ(got->second, 0);
}

}  // namespace
}  // namespace tsl
