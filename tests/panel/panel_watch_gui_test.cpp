#include "panel/panel.h"

#include "core/file_entry.h"
#include "core/format_size.h"
#include "core/history_list.h"
#include "core/preferences.h"
#include "model/local_file_system_model.h"
#include "panel/listing_ahead.h"
#include "views/file_list_view.h"
#include "views/listing_view.h"

#include "support/gui_test.h"
#include "support/panel_frame.h"
#include "support/panel_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tsl {
namespace {

// Makes count empty files name0000000 … quickly: a directory of a hundred thousand entries
// must not cost the test its time budget.
void makeFiles(const std::string& directory, const std::string& prefix, int count) {
  char name[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "/%s%07d", prefix.c_str(), i);
    const int fd = ::open((directory + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
}

// Another process changing the directory, as a build or a download would.
pid_t startScript(const std::string& script) {
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return -1;
  return pid;
}

bool finished(pid_t pid, int* status) { return ::waitpid(pid, status, WNOHANG) == pid; }

class PanelWatchTest : public test::PanelFrameTest {
 protected:
  void SetUp() override {
    HistoryList::get(HistoryKind::Directories).assign({});
    liveUpdate = true;
    PanelFrameTest::SetUp();
  }

  void TearDown() override {
    liveUpdate = true;
    PanelFrameTest::TearDown();
  }

  // Shows the directory in an awake panel, with the catch-up relist of waking applied.
  // A hundred thousand entries take their time in a sanitized build on a busy machine.
  void showAwake(const wxString& directory) {
    constexpr auto patience = std::chrono::seconds(120);
    ASSERT_TRUE(panel->navigateTo(directory));
    ASSERT_TRUE(test::waitFor([&] { return !panel->isLoading(); }, patience));
    ASSERT_EQ(panel->modelPath(), directory);
    panel->setDormant(false);
    ASSERT_TRUE(test::waitFor([&] { return !panel->diskFollower().isRelisting(); }, patience));
    test::pumpEvents();
  }

  std::set<wxString> markedNames() const {
    std::set<wxString> names;
    for (const MarkedItem& item : panel->listingView()->markedSet().items) names.insert(item.name);
    return names;
  }

  // The rows shown are those a fresh listing of the directory gives, in the same order and
  // with the same facts.
  bool equalsFreshListing() {
    const FileSystemModel* shown = panel->model();
    LocalFileSystemModel fresh;
    if (!shown || !fresh.load(shown->path())) return false;
    fresh.setSort(shown->sortKey(), shown->sortAscending());
    difference =
        wxString::Format("%zu rows shown, %zu listed", shown->rowCount(), fresh.rowCount());
    for (size_t r = 0; r < std::min(fresh.rowCount(), shown->rowCount()); ++r) {
      const FileEntry& a = shown->entry(r);
      const FileEntry& b = fresh.entry(r);
      // The ".." row describes the parent directory, which other programs change without the
      // shown directory changing: only its place is compared.
      const bool factsDiffer = !a.isParent && a.contentHash() != b.contentHash();
      if (a.name != b.name || a.isParent != b.isParent || factsDiffer) {
        difference += wxString::Format(
            "; row %zu shows %s (%llu bytes, %lld) for %s (%llu bytes, %lld)", r, a.name,
            static_cast<unsigned long long>(a.size), static_cast<long long>(a.modified), b.name,
            static_cast<unsigned long long>(b.size), static_cast<long long>(b.modified));
        return false;
      }
    }
    return fresh.rowCount() == shown->rowCount();
  }

  // What told the last listing compared apart from a fresh one.
  wxString difference;
};

// A folder read before the panel watches it (the start-up reads its first folder ahead) and
// changed in between: no watch saw that change, so the panel reads the folder again. One that
// did not change costs no second read.
TEST_F(PanelWatchTest, AChangeBetweenTheReadAndTheWatchIsCaughtUp) {
  for (const char* folder : {"changed", "still", "start"}) {
    std::filesystem::create_directory(tmp / folder);
    makeFiles(tmp / folder, "f", 3);
    // Long unchanged, as most folders are: a change within a second of the read would be
    // read again whatever follows.
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tmp / folder).c_str(), times, 0), 0);
  }
  showAwake(dir("start"));
  for (const bool change : {true, false}) {
    SCOPED_TRACE(change ? "changed" : "still");
    const wxString folder = dir(change ? "changed" : "still");
    listAhead(folder);
    ASSERT_TRUE(waitListedAhead(std::chrono::seconds(60)));
    if (change) makeFiles(tmp / "changed", "late", 1);
    const int relists = panel->diskFollower().relistsStarted();
    ASSERT_TRUE(panel->navigateTo(folder));
    ASSERT_TRUE(test::waitFor([&] { return !panel->isLoading(); }));
    ASSERT_EQ(panel->modelPath(), folder);
    ASSERT_TRUE(test::waitFor([&] { return !panel->diskFollower().isRelisting(); }));
    test::pumpEvents();
    EXPECT_EQ(panel->diskFollower().relistsStarted(), relists + (change ? 1 : 0));
    EXPECT_EQ(panel->rowOfName("late0000000") >= 0, change);
    EXPECT_TRUE(equalsFreshListing()) << difference;
  }
}

// Creating, deleting, renaming and changing a thousand files in bursts, from another process,
// in a listing large enough that every apply reads only the changed entries.
TEST_F(PanelWatchTest, BurstsOfChangesAreAppliedEntryByEntryAndEndEqualToAFreshListing) {
  makeFiles(tmp.path(), "f", 11000);
  showAwake(dir());
  ASSERT_GT(panel->model()->rowCount(), ChangeQueue::kLargeListing);
  const int relists = panel->diskFollower().relistsStarted();
  // The cursor first: in the system selection mode a program's cursor move selects its row.
  panel->listingView()->setCursorIndex(panel->rowOfName("f0000500"));
  panel->listingView()->markNames({"f0000010", "f0000020", "f0000150", "f0009999"});

  // Ten bursts of a hundred changes: 20 created, 20 deleted, 20 renamed, 40 grown. A burst
  // queues about 120 names, far below the point where a fresh listing is cheaper.
  std::string script = "cd '" + tmp.path() + "' || exit 1\n";
  for (int burst = 0; burst < 10; ++burst) {
    for (int i = 0; i < 20; ++i) {
      const int n = burst * 100 + i;
      char line[256];
      std::snprintf(line, sizeof line,
                    ": > new%04d; rm f%07d; mv f%07d moved%04d; echo grown >> f%07d; "
                    "echo grown >> f%07d\n",
                    n, 100 + n * 5, 101 + n * 5, n, 102 + n * 5, 103 + n * 5);
      script += line;
    }
    script += "sleep 0.5\n";
  }
  // One of the marked entries goes (f0000150 is deleted by the sixth line of the first burst).
  const pid_t child = startScript(script);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_TRUE(test::waitFor([&] { return finished(child, &status); }, std::chrono::seconds(120)));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  ASSERT_TRUE(test::waitFor([&] { return equalsFreshListing(); }, std::chrono::seconds(20)))
      << difference;
  EXPECT_EQ(panel->diskFollower().relistsStarted(), relists)
      << "no change asked for a whole new listing";
  EXPECT_GE(panel->rowOfName("moved0919"), 0);
  EXPECT_EQ(cursorName(), "f0000500");
  EXPECT_EQ(markedNames(), (std::set<wxString>{"f0000010", "f0000020", "f0009999"}));
}

// A burst of thousands of changes in a large listing, far too many to follow by name: the
// watcher leaves it unread, the listing ends as a fresh one shows the folder with the cursor
// and the marks on their entries, and the next single change is followed again.
TEST_F(PanelWatchTest, ABurstTooLargeToFollowByNameEndsAsAFreshListingWithCursorAndMarksKept) {
  makeFiles(tmp.path(), "f", 20000);
  showAwake(dir());
  const int relists = panel->diskFollower().relistsStarted();
  panel->listingView()->setCursorIndex(panel->rowOfName("f0010000"));
  // f0000301 is renamed and f0000302 removed by the burst; the others stay.
  panel->listingView()->markNames({"f0000011", "f0000301", "f0000302", "f0005003", "f0019999"});

  // 3,000 created, 1,500 renamed and 1,500 removed, as fast as another program can.
  std::atomic<bool> done = false;
  std::thread burst([&] {
    const std::string at = tmp.path() + "/";
    char name[64], other[64];
    for (int i = 0; i < 3000; ++i) {
      std::snprintf(name, sizeof name, "new%07d", i);
      const int fd = ::open((at + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
    }
    for (int i = 0; i < 1500; ++i) {
      std::snprintf(name, sizeof name, "f%07d", i * 4 + 1);
      std::snprintf(other, sizeof other, "moved%07d", i * 4 + 1);
      ::rename((at + name).c_str(), (at + other).c_str());
      std::snprintf(name, sizeof name, "f%07d", i * 4 + 2);
      ::unlink((at + name).c_str());
    }
    done = true;
  });
  const bool finished = test::waitFor([&] { return done.load(); }, std::chrono::seconds(60));
  burst.join();
  ASSERT_TRUE(finished);

  ASSERT_TRUE(test::waitFor([&] { return equalsFreshListing(); }, std::chrono::seconds(30)))
      << difference;
  EXPECT_GT(panel->diskFollower().relistsStarted(), relists);
  EXPECT_EQ(cursorName(), "f0010000");
  EXPECT_EQ(markedNames(), (std::set<wxString>{"f0000011", "f0005003", "f0019999"}));

  ASSERT_TRUE(test::waitFor([&] { return !panel->diskFollower().dirWatcher().holding(); }));
  tmp.writeFile("after-the-burst");
  ASSERT_TRUE(test::waitFor([&] { return panel->rowOfName("after-the-burst") >= 0; }));
}

// A burst listed afresh as soon as it pauses, which then goes on while that listing is read:
// what changed after the listing began is shown all the same, and the cursor and the marks
// stay on their entries.
TEST_F(PanelWatchTest, ABurstGoingOnAfterItsFreshListingBeganIsShownToTheEnd) {
  makeFiles(tmp.path(), "f", 20000);
  showAwake(dir());
  panel->listingView()->setCursorIndex(panel->rowOfName("f0010000"));
  // f0000301 is renamed by the second half of the burst.
  panel->listingView()->markNames({"f0000011", "f0000301", "f0019999"});
  // Another program changes the directory while the GUI thread follows it.
  const auto fromAnotherThread = [](const std::function<void()>& change) {
    std::atomic<bool> done = false;
    std::thread writer([&] {
      change();
      done = true;
    });
    const bool ended = test::waitFor([&] { return done.load(); }, std::chrono::seconds(60));
    writer.join();
    return ended;
  };
  const int relists = panel->diskFollower().relistsStarted();
  ASSERT_TRUE(fromAnotherThread([&] { makeFiles(tmp.path(), "new", 3000); }));
  ASSERT_TRUE(test::waitFor([&] { return panel->diskFollower().relistsStarted() > relists; },
                            std::chrono::seconds(30)));
  ASSERT_TRUE(fromAnotherThread([&] {
    const std::string at = tmp.path() + "/";
    char name[64], other[64];
    for (int i = 0; i < 1500; ++i) {
      std::snprintf(name, sizeof name, "f%07d", i * 4 + 1);
      std::snprintf(other, sizeof other, "moved%07d", i * 4 + 1);
      ::rename((at + name).c_str(), (at + other).c_str());
      std::snprintf(name, sizeof name, "new%07d", i * 2);
      ::unlink((at + name).c_str());
    }
  }));

  ASSERT_TRUE(test::waitFor([&] { return equalsFreshListing(); }, std::chrono::seconds(30)))
      << difference;
  EXPECT_EQ(cursorName(), "f0010000");
  EXPECT_EQ(markedNames(), (std::set<wxString>{"f0000011", "f0019999"}));
}

TEST_F(PanelWatchTest, ASmallListingIsRelistedAndWatchingFollowsLiveUpdateAndThePresentation) {
  makeFiles(tmp.path(), "f", 100);
  showAwake(dir());
  EXPECT_EQ(panel->diskFollower().watchedDirectory(), dir());
  int relists = panel->diskFollower().relistsStarted();

  tmp.writeFile("first.txt");
  ASSERT_TRUE(test::waitFor([&] { return panel->rowOfName("first.txt") >= 0; }));
  EXPECT_EQ(panel->diskFollower().relistsStarted(), relists + 1)
      << "a first report in a small listing relists";

  liveUpdate = false;
  panel->diskFollower().rewatch();
  EXPECT_TRUE(panel->diskFollower().watchedDirectory().empty());
  tmp.writeFile("unseen.txt");
  liveUpdate = true;
  relists = panel->diskFollower().relistsStarted();
  panel->diskFollower().rewatch();
  EXPECT_EQ(panel->diskFollower().watchedDirectory(), dir());
  EXPECT_EQ(panel->diskFollower().relistsStarted(), relists + 1)
      << "watching again catches up once";
  ASSERT_TRUE(test::waitFor([&] { return panel->rowOfName("unseen.txt") >= 0; }));

  // The tree watches for itself; back in the list the panel watches and catches up again.
  ASSERT_TRUE(panel->setPresentation(Presentation::Tree));
  EXPECT_TRUE(panel->diskFollower().watchedDirectory().empty());
  ASSERT_TRUE(panel->setPresentation(Presentation::List));
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->diskFollower().watchedDirectory(), dir());
}

TEST_F(PanelWatchTest, AVanishedDirectoryLeavesTheListingForItsNearestExistingAncestor) {
  tmp.makeDir("a/b/c");
  showAwake(dir("a/b/c"));
  test::removeTree(tmp / "a");
  ASSERT_TRUE(test::waitFor([&] { return panel->modelPath() == dir(); }));
  EXPECT_EQ(panel->rowOfName("a"), -1);

  // An operation that removed the shown directory's parent moves the panel at once.
  tmp.makeDir("x/y");
  ASSERT_TRUE(test::showDirectory(*panel, dir("x/y")));
  panel->setDormant(true);
  test::removeTree(tmp / "x");
  panel->diskFollower().refreshAfterOperation({dir("x")});
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), dir());
}

TEST_F(PanelWatchTest, MarkedDirectoriesAreMeasuredForTheSizeColumnAndTheStatusLine) {
  tmp.writeFile("d1/a", std::string(1000, 'a'));
  tmp.writeFile("d1/sub/b", std::string(2000, 'b'));
  tmp.writeFile("d2/c", std::string(500, 'c'));
  tmp.writeFile("f3000", std::string(3000, 'f'));
  tmp.writeFile("f500", std::string(500, 'f'));
  showAwake(dir());
  auto* list = dynamic_cast<FileListView*>(panel->listingView());
  ASSERT_NE(list, nullptr);
  int sizeColumn = -1;
  for (size_t c = 0; c < list->columns().size(); ++c)
    if (list->columns()[c].kind == ListColumn::kSize) sizeColumn = static_cast<int>(c);
  ASSERT_GE(sizeColumn, 0);
  EXPECT_EQ(list->cellText(panel->rowOfName("d1"), sizeColumn), "<DIR>");

  panel->listingView()->markMatching([](const wxString& n) { return n.StartsWith("d"); }, true);
  const wxString measured = "2 selected, " + formatCount(3500) + " bytes";
  ASSERT_TRUE(test::waitFor([&] { return panel->chrome().statusText() == measured; }))
      << panel->chrome().statusText();
  // The sizes come in a batch and the measurement's end in a delivery of its own after it.
  EXPECT_TRUE(test::waitFor([&] { return !panel->measuring().isMeasuring(); }));
  EXPECT_EQ(list->cellText(panel->rowOfName("d1"), sizeColumn),
            list->cellText(panel->rowOfName("f3000"), sizeColumn));
  EXPECT_EQ(list->cellText(panel->rowOfName("d2"), sizeColumn),
            list->cellText(panel->rowOfName("f500"), sizeColumn));

  // The sizes stay with the marked set while the listing follows the disk around it.
  tmp.writeFile("other.txt");
  ASSERT_TRUE(test::waitFor([&] { return panel->rowOfName("other.txt") >= 0; }));
  panel->refresh();
  ASSERT_TRUE(test::waitFor([&] { return !panel->diskFollower().isRelisting(); }));
  test::pumpEvents();
  EXPECT_EQ(panel->chrome().statusText(), measured);
  EXPECT_FALSE(panel->measuring().isMeasuring()) << "nothing is measured twice";

  // An operation about to change a directory being measured stops that measurement before
  // it begins; the other marked directory is measured again.
  panel->measuring().forgetDirectoryTotals();
  panel->measuring().measureMarkedDirectories();
  ASSERT_TRUE(panel->measuring().isMeasuring());
  panel->measuring().stopMeasuringUnder({dir("d1/sub")});
  ASSERT_TRUE(panel->measuring().isMeasuring());
  EXPECT_EQ(panel->measuring().pathsBeingMeasured(), std::vector<wxString>{dir("d2")});
  ASSERT_TRUE(test::waitFor([&] { return !panel->measuring().isMeasuring(); }));
  EXPECT_EQ(panel->chrome().statusText(), "2 selected, 500+ bytes");
}

// The keys typed while a hundred thousand entries are listed again reach the listing in the
// order they were typed, none lost, and the fresh listing arrives too.
TEST_F(PanelWatchTest, KeysTypedWhileALargeDirectoryIsRelistedAreHandledInOrder) {
  makeFiles(tmp.path(), "f", 100000);
  showAwake(dir());
  panel->listingView()->setCursorIndex(0);
  // Only the relist may bring the new entry in.
  liveUpdate = false;
  panel->diskFollower().rewatch();
  tmp.writeFile("zzz-added");

  wxUIActionSimulator sim;
  // Without a window manager the keys go to the window under the pointer.
  sim.MouseMove(panel->view()->window()->GetScreenRect().GetPosition() + wxPoint(60, 60));
  test::pumpEvents();
  panel->focusView();
  panel->refresh();
  ASSERT_TRUE(panel->diskFollower().isRelisting());
  for (int i = 0; i < 20; ++i) sim.Char(WXK_DOWN);
  sim.Char(WXK_END);
  for (int i = 0; i < 3; ++i) sim.Char(WXK_UP);
  sim.Char(WXK_HOME);
  for (int i = 0; i < 7; ++i) sim.Char(WXK_DOWN);
  ASSERT_TRUE(
      test::waitFor([&] { return panel->rowOfName("zzz-added") >= 0; }, std::chrono::seconds(60)));
  ASSERT_TRUE(test::waitFor([&] { return panel->listingView()->cursorIndex() == 7; }))
      << panel->listingView()->cursorIndex();
  test::pumpEvents();
  EXPECT_EQ(panel->listingView()->cursorIndex(), 7);
  EXPECT_EQ(cursorName(), "f0000006");
}

}  // namespace
}  // namespace tsl
