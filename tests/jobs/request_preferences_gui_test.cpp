// Jobs take the preferences they need from their request, filled on the GUI thread: a job
// started with one value (or a reader made under it) keeps it whatever the process-wide one
// says while it runs.
#include "archive/archive_fixtures.h"
#include "archive/archive_open_job.h"
#include "archive/member_store.h"
#include "core/preferences.h"
#include "core/text.h"
#include "jobs/archive_scan_job.h"
#include "jobs/load_job.h"
#include "jobs/measure_job.h"
#include "model/local_file_system_model.h"
#include "support/gui_test.h"
#include "support/job_owner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tsl {
namespace {

using test::TempDir;
using test::waitFor;

// Each helper starts one job with a given preference while the process-wide value says the
// opposite, and returns a short text on what came out. A job that read the process-wide value
// would return the text of the other case. The helpers return values, so they cannot use gtest's
// ASSERT macros; a timeout comes back as a text that matches no expected one.
class RequestPreferencesTest : public test::JobOwnerTest {
 protected:
  void SetUp() override {
    JobOwnerTest::SetUp();
    // The store is shared by the process, so it is emptied before the archives of this test are
    // made.
    ArchiveMemberStore::instance().clear();
    dir.writeFile("names/apple", "");
    dir.writeFile("names/Banana", "");
    dir.writeFile("names/cherry", "");
    dir.writeFile("sizes/big.bin", std::string(20000, 'x'));
    // The archives are written beside the folders they pack, so they do not become part of their
    // own contents. The members go in as apple, Banana, cherry.
    test::runIn(dir / "names", "tar -cf ../names.tar apple Banana cherry");
    test::runIn(dir / "sizes", "tar -cf ../sizes.tar big.bin");
  }
  // The helpers leave the process-wide preferences changed; later tests in the same process must
  // not inherit that.
  void TearDown() override {
    optimizeWorkload = true;
    sizeDisplay = SizeDisplay::Human;
    sizeGroupSeparator = false;
    sortMode = SortMode::UpperFirst;
    JobOwnerTest::TearDown();
  }

  // Each name is followed by a space, the last one too, which is why the expected texts end in
  // one. The parent row is left out.
  static std::string namesOf(const FileSystemModel& model) {
    std::string out;
    for (size_t row = 0; row < model.rowCount(); ++row) {
      if (model.entry(row).isParent) continue;
      out += toUtf8(model.entry(row).name) + " ";
    }
    return out;
  }

  // The measured walk of dir's "names" folder: whether its table was kept.
  std::string measure(bool keepWalkTable) {
    // Empty until a complete measurement arrives, which keeps "no report" apart from "no table".
    std::optional<bool> kept;
    MeasureJob::Callbacks callbacks;
    callbacks.onMeasured = [&](std::vector<MeasureJob::Measured> batch) {
      // Incomplete measurements are passed over, so the wait goes on until the final one tells
      // whether its records came along.
      for (const MeasureJob::Measured& m : batch)
        if (m.complete) kept = m.records != nullptr;
    };
    MeasureJob::Request request;
    request.paths = {fromFileName(dir / "names")};
    request.keepWalkTable = keepWalkTable;
    // Set against the request before the job starts.
    optimizeWorkload = !keepWalkTable;
    auto job = MeasureJob::start(owner, std::move(request), std::move(callbacks));
    if (!waitFor([&] { return kept.has_value(); }, std::chrono::minutes(1))) return "no report";
    return *kept ? "table" : "no table";
  }

  // The size cell of the 20,000-byte member in the preview's table.
  std::string scanSize(SizeStyle sizes) {
    std::optional<Manifest> got;
    ArchiveScanJob::Request request;
    request.location = ArchiveLocation(fromFileName(dir / "sizes.tar"));
    request.sizes = sizes;
    ArchiveScanJob::Callbacks callbacks;
    callbacks.onDone = [&](Manifest manifest, bool) { got = std::move(manifest); };
    // Both parts of the size style are inverted. For a request of human sizes without digit
    // groups, the process-wide values ask for machine sizes with groups.
    sizeDisplay = sizes.human ? SizeDisplay::Machine : SizeDisplay::Human;
    sizeGroupSeparator = !sizes.groupDigits;
    auto job = ArchiveScanJob::start(owner, std::move(request), std::move(callbacks));
    if (!waitFor([&] { return got.has_value(); }, std::chrono::minutes(1)) || got->lines.empty())
      return "no table";
    const std::string line = toUtf8(got->lines.front());
    // 20000 / 1024 is 19.53, shown as 19.5.
    if (line.find("19.5 Kb") != std::string::npos) return "human";
    // The digits have to stand together: a grouped number would not match.
    if (line.find("20000") != std::string::npos) return "machine";
    // Any other line is returned whole, so that the failed comparison shows it.
    return line;
  }

  std::string openArchive(SortMode mode) {
    std::optional<bool> done;
    ArchiveOpenJob::Callbacks callbacks;
    callbacks.onDone = [&](bool, bool) { done = true; };
    // Insensitive turns into UpperFirst, and any other mode into Insensitive, so the process-wide
    // mode differs from the requested one.
    sortMode = mode == SortMode::Insensitive ? SortMode::UpperFirst : SortMode::Insensitive;
    auto job = ArchiveOpenJob::start(
        owner, {ArchiveLocation(fromFileName(dir / "names.tar")), static_cast<int>(mode)},
        std::move(callbacks));
    // The model is read from the job itself, so the wait covers the job's finished flag as well as
    // the callback.
    if (!waitFor([&] { return done.has_value() && job->control()->finished.load(); },
                 std::chrono::minutes(1)) ||
        !job->model)
      return "no model";
    return namesOf(*job->model);
  }

  // Here the mode is not in the request: the reader has to take it when it is made.
  std::string readFolder(SortMode mode) {
    // Must be in force before the reader is made on the next line.
    sortMode = mode;
    LocationReader reader = makeLocalModel("")->reader(fromFileName(dir / "names"), false);
    // Changed after the reader is made but before the job runs it, so a reader that looked at the
    // mode only while reading would sort the other way.
    sortMode = mode == SortMode::Insensitive ? SortMode::UpperFirst : SortMode::Insensitive;
    // With no owner and no callbacks, the result is fetched by blocking on the job and then taking
    // it, without any events.
    auto job = LoadJob::start(nullptr, {std::move(reader)}, {});
    if (!job->waitFinished(std::chrono::minutes(1))) return "no read";
    std::optional<LocationRead> read = job->takeResult();
    if (!read || !read->model) return "no model";
    return namesOf(*read->model);
  }

  TempDir dir;
};

TEST_F(RequestPreferencesTest, AJobUsesItsRequestWhateverTheGlobalSaysMeanwhile) {
  // The functions run only in the loop below, one after the other, so each helper's changes to the
  // process-wide values come just before its own job.
  const struct {
    const char* what;
    std::function<std::string()> run;
    std::string expected;
  } cases[] = {
      {"measure keeps its table", [&] { return measure(true); }, "table"},
      {"measure keeps no table", [&] { return measure(false); }, "no table"},
      {"preview in human sizes",
       [&] {
         // Human sizes, digits not grouped.
         return scanSize({true, false});
       },
       "human"},
      {"preview in machine sizes",
       [&] {
         // Machine sizes, digits not grouped: the text to find is 20000.
         return scanSize({false, false});
       },
       "machine"},
      {"archive sorted insensitively", [&] { return openArchive(SortMode::Insensitive); },
       "apple Banana cherry "},
      {"archive sorted upper first", [&] { return openArchive(SortMode::UpperFirst); },
       "Banana apple cherry "},
      {"folder read insensitively", [&] { return readFolder(SortMode::Insensitive); },
       "apple Banana cherry "},
      {"folder read upper first", [&] { return readFolder(SortMode::UpperFirst); },
       "Banana apple cherry "},
  };
  // An insensitive sort puts Banana between apple and cherry; with upper case first it leads the
  // list.
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

}  // namespace
}  // namespace tsl
