/*
 * Drives PermissionFixer from worker threads while the main thread runs the event loop that
 * delivers its questions. A ScriptedPrompt stands in for the dialog: it hands out prepared answers
 * and records paths, thread, pause state and overlap. The tests strip bits from temporary
 * directories, call offerFix or tryFixParent off the main thread, then check the return value, the
 * resulting mode, the questions asked and the JobControl flags. The main thread must keep pumping
 * events while a worker waits, or its question could not be answered.
 */
#include "core/permission_fixer.h"

#include "core/operation_log.h"
#include "support/gui_test.h"
#include "support/job_owner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/thread.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tsl {
namespace {

using namespace std::chrono_literals;
using test::pumpEvents;
using test::TempDir;
using test::waitFor;

// Uses lstat, so a link would report its own mode and not its target's. The mask drops the file
// type and keeps the permission, setuid, setgid and sticky bits. If lstat fails, the zeroed struct
// makes the result 0, the same value a locked directory gives.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// A prompt that answers from a script and notes what it was asked and in what state.
struct ScriptedPrompt {
  explicit ScriptedPrompt(std::initializer_list<FixAnswer> script) : answers(script) {}

  // Consumed from the front, one for each question. Once the script runs out the answer is No, so
  // an unexpected extra question changes no mode but still shows up in asked.
  std::deque<FixAnswer> answers;
  std::vector<std::pair<FixKind, std::string>> asked;
  // May stay null, in which case the pause check is skipped and pausedWhileAsking keeps its
  // initial true.
  std::shared_ptr<JobControl> control;  // looked at while a question is on screen
  bool pausedWhileAsking = true;
  bool onGuiThread = true;
  int onScreen = 0;
  // Goes above 1 only if a second question opens inside the first, which the pumpEvents call in
  // fn() gives it the chance to do.
  int mostOnScreen = 0;

  PermissionFixer::Prompt fn() {
    // Captures this, so the prompt object must stay in place for as long as the fixer may call the
    // function. The tests declare it before the fixer, which is therefore destroyed first.
    return [this](FixKind kind, const std::string& path) {
      ++onScreen;
      mostOnScreen = std::max(mostOnScreen, onScreen);
      // Accumulated with &&, so a single question on the wrong thread keeps the flag false
      // whatever later ones do.
      onGuiThread = onGuiThread && wxThread::IsMain();
      if (control) pausedWhileAsking = pausedWhileAsking && control->paused.load();
      asked.emplace_back(kind, path);
      // Let other workers pile up behind this question for a moment.
      pumpEvents();
      FixAnswer answer = answers.empty() ? FixAnswer::No : answers.front();
      if (!answers.empty()) answers.pop_front();
      --onScreen;
      return answer;
    };
  }
};

class PermissionFixerTest : public test::JobOwnerTest {
 protected:
  void TearDown() override {
    // Leave the fixtures removable.
    ::system(("chmod -R u+rwx '" + dir.path() + "' 2>/dev/null").c_str());
    // The modes are restored before this point because dir is destroyed only with the fixture,
    // after TearDown has returned.
    JobOwnerTest::TearDown();
  }

  // A directory that lacks the owner's read and search bits.
  std::string lockedDir(const std::string& name) {
    // Mode 0 takes away the write bit too. A refused fix must therefore leave exactly 0, and an
    // accepted one must show just the bits the fixer added.
    const std::string path = dir.makeDir(name);
    ::chmod(path.c_str(), 0);
    return path;
  }

  // Runs body on a worker thread while the event loop answers questions.
  template <typename Body>
  void onWorker(Body body) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      body();
      done = true;
    });
    // Waits by pumping events instead of joining at once: a blocked main thread could not answer
    // the question the worker is waiting for. EXPECT, not ASSERT, so that join is reached even
    // after a timeout; destroying a joinable std::thread would end the process.
    EXPECT_TRUE(waitFor([&] { return done.load(); }));
    worker.join();
  }

  TempDir dir;
};

TEST_F(PermissionFixerTest, YesGivesTheOwnerAccessAndLogsTheChange) {
  ScriptedPrompt prompt{FixAnswer::Yes};
  auto control = std::make_shared<JobControl>();
  prompt.control = control;
  PermissionFixer fixer(owner, prompt.fn());
  OperationLog log("Copy", "");
  fixer.attachLog(&log);
  const std::string locked = lockedDir("locked");

  // A plain bool is enough: the worker writes it, and onWorker joins the worker before the test
  // reads it.
  bool fixed = false;
  onWorker([&] { fixed = fixer.offerFix(locked, *control); });

  EXPECT_TRUE(fixed);
  // From 0 to 0500: the owner gains read and search, but no write bit and nothing for group or
  // others.
  EXPECT_EQ(modeOf(locked), 0500u);
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0].first, FixKind::UnreadableDirectory);
  EXPECT_EQ(prompt.asked[0].second, locked);
  EXPECT_TRUE(prompt.onGuiThread);
  EXPECT_TRUE(prompt.pausedWhileAsking);
  EXPECT_FALSE(control->paused.load()) << "the pause must be put back";
  const auto lines = log.text();
  // A log without notes has 3 lines, as the 3 + 2 in the next test shows, so 4 means that exactly
  // one change was noted.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines.back().style, OperationLog::kNoteStyle);
  EXPECT_TRUE(lines.back().text.EndsWith(
      wxString::FromUTF8("locked \xE2\x80\x94 permissions changed to allow the operation")));
  EXPECT_EQ(log.problemCount(), 0);
}

TEST_F(PermissionFixerTest, ChangesMadeBeforeTheLogIsAttachedAreLoggedOnce) {
  ScriptedPrompt prompt{FixAnswer::YesToAll};
  PermissionFixer fixer(owner, prompt.fn());
  const std::string a = lockedDir("a");
  const std::string b = lockedDir("b");
  auto control = std::make_shared<JobControl>();
  onWorker([&] {
    EXPECT_TRUE(fixer.offerFix(a, *control));
    EXPECT_TRUE(fixer.offerFix(b, control.get()));
  });
  EXPECT_EQ(prompt.asked.size(), 1u) << "yes to all covers the second directory";
  // The paths are kept in the order they were fixed, even though no log was attached at the time.
  EXPECT_EQ(fixer.changedPaths(), (std::vector<std::string>{a, b}));

  OperationLog log("Delete", "");
  fixer.attachLog(&log);
  fixer.attachLog(&log);
  // Two notes, not four: attaching the same log a second time must not write the earlier changes
  // again.
  EXPECT_EQ(log.text().size(), 3u + 2u);
}

TEST_F(PermissionFixerTest, RememberedAnswersAskNothingMore) {
  struct Case {
    const char* name;
    FixAnswer first;
    // Both counts are running totals. With No, two offers of the first path ask once and the
    // second path asks again, giving 1 then 2. With NoToAll the total stays at 1.
    size_t questionsForSamePath;
    size_t questionsForOtherPath;
  };
  const Case cases[] = {
      {"no covers only its own path", FixAnswer::No, 1, 2},
      {"no to all covers everything", FixAnswer::NoToAll, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second answer is for the other path. After NoToAll it is left unused.
    ScriptedPrompt prompt{c.first, FixAnswer::No};
    PermissionFixer fixer(owner, prompt.fn());
    const std::string one = lockedDir(std::string(c.name) + " one");
    const std::string two = lockedDir(std::string(c.name) + " two");
    JobControl control;
    onWorker([&] {
      EXPECT_FALSE(fixer.offerFix(one, control));
      EXPECT_FALSE(fixer.offerFix(one, control));
    });
    EXPECT_EQ(prompt.asked.size(), c.questionsForSamePath);
    onWorker([&] { EXPECT_FALSE(fixer.offerFix(two, control)); });
    EXPECT_EQ(prompt.asked.size(), c.questionsForOtherPath);
    EXPECT_EQ(modeOf(one), 0u);
    // Refusing a fix only makes offerFix return false; the job goes on. Cancel is the answer that
    // also sets this flag.
    EXPECT_FALSE(control.cancel.load());
  }
}

TEST_F(PermissionFixerTest, CancelStopsTheJob) {
  ScriptedPrompt prompt{FixAnswer::Cancel};
  PermissionFixer fixer(owner, prompt.fn());
  const std::string locked = lockedDir("locked");
  JobControl control;
  onWorker([&] { EXPECT_FALSE(fixer.offerFix(locked, control)); });
  EXPECT_TRUE(control.cancel.load());
  EXPECT_EQ(modeOf(locked), 0u);
}

TEST_F(PermissionFixerTest, ConcurrentWorkersSeeOneQuestionAtATime) {
  ScriptedPrompt prompt{FixAnswer::NoToAll};
  auto control = std::make_shared<JobControl>();
  PermissionFixer fixer(owner, prompt.fn());
  std::vector<std::string> dirs;
  for (int i = 0; i < 4; ++i) dirs.push_back(lockedDir("d" + std::to_string(i)));

  std::atomic<int> done{0};
  std::vector<std::thread> workers;
  for (const std::string& d : dirs) {
    workers.emplace_back([&, d] {
      EXPECT_FALSE(fixer.offerFix(d, *control));
      ++done;
    });
  }
  // All four workers may be waiting on the one question, so the main thread pumps until each has
  // counted itself done and joins only then. The first answer, NoToAll, has to release the other
  // three without a question of their own.
  EXPECT_TRUE(waitFor([&] { return done.load() == 4; }));
  for (auto& w : workers) w.join();
  EXPECT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.mostOnScreen, 1);
}

TEST_F(PermissionFixerTest, AbandonedJobStopsWaitingAndItsQuestionIsNeverShown) {
  ScriptedPrompt prompt{FixAnswer::Yes};
  PermissionFixer fixer(owner, prompt.fn());
  const std::string locked = lockedDir("locked");
  auto control = std::make_shared<JobControl>();
  std::atomic<bool> asking{false};
  // Starts as true so that the later check proves offerFix returned false, and not merely that
  // nothing was assigned.
  bool fixed = true;
  std::thread worker([&, control] {
    asking = true;
    fixed = fixer.offerFix(locked, *control);
  });
  // The question is queued but the event loop does not run until the job is given up.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The raised pause flag shows that the worker has got as far as asking. The loop yields instead
  // of pumping events, because pumping would put the question on screen and spoil the case.
  while (!control->paused.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(control->paused.load());

  const auto before = std::chrono::steady_clock::now();
  std::shared_ptr<JobControl> held = control;
  // fixed is read without further synchronisation below, so the test relies on the worker having
  // finished when this returns. The worker holds its own copy of control, which keeps the
  // JobControl alive for it whatever happens to held.
  abandonJob(held, worker);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_FALSE(fixed);
  // Gives the question still in the queue its chance to run. It must notice that the job is gone
  // and neither call the prompt nor touch the directory.
  pumpEvents();
  EXPECT_TRUE(prompt.asked.empty());
  EXPECT_EQ(modeOf(locked), 0u);

  // The abandoned question counts as no to all for the rest of the operation.
  JobControl next;
  onWorker([&] { EXPECT_FALSE(fixer.offerFix(dir.makeDir("other"), next)); });
  EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(PermissionFixerTest, TryFixParentAsksAboutTheEntryAndFixesItsDirectory) {
  ScriptedPrompt prompt{FixAnswer::Yes};
  PermissionFixer fixer(owner, prompt.fn());
  const std::string parent = dir.makeDir("ro");
  const std::string entry = dir.writeFile("ro/file.txt", "x");
  ::chmod(parent.c_str(), 0555);
  JobControl control;
  bool fixed = false;
  onWorker([&] { fixed = fixer.tryFixParent(entry, &control); });
  EXPECT_TRUE(fixed);
  // From 0555 to 0755: only the owner's write bit is added, and it goes to the directory, while
  // the question names the entry the user was working on.
  EXPECT_EQ(modeOf(parent), 0755u);
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0].first, FixKind::ParentBlocks);
  EXPECT_EQ(prompt.asked[0].second, entry);

  // The directory is writable now: nothing more to fix, nothing asked.
  onWorker([&] { EXPECT_FALSE(fixer.tryFixParent(entry + "/", &control)); });
  // The second call passed the entry with a trailing slash and still found the same parent. Its
  // false means that nothing was changed, not that the directory is blocked.
  EXPECT_EQ(prompt.asked.size(), 1u);
}

}  // namespace
}  // namespace tsl
