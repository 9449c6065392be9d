// Copy and move driven as a user does it in the real main window: marks set with Insert, F5 or
// F6, the copy dialog answered with keys, questions answered with keys; the result is compared
// with the source by `diff -r --no-dereference` and by modes and times.
#include "app/command_fixture.h"
#include "archive/archive_model.h"
#include "core/operation_state.h"
#include "core/preferences.h"
#include "ops/copy_dialog.h"
#include "ops/operation_log_window.h"
#include "ops/operation_progress_dialog.h"
#include "ops/permission_fix_dialog.h"
#include "support/dialog_look.h"
#include "support/own_mounts.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"
#include "ui/path_input.h"
#include "views/listing_view.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/stc/stc.h>
#include <wx/textentry.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace tsl {
namespace {

// Runs a program with an argument vector; its exit status, -1 when it could not run.
int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Empty when b holds the same tree as a: the same contents and links by diff, and the same
// modes and modification times entry by entry (a link's own time is not compared).
// Times compare to the nanosecond unless nanoseconds is off (an archive keeps seconds).
std::string treeDifference(const fs::path& a, const fs::path& b, bool nanoseconds = true) {
  if (run({"diff", "-r", "--no-dereference", a.string(), b.string()}) != 0)
    return "diff -r found differences between " + a.string() + " and " + b.string();
  std::vector<fs::path> entries{a};
  if (fs::is_directory(fs::symlink_status(a))) {
    for (const auto& e : fs::recursive_directory_iterator(a)) entries.push_back(e.path());
  }
  for (const fs::path& from : entries) {
    const fs::path to = from == a ? b : b / from.lexically_relative(a);
    struct stat sa {
    }, sb{};
    if (::lstat(from.c_str(), &sa) != 0 || ::lstat(to.c_str(), &sb) != 0)
      return "missing " + to.string();
    if (sa.st_mode != sb.st_mode)
      return fmt::format("mode {:o} is {:o} at {}", sa.st_mode, sb.st_mode, to.string());
    if (!S_ISLNK(sa.st_mode) && (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec ||
                                 (nanoseconds && sa.st_mtim.tv_nsec != sb.st_mtim.tv_nsec)))
      return "time differs at " + to.string();
  }
  return {};
}

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::string contentsOf(const fs::path& file) { return test::readFile(file.string()); }

void write(const fs::path& file, const std::string& text, std::time_t mtime = 0) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  if (mtime != 0) {
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
}

void setTime(const fs::path& path, std::time_t seconds, long nanoseconds = 0) {
  const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void pressKey(int code, int modifiers = wxMOD_NONE) {
  wxUIActionSimulator sim;
  sim.Char(code, modifiers);
  test::pumpEvents();
}

void clickOn(wxWindow* window) {
  wxUIActionSimulator sim;
  sim.MouseMove(window->GetScreenRect().GetPosition() + window->GetSize() / 2);
  test::pumpEvents();
  sim.MouseClick();
  test::pumpEvents();
}

// The top-level window of type T that is modal (or, for modeless ones, shown) and holds the
// keyboard focus.
template <typename T>
T* focusedWindow() {
  wxWindow* focus = wxWindow::FindFocus();
  if (!focus) return nullptr;
  return dynamic_cast<T*>(wxGetTopLevelParent(focus));
}

template <typename T>
T* shownWindow() {
  for (wxWindow* window : wxTopLevelWindows) {
    if (auto* typed = dynamic_cast<T*>(window); typed && typed->IsShown()) return typed;
  }
  return nullptr;
}

// Steps run as their moment comes, from a timer, so that they also act inside the modal
// loops the command opens: each waits for its condition, then acts with key presses.
class Script {
 public:
  Script() {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tick(); });
    timer_.Start(30);
  }
  void then(std::function<bool()> when, std::function<void()> act) {
    if (steps_.empty()) idleTicks_ = 0;
    steps_.push_back({std::move(when), std::move(act)});
  }
  bool finished() const { return steps_.empty() && !busy_; }
  bool gaveUp() const { return idleTicks_ > kGiveUpTicks; }

 private:
  struct Step {
    std::function<bool()> when;
    std::function<void()> act;
  };
  void tick() {
    if (busy_ || steps_.empty()) return;
    if (!steps_.front().when()) {
      // A step that never comes must not leave a modal dialog holding the test forever.
      if (++idleTicks_ > kGiveUpTicks) {
        steps_.clear();
        for (wxWindow* window : wxTopLevelWindows) {
          if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
        }
      }
      return;
    }
    idleTicks_ = 0;
    busy_ = true;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step.act();
    busy_ = false;
  }
  static constexpr int kGiveUpTicks = 1500;  // 45 s
  std::deque<Step> steps_;
  bool busy_ = false;
  int idleTicks_ = 0;
  wxTimer timer_;
};

// A message box of the program is up, holding the focus.
bool messageUp() {
  auto* dialog = focusedWindow<ConfirmDialog>();
  return dialog && dialog->IsModal();
}

// The copy dialog is up and its path field holds the focus.
bool copyDialogUp() {
  auto* dialog = focusedWindow<CopyDialog>();
  return dialog && dialog->IsModal() && wxWindow::FindFocus() == dialog->pathField();
}

class CopyCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Insert marks and steps on, whatever the system's habit.
    selectionMode = SelectionMode::Classic;
    base = fs::path(toFileName(home())) / "copying";
    fs::remove_all(base);
    src = base / "src";
    dst = base / "dst";
    ref = base / "ref";
  }
  void TearDown() override {
    closeLog();
    CommandTest::TearDown();
    selectionMode = SelectionMode::System;
    fs::remove_all(base);
  }

  // Each case works in folders of its own: a panel sent back to a folder it already shows
  // could still be catching up with the files the last case removed.
  void freshPlace() {
    const fs::path place = base / ("case" + std::to_string(++cases_));
    src = place / "src";
    dst = place / "dst";
    ref = place / "ref";
  }

  // A small tree with modes and times of its own, a link and a nested folder.
  void makeTrees() {
    freshPlace();
    fs::create_directories(dst);
    write(src / "one.txt", "first file\n", 1577934000);
    write(src / "two.bin", std::string(70000, 'b'), 1577935000);
    write(src / "untouched.txt", "stays\n", 1577936000);
    write(src / "folder/inner.txt", "inner\n", 1577937000);
    write(src / "folder/deeper/leaf.txt", std::string(5000, 'l'), 1577938000);
    fs::create_symlink("inner.txt", src / "folder/link");
    ::chmod((src / "one.txt").c_str(), 0640);
    ::chmod((src / "two.bin").c_str(), 0755);
    ::chmod((src / "folder/deeper").c_str(), 0700);
    ::chmod((src / "folder").c_str(), 0750);
    setTime(src / "folder/deeper", 1577939000, 123456789);
    setTime(src / "folder", 1577940000);
    // The reference a move is compared with.
    ASSERT_EQ(run({"cp", "-a", src.string(), ref.string()}), 0);
  }

  void showBoth() {
    ASSERT_TRUE(test::showDirectory(*panels().panelAt(0), fromFileName(src.string())));
    ASSERT_TRUE(test::showDirectory(*panels().panelAt(1), fromFileName(dst.string())));
    activateLeft();
  }

  // Presses key and lets the script answer the dialogs it opens; then waits until no
  // operation runs any more.
  void command(int key, int modifiers = wxMOD_NONE) {
    pressKey(key, modifiers);
    ASSERT_TRUE(test::waitFor([&] { return script.finished(); }, std::chrono::seconds(60)));
    ASSERT_FALSE(script.gaveUp()) << "a step of the script never came";
    ASSERT_TRUE(test::waitFor([&] { return idle(); }, std::chrono::seconds(60)));
  }

  bool idle() {
    if (OperationState::runningCount.load() != 0) return false;
    for (int i = 0; i < panels().panelCount(); ++i) {
      if (panels().panelAt(i)->jobs().busy()) return false;
    }
    return true;
  }

  // In the copy dialog: replace the path with typed text (nothing typed keeps it), then Enter.
  void acceptCopyDialog(const std::string& typed = {}) {
    script.then(copyDialogUp, [typed] {
      if (!typed.empty()) {
        // The field takes the path as typing would (its check runs on the change).
        auto* dialog = focusedWindow<CopyDialog>();
        dialog->pathField()->SetValue(fromFileName(typed));
        test::waitFor([&] {
          return dialog->pathField()->validity() == PathValidity::Valid ||
                 dialog->pathField()->validity() == PathValidity::Caution;
        });
      }
      pressKey(WXK_RETURN);
    });
  }

  // Answers the next message box with the button that many places right of the default one.
  void answerMessage(int rightOfDefault, wxString* text = nullptr) {
    script.then(messageUp, [rightOfDefault, text] {
      if (text) *text = test::labelText(focusedWindow<ConfirmDialog>());
      for (int i = 0; i < rightOfDefault; ++i) pressKey(WXK_RIGHT);
      pressKey(WXK_RETURN);
    });
  }

  wxString logText() {
    OperationLogWindow* window = frame->windows().find<OperationLogWindow>();
    return window && window->textView() ? window->textView()->GetText() : wxString();
  }

  void closeLog() {
    if (frame && frame->windows().find<OperationLogWindow>()) {
      frame->windows().find<OperationLogWindow>()->Close(true);
      test::waitFor([&] { return frame->windows().find<OperationLogWindow>() == nullptr; });
    }
  }

  wxString path(const fs::path& p) { return fromFileName(p.string()); }

  fs::path base, src, dst, ref;
  int cases_ = 0;
  Script script;
};

// F5 and F6 of the cursor file and of marked files and folders into the other panel: the copy
// is the source's twin; a move takes away exactly what it copied.
TEST_F(CopyCommandTest, F5AndF6IntoTheOtherPanel) {
  open();
  struct Case {
    const char* what;
    int key;
    std::vector<wxString> marked;  // empty: the cursor entry
    wxString cursor;
  };
  const Case cases[] = {
      {"F5 of the cursor file", WXK_F5, {}, "one.txt"},
      {"F5 of marked files and folders", WXK_F5, {"one.txt", "folder", "two.bin"}, ""},
      {"F6 of the cursor file", WXK_F6, {}, "two.bin"},
      {"F6 of marked files and folders", WXK_F6, {"folder", "one.txt"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeTrees();
    showBoth();
    std::vector<wxString> items = c.marked;
    if (items.empty()) {
      cursorOn(c.cursor);
      items = {c.cursor};
    } else {
      mark(c.marked);
    }
    acceptCopyDialog();
    command(c.key);
    const bool move = c.key == WXK_F6;
    for (const wxString& name : items) {
      const std::string n = toFileName(name);
      EXPECT_EQ(treeDifference(ref / n, dst / n), "");
      EXPECT_EQ(fs::exists(fs::symlink_status(src / n)), !move) << n;
    }
    // Nothing else moved or appeared.
    EXPECT_EQ(namesIn(dst).size(), items.size());
    EXPECT_EQ(treeDifference(ref / "untouched.txt", src / "untouched.txt"), "");
    closeLog();
  }
}

// A typed path: marked items into an existing folder, and one folder copied under a new name
// that does not exist yet.
TEST_F(CopyCommandTest, F5IntoATypedPath) {
  open();
  makeTrees();
  fs::create_directories(dst / "sub");
  showBoth();
  mark({"one.txt", "folder"});
  acceptCopyDialog((dst / "sub").string());
  command(WXK_F5);
  EXPECT_EQ(treeDifference(ref / "one.txt", dst / "sub/one.txt"), "");
  EXPECT_EQ(treeDifference(ref / "folder", dst / "sub/folder"), "");

  left()->marks().clear();
  cursorOn("folder");
  acceptCopyDialog((dst / "sub/renamed").string());
  command(WXK_F5);
  EXPECT_EQ(treeDifference(ref / "folder", dst / "sub/renamed"), "");
  EXPECT_EQ(namesIn(dst / "sub"), (std::set<std::string>{"one.txt", "folder", "renamed"}));
}

// Across two file systems: the destination is a RAM file system of its own; a move there is a
// copy and then a removal of what was copied.
TEST_F(CopyCommandTest, F5AndF6OntoAnotherFileSystem) {
  open();
  makeTrees();
  test::TestMount other(test::TestMount::Kind::Tmpfs, dst.string(), "size=16m");
  if (!other.mounted()) GTEST_SKIP() << "no private mounts here";
  struct stat a {
  }, b{};
  ASSERT_EQ(::stat(src.c_str(), &a), 0);
  ASSERT_EQ(::stat(dst.c_str(), &b), 0);
  ASSERT_NE(a.st_dev, b.st_dev);
  showBoth();

  mark({"one.txt", "folder"});
  acceptCopyDialog();
  command(WXK_F5);
  EXPECT_EQ(treeDifference(ref / "one.txt", dst / "one.txt"), "");
  EXPECT_EQ(treeDifference(ref / "folder", dst / "folder"), "");
  EXPECT_EQ(treeDifference(ref / "folder", src / "folder"), "");
  closeLog();

  // The move goes to a folder of its own on the other file system.
  fs::create_directories(dst / "moved");
  left()->marks().clear();
  mark({"folder", "two.bin"});
  acceptCopyDialog((dst / "moved").string());
  command(WXK_F6);
  EXPECT_EQ(treeDifference(ref / "folder", dst / "moved/folder"), "");
  EXPECT_EQ(treeDifference(ref / "two.bin", dst / "moved/two.bin"), "");
  EXPECT_FALSE(fs::exists(src / "folder"));
  EXPECT_FALSE(fs::exists(src / "two.bin"));
  EXPECT_EQ(namesIn(src), (std::set<std::string>{"one.txt", "untouched.txt"}));
}

// Members of an archive shown in a panel are extracted as the files they were made from.
TEST_F(CopyCommandTest, F5OutOfAnArchiveShownInAPanel) {
  open();
  makeTrees();
  ASSERT_EQ(
      run({"tar", "-C", src.string(), "-cf", (base / "pack.tar").string(), "one.txt", "folder"}),
      0);
  ASSERT_TRUE(test::showDirectory(*left(), path(base)));
  ASSERT_TRUE(test::showDirectory(*panels().panelAt(1), path(dst)));
  activateLeft();
  cursorOn("pack.tar");
  pressKey(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] {
    return left()->archives().model() != nullptr && !left()->archives().isOpening() &&
           !left()->isLoading();
  }));
  mark({"folder", "one.txt"});
  acceptCopyDialog();
  command(WXK_F5);
  // A tar keeps whole seconds only.
  EXPECT_EQ(treeDifference(ref / "one.txt", dst / "one.txt", false), "");
  EXPECT_EQ(treeDifference(ref / "folder", dst / "folder", false), "");
  EXPECT_EQ(namesIn(dst), (std::set<std::string>{"one.txt", "folder"}));
}

// Each refusal shows its exact message and starts nothing: no job, no log, nothing changed.
TEST_F(CopyCommandTest, RefusedAnswersShowTheirMessageAndStartNothing) {
  open();
  makeTrees();
  fs::create_hard_link(src / "one.txt", src / "hard.txt");
  showBoth();
  const std::string s = src.string();
  struct Case {
    const char* what;
    int key;
    std::vector<wxString> marked;
    wxString cursor;
    std::string typed;
    std::string message;
  };
  const Case cases[] = {
      {"a folder into a folder inside it",
       WXK_F5,
       {},
       "folder",
       s + "/folder/deeper",
       s + "/folder cannot be copied into a folder inside itself."},
      {"moved into itself, after a file that passes",
       WXK_F6,
       {"one.txt", "folder"},
       "",
       s + "/folder",
       s + "/folder cannot be moved into a folder inside itself."},
      {"into the folder they are in",
       WXK_F5,
       {"one.txt", "two.bin"},
       "",
       s,
       s + "/one.txt is already there."},
      {"a new name that is another link of the same file",
       WXK_F5,
       {},
       "one.txt",
       s + "/hard.txt",
       s + "/one.txt and " + s + "/hard.txt are the same file."},
      {"a folder over a file",
       WXK_F5,
       {},
       "folder",
       s + "/untouched.txt",
       s + "/untouched.txt already exists, and a folder cannot be copied over it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    left()->marks().clear();
    if (c.marked.empty()) {
      cursorOn(c.cursor);
    } else {
      mark(c.marked);
    }
    const std::set<std::string> before = namesIn(src);
    wxString message;
    acceptCopyDialog(c.typed);
    answerMessage(0, &message);
    command(c.key);
    // The message box wraps long lines; the text is the same.
    message.Replace("\n", " ");
    EXPECT_EQ(message.utf8_string(), c.message);
    EXPECT_EQ(frame->windows().find<OperationLogWindow>(), nullptr) << "no operation ran";
    EXPECT_EQ(namesIn(src), before);
    EXPECT_EQ(treeDifference(ref / "folder", src / "folder"), "");
    EXPECT_TRUE(namesIn(dst).empty());
    ASSERT_TRUE(test::waitFor([&] { return focusedIndex() == 0; }));
  }
}

// The entry chosen for F6 goes away while the dialog is open, and the panel's cursor lands on
// another one: the command moves only what the dialog was asked about, never the neighbour.
TEST_F(CopyCommandTest, AnEntryGoneDuringTheDialogIsNotReplacedByItsNeighbour) {
  open();
  makeTrees();
  showBoth();
  cursorOn("two.bin");
  script.then(copyDialogUp, [&] {
    fs::remove(src / "two.bin");
    test::waitFor([&] { return left()->rowOfName("two.bin") < 0; });
    pressKey(WXK_RETURN);
  });
  command(WXK_F6);
  EXPECT_EQ(namesIn(src), (std::set<std::string>{"folder", "one.txt", "untouched.txt"}));
  EXPECT_TRUE(namesIn(dst).empty());
}

// Every answer to an existing target, from the dialog's policy or the question.
TEST_F(CopyCommandTest, EachCollisionAnswerDoesWhatItSays) {
  open();
  // Overwrite, Overwrite All, Skip, Skip All, Cancel: places right of the default button.
  enum { Overwrite = 0, OverwriteAll = 1, Skip = 2, SkipAll = 3, Cancel = 4 };
  struct Case {
    const char* what;
    int policy;  // the dialog's radio button, 0 asks
    std::vector<int> answers;
    const char* a;  // what a.txt and b.txt hold afterwards
    const char* b;
  };
  const Case cases[] = {
      {"overwrite, then skip", 0, {Overwrite, Skip}, "new-a", "old-b"},
      {"skip, then overwrite", 0, {Skip, Overwrite}, "old-a", "new-b"},
      {"overwrite all asks once", 0, {OverwriteAll}, "new-a", "new-b"},
      {"skip all asks once", 0, {SkipAll}, "old-a", "old-b"},
      {"cancel keeps both and ends the copy", 0, {Cancel}, "old-a", "old-b"},
      {"the skip policy asks nothing", 1, {}, "old-a", "old-b"},
      {"the overwrite policy asks nothing", 2, {}, "new-a", "new-b"},
      // a is newer than its target, b older; both the same size.
      {"newer or a different size", 3, {}, "new-a", "old-b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshPlace();
    write(src / "a.txt", "new-a", 1700000000);
    write(src / "b.txt", "new-b", 1500000000);
    write(dst / "a.txt", "old-a", 1600000000);
    write(dst / "b.txt", "old-b", 1600000000);
    showBoth();
    mark({"a.txt", "b.txt"});
    script.then(copyDialogUp, [policy = c.policy] {
      auto* dialog = focusedWindow<CopyDialog>();
      if (policy != 0) {
        clickOn(dialog->policyButton(policy));
        test::waitFor([&] { return dialog->policyButton(policy)->GetValue(); });
        dialog->pathField()->SetFocus();
        test::waitFor([&] { return wxWindow::FindFocus() == dialog->pathField(); });
      }
      pressKey(WXK_RETURN);
    });
    int asked = 0;
    for (const int answer : c.answers) {
      script.then(messageUp, [answer, &asked] {
        ++asked;
        for (int i = 0; i < answer; ++i) pressKey(WXK_RIGHT);
        pressKey(WXK_RETURN);
      });
    }
    command(WXK_F5);
    EXPECT_EQ(asked, static_cast<int>(c.answers.size()));
    EXPECT_EQ(contentsOf(dst / "a.txt"), c.a);
    EXPECT_EQ(contentsOf(dst / "b.txt"), c.b);
    EXPECT_EQ(namesIn(dst), (std::set<std::string>{"a.txt", "b.txt"})) << "no temporary is left";
    // No further question came after the last answer.
    EXPECT_FALSE(messageUp());
    closeLog();
  }
}

// The copy and move dialogs are named in the window list and draw OK as the button Enter
// presses from the start. Esc on the overwrite question ends the operation: the report says it
// was cancelled, counts the item as not done rather than skipped, and speaks of one "item".
TEST_F(CopyCommandTest, EscOnTheOverwriteQuestionIsReportedAsACancel) {
  open();
  struct Case {
    const char* what;
    int key;
    const char* title;
    const char* summary;
  };
  const Case cases[] = {
      {"copy", WXK_F5, "Copy", "Copied 0 of 1 item. Cancelled before finishing."},
      // On the same file system a move renames, which asks on a path of its own.
      {"move", WXK_F6, "Move", "Moved 0 of 1 item. Cancelled before finishing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshPlace();
    write(src / "a.txt", "new-a", 1700000000);
    write(dst / "a.txt", "old-a", 1600000000);
    showBoth();
    cursorOn("a.txt");
    std::string title;
    bool okDrawnAsDefault = false;
    script.then(copyDialogUp, [&] {
      auto* dialog = focusedWindow<CopyDialog>();
      title = test::serverTitle(dialog);
      okDrawnAsDefault =
          test::drawnAsDefault(wxDynamicCast(dialog->FindWindow(wxID_OK), wxButton),
                               wxDynamicCast(dialog->FindWindow(wxID_CANCEL), wxButton));
      pressKey(WXK_RETURN);
    });
    wxString question;
    script.then(messageUp, [&] {
      question = test::labelText(focusedWindow<ConfirmDialog>());
      pressKey(WXK_ESCAPE);
    });
    command(c.key);
    EXPECT_EQ(title, c.title);
    EXPECT_TRUE(okDrawnAsDefault);
    EXPECT_TRUE(question.Contains("already exists")) << question;
    EXPECT_EQ(contentsOf(dst / "a.txt"), "old-a");
    EXPECT_EQ(contentsOf(src / "a.txt"), "new-a");
    ASSERT_TRUE(test::waitFor([&] { return !logText().empty(); }));
    EXPECT_TRUE(logText().Contains(c.summary)) << logText();
    EXPECT_FALSE(logText().Contains("skipped")) << logText();
    closeLog();
  }
}

// Cancel in the progress dialog while a file is being written over an old one: the temporary
// goes and the old file stays as it was.
TEST_F(CopyCommandTest, CancelMidCopyKeepsTheOldTargetAndLeavesNoTemporary) {
  open();
  fs::remove_all(base);
  fs::create_directories(src);
  {
    std::ofstream big(src / "big.bin", std::ios::binary);
    const std::string block(1 << 20, 'x');
    // Large enough that the copy is still writing when the pause lands.
    for (int i = 0; i < 2048; ++i) big << block;
  }
  write(dst / "big.bin", "old contents", 1600000000);
  showBoth();
  cursorOn("big.bin");
  acceptCopyDialog();
  // The question holds the job until the answer; the progress dialog shows when it is given.
  answerMessage(0);
  bool sawTemporary = false;
  script.then(
      [] {
        auto* progress = shownWindow<OperationProgressDialog>();
        return progress && progress->pauseControl()->IsEnabled();
      },
      [] { clickOn(shownWindow<OperationProgressDialog>()->pauseControl()); });
  script.then([&] { return namesIn(dst).size() == 2; },
              [&] {
                sawTemporary = true;
                clickOn(shownWindow<OperationProgressDialog>()->cancelControl());
              });
  command(WXK_F5);
  EXPECT_TRUE(sawTemporary) << "the copy was caught while it wrote beside the target";
  EXPECT_EQ(namesIn(dst), std::set<std::string>{"big.bin"});
  ASSERT_EQ(fs::file_size(dst / "big.bin"), 12u);
  EXPECT_EQ(contentsOf(dst / "big.bin"), "old contents");
  EXPECT_NE(logText().Find("Cancelled before finishing."), wxNOT_FOUND);
}

// A full file system stops a move with the system's message; every file is still whole in one
// place or the other.
TEST_F(CopyCommandTest, AFullFileSystemStopsTheMoveAndLosesNothing) {
  open();
  fs::remove_all(base);
  for (int i = 0; i < 6; ++i)
    write(src / "data" / ("part" + std::to_string(i)), std::string(300000, char('a' + i)));
  ASSERT_EQ(run({"cp", "-a", src.string(), ref.string()}), 0);
  fs::create_directories(dst);
  test::TestMount tiny(test::TestMount::Kind::Tmpfs, dst.string(), "size=1m");
  if (!tiny.mounted()) GTEST_SKIP() << "no private mounts here";
  showBoth();
  cursorOn("data");
  acceptCopyDialog();
  command(WXK_F6);
  EXPECT_NE(logText().Find("Stopped: No space left on device"), wxNOT_FOUND) << logText();
  for (int i = 0; i < 6; ++i) {
    const std::string name = "data/part" + std::to_string(i);
    const bool atSource = fs::exists(src / name);
    const bool atTarget = fs::exists(dst / name);
    EXPECT_TRUE(atSource || atTarget) << name;
    if (atSource) {
      EXPECT_EQ(contentsOf(src / name), contentsOf(ref / name));
    }
    if (atTarget) {
      EXPECT_EQ(contentsOf(dst / name), contentsOf(ref / name));
    }
  }
  // At most three of the six parts fit; the rest stay whole where they were (which go first
  // follows the order the file system lists them in).
  int stayed = 0;
  for (int i = 0; i < 6; ++i) stayed += fs::exists(src / "data" / ("part" + std::to_string(i)));
  EXPECT_GE(stayed, 3) << "what was not copied stays";
}

// As an unprivileged user, folders that cannot be read are asked about through the permission
// dialog; each answer does what it says.
TEST_F(CopyCommandTest, EachPermissionAnswerDoesWhatItSays) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become the unprivileged user";
  open();
  struct Case {
    const char* what;
    std::vector<int> keys;  // the answer keys, one per question
    bool firstCopied;       // the folder asked about first
    bool secondCopied;
  };
  const Case cases[] = {
      {"yes, then no", {'Y', 'N'}, true, false},     {"no, then yes", {'N', 'Y'}, false, true},
      {"yes to all asks once", {'A'}, true, true},   {"no to all asks once", {'T'}, false, false},
      {"cancel ends the copy", {'C'}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir place;
    place.openToEveryone();
    const fs::path from = fs::path(place.path()) / "src";
    const fs::path to = fs::path(place.path()) / "dst";
    write(from / "top/first/inside.txt", "1");
    write(from / "top/second/inside.txt", "2");
    fs::create_directories(to);
    ASSERT_EQ(run({"chown", "-R", "65534:65534", place.path()}), 0);
    ::chmod((from / "top/first").c_str(), 0);
    ::chmod((from / "top/second").c_str(), 0);
    ASSERT_TRUE(test::showDirectory(*left(), path(from)));
    ASSERT_TRUE(test::showDirectory(*panels().panelAt(1), path(to)));
    activateLeft();
    cursorOn("top");

    ASSERT_EQ(::setegid(65534), 0);
    ASSERT_EQ(::seteuid(65534), 0);
    acceptCopyDialog();
    int asked = 0;
    wxString askedFirst;
    for (const int key : c.keys) {
      script.then(
          [] {
            auto* dialog = focusedWindow<PermissionFixDialog>();
            return dialog && dialog->IsModal();
          },
          [key, &asked, &askedFirst] {
            if (++asked == 1)
              askedFirst = focusedWindow<PermissionFixDialog>()->pathControl()->GetValue();
            pressKey(key);
          });
    }
    command(WXK_F5);
    ASSERT_EQ(::seteuid(0), 0);
    ASSERT_EQ(::setegid(0), 0);

    EXPECT_EQ(asked, static_cast<int>(c.keys.size()));
    // The folders are asked about in the order the file system lists them.
    const bool secondFirst = askedFirst.Contains("top/second");
    EXPECT_EQ(fs::exists(to / "top/first/inside.txt"),
              secondFirst ? c.secondCopied : c.firstCopied);
    EXPECT_EQ(fs::exists(to / "top/second/inside.txt"),
              secondFirst ? c.firstCopied : c.secondCopied);
    closeLog();
    activateLeft();
  }
}

}  // namespace
}  // namespace tsl
