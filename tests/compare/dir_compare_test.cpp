/*
 * Checks the comparison of two folder trees by building sides A and B in a temporary folder and
 * matching the whole report, order included. Most cases go through compareDirs, which runs
 * compareTrees and collects its batches; where a pair of files differs, engineSays asks the line
 * diff engine for the expected lines, so the cases do not depend on its format. Further cases
 * cover cancelling from another thread, parking a running DiffJob, and DiffReport, which limits
 * the lines shown but saves them all.
 */
#include "compare/dir_compare.h"
#include "compare/dir_compare_files.h"
#include "compare/dir_compare_report.h"
#include "compare/line_diff.h"
#include "core/parked_jobs.h"
#include "core/text.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <thread>

namespace tsl {
namespace {

using test::TempDir;
using Lines = std::vector<std::string>;

Lines compareDirs(const std::string& a, const std::string& b,
                  std::vector<std::size_t>* batchSizes = nullptr) {
  Lines all;
  LineBatch batch([&](Lines lines) {
    // Records the size before the lines are moved out, one entry for each delivery.
    if (batchSizes) batchSizes->push_back(lines.size());
    for (auto& l : lines) all.push_back(std::move(l));
  });
  compareTrees(a, b, CancelToken(), batch);
  // Delivers the last batch, which is usually not full; the comparison alone may leave lines in
  // it.
  batch.flush(true);
  return all;
}

// What the line diff engine says of the files at rel below t / "A" and t / "B", reported
// under name (rel itself when empty); never empty, so a pair it stands for is one that differs.
Lines engineSays(const TempDir& t, const std::string& rel, const std::string& name = {}) {
  Lines lines = diffFiles(t / ("A/" + rel), t / ("B/" + rel), name.empty() ? rel : name);
  EXPECT_FALSE(lines.empty()) << rel << " is no pair that differs";
  return lines;
}

Lines joined(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(DirCompare, ReportsOneSidedKindsAndDiffsInTreeOrder) {
  // The names are chosen for byte order: capitals come before small letters, README.txt before
  // Readme.txt, and x before x.txt before x_y, as '.' is a lower byte than '_'.
  TempDir t;
  for (const char* side : {"A", "B"}) {
    const std::string s = side;
    t.writeFile(s + "/z.txt", s == "A" ? "one\n" : "two\n");
    t.writeFile(s + "/same.txt", "same\n");
    t.writeFile(s + "/a/inner.txt", s == "A" ? "1\n" : "2\n");
    t.makeDir(s + "/m/sub/dir");
  }
  t.writeFile("A/x", "only a");
  t.writeFile("B/m/sub/dir/y", "only b");
  // Only the topmost one-sided folder, d, may appear in the report; deep and file below it get no
  // line.
  t.writeFile("A/m/sub/d/deep/file", "not listed");
  t.makeDir("A/kind");
  t.writeFile("B/kind", "file now");
  t.writeFile("A/Readme.txt", "r");
  t.writeFile("B/README.txt", "r");
  t.writeFile("A/B", "");
  t.writeFile("A/a.txt", "");
  t.writeFile("B/x.txt", "");
  t.writeFile("B/x_y", "");
  const Lines got = compareDirs(t / "A", t / "B");
  // A folder's own lines come first, and only then the folders found on both sides: z.txt precedes
  // a/inner.txt although a sorts before z. Common folders such as m give no line themselves.
  const Lines want = joined({
      {
          "Only in a: B",
          "Only in b: README.txt",
          "Only in a: Readme.txt",
          "Only in a: a.txt",
          "File type differs: kind (a: dir, b: file)",
          "Only in a: x",
          "Only in b: x.txt",
          "Only in b: x_y",
      },
      engineSays(t, "z.txt"),
      engineSays(t, "a/inner.txt"),
      {"Only in a/m/sub: d", "Only in b/m/sub/dir: y"},
  });
  EXPECT_EQ(got, want);
  // Equal files are settled by their bytes and never reach the engine.
  const std::string same = t / "A/same.txt";
  // Both files hold the 5 bytes of "same\n", which is the size passed for each side.
  EXPECT_EQ(FileContents().judge(AT_FDCWD, same, 5, AT_FDCWD, t / "B/same.txt", 5).outcome,
            PairVerdict::Equal);
}

TEST(DirCompare, NameThatIsNotUtf8MeetsItsCounterpart) {
  TempDir t;
  const std::string ff = "name\xFF";
  t.writeFile("A/" + ff, "left\n");
  t.writeFile("B/" + ff, "right\n");
  t.writeFile("A/eq\xFF", "same");
  t.writeFile("B/eq\xFF", "same");
  // The two names differ in one byte but are shown alike. Paired by their shown form, these empty
  // files would count as equal and vanish from the report; paired by bytes, each is one-sided.
  t.writeFile("A/only\xFE", "");
  t.writeFile("B/only\xFD", "");
  const Lines got = compareDirs(t / "A", t / "B");
  // A byte that is not UTF-8 is shown as U+FFFD, the bytes EF BF BD. The order still follows the
  // raw names: FD on side b comes before FE on side a.
  const Lines want = joined({engineSays(t, ff, "name\xEF\xBF\xBD"),
                             {"Only in b: only\xEF\xBF\xBD", "Only in a: only\xEF\xBF\xBD"}});
  EXPECT_EQ(got, want) << fmt::format("{}", fmt::join(got, "|"));
  // The engine is handed paths that open the very files.
  EXPECT_NE(std::find(got.begin(), got.end(), "-left"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "+right"), got.end());
}

// Runs work on a thread and fails instead of hanging when it does not end in time.
void finishesInTime(const std::function<void()>& work, const char* what) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread worker([&] {
    work();
    // The flag is set under the mutex and is checked by the wait below, so a worker that ends
    // before the wait begins is not missed.
    std::lock_guard lock(m);
    done = true;
    cv.notify_all();
  });
  {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) {
      ADD_FAILURE() << what << " did not finish: it blocked on a special file";
      worker.detach();
      return;
    }
  }
  worker.join();
}

TEST(DirCompare, SpecialFilesAreClassifiedAndNeverOpened) {
  TempDir t;
  t.makeDir("A");
  t.makeDir("B");
  // Opening a FIFO to read blocks until a writer comes, and none ever does here. A comparison that
  // opened one would hang, hence the time limit around both calls.
  ASSERT_EQ(::mkfifo((t / "A/pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((t / "B/pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((t / "A/mixed").c_str(), 0644), 0);
  t.writeFile("B/mixed", "a file");
  Lines got;
  finishesInTime([&] { got = compareDirs(t / "A", t / "B"); }, "the comparison");
  // Nothing reaches the engine, which would add lines of its own.
  EXPECT_EQ(got,
            (Lines{"File type differs: mixed (a: fifo, b: file)", "Not compared: pipe (fifo)"}));

  Lines single;
  finishesInTime(
      [&] {
        // Assigning instead of appending is enough, since the single expected line fits in one
        // batch.
        LineBatch batch([&](Lines l) { single = std::move(l); });
        compareFilePair(t / "A/pipe", t / "B/pipe", "pipe", batch);
        batch.flush(true);
      },
      "the single-file comparison");
  EXPECT_EQ(single, Lines{"Not compared: pipe (fifo)"});
}

TEST(DirCompare, LinksAreComparedByTheirTextNeverFollowed) {
  TempDir t;
  for (const char* side : {"A", "B"}) {
    const std::string s = side;
    // target1 differs in content while the links to it have the same text, so only target1 itself
    // may be reported. target2 and target3 are the reverse: equal content, but the links named
    // other have different texts.
    t.writeFile(s + "/target1", s == "A" ? "differs\n" : "in content\n");
    t.writeFile(s + "/target2", "same\n");
    t.writeFile(s + "/target3", "same\n");
    ASSERT_EQ(::symlink("target1", (t / (s + "/same-text")).c_str()), 0);
    // A link whose target is missing still compares by its text; the backslash must come through
    // unchanged.
    ASSERT_EQ(::symlink("gone\\x", (t / (s + "/dangling")).c_str()), 0);
    ASSERT_EQ(::symlink(s == "A" ? "target2" : "target3", (t / (s + "/other")).c_str()), 0);
  }
  t.makeDir("A/sub/inner");
  t.makeDir("B/realdir");
  // Followed, this link would be a folder like the one on side b. As a link it differs in type,
  // and that line is all the report says of realdir.
  ASSERT_EQ(::symlink("sub", (t / "A/realdir").c_str()), 0);
  t.writeFile("A/sub/inner/f", "");
  t.makeDir("B/sub/inner");
  t.writeFile("B/sub/inner/f", "");
  const Lines got = compareDirs(t / "A", t / "B");
  EXPECT_EQ(got, joined({{"Symlink differs: other (a: target2, b: target3)",
                          "File type differs: realdir (a: link, b: dir)"},
                         engineSays(t, "target1")}));
}

TEST(DirCompare, BatchesHoldFourHundredLinesButTheLast) {
  TempDir t;
  t.makeDir("B");
  // Each file is one-sided and gives one line, so 1000 lines split into 400, 400 and 200.
  for (int i = 0; i < 1000; ++i) t.writeFile(fmt::format("A/f{:04}", i));
  std::vector<std::size_t> sizes;
  compareDirs(t / "A", t / "B", &sizes);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{400, 400, 200}));
}

// A folder of many files is judged on several threads and still reported in name order,
// each pair with its own verdict: equal, differing in place or in size, a kind changed, and
// names on one side only in between.
TEST(DirCompare, ManyPairsOfOneFolderAreReportedInNameOrder) {
  TempDir t;
  Lines want;
  for (int i = 0; i < 120; ++i) {
    // Padding to three digits makes name order the same as number order, so want can be filled in
    // loop order.
    const std::string name = fmt::format("f{:03}", i);
    const std::string body = fmt::format("line 1\nline {}\nline 3\n", i);
    // The remainders spread the kinds over the folder: f005 is on side a only, f003 meets a link,
    // f001 differs in one byte, f002 is one line longer, and a name that no rule picks, such as
    // f000, is equal and silent.
    if (i % 13 == 5) {
      t.writeFile("A/" + name, body);
      want.push_back("Only in a: " + name);
      continue;
    }
    t.writeFile("A/" + name, body);
    if (i % 17 == 3) {
      ASSERT_EQ(::symlink("elsewhere", (t / ("B/" + name)).c_str()), 0);
      want.push_back("File type differs: " + name + " (a: file, b: link)");
      continue;
    }
    std::string other = body;
    if (i % 7 == 1) other[0] = 'L';          // same size, different bytes
    if (i % 11 == 2) other += "one more\n";  // another size
    t.writeFile("B/" + name, other);
    if (other != body) {
      const Lines says = engineSays(t, name);
      want.insert(want.end(), says.begin(), says.end());
    }
  }
  // Repeated because the timing of the threads changes from run to run, and the order of the
  // report must not.
  for (int run = 0; run < 3; ++run) EXPECT_EQ(compareDirs(t / "A", t / "B"), want) << run;
}

TEST(DirCompare, UnreadableRootCountsAsEmpty) {
  TempDir t;
  t.writeFile("B/f", "");
  t.makeDir("B/d/e");
  // The missing side raises no error line; everything in the other is one-sided. The folder d
  // follows the file f although it sorts first, as folders come after the other entries.
  EXPECT_EQ(compareDirs(t / "missing", t / "B"), (Lines{"Only in b: f", "Only in b: d"}));
}

TEST(DirCompare, PairsBelowSixtyFourLevelsAreNotDescendedInto) {
  TempDir t;
  std::string deep;  // 64 levels below the roots
  for (int i = 0; i < 64; ++i) deep += deep.empty() ? "d" : "/d";
  for (const char* side : {"A/", "B/"}) {
    // In the folder 64 levels down, f is still compared and the one-sided folder only is still
    // reported. The next d exists on both sides but is not entered, so the differing g below it
    // leaves no trace.
    t.writeFile(side + deep + "/f", side);
    t.writeFile(side + deep + "/d/g", side);
  }
  t.makeDir("A/" + deep + "/only/x");
  const Lines got = compareDirs(t / "A", t / "B");
  EXPECT_EQ(got, joined({engineSays(t, deep + "/f"), {"Only in a/" + deep + ": only"}}));
}

// A tree of many names whose folders exist on both sides and whose files only on one (in
// t / "big"), so that every file is a report line.
std::string manyFiles(const TempDir& t, int count) {
  // Files come in folders of 1000, so count is rounded down to a multiple of 1000; 50000 makes 50
  // folders.
  for (int d = 0; d < count / 1000; ++d) {
    t.makeDir(fmt::format("empty/d{}", d));
    for (int i = 0; i < 1000; ++i) t.writeFile(fmt::format("big/d{}/f{}", d, i));
  }
  return t / "big";
}

TEST(DirCompare, CancelStopsALargeComparisonPromptly) {
  TempDir t;
  const std::string big = manyFiles(t, 50000);
  auto control = std::make_shared<JobControl>();
  std::mutex m;
  std::condition_variable cv;
  // result starts as true so that only a comparison that returns false satisfies the check at the
  // end.
  bool firstBatch = false, finished = false, result = true;
  std::size_t delivered = 0;
  std::thread worker([&] {
    LineBatch batch([&](Lines lines) {
      // The wait below releases this lock, which lets the main thread wake up, see firstBatch and
      // cancel.
      std::unique_lock lock(m);
      delivered += lines.size();
      firstBatch = true;
      cv.notify_all();
      // Holds the worker until the cancel is in, so it is seen in the middle of the tree.
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return control->cancel.load(); });
    });
    const bool ok = compareTrees(big, t / "empty", CancelToken(control), batch);
    batch.flush(true);
    std::lock_guard lock(m);
    result = ok;
    finished = true;
    cv.notify_all();
  });
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return firstBatch; }));
  // Stored while the mutex is held, so the worker cannot miss it between testing the flag and
  // going to sleep.
  control->cancel.store(true);
  cv.notify_all();
  const bool stopped = cv.wait_for(lock, std::chrono::seconds(20), [&] { return finished; });
  // The worker takes the mutex to deliver its last batch and to store its result, so joining with
  // the lock held could block both threads for good.
  lock.unlock();
  worker.join();
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(result);
  // Leaves room for two full batches of 400 out of 50000 possible lines; a comparison that ran on
  // after the cancel would go far beyond that.
  EXPECT_LT(delivered, 1000u);
}

TEST(DirCompare, ParkedJobLetsItsOwnerGoOnAndWindsDown) {
  TempDir t;
  const std::string big = manyFiles(t, 20000);
  auto jobs = std::make_unique<ParkedJobs<DiffJob>>();
  // Started without an owner and with empty callbacks: only the job's own progress matters here.
  jobs->replace(
      DiffJob::start(nullptr, fromFileName(big), fromFileName(t / "empty"), true, "", {}));
  const auto before = std::chrono::steady_clock::now();
  jobs->park();  // what a closing window does: no join on its thread
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
  // The deadline turns a job that never winds down into a failed check instead of an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!jobs->allFinished() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_TRUE(jobs->allFinished());
}

TEST(DiffReport, CapsWhatIsShownAndSavesEverything) {
  DiffReport report(5, 1 << 20);
  Lines shown = report.append({"1", "2", "3"});
  EXPECT_EQ(shown, (Lines{"1", "2", "3"}));
  // The limit of 5 falls inside this call: 4 and 5 are still shown and one notice stands for the
  // rest. Later calls return nothing, so the notice appears once.
  shown = report.append({"4", "5", "6", "7"});
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1], "5");
  EXPECT_NE(shown[2].find("not shown"), std::string::npos);
  EXPECT_TRUE(report.append({"8"}).empty());
  EXPECT_EQ(report.finalNote(), "(5 of 8 lines shown; Save… writes all of them)");
  TempDir t;
  std::string error;
  ASSERT_TRUE(report.saveTo(t / "out.diff", error)) << error;
  EXPECT_EQ(test::readFile(t / "out.diff"), "1\n2\n3\n4\n5\n6\n7\n8\n");
  // The parent folder does not exist, so saving must fail and say why in error.
  EXPECT_FALSE(report.saveTo(t / "no/such/dir/out.diff", error));
  EXPECT_FALSE(error.empty());
  // Saving over an earlier report replaces it whole and leaves nothing beside it.
  test::writeBytes(t / "out.diff", "an older, longer report\n");
  ASSERT_TRUE(report.saveTo(t / "out.diff", error)) << error;
  EXPECT_EQ(test::readFile(t / "out.diff"), "1\n2\n3\n4\n5\n6\n7\n8\n");
  const auto names = std::distance(std::filesystem::directory_iterator(t.path()),
                                   std::filesystem::directory_iterator());
  // Only out.diff may remain. A helper file left behind by any of the saves, the failed one
  // included, would raise the count.
  EXPECT_EQ(names, 1);
}

}  // namespace
}  // namespace tsl
