// A Find Files search shown in a panel of the real main window: hits stream into the listing
// with the count in the header, Esc stops the search, ".." goes back to where it started, and
// the hits are a listing that F5 and F8 work on, keys pressed as a user does.
#include "app/command_fixture.h"
#include "core/operation_state.h"
#include "core/preferences.h"
#include "model/file_system_model.h"
#include "ops/copy_dialog.h"
#include "ops/delete_confirm_dialog.h"
#include "ops/operation_log_window.h"
#include "search/search_criteria.h"
#include "search/search_results_model.h"
#include "support/key_script.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"
#include "ui/path_input.h"
#include "views/listing_view.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tsl {
namespace {

void writeFile(const fs::path& file, const std::string& text = "text") {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

bool entryExists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// What `find root -name pattern` prints, one path a line.
std::set<std::string> findPrints(const fs::path& root, const std::string& pattern) {
  std::set<std::string> paths;
  const std::string command = "find '" + root.string() + "' -mindepth 1 -name '" + pattern + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return paths;
  std::string line;
  for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
    if (c != '\n') {
      line += static_cast<char>(c);
    } else {
      paths.insert(line);
      line.clear();
    }
  }
  ::pclose(pipe);
  return paths;
}

SearchCriteria namesLike(const char* pattern) {
  SearchForm form;
  form.nameMatch.given = true;
  form.nameMatch.text = pattern;
  bool ok = false;
  wxString error;
  SearchCriteria criteria = compileSearchCriteria(form, ok, error);
  EXPECT_TRUE(ok) << error;
  return criteria;
}

SearchCriteria containing(const char* text) {
  SearchForm form;
  form.textInclude.given = true;
  form.textInclude.text = text;
  bool ok = false;
  wxString error;
  SearchCriteria criteria = compileSearchCriteria(form, ok, error);
  EXPECT_TRUE(ok) << error;
  return criteria;
}

// 60 folders of 1,000 ".txt" files each: more hits than a search keeps. A folder's files are
// names of one file: a link costs a fraction of writing a file, on a loaded machine most of all.
const fs::path& largeTree() {
  static const test::TempDir dir;
  static const fs::path root = [] {
    const fs::path at = fs::path(dir.path()) / "large";
    for (int d = 0; d < 60; ++d) {
      const fs::path folder = at / ("folder" + std::to_string(d));
      fs::create_directories(folder);
      const std::string first = (folder / "file0.txt").string();
      std::ofstream(first) << "nothing to see";
      for (int f = 1; f < 1000; ++f) {
        const std::string name = (folder / ("file" + std::to_string(f) + ".txt")).string();
        if (::link(first.c_str(), name.c_str()) != 0) std::ofstream(name) << "nothing to see";
      }
    }
    return at;
  }();
  return root;
}

class SearchResultsTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    selectionMode = SelectionMode::Classic;
    base = fs::path(toFileName(home())) / "searching";
    fs::remove_all(base);
  }
  void TearDown() override {
    if (frame && frame->windows().find<OperationLogWindow>()) {
      frame->windows().find<OperationLogWindow>()->Close(true);
      test::waitFor([&] { return frame->windows().find<OperationLogWindow>() == nullptr; });
    }
    CommandTest::TearDown();
    selectionMode = SelectionMode::System;
    deleteToTrash = true;
    fs::remove_all(base);
  }

  // Shows dir in the left panel, makes it the active one and starts the search there.
  void searchLeft(const fs::path& dir, SearchCriteria criteria, const wxString& cursor = {}) {
    ASSERT_TRUE(test::showDirectory(*left(), path(dir)));
    activateLeft();
    if (!cursor.empty()) cursorOn(cursor);
    left()->search().start(path(dir), std::move(criteria));
  }

  bool searchEnded() {
    return test::waitFor(
        [&] { return !left()->search().isSearching() && left()->chrome().noticeText().empty(); },
        std::chrono::seconds(60));
  }

  // The full paths of the hits shown, as file-system bytes.
  std::set<std::string> shownHits() {
    std::set<std::string> hits;
    const FileSystemModel* model = left()->model();
    for (size_t row = 0; row < model->rowCount(); ++row)
      if (!model->entry(row).isParent) hits.insert(toFileName(model->fullPath(row)));
    return hits;
  }

  bool idle() {
    if (OperationState::runningCount.load() != 0) return false;
    for (int i = 0; i < panels().panelCount(); ++i)
      if (panels().panelAt(i)->jobs().busy()) return false;
    return true;
  }

  wxString header() { return left()->chrome().headerText(); }
  wxString headerFor(const fs::path& dir, const char* state) {
    return "Search: " + path(dir) + wxString::FromUTF8("  —  ") + state;
  }

  fs::path base;
};

// The header says the search runs, then how many hits it found; the hits are what find
// names, and Enter on ".." goes back to the folder with the cursor where it was.
TEST_F(SearchResultsTest, HitsStreamInAndDotDotGoesBack) {
  open();
  writeFile(base / "top.txt");
  writeFile(base / "notes.md");
  writeFile(base / "alpha/one.txt");
  writeFile(base / "alpha/two.log");
  writeFile(base / "alpha/deeper/three.txt");
  writeFile(base / "beta/four.txt");
  writeFile(base / "name with spaces.txt");
  ::mkfifo((base / "pipe.txt").c_str(), 0644);
  searchLeft(base, namesLike("*.txt"), "beta");
  EXPECT_TRUE(header().StartsWith(headerFor(base, "searching…"))) << header();
  ASSERT_TRUE(searchEnded());
  const std::set<std::string> expected = findPrints(base, "*.txt");
  EXPECT_EQ(expected.size(), 6u);
  EXPECT_EQ(shownHits(), expected);
  EXPECT_EQ(header(), headerFor(base, "6 matches"));

  // The ".." row leads back, the cursor on the entry it stood on when the search began.
  left()->listingView()->setCursorIndex(0);
  test::typeKey(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return left()->sourceKind() == SourceKind::Local; }));
  ASSERT_TRUE(test::settled(*left()));
  EXPECT_EQ(left()->modelPath(), path(base));
  EXPECT_EQ(left()->listingView()->cursorEntry().name, "beta");
  EXPECT_EQ(header(), path(base));

  // The count's own wording for one hit and for none.
  const struct {
    const char* pattern;
    const char* state;
  } counts[] = {{"notes.md", "1 match"}, {"*.none", "0 matches"}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.pattern);
    searchLeft(base, namesLike(c.pattern));
    ASSERT_TRUE(searchEnded());
    EXPECT_EQ(header(), headerFor(base, c.state));
  }
}

// Enter on a hit shows it where it lies: a file or folder in its own folder with the cursor on
// it; an archive opens in the panel, and leaving it brings the results back, the cursor on it.
TEST_F(SearchResultsTest, EnterOnAHitShowsItWhereItLies) {
  open();
  writeFile(base / "pack/inside.txt", "inside");
  writeFile(base / "alpha/hit-file.txt");
  fs::create_directories(base / "beta/hit-folder");
  const std::string zip = "cd '" + (base / "pack").string() +
                          "' && zip -q ../alpha/hit-pack.zip inside.txt >/dev/null 2>&1";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  const struct {
    const char* hit;
    const char* folder;
    const char* cursor;
  } shown[] = {{"alpha/hit-file.txt", "alpha", "hit-file.txt"},
               {"beta/hit-folder", "beta", "hit-folder"}};
  for (const auto& c : shown) {
    SCOPED_TRACE(c.hit);
    searchLeft(base, namesLike("hit-*"));
    ASSERT_TRUE(searchEnded());
    cursorOn(c.hit);
    test::typeKey(WXK_RETURN);
    ASSERT_TRUE(test::waitFor([&] { return left()->sourceKind() == SourceKind::Local; }));
    ASSERT_TRUE(test::settled(*left()));
    EXPECT_EQ(left()->modelPath(), path(base / c.folder));
    EXPECT_EQ(left()->listingView()->cursorEntry().name, c.cursor);
  }

  searchLeft(base, namesLike("hit-*"));
  ASSERT_TRUE(searchEnded());
  cursorOn("alpha/hit-pack.zip");
  test::typeKey(WXK_RETURN);
  ASSERT_TRUE(test::waitFor(
      [&] { return left()->archives().model() != nullptr && !left()->archives().isOpening(); }));
  EXPECT_GE(left()->rowOfName("inside.txt"), 0);
  test::typeKey(WXK_BACK);
  ASSERT_TRUE(test::waitFor([&] { return left()->search().model() != nullptr; }));
  EXPECT_EQ(header(), headerFor(base, "3 matches"));
  EXPECT_EQ(left()->listingView()->cursorEntry().name, "alpha/hit-pack.zip");
}

// A second search replaces the first: only its hits are shown, whatever the first still finds.
TEST_F(SearchResultsTest, ASecondSearchShowsOnlyItsOwnHits) {
  open();
  writeFile(base / "a.txt");
  writeFile(base / "b.md");
  searchLeft(largeTree(), namesLike("*.txt"));
  left()->search().start(path(base), namesLike("*.md"));
  ASSERT_TRUE(searchEnded());
  EXPECT_EQ(shownHits(), std::set<std::string>{(base / "b.md").string()});
  EXPECT_EQ(header(), headerFor(base, "1 match"));
}

// Esc while a large tree is searched stops it: what was found stays, the header says the
// results are partial, and the notice strip goes once the search confirms.
TEST_F(SearchResultsTest, EscStopsTheSearch) {
  open();
  const fs::path& tree = largeTree();
  searchLeft(tree, containing("not there"));
  // The search is under way and says where it reads.
  ASSERT_TRUE(
      test::waitFor([&] { return left()->chrome().noticeText().Contains("scanned so far"); }));
  ASSERT_TRUE(left()->search().isSearching());
  test::typeKey(WXK_ESCAPE);
  ASSERT_TRUE(searchEnded());
  EXPECT_EQ(header(), headerFor(tree, "0 matches, partial (stopped)"));
  EXPECT_TRUE(left()->search().model()->stopped);
}

// More hits than a search keeps: the search stops at the limit and the header says so, and
// the panel answers keys while the hits pour in.
TEST_F(SearchResultsTest, TheCapEndsTheSearchAndKeysAreAnsweredMeanwhile) {
  open();
  const fs::path& tree = largeTree();
  searchLeft(tree, namesLike("*.txt"));
  ASSERT_TRUE(test::waitFor([&] { return left()->model()->rowCount() > 1; }));
  const int before = left()->listingView()->cursorIndex();
  bool answeredWhileSearching = false;
  test::typeKey(WXK_DOWN);
  ASSERT_TRUE(test::waitFor([&] {
    answeredWhileSearching = left()->search().isSearching();
    return left()->listingView()->cursorIndex() != before;
  }));
  EXPECT_TRUE(answeredWhileSearching);
  ASSERT_TRUE(searchEnded());
  EXPECT_EQ(header(), headerFor(tree, "50000 matches (capped at 50000)"));
  EXPECT_EQ(left()->model()->rowCount(), 50001u);
}

// Every hit marked and F5: each lands in the other panel's folder, nothing else does.
TEST_F(SearchResultsTest, MarkedHitsCopyToTheOtherPanel) {
  open();
  writeFile(base / "src/one.txt", "one");
  writeFile(base / "src/sub/two.txt", "two");
  writeFile(base / "src/sub/deeper/three.txt", "three");
  writeFile(base / "src/skip.md", "skip");
  fs::create_directories(base / "dst");
  ASSERT_TRUE(test::showDirectory(*right(), path(base / "dst")));
  searchLeft(base / "src", namesLike("*.txt"));
  ASSERT_TRUE(searchEnded());
  mark({"one.txt", "sub/two.txt", "sub/deeper/three.txt"});
  test::KeyScript script({{[] {
                             auto* dialog = test::focusedModal<CopyDialog>();
                             return dialog && wxWindow::FindFocus() == dialog->pathField();
                           },
                           [] { test::pressKey(WXK_RETURN); }}});
  test::typeKey(WXK_F5);
  ASSERT_TRUE(test::waitFor([&] { return script.done(); }));
  ASSERT_TRUE(test::waitFor([&] { return idle(); }, std::chrono::seconds(60)));
  std::set<std::string> copied;
  for (const auto& entry : fs::recursive_directory_iterator(base / "dst"))
    copied.insert(entry.path().lexically_relative(base / "dst").string());
  EXPECT_EQ(copied, (std::set<std::string>{"one.txt", "two.txt", "three.txt"}));
  EXPECT_EQ(test::readFile((base / "dst/three.txt").string()), "three");
}

// The first name a directory lists, as the walk meets it.
std::string firstListed(const fs::path& dir) {
  std::string first;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") {
        first = name;
        break;
      }
    }
    ::closedir(d);
  }
  return first;
}

// A hit marked while the search runs keeps its mark when a later hit is sorted in above it:
// the marks follow their hits, not their rows, so F8 or F5 act on what the user marked.
TEST_F(SearchResultsTest, AHitMarkedDuringTheSearchKeepsItsMarkWhenHitsArriveAboveIt) {
  open();
  // A folder whose listing gives the hit that sorts last first, so that the other arrives
  // after it and is sorted in above it.
  fs::path dir;
  std::string early, late;
  for (int i = 0; i < 64 && dir.empty(); ++i) {
    const fs::path tryDir = base / ("try" + std::to_string(i));
    const std::string z = "z" + std::to_string(i) + ".txt", a = "a" + std::to_string(i) + ".txt";
    writeFile(tryDir / (i % 2 ? a : z));
    writeFile(tryDir / (i % 2 ? z : a));
    if (firstListed(tryDir) == z) {
      dir = tryDir;
      early = z;
      late = a;
    }
  }
  ASSERT_FALSE(dir.empty()) << "no folder listed its z name first";

  // The walk stops at the late hit's name until the test lets it go on.
  auto gate = std::make_shared<std::promise<void>>();
  auto reached = std::make_shared<std::promise<void>>();
  SearchCriteria criteria = namesLike("*.txt");
  criteria.nameMatchGlob = nullptr;
  criteria.nameMatch = [opened = gate->get_future().share(), reached,
                        late = wxString::FromUTF8(late)](const wxString& name) {
    if (name == late) {
      reached->set_value();
      opened.wait();
    }
    return name.EndsWith(".txt");
  };
  auto reachedLate = reached->get_future();
  searchLeft(dir, std::move(criteria));
  ASSERT_TRUE(test::waitFor([&] { return shownHits().size() == 1; }));
  ASSERT_TRUE(left()->search().isSearching());
  mark({wxString::FromUTF8(early)});
  ASSERT_EQ(reachedLate.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  gate->set_value();
  ASSERT_TRUE(searchEnded());
  ASSERT_EQ(shownHits().size(), 2u);
  EXPECT_EQ(left()->model()->entry(1).name, wxString::FromUTF8(late)) << "sorted in above";
  const MarkedSet set = left()->queries().markedSet();
  EXPECT_FALSE(set.fromCursor);
  ASSERT_EQ(set.items.size(), 1u);
  EXPECT_EQ(set.items[0].name, wxString::FromUTF8(early));
}

// The last name a directory lists, as the walk meets it.
std::string lastListed(const fs::path& dir) {
  std::string last;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") last = name;
    }
    ::closedir(d);
  }
  return last;
}

// Esc while the first hits wait to be shown together: the search ends with them shown.
TEST_F(SearchResultsTest, EscBeforeTheFirstHitsAreShownKeepsThem) {
  open();
  for (const char* name : {"one.txt", "two.txt", "three.txt", "four.md", "five.md"})
    writeFile(base / name);
  const std::string gated = lastListed(base);
  // The walk stops at the last name it meets until the test lets it go on; that name is no hit.
  auto gate = std::make_shared<std::promise<void>>();
  auto reached = std::make_shared<std::promise<void>>();
  SearchCriteria criteria = namesLike("*.txt");
  criteria.nameMatchGlob = nullptr;
  criteria.nameMatch = [opened = gate->get_future().share(), reached,
                        gated = wxString::FromUTF8(gated)](const wxString& name) {
    if (name == gated) {
      reached->set_value();
      opened.wait();
      return false;
    }
    return name.EndsWith(".txt");
  };
  auto reachedGate = reached->get_future();
  searchLeft(base, std::move(criteria));
  ASSERT_EQ(reachedGate.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  test::typeKey(WXK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] { return !left()->search().isSearching(); }));
  gate->set_value();
  ASSERT_TRUE(searchEnded());
  std::set<std::string> expected = findPrints(base, "*.txt");
  expected.erase((base / gated).string());
  EXPECT_EQ(shownHits(), expected);
  const std::string count = std::to_string(expected.size()) + " matches";
  EXPECT_TRUE(header().StartsWith(headerFor(base, count.c_str()))) << header();
}

// F8 on a hit whose name is not UTF-8 deletes that file and nothing around it.
TEST_F(SearchResultsTest, F8OnANameThatIsNotUtf8DeletesThatFileOnly) {
  open();
  deleteToTrash = false;
  const std::string odd = "odd-\xff.txt";
  writeFile(base / "deep" / odd);
  writeFile(base / "deep/neighbour.txt");
  searchLeft(base, namesLike("odd-*"));
  ASSERT_TRUE(searchEnded());
  ASSERT_EQ(shownHits(), std::set<std::string>{(base / "deep" / odd).string()});
  cursorOn(fromFileName("deep/" + odd));
  test::KeyScript script({{[] {
                             for (wxWindow* window : wxTopLevelWindows) {
                               auto* dialog = dynamic_cast<DeleteConfirmDialog*>(window);
                               if (!dialog || !dialog->IsShown()) continue;
                               if (!dialog->IsActive()) dialog->Raise();
                               wxWindow* focus = wxWindow::FindFocus();
                               return focus && wxGetTopLevelParent(focus) == dialog &&
                                      !dialog->counting();
                             }
                             return false;
                           },
                           [] { test::pressKey(WXK_RETURN); }}});
  test::typeKey(WXK_F8);
  ASSERT_TRUE(test::waitFor([&] { return script.done(); }));
  ASSERT_TRUE(test::waitFor([&] { return idle(); }, std::chrono::seconds(60)));
  EXPECT_FALSE(entryExists(base / "deep" / odd));
  EXPECT_TRUE(entryExists(base / "deep/neighbour.txt"));
  // The hit that went leaves the results.
  EXPECT_TRUE(test::waitFor([&] { return shownHits().empty(); }));
  EXPECT_EQ(header(), headerFor(base, "0 matches"));
}

}  // namespace
}  // namespace tsl
