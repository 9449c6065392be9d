/*
 * Runs copy and move jobs against real files in temporary directories and judges them by the
 * Result counters, by what stands on disk afterwards and by the entries in the log. On the usual
 * path request() builds the input, run() starts the job and handles events until the result
 * arrives, and answering() scripts the replies to overwrite questions. Results and questions are
 * delivered on the GUI thread, so a test that handles no events receives none, and a few tests
 * rely on this. The job, the log and the questions asked stay in the fixture between runs.
 */
#include "jobs/copy_job.h"

#include "core/operation_log.h"
#include "jobs/copy_job_fixture.h"
#include "support/files.h"
#include "support/gui_test.h"
#include "support/job_owner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/thread.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <chrono>
#include <deque>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

namespace tsl {
namespace {

using namespace std::chrono_literals;
using test::fileContents;
using test::manifestOf;
using test::pumpEvents;
using test::TempDir;
using test::waitFor;
using test::writeBytes;

using test::exists;

// Uses lstat, so a symbolic link is counted as itself and not as its target. A path that cannot be
// examined gives 0, so a missing copy fails the comparisons with 1 or more that the tests make.
nlink_t linkCount(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_nlink : 0;
}

// Names in a directory that a copy in progress would have left behind.
std::vector<std::string> leftovers(const std::string& directory) {
  std::vector<std::string> found;
  // A directory that cannot be opened gives an empty list, the same answer as a directory without
  // such names, so an empty result does not show by itself that the directory exists.
  if (DIR* dir = ::opendir(directory.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // The marker may stand anywhere in the name. Subfolders are not entered, so for a copied
      // tree this covers the entries directly under the given directory.
      if (name.find(".tsln-") != std::string::npos) found.push_back(name);
    }
    ::closedir(dir);
  }
  return found;
}

// Kind and fragment must match in one and the same entry; the right kind in one line and the right
// text in another do not add up. The fragment may sit anywhere in the line, which lets a test give
// a path with its reason, or the reason alone.
bool logHas(const OperationLog& log, std::int32_t kind, const std::string& fragment) {
  for (const auto& [k, line] : test::logEntries(log)) {
    if (k == kind && line.find(fragment) != std::string::npos) return true;
  }
  return false;
}

// Holds what a job needs for the length of one test: the running job, its log, the questions it
// asked and a directory to work in. The owner that jobs deliver to comes from the base class.
class CopyJobTest : public test::JobOwnerTest {
 protected:
  void TearDown() override {
    // The job was started with the base class's owner, so it has to be gone before the base class
    // tears down. Resetting it joins its workers, after which nothing can be delivered to that
    // owner.
    job.reset();
    JobOwnerTest::TearDown();
  }

  // Builds a request whose targets keep the order of the given sources; tests that script answers
  // count on that order. Options not set here keep the defaults of CopyJob::Request, and a test
  // changes them on the returned value before passing it to run().
  CopyJob::Request request(const std::vector<std::string>& sources, const std::string& destination,
                           bool move = false) {
    CopyJob::Request r;
    for (const std::string& source : sources) {
      struct stat st {};
      CopyJob::Target target;
      target.path = fromFileName(source);
      // lstat does not follow links, so a symbolic link to a folder is marked as not being a
      // directory. A test that wants it treated as one has to set the flag itself. A source that
      // does not exist is marked the same way.
      target.isDirectory = ::lstat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      r.targets.push_back(target);
    }
    // The parent of the first source stands for all of them: "/t/src/a" gives "/t/src". The check
    // for an empty list comes first because front() may not be called on an empty vector.
    r.sourceDir = fromFileName(
        sources.empty() ? std::string() : sources.front().substr(0, sources.front().rfind('/')));
    r.destinationDir = fromFileName(destination);
    r.move = move;
    // The request shares the log the fixture holds at this moment. A test that wants a new log
    // must replace the member before it calls request(), or the job writes to the earlier one.
    r.log = log;
    return r;
  }

  // Starts a job and blocks the test until its result has been delivered. The job stays in the
  // fixture afterwards, so its control can still be reached while callbacks run and its
  // destruction happens at reset() or when the next job is assigned.
  CopyJob::Result run(CopyJob::Request r, CollisionQuestion question = {},
                      ProgressCallback progress = {}) {
    bool delivered = false;
    CopyJob::Result result;
    CopyJob::Callbacks callbacks;
    callbacks.onResult = [&](CopyJob::Result got) {
      EXPECT_TRUE(wxThread::IsMain());
      result = std::move(got);
      delivered = true;
    };
    callbacks.onCollision = std::move(question);
    callbacks.onProgress = std::move(progress);
    // The member is set before any event is handled below, so a question callback that runs during
    // the wait can already use job->control().
    job = CopyJob::start(owner, std::move(r), std::move(callbacks));
    // Waiting here handles the events that carry questions and the result to this thread. If 120
    // seconds pass, the failure is recorded and a default Result is returned; an ASSERT cannot be
    // used, since it needs a function returning void.
    EXPECT_TRUE(waitFor([&] { return delivered; }, 120s));
    return result;
  }

  // A question callback that gives the answers in turn and counts the questions. The job
  // copies the callback for every question, so the answers live outside it.
  CollisionQuestion answering(std::deque<std::pair<CopyAnswer, bool>> given) {
    auto answers = std::make_shared<std::deque<std::pair<CopyAnswer, bool>>>(std::move(given));
    return [this, answers](const CopyCollision& collision, bool* all) {
      EXPECT_TRUE(wxThread::IsMain());
      // Every question is recorded, including those beyond the scripted answers. The list is not
      // cleared here, so a test that runs several jobs and counts questions clears it in between.
      asked.push_back(collision);
      // With the script used up the reply is Skip and the "all" flag is left as it came. An
      // unexpected question therefore does not stop the test, and shows up in the size of asked or
      // as a file that was not overwritten.
      if (answers->empty()) return CopyAnswer::Skip;
      const auto [answer, toAll] = answers->front();
      answers->pop_front();
      *all = toAll;
      return answer;
    };
  }

  // The job started last. In loops it is reset before the iteration's own temporary directory is
  // removed, so no job outlives the files it worked on.
  std::unique_ptr<CopyJob> job;
  // One log serves the whole test unless the test replaces it, so entries of several runs pile up
  // and can be looked for together at the end.
  std::shared_ptr<OperationLog> log = std::make_shared<OperationLog>("Copying", "test");
  std::vector<CopyCollision> asked;
  TempDir temp;
};

TEST_F(CopyJobTest, CopiesATreeIntoAnEmptyDirectoryIdentically) {
  const std::string source = temp / "src/top";
  test::makeDirectory(temp / "src");
  const test::FixtureCounts counts = test::makeFixtureTree(source);
  test::makeDirectory(temp / "dst");

  std::vector<JobProgress::Snapshot> snapshots;
  CopyJob::Request r = request({source}, temp / "dst");
  // Without this, each name of a hard-linked file would get its own copy, as the next test shows,
  // and the manifest and link counts below would differ.
  r.preserveHardLinks = true;
  const CopyJob::Result result =
      run(std::move(r), {}, [&](JobProgress::Snapshot s) { snapshots.push_back(std::move(s)); });

  const std::string copy = temp / "dst/top";
  EXPECT_EQ(manifestOf(copy), manifestOf(source));
  EXPECT_TRUE(test::diffFindsEqual(source, copy));
  // The source file has three names in the tree. One is copied and the other two are linked to
  // that copy, which gives a link count of 3 here and hardLinksKept of 2 below.
  EXPECT_EQ(linkCount(copy + "/a1/h2"), 3u);
  EXPECT_EQ(linkCount(copy + "/a0/b0/c0/f0.txt"), 1u);
  EXPECT_TRUE(leftovers(copy).empty());

  // Directories count as items just like files and links, so both counts of the fixture tree add
  // up to the expected total.
  const std::int64_t items = counts.directories + counts.others;
  EXPECT_EQ(result.total, items);
  EXPECT_EQ(result.done, items);
  EXPECT_EQ(result.hardLinksKept, 2);
  EXPECT_EQ(result.hardLinksCopied, 0);
  EXPECT_EQ(result.skipped, 0);
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(result.unreadableDirs, 0);
  // The further names of a hard-linked file are made without writing data, so their bytes are
  // taken off the sum.
  EXPECT_EQ(result.bytesDone, counts.bytes - counts.linkedBytes);
  EXPECT_EQ(result.sourcesRemoved, 0);
  EXPECT_FALSE(result.cancelled);
  EXPECT_FALSE(result.stopped);
  EXPECT_FALSE(log->hasContent());

  // ASSERT and not EXPECT, because back() on an empty vector is undefined. The last snapshot must
  // show the finished state, with planning over and the totals known.
  ASSERT_FALSE(snapshots.empty());
  EXPECT_EQ(snapshots.back().itemsDone, items);
  EXPECT_EQ(snapshots.back().itemsTotal, items);
  EXPECT_TRUE(snapshots.back().totalsKnown);
  EXPECT_FALSE(snapshots.back().planning);
}

TEST_F(CopyJobTest, WithoutPreservingHardLinksEveryNameGetsItsOwnCopy) {
  const std::string a = temp.writeFile("src/a", "shared");
  ::link(a.c_str(), (temp / "src/b").c_str());
  ::link(a.c_str(), (temp / "src/c").c_str());
  test::makeDirectory(temp / "dst");
  // The three sources are names of one file, and preserveHardLinks is left at its default. Each
  // copy must then be a file of its own with a link count of 1, and no link may be reported as
  // kept.
  const CopyJob::Result result = run(request({a, temp / "src/b", temp / "src/c"}, temp / "dst"));
  EXPECT_EQ(result.done, 3);
  EXPECT_EQ(result.hardLinksKept, 0);
  for (const char* name : {"a", "b", "c"}) {
    EXPECT_EQ(linkCount(temp / "dst" + "/" + name), 1u) << name;
    EXPECT_EQ(fileContents(temp / "dst" + "/" + name), "shared");
  }
}

TEST_F(CopyJobTest, HardLinksAcrossTargetsBecomeLinksToTheFirstCopy) {
  // Two names of one file in each of two targets: one copy, three links to it.
  const std::string first = temp.writeFile("src/one/x", "data");
  ::link(first.c_str(), (temp / "src/one/y").c_str());
  test::makeDirectory(temp / "src/two");
  ::link(first.c_str(), (temp / "src/two/z").c_str());
  ::link(first.c_str(), (temp / "src/two/w").c_str());
  test::makeDirectory(temp / "dst");
  CopyJob::Request r = request({temp / "src/one", temp / "src/two"}, temp / "dst");
  r.preserveHardLinks = true;
  const CopyJob::Result result = run(std::move(r));
  // Of the four names x, y, z and w, the first one met is copied and the other three become links,
  // even though they lie in two separately chosen folders.
  EXPECT_EQ(result.hardLinksKept, 3);
  // Six items: the two folders one and two, and the four names inside them.
  EXPECT_EQ(result.done, 6);
  // One copy plus three links. A job that remembered links per target only would give 2 here.
  EXPECT_EQ(linkCount(temp / "dst/two/w"), 4u);
  EXPECT_EQ(fileContents(temp / "dst/one/y"), "data");
}

TEST_F(CopyJobTest, CollisionPoliciesDecideWithoutAsking) {
  // Source: same size and time as the destination; same size with the destination older;
  // another size with the destination newer.
  struct Case {
    std::int32_t policy;
    // One character per file, in the order same, older, resized: its initial when the destination
    // was overwritten, a dash when it was left. "-or" means that same was kept and the other two
    // replaced.
    const char* expected;  // which of same / older / resized end up overwritten
  };
  const Case cases[] = {
      {CopyIfExists::SkipExisting, "---"},
      {CopyIfExists::OverwriteExisting, "sor"},
      {CopyIfExists::OverwriteIfNewerOrResized, "-or"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string src = dir / "src";
    const std::string dst = dir / "dst";
    test::makeDirectory(src);
    test::makeDirectory(dst);
    writeBytes(src + "/same", "new1");
    writeBytes(dst + "/same", "old1");
    // Times are set after the contents, since writing a file changes its time. "new1" and "old1"
    // are both four bytes long, so with equal times nothing but the contents tells the two apart.
    test::setTimes(src + "/same", 1500000000, 0);
    test::setTimes(dst + "/same", 1500000000, 0);
    writeBytes(src + "/older", "new2");
    writeBytes(dst + "/older", "old2");
    test::setTimes(src + "/older", 1500000000, 0);
    test::setTimes(dst + "/older", 1400000000, 0);
    writeBytes(src + "/resized", "new, longer");
    writeBytes(dst + "/resized", "old3");
    // Here the source is the older one, so its time gives no reason to overwrite. The sizes do, 11
    // bytes against 4, which is what makes the third policy replace this file.
    test::setTimes(src + "/resized", 1400000000, 0);
    test::setTimes(dst + "/resized", 1500000000, 0);

    CopyJob::Request r = request({src + "/same", src + "/older", src + "/resized"}, dst);
    r.ifExists = c.policy;
    // The script is empty, so a question would be answered with Skip and recorded; the check that
    // asked is empty shows that the policy decided alone.
    const CopyJob::Result result = run(std::move(r), answering({}));
    const std::string overwritten = std::string(fileContents(dst + "/same") == "new1" ? "s" : "-") +
                                    (fileContents(dst + "/older") == "new2" ? "o" : "-") +
                                    (fileContents(dst + "/resized") == "new, longer" ? "r" : "-");
    EXPECT_EQ(overwritten, c.expected) << "policy " << c.policy;
    // Each dash is one skipped file. For "-or" that makes 1 skipped and 3 - 1 = 2 done.
    const auto count = std::count(overwritten.begin(), overwritten.end(), '-');
    EXPECT_EQ(result.skipped, count) << "policy " << c.policy;
    EXPECT_EQ(result.done, 3 - count) << "policy " << c.policy;
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(leftovers(dst).empty());
  }
}

TEST_F(CopyJobTest, EachAnswerOfTheOverwriteQuestionIsFollowed) {
  struct Case {
    const char* name;
    std::deque<std::pair<CopyAnswer, bool>> answers;
    // How many questions the three collisions may raise. For "Skip, Overwrite All" the first is
    // answered for one file and the second settles the rest: 2 questions, 2 files overwritten.
    std::size_t questions;
    int overwritten;
    bool cancelled;
  };
  const std::vector<Case> cases = {
      {"Overwrite, Skip, Skip",
       {{CopyAnswer::Overwrite, false}, {CopyAnswer::Skip, false}, {CopyAnswer::Skip, false}},
       3,
       1,
       false},
      {"Overwrite All", {{CopyAnswer::Overwrite, true}}, 1, 3, false},
      {"Skip All", {{CopyAnswer::Skip, true}}, 1, 0, false},
      {"Skip, Overwrite All",
       {{CopyAnswer::Skip, false}, {CopyAnswer::Overwrite, true}},
       2,
       2,
       false},
      {"Cancel", {{CopyAnswer::Cancel, false}}, 1, 0, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    test::makeDirectory(dir / "src");
    test::makeDirectory(dir / "dst");
    std::vector<std::string> sources;
    for (const char* name : {"a", "b", "c"}) {
      sources.push_back(dir.writeFile(std::string("src/") + name, "new"));
      dir.writeFile(std::string("dst/") + name, "old");
    }
    // The questions of the previous case would otherwise be counted with this one's, and front()
    // would describe a file in a directory that is already gone.
    asked.clear();
    const CopyJob::Result result = run(request(sources, dir / "dst"), answering(c.answers));
    int overwritten = 0;
    for (const char* name : {"a", "b", "c"})
      overwritten += fileContents(dir / "dst" + "/" + name) == "new";
    EXPECT_EQ(asked.size(), c.questions) << c.name;
    EXPECT_EQ(overwritten, c.overwritten) << c.name;
    EXPECT_EQ(result.cancelled, c.cancelled) << c.name;
    EXPECT_EQ(result.done, c.overwritten) << c.name;
    // After Cancel the files not reached were neither overwritten nor answered with Skip, so the
    // sum of done and skipped says nothing there.
    if (!c.cancelled) {
      EXPECT_EQ(result.skipped, 3 - c.overwritten) << c.name;
    }
    ASSERT_FALSE(asked.empty());
    // The first question must concern the first source in the request. Both files hold three
    // bytes, "new" and "old", hence the equal sizes.
    EXPECT_EQ(asked.front().source, dir / "src/a");
    EXPECT_EQ(asked.front().destination, dir / "dst/a");
    EXPECT_EQ(asked.front().sourceSize, 3);
    EXPECT_EQ(asked.front().destinationSize, 3);
    EXPECT_GT(asked.front().sourceTime, 0);
    job.reset();
  }
}

TEST_F(CopyJobTest, SkipAllReachesTheWorkersThatWereAboutToAsk) {
  // 1,200 collisions in one directory run on several worker threads; one "Skip All" settles
  // every one of them.
  test::makeDirectory(temp / "src/d");
  test::makeDirectory(temp / "dst/d");
  for (int i = 0; i < 1200; ++i) {
    writeBytes(fmt::format("{}/f{}", temp / "src/d", i), "new");
    writeBytes(fmt::format("{}/f{}", temp / "dst/d", i), "old");
  }
  const CopyJob::Result result =
      run(request({temp / "src/d"}, temp / "dst"), answering({{CopyAnswer::Skip, true}}));
  // The number of questions is the real check. A second question would be answered with Skip as
  // well, because the script is used up, and the counters below would look the same.
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(result.skipped, 1200);
  EXPECT_EQ(result.done, 1);  // the directory, merged
  EXPECT_EQ(fileContents(temp / "dst/d/f777"), "old");
}

TEST_F(CopyJobTest, ACancelledOverwriteLeavesTheOldDestinationAndNoPartialFile) {
  // 24 MiB, against a destination of a few bytes, so that even a partly written file would differ
  // plainly from the old contents.
  const std::string big(24u << 20, 'n');
  const std::string source = temp.writeFile("src/big", big);
  temp.writeFile("dst/big", "the old contents");
  CollisionQuestion cancelWhileAnswering = [this](const CopyCollision&, bool*) {
    // The overwrite is granted, but the job is cancelled before a byte lands.
    job->control()->cancel.exchange(true);
    return CopyAnswer::Overwrite;
  };
  const CopyJob::Result result = run(request({source}, temp / "dst"), cancelWhileAnswering);
  EXPECT_TRUE(result.cancelled);
  // A cancelled file counts neither as failed nor as done; the cancelled flag alone reports it.
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(result.done, 0);
  EXPECT_EQ(fileContents(temp / "dst/big"), "the old contents");
  EXPECT_TRUE(leftovers(temp / "dst").empty());
}

// The cancellation races with the copy, so two outcomes are accepted: the file arrived completely
// and counts as done, or it is absent and the job reports being cancelled. A shorter file under
// the final name is wrong in either case.
TEST_F(CopyJobTest, CancelDuringAFileLeavesEitherTheWholeFileOrNothing) {
  const std::string source = temp / "src/large";
  test::makeDirectory(temp / "src");
  writeBytes(source, std::string(256u << 20, 'x'));
  test::makeDirectory(temp / "dst");
  bool cancelled = false;
  ProgressCallback cancelOnFirstBytes = [&](JobProgress::Snapshot s) {
    // Waits until some bytes are reported, so that the cancellation falls after copying has begun.
    // The flag makes sure the cancellation is sent once, however many snapshots follow.
    if (!cancelled && s.bytesDone > 0) {
      cancelled = true;
      job->control()->cancel.exchange(true);
    }
  };
  const CopyJob::Result result = run(request({source}, temp / "dst"), {}, cancelOnFirstBytes);
  struct stat st {};
  // The cancelled flag is not checked in this branch, since the copy may have been complete before
  // the request to cancel was seen.
  if (::stat((temp / "dst/large").c_str(), &st) == 0) {
    EXPECT_EQ(st.st_size, 256 << 20);
    EXPECT_EQ(result.done, 1);
  } else {
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.done, 0);
  }
  EXPECT_EQ(result.failed, 0);
  EXPECT_TRUE(leftovers(temp / "dst").empty());
}

TEST_F(CopyJobTest, AMoveWithinOneFileSystemIsOneRename) {
  const std::string source = temp / "src/tree";
  test::makeDirectory(temp / "src");
  test::makeFixtureTree(source);
  test::TreeManifest before = manifestOf(source);
  test::makeDirectory(temp / "dst");
  const CopyJob::Result result = run(request({source}, temp / "dst", true));
  // The whole tree counts as one item, because the rename takes the chosen folder in a single step
  // and its contents are not visited one by one.
  EXPECT_EQ(result.total, 1);
  EXPECT_EQ(result.done, 1);
  EXPECT_EQ(result.movedByRename, 1);
  EXPECT_EQ(result.sourcesRemoved, 1);
  EXPECT_FALSE(exists(source));
  // Moving a directory to another parent may touch its own time; everything inside is as it was.
  test::TreeManifest after = manifestOf(temp / "dst/tree");
  // "." stands for the top folder itself. It is dropped from both manifests so that its own time
  // cannot make them differ.
  before.erase(".");
  after.erase(".");
  EXPECT_EQ(after, before);
}

TEST_F(CopyJobTest, AMoveOntoAnotherFileSystemCopiesThenRemoves) {
  test::ShmDir shm;
  const std::string source = shm.path() + "/tree";
  const test::FixtureCounts counts = test::makeFixtureTree(source);
  // Taken before the job runs, since the source is expected to be gone when the comparison is
  // made.
  const test::TreeManifest before = manifestOf(source);
  test::makeDirectory(temp / "dst");
  CopyJob::Request r = request({source}, temp / "dst", true);
  r.preserveHardLinks = true;
  const CopyJob::Result result = run(std::move(r));
  // Source and destination must lie on different file systems for this test to mean anything, and
  // a count of 0 confirms that no rename took place.
  EXPECT_EQ(result.movedByRename, 0);
  EXPECT_EQ(result.total, counts.directories + counts.others);
  EXPECT_EQ(result.done, result.total);
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(manifestOf(temp / "dst/tree"), before);
  if (test::runningAsRoot()) {
    // Removed folders are not part of this count: it equals the number of items that are not
    // directories, although the whole source tree is gone.
    EXPECT_EQ(result.sourcesRemoved, counts.others);
    EXPECT_EQ(result.sourcesNotRemoved, 0);
    EXPECT_FALSE(exists(source));
  } else {
    // Only root may take a file out of the read-only folder: it stays, with the folders that
    // hold it, and nothing else does.
    EXPECT_EQ(result.sourcesRemoved, counts.others - 1);
    // Three items stay: the file inside, the folder locked, and the top folder, which cannot be
    // removed while locked is in it.
    EXPECT_EQ(result.sourcesNotRemoved, 3);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(source))
      left.push_back(e.path().string());
    // The iterator does not yield the top folder, so two paths remain of the three counted above.
    // It yields a folder before its contents, and with a single chain left the order is fixed.
    EXPECT_EQ(left, (std::vector<std::string>{source + "/locked", source + "/locked/inside"}));
  }
}

TEST_F(CopyJobTest, AnOverwriteApprovedBeforeTheRenameIsNotAskedAgain) {
  test::ShmDir shm;
  const std::string source = shm.path() + "/f";
  writeBytes(source, "moved in");
  temp.writeFile("dst/f", "old");
  // One answer is scripted. The move cannot be a rename here, so the job goes on to copy; if it
  // asked again at that point, the reply would be Skip and "old" would still be in the
  // destination.
  const CopyJob::Result result =
      run(request({source}, temp / "dst", true), answering({{CopyAnswer::Overwrite, false}}));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(fileContents(temp / "dst/f"), "moved in");
  EXPECT_FALSE(exists(source));
  EXPECT_EQ(result.done, 1);
  EXPECT_EQ(result.sourcesRemoved, 1);
}

TEST_F(CopyJobTest, AMoveOntoAnExistingDirectoryMerges) {
  temp.writeFile("src/d/new.txt", "new");
  temp.writeFile("src/d/sub/deep.txt", "deep");
  temp.writeFile("dst/d/kept.txt", "kept");
  const CopyJob::Result result = run(request({temp / "src/d"}, temp / "dst", true));
  // The destination folder already exists and holds a file of its own, so the source folder cannot
  // simply take its place. Its files are brought in one by one and kept.txt survives.
  EXPECT_EQ(result.movedByRename, 0);
  EXPECT_EQ(fileContents(temp / "dst/d/new.txt"), "new");
  EXPECT_EQ(fileContents(temp / "dst/d/sub/deep.txt"), "deep");
  EXPECT_EQ(fileContents(temp / "dst/d/kept.txt"), "kept");
  EXPECT_FALSE(exists(temp / "src/d"));
  // The two files. The folders d and sub are removed as well but are not counted.
  EXPECT_EQ(result.sourcesRemoved, 2);
}

TEST_F(CopyJobTest, AMoveThatSkippedAFileKeepsItsSourceDirectory) {
  temp.writeFile("src/d/a", "new a");
  temp.writeFile("src/d/b", "new b");
  temp.writeFile("dst/d/b", "old b");
  CopyJob::Request r = request({temp / "src/d"}, temp / "dst", true);
  r.ifExists = CopyIfExists::SkipExisting;
  const CopyJob::Result result = run(std::move(r));
  EXPECT_EQ(result.skipped, 1);
  EXPECT_EQ(result.sourcesRemoved, 1);
  // This is the folder d, which could not be removed because the skipped b is still in it. The
  // skipped file itself appears under skipped and not here.
  EXPECT_EQ(result.sourcesNotRemoved, 1);
  EXPECT_TRUE(exists(temp / "src/d/b"));
  EXPECT_FALSE(exists(temp / "src/d/a"));
  EXPECT_TRUE(
      logHas(*log, OperationLog::kFailed, (temp / "src/d") + " \xE2\x80\x94 Directory not empty"));
}

TEST_F(CopyJobTest, NothingIsCopiedOrMovedOntoItself) {
  // The destination holds another hard link of the source file; a destination directory
  // reached through a link is the source directory itself.
  const std::string file = temp.writeFile("src/f", "only copy");
  test::makeDirectory(temp / "dst");
  ::link(file.c_str(), (temp / "dst/f").c_str());
  temp.writeFile("src/d/inside", "inside");
  ::symlink((temp / "src").c_str(), (temp / "alias").c_str());

  // All four pairings of copy or move with overwrite or ask are run on the same files, which works
  // because each run must leave them as they were.
  for (const bool move : {false, true}) {
    for (const std::int32_t policy : {CopyIfExists::OverwriteExisting, CopyIfExists::AskEachTime}) {
      asked.clear();
      CopyJob::Request r = request({file}, temp / "dst", move);
      r.ifExists = policy;
      // The script would grant an overwrite if a question came up. The check that asked is empty
      // shows that the identity of the two files is noticed before any question.
      CopyJob::Result result = run(std::move(r), answering({{CopyAnswer::Overwrite, false}}));
      EXPECT_EQ(result.skipped, 1);
      EXPECT_EQ(result.movedByRename, 0);
      EXPECT_EQ(result.sourcesRemoved, 0);
      EXPECT_TRUE(asked.empty());
      EXPECT_EQ(fileContents(file), "only copy");
      // Two names before and after: had either been removed or replaced by a new file, the count
      // would drop to 1.
      EXPECT_EQ(linkCount(file), 2u);

      // alias leads to src, so the destination alias/d is the source folder src/d under another
      // path. Comparing the two paths as text would not reveal this.
      CopyJob::Request same = request({temp / "src/d"}, temp / "alias", move);
      same.ifExists = policy;
      result = run(std::move(same), answering({{CopyAnswer::Overwrite, false}}));
      EXPECT_EQ(result.skipped, 1);
      EXPECT_EQ(result.done, 0);
      EXPECT_EQ(fileContents(temp / "src/d/inside"), "inside");
      job.reset();
    }
  }
  // The log is shared by all rounds, so entries from the moves and from the copies can both be
  // looked for here.
  EXPECT_TRUE(logHas(*log, OperationLog::kSkipped,
                     "is the same file as its destination, so it was not moved"));
  EXPECT_TRUE(logHas(*log, OperationLog::kSkipped,
                     "is the same directory as its destination, so it was not copied"));
}

TEST_F(CopyJobTest, AMergeNeverCopiesAFileOntoAnotherNameOfItself) {
  // Inside a merged directory, a destination file that is a hard link of its source is left
  // alone: a move keeps the source, since it is the only copy.
  const std::string file = temp.writeFile("src/d/f", "only copy");
  temp.writeFile("src/d/g", "moved");
  test::makeDirectory(temp / "dst/d");
  ::link(file.c_str(), (temp / "dst/d/f").c_str());
  // "Overwrite All" is ready but must not be called on. Replacing dst/d/f and then removing the
  // source would treat two names of one file as two files.
  const CopyJob::Result result = run(request({temp / "src/d"}, temp / "dst", true),
                                     answering({{CopyAnswer::Overwrite, true}}));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(result.skipped, 1);
  EXPECT_EQ(fileContents(file), "only copy");
  EXPECT_EQ(linkCount(file), 2u);
  EXPECT_EQ(fileContents(temp / "dst/d/g"), "moved");
  EXPECT_FALSE(exists(temp / "src/d/g"));
}

TEST_F(CopyJobTest, AFollowedLinkMovedAcrossFileSystemsLosesOnlyTheLink) {
  test::ShmDir shm;
  const std::string target = shm.path() + "/real";
  test::makeDirectory(target);
  writeBytes(target + "/a", "A");
  test::makeDirectory(target + "/sub");
  writeBytes(target + "/sub/b", "B");
  const std::string link = shm.path() + "/link";
  ::symlink(target.c_str(), link.c_str());
  test::makeDirectory(temp / "dst");

  CopyJob::Request r = request({link}, temp / "dst", true);
  r.followLinks = true;
  // request() looks at the link with lstat and so marks it as no directory. Since links are
  // followed in this job, the target is marked as the folder it leads to.
  r.targets.front().isDirectory = true;
  const CopyJob::Result result = run(std::move(r));
  EXPECT_EQ(fileContents(temp / "dst/link/a"), "A");
  EXPECT_EQ(fileContents(temp / "dst/link/sub/b"), "B");
  // lstat tells a real folder from a link to one. Reading the files above would succeed in both
  // cases.
  struct stat st {};
  ASSERT_EQ(::lstat((temp / "dst/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(exists(link));
  EXPECT_EQ(fileContents(target + "/a"), "A");
  EXPECT_EQ(fileContents(target + "/sub/b"), "B");
  // The link is the one thing removed. The files were read through it and still belong to the
  // folder it points to, so they stay and are not reported as left behind either.
  EXPECT_EQ(result.sourcesRemoved, 1);
  EXPECT_EQ(result.sourcesNotRemoved, 0);
}

TEST_F(CopyJobTest, ARenameThatFailsIsLoggedWithTheSystemsReasonAndTheItemStays) {
  // A destination folder that does not exist fails the rename for another reason than a
  // different file system.
  test::makeDirectory(temp / "src/d");
  // The destination's parent is absent, so the job must report the system's own reason and must
  // not fall back to copying, as it does between file systems.
  const CopyJob::Result result = run(request({temp / "src/d"}, temp / "missing", true));
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(result.total, 1);
  EXPECT_TRUE(exists(temp / "src/d"));
  EXPECT_TRUE(logHas(*log, OperationLog::kFailed,
                     "was left where it is: it could not be renamed (No such file or directory)"));
}

TEST_F(CopyJobTest, AFolderIsNeverMovedIntoItself) {
  test::makeDirectory(temp / "src/d");
  // The destination is the folder itself, so the result would have to be src/d/d. The refusal
  // carries its own wording in the log, not the system's error text.
  const CopyJob::Result result = run(request({temp / "src/d"}, temp / "src/d", true));
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(result.total, 1);
  EXPECT_TRUE(exists(temp / "src/d"));
  EXPECT_FALSE(exists(temp / "src/d/d"));
  EXPECT_TRUE(logHas(*log, OperationLog::kFailed,
                     "cannot be moved into a folder inside itself, so it was left alone"));
}

TEST_F(CopyJobTest, FailuresAreLoggedAndSpecialFilesRefused) {
  temp.writeFile("src/d/good", "fine");
  ::mkfifo((temp / "src/d/pipe").c_str(), 0644);
  // A file standing where a directory must go fails the directory and its contents.
  temp.writeFile("src/d/sub/x", "x");
  temp.writeFile("dst/d/sub", "a file in the way");
  // Opening a named pipe for reading waits until someone writes to it. Nobody does here, so a job
  // that tried to read the pipe would not end before the time limit in run().
  CopyJob::Request r = request({temp / "src/d"}, temp / "dst");
  r.ifExists = CopyIfExists::OverwriteExisting;
  const CopyJob::Result result = run(std::move(r));
  EXPECT_EQ(fileContents(temp / "dst/d/good"), "fine");
  EXPECT_FALSE(exists(temp / "dst/d/pipe"));
  EXPECT_EQ(result.failed, 2);  // the pipe and sub/x
  EXPECT_TRUE(
      logHas(*log, OperationLog::kFailed, (temp / "src/d/pipe") + " \xE2\x80\x94 is a named pipe"));
  // This entry names the destination, where the obstacle stands, while the entry for the pipe
  // names the source.
  EXPECT_TRUE(
      logHas(*log, OperationLog::kFailed, (temp / "dst/d/sub") + " \xE2\x80\x94 File exists"));
  // Failures of single items do not end the job: good was copied although others failed.
  EXPECT_FALSE(result.stopped);
}

TEST_F(CopyJobTest, TheQuestionIsAnsweredOnTheGuiThreadOrGivenUpWhenTheOwnerLeaves) {
  auto control = std::make_shared<JobControl>();
  int calls = 0;
  CollisionQuestion question = [&](const CopyCollision& collision, bool* all) {
    EXPECT_TRUE(wxThread::IsMain());
    EXPECT_EQ(collision.destination, "/d/x");
    EXPECT_EQ(collision.destinationSize, 4);
    ++calls;
    *all = true;
    return CopyAnswer::Overwrite;
  };
  const CopyCollision collision{"/s/x", "/d/x", 3, 4, 5, 6};

  // Starts at -1 so that a value of 0 or more shows that the worker has its answer.
  std::atomic<int> answer{-1};
  bool all = false;
  std::thread asking([&] {
    answer =
        static_cast<int>(askCollisionOnGuiThread(owner, control.get(), question, collision, &all));
  });
  // The worker is blocked until its question runs on this thread, so events have to be handled
  // before the join. Joining first would leave both threads waiting for each other.
  ASSERT_TRUE(waitFor([&] { return answer.load() >= 0; }));
  asking.join();
  EXPECT_EQ(answer.load(), static_cast<int>(CopyAnswer::Overwrite));
  // The flag is a plain bool written on behalf of the other thread; it is read after the join,
  // which puts the write safely before this read.
  EXPECT_TRUE(all);
  EXPECT_EQ(calls, 1);

  // The owner stops wanting answers while the question is still queued: the worker gives up
  // with Skip, leaves the flag alone, and the queued call asks nothing.
  answer = -1;
  all = false;
  std::thread givingUp([&] {
    answer =
        static_cast<int>(askCollisionOnGuiThread(owner, control.get(), question, collision, &all));
  });
  // No events are handled between starting the thread and joining it, so the question cannot be
  // answered. Setting this flag is what lets the worker return, whether it has queued its question
  // yet or not.
  control->dropDeliveries.exchange(true);
  givingUp.join();
  EXPECT_EQ(answer.load(), static_cast<int>(CopyAnswer::Skip));
  EXPECT_FALSE(all);
  // Lets the call that is still queued run now. The count must stay at 1, since the worker it
  // belonged to has already given up.
  pumpEvents();
  EXPECT_EQ(calls, 1);
}

TEST_F(CopyJobTest, DestroyingTheJobWhileItWouldAskDeliversNothing) {
  const std::string source = temp.writeFile("src/a", "new");
  temp.writeFile("dst/a", "old");
  int questions = 0;
  int results = 0;
  CopyJob::Callbacks callbacks;
  callbacks.onCollision = [&](const CopyCollision&, bool*) {
    ++questions;
    return CopyAnswer::Overwrite;
  };
  callbacks.onResult = [&](CopyJob::Result) { ++results; };
  // run() is not used, because it would handle events. Here none are handled until the job is
  // gone, so neither callback gets a chance to run before the reset.
  job = CopyJob::start(owner, request({source}, temp / "dst"), std::move(callbacks));
  job.reset();  // joins: a worker waiting for the answer gives up
  // Anything the job left in the queue is handled now, and must reach neither callback.
  pumpEvents();
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(results, 0);
  EXPECT_EQ(fileContents(temp / "dst/a"), "old");
}

TEST_F(CopyJobTest, AFurtherNameWhoseFirstCopyFailedIsCopiedInstead) {
  // A directory stands where one name's copy must go, so the two names cannot be linked.
  const std::string first = temp.writeFile("src/d/a", "shared");
  ::link(first.c_str(), (temp / "src/d/b").c_str());
  // dst/d/a becomes a folder with something in it, so even with OverwriteExisting the file a
  // cannot take that name.
  temp.writeFile("dst/d/a/blocker", "in the way");
  CopyJob::Request r = request({temp / "src/d"}, temp / "dst");
  r.preserveHardLinks = true;
  r.ifExists = CopyIfExists::OverwriteExisting;
  const CopyJob::Result result = run(std::move(r));
  // Whichever name the listing gives first, the blocked name fails, the other one is copied,
  // and the attempt to link them is noted with the system's reason.
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(result.hardLinksCopied, 1);
  EXPECT_EQ(result.hardLinksKept, 0);
  EXPECT_EQ(fileContents(temp / "dst/d/b"), "shared");
  // A count of 1 shows that b is a separate copy and not a link.
  EXPECT_EQ(linkCount(temp / "dst/d/b"), 1u);
  EXPECT_TRUE(logHas(*log, OperationLog::kNote, " \xE2\x80\x94 was copied instead of linked: "));
  EXPECT_TRUE(
      logHas(*log, OperationLog::kFailed, (temp / "src/d/a") + " \xE2\x80\x94 Is a directory"));
}

TEST_F(CopyJobTest, TheResultIsQueuedBeforeTheJobCountsAsFinished) {
  const std::string source = temp.writeFile("src/a", "a");
  temp.makeDir("dst");
  int results = 0;
  CopyJob::Callbacks callbacks;
  callbacks.onResult = [&](CopyJob::Result) { ++results; };
  job = CopyJob::start(owner, request({source}, temp / "dst"), std::move(callbacks));
  // No events are handled while waiting: once finished shows, the result must be in the queue.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!job->control()->finished.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_TRUE(job->control()->finished.load());
  // The result is still 0 because this thread has handled no events. One round of them must then
  // be enough to deliver it, which would fail if the job called itself finished before queuing the
  // result.
  EXPECT_EQ(results, 0);
  pumpEvents();
  EXPECT_EQ(results, 1);
}

TEST_F(CopyJobTest, AnItemTooLargeToPlanFailsAndTheNextOneIsCopied) {
  const std::string huge = temp.writeFile("src/huge/x", "x");
  const std::string next = temp.writeFile("src/next", "next");
  temp.makeDir("dst");
  CopyJob::Request r = request({temp / "src/huge", next}, temp / "dst");
  // A measurement whose table ran out of room is handed in with the item.
  r.targets.front().plan = std::make_shared<WalkRecords>();
  // The records are otherwise empty, so the refusal must come from this flag. The folder on disk
  // is tiny and could be copied without trouble.
  r.targets.front().plan->overflowed = true;
  const CopyJob::Result result = run(std::move(r));
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(result.total, 2);  // the refused item was chosen too
  EXPECT_EQ(result.done, 1);
  EXPECT_FALSE(exists(temp / "dst/huge"));
  EXPECT_EQ(fileContents(temp / "dst/next"), "next");
  EXPECT_TRUE(logHas(
      *log, OperationLog::kFailed,
      (temp / "src/huge") +
          " \xE2\x80\x94 is too large to plan: the walk ran past what the record structure can "
          "address, so the paths it holds can no longer be trusted. Copy it in parts."));
}

TEST_F(CopyJobTest, AnEarlierCountMissingWhatWasAddedSinceIsNotTrusted) {
  const std::string source = temp / "src/top";
  temp.writeFile("src/top/a/b/c/old.txt", "old");
  temp.writeFile("src/top/f.txt", "f");
  temp.makeDir("dst");
  // Left alone for a while before it was counted, as a panel counts a marked folder.
  const struct timespec old[2] = {{1'600'000'000, 5}, {1'600'000'000, 5}};
  for (const char* d : {"", "/a", "/a/b", "/a/b/c"})
    ASSERT_EQ(::utimensat(AT_FDCWD, (source + d).c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
  auto counted = std::make_shared<WalkRecords>();
  // Walked before the additions below, so these records know neither late.txt nor the folder new.
  walkTree(source, {}, {}, counted.get(), {}, false);
  // Deep inside, where no watcher looks.
  temp.writeFile("src/top/a/b/c/late.txt", "late");
  temp.makeDir("src/top/a/b/new");

  CopyJob::Request r = request({source}, temp / "dst");
  r.targets.front().plan = counted;
  const CopyJob::Result result = run(std::move(r));
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(fileContents(temp / "dst/top/a/b/c/late.txt"), "late");
  struct stat made {};
  EXPECT_TRUE(::lstat((temp / "dst/top/a/b/new").c_str(), &made) == 0 && S_ISDIR(made.st_mode));
  EXPECT_TRUE(test::diffFindsEqual(source, temp / "dst/top"));
}

// Everything a hostile link could change about a folder: its entries' bytes, modes and times.
struct Untouched {
  // Must stay declared ahead of before, which is filled by reading this path. Members are
  // initialised in the order of their declaration.
  std::string path;
  test::TreeManifest before;
  explicit Untouched(std::string p) : path(std::move(p)), before(manifestOf(path)) {}
  // Reads the folder anew on each call and compares it with the state at construction, so an
  // object has to be made once the folder is fully set up.
  bool stillSo() const { return manifestOf(path) == before; }
};

TEST_F(CopyJobTest, AFolderIsNeverCopiedThroughALinkStandingInItsPlace) {
  // The link stands where the copied folder itself goes, or where one of its subfolders goes;
  // each is asked about as any other existing destination.
  struct Case {
    const char* name;
    const char* link;  // below dst
    CopyAnswer answer;
  };
  const std::vector<Case> cases = {
      {"folder, skipped", "sub", CopyAnswer::Skip},
      {"folder, overwritten", "sub", CopyAnswer::Overwrite},
      {"subfolder, skipped", "sub/inner", CopyAnswer::Skip},
      {"subfolder, overwritten", "sub/inner", CopyAnswer::Overwrite},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.writeFile("src/sub/a.txt", "new a");
    dir.writeFile("src/sub/inner/b.txt", "new b");
    // Has the same name as a file in the source, so a copy that went through the link would
    // overwrite it and be caught by the manifest.
    dir.writeFile("victim/a.txt", "the victim's own a");
    dir.writeFile("victim/keep.txt", "kept");
    ::chmod((dir / "victim").c_str(), 0700);
    // Comes after the files are written, because adding entries changes the folder's own time.
    test::setTimes(dir / "victim", 1'500'000'000, 7);
    test::makeDirectory(dir / "dst");
    // For "sub/inner" the link needs a real folder sub to stand in. For "sub" the link takes that
    // very name, so the folder must not exist.
    if (std::string(c.link) != "sub") test::makeDirectory(dir / "dst/sub");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "dst/" + c.link).c_str()), 0);
    const Untouched victim(dir / "victim");
    asked.clear();
    // A new log per case, so a message from an earlier case cannot satisfy the checks below. It
    // has to be in place before request() picks it up.
    log = std::make_shared<OperationLog>("Copying", "test");

    const CopyJob::Result result =
        run(request({dir / "src/sub"}, dir / "dst"), answering({{c.answer, false}}));

    EXPECT_TRUE(victim.stillSo()) << c.name;
    ASSERT_EQ(asked.size(), 1u) << c.name;
    EXPECT_EQ(asked.front().destination, dir / "dst/" + c.link) << c.name;
    struct stat st {};
    // lstat examines what stands under the name itself; stat would follow a link that is still
    // there and report a folder in both branches.
    ASSERT_EQ(::lstat((dir / "dst/" + c.link).c_str(), &st), 0) << c.name;
    if (c.answer == CopyAnswer::Skip) {
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name;
      EXPECT_TRUE(
          logHas(*log, OperationLog::kSkipped, "is a symbolic link where a folder would go"))
          << c.name;
      EXPECT_EQ(result.failed, 0) << c.name;
      EXPECT_GT(result.skipped, 0) << c.name;
    } else {
      // The link itself gave way to the copied folder.
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
      EXPECT_TRUE(test::diffFindsEqual(dir / "src/sub", dir / "dst/sub")) << c.name;
      EXPECT_TRUE(logHas(*log, OperationLog::kNote, "the link was replaced")) << c.name;
      EXPECT_EQ(result.failed, 0) << c.name;
      // The folder sub, a.txt, the folder inner and b.txt. The number is the same whether the link
      // stood at sub or at sub/inner.
      EXPECT_EQ(result.done, 4) << c.name;
    }
    job.reset();
  }
}

TEST_F(CopyJobTest, AFolderSwappedWhileTheCopyRunsIsNotReadThrough) {
  // The question about the first file holds the job while the folder below is swapped, for a
  // link to another folder or for another folder; neither one's files may arrive as the tree's.
  for (const bool forLink : {true, false}) {
    TempDir dir;
    dir.writeFile("src/tree/a.txt", "new a");
    dir.writeFile("src/tree/sub/x.txt", "the tree's own x");
    dir.writeFile("victim/x.txt", "the victim's secret");
    // The one file already present in the destination, so the question it raises is the moment at
    // which the swap is made.
    dir.writeFile("dst/tree/a.txt", "old a");
    const Untouched victim(dir / "victim");
    log = std::make_shared<OperationLog>("Copying", "test");
    bool swapped = false;
    CollisionQuestion swapThenOverwrite = [&](const CopyCollision&, bool*) {
      // The replacement is put in place only if moving the real folder away succeeded, and swapped
      // is true when both steps did.
      swapped = ::rename((dir / "src/tree/sub").c_str(), (dir / "src/away").c_str()) == 0 &&
                (forLink ? ::symlink((dir / "victim").c_str(), (dir / "src/tree/sub").c_str())
                         : ::rename((dir / "victim").c_str(), (dir / "src/tree/sub").c_str())) == 0;
      return CopyAnswer::Overwrite;
    };

    const CopyJob::Result result = run(request({dir / "src/tree"}, dir / "dst"), swapThenOverwrite);

    // Without the swap the checks below would say nothing about it, so the test ends here if
    // either step failed.
    ASSERT_TRUE(swapped) << forLink;
    EXPECT_EQ(fileContents(dir / "dst/tree/a.txt"), "new a") << forLink;
    // The victim's folder holds an x.txt too, so a job that followed the old path would deliver
    // its contents under this name. The tree's own file is not copied either; it is reported as
    // the one failure.
    EXPECT_FALSE(exists(dir / "dst/tree/sub/x.txt")) << forLink;
    EXPECT_EQ(result.failed, 1) << forLink;
    EXPECT_TRUE(logHas(*log, OperationLog::kFailed,
                       (dir / "src/tree/sub/x.txt") + " \xE2\x80\x94 was not copied: a folder on "
                                                      "its way changed"))
        << forLink;
    // In the other round the victim folder was itself renamed into the tree, so nothing is left at
    // its old path to compare.
    if (forLink) {
      EXPECT_TRUE(victim.stillSo());
    }
    job.reset();
  }
}

TEST_F(CopyJobTest, AfterAStopTheTotalCountsEveryChosenItem) {
  std::vector<std::string> sources;
  for (const char* name : {"a", "b", "c", "d"})
    sources.push_back(temp.writeFile(std::string("src/") + name, name));
  temp.writeFile("src/folder/inside", "x");
  // The folder counts as one item in the total below; the file inside it is not added, as the job
  // ends before reaching the folder.
  sources.push_back(temp / "src/folder");
  temp.writeFile("dst/b", "old b");
  const CopyJob::Result result =
      run(request(sources, temp / "dst"), answering({{CopyAnswer::Cancel, false}}));
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.done, 1);
  // a copied; b asked about and cancelled; c, d and the folder never reached.
  EXPECT_EQ(result.total, 5);
}

TEST_F(CopyJobTest, ATreeDeeperThanThePathLimitIsCopied) {
  const std::string bottom = test::makeDeepTree(temp / "src/deep", 30);
  // A precondition of the test: system calls refuse a path longer than this limit, so a job that
  // passed whole paths to them could not reach the file at the bottom.
  ASSERT_GT(bottom.size(), static_cast<std::size_t>(PATH_MAX));
  test::makeDirectory(temp / "dst");
  const CopyJob::Result result = run(request({temp / "src/deep"}, temp / "dst"));
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(result.unreadableDirs, 0);
  EXPECT_EQ(result.done, 32);  // the root, 30 levels and the file
  // Both the text at the bottom and the number of levels are compared, so a tree cut short or
  // flattened would be noticed.
  EXPECT_EQ(test::readDeepTree(temp / "dst/deep"),
            std::make_pair(std::string("at the bottom"), 30));
  EXPECT_TRUE(test::logEntries(*log).empty());
  // The temporary folder's own clean-up walks by path.
  std::system(("rm -rf '" + temp.path() + "/src' '" + temp.path() + "/dst'").c_str());
}

}  // namespace
}  // namespace tsl
