// Delete driven as a user does it in the real main window: marks set with Insert, F8, Delete or
// Shift+Delete, the confirmation and the questions answered with keys. What went is looked for
// in the Trash (with the original paths its records name), what stayed is checked with lstat.
#include "app/command_fixture.h"
#include "core/operation_state.h"
#include "core/preferences.h"
#include "ops/delete_confirm_dialog.h"
#include "ops/operation_log_window.h"
#include "ops/permission_fix_dialog.h"
#include "support/dialog_look.h"
#include "support/key_script.h"
#include "support/obey_mode_bits.h"
#include "support/own_mounts.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"
#include "views/listing_view.h"

#include <wx/button.h>
#include <wx/stc/stc.h>

#include <fmt/format.h>

#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tsl {
namespace {

// A small RAM file system at a folder made for it.
struct DeleteTmpfs : test::TestMount {
  explicit DeleteTmpfs(const fs::path& at)
      : TestMount(Kind::Tmpfs, (fs::create_directories(at), at.string()), "size=4m,mode=0755") {}
};

bool deleteEntryExists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

void deleteWrite(const fs::path& file, const std::string& text, mode_t mode = 0644) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  ::chmod(file.c_str(), mode);
}

// The delete confirmation on screen, or null.
DeleteConfirmDialog* shownConfirmation() {
  for (wxWindow* window : wxTopLevelWindows) {
    if (auto* dialog = dynamic_cast<DeleteConfirmDialog*>(window); dialog && dialog->IsShown())
      return dialog;
  }
  return nullptr;
}

int confirmationCount() {
  int count = 0;
  for (wxWindow* window : wxTopLevelWindows)
    if (dynamic_cast<DeleteConfirmDialog*>(window)) ++count;
  return count;
}

// The entry the freedesktop Trash keeps for an original path: the info record whose Path names
// it, and the file beside it. Empty when the Trash holds none.
fs::path trashedAs(const fs::path& original) {
  const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
  if (!fs::is_directory(trash / "info")) return {};
  // The record keeps the path URL-escaped: bytes outside the unreserved set as %XX.
  std::string escaped;
  for (unsigned char c : original.string()) {
    if (std::isalnum(c) ||
        std::string_view("-._~/").find(static_cast<char>(c)) != std::string_view::npos) {
      escaped += static_cast<char>(c);
    } else {
      escaped += fmt::format("%{:02X}", c);
    }
  }
  for (const auto& entry : fs::directory_iterator(trash / "info")) {
    const std::string text = test::readFile(entry.path().string());
    if (text.find("[Trash Info]\nPath=" + escaped + "\n") == std::string::npos) continue;
    const std::string name = entry.path().filename().string();
    return trash / "files" / name.substr(0, name.size() - std::string(".trashinfo").size());
  }
  return {};
}

// Answers every permission question with a key, from a timer, so that the answer also comes
// while a modal loop of its own runs; it remembers what each question said and whose child it
// was.
class DeletePermissionAnswerer {
 public:
  explicit DeletePermissionAnswerer(int key) : key_(key) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (busy_) return;
      auto* dialog = test::focusedModal<PermissionFixDialog>();
      if (!dialog || dialog == last_) return;
      busy_ = true;
      last_ = dialog;
      texts.push_back(test::labelText(dialog));
      parents.push_back(dialog->GetParent());
      if (beforeAnswer) beforeAnswer();
      test::pressKey(key_);
      busy_ = false;
    });
    timer_.Start(30);
  }
  std::vector<wxString> texts;
  std::vector<wxWindow*> parents;
  std::function<void()> beforeAnswer;

 private:
  int key_;
  bool busy_ = false;
  wxWindow* last_ = nullptr;
  wxTimer timer_;
};

class DeleteCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    selectionMode = SelectionMode::Classic;
    deleteToTrash = true;
    base = fs::path(toFileName(home())) / "deleting";
    fs::remove_all(base);
  }
  void TearDown() override {
    if (DeleteConfirmDialog* dialog = shownConfirmation()) dialog->Destroy();
    closeLog();
    CommandTest::TearDown();
    selectionMode = SelectionMode::System;
    deleteToTrash = true;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(base, ignored))
      ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    fs::remove_all(base, ignored);
  }

  // Each case works in a folder of its own, named after its test so that the Trash records of
  // one test never stand for another's.
  fs::path freshPlace() {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path place = base / (test + "-" + std::to_string(++cases_));
    fs::create_directories(place);
    return place;
  }

  void showLeft(const fs::path& dir) {
    ASSERT_TRUE(test::showDirectory(*left(), path(dir)));
    activateLeft();
  }

  // Names here are file-system bytes, which need not be UTF-8.
  void cursorOn(const std::string& name) {
    const int row = left()->rowOfName(fromFileName(name));
    ASSERT_GE(row, 0) << name;
    left()->listingView()->setCursorIndex(row);
  }

  // Marks the names with Insert, as the user does.
  void mark(const std::vector<std::string>& names) {
    const auto markCount = [&] {
      const MarkedSet set = left()->queries().markedSet();
      return set.fromCursor ? size_t{0} : set.items.size();
    };
    size_t marked = markCount();
    for (const std::string& name : names) {
      cursorOn(name);
      test::typeKey(WXK_INSERT);
      ++marked;
      ASSERT_TRUE(test::waitFor([&] { return markCount() == marked; })) << name;
    }
  }

  // The confirmation is up, holds the keyboard focus and has finished counting.
  bool confirmationReady() {
    return test::waitFor([] {
      DeleteConfirmDialog* dialog = shownConfirmation();
      if (!dialog) return false;
      // A question over it keeps the focus until it is answered.
      for (wxWindow* window : wxTopLevelWindows) {
        if (auto* modal = dynamic_cast<wxDialog*>(window); modal && modal->IsModal()) return false;
      }
      if (!dialog->IsActive()) {
        dialog->Raise();
        return false;
      }
      wxWindow* focus = wxWindow::FindFocus();
      return focus && wxGetTopLevelParent(focus) == dialog && !dialog->counting();
    });
  }

  // Answers the confirmation with key and waits until the operation it started has ended.
  void answerConfirmation(int key) {
    ASSERT_TRUE(confirmationReady());
    test::typeKey(key);
    ASSERT_TRUE(test::waitFor([] { return confirmationCount() == 0; }));
    ASSERT_TRUE(test::waitFor([&] { return idle(); }, std::chrono::seconds(60)));
  }

  bool idle() {
    if (OperationState::runningCount.load() != 0) return false;
    for (int i = 0; i < panels().panelCount(); ++i) {
      if (panels().panelAt(i)->jobs().busy()) return false;
    }
    return true;
  }

  // A refused key leaves no trace of its own: the Down pressed after it shows that it was
  // handled, since keys are handled in order.
  void pressAndSettle(int key, int modifiers = wxMOD_NONE) {
    const int before = left()->listingView()->cursorIndex();
    test::typeKey(key, modifiers);
    test::typeKey(WXK_DOWN);
    ASSERT_TRUE(test::waitFor([&] { return left()->listingView()->cursorIndex() != before; }));
  }

  wxString logText() {
    OperationLogWindow* window = frame->windows().find<OperationLogWindow>();
    return window && window->textView() ? window->textView()->GetText() : wxString();
  }
  bool logShows(const wxString& text) {
    return test::waitFor([&] { return logText().Contains(text); });
  }

  void closeLog() {
    if (frame && frame->windows().find<OperationLogWindow>()) {
      frame->windows().find<OperationLogWindow>()->Close(true);
      test::waitFor([&] { return frame->windows().find<OperationLogWindow>() == nullptr; });
    }
  }

  fs::path base;
  int cases_ = 0;
};

// F8 moves files, a folder, a link and a name that is not UTF-8 to the Trash; each is found
// there with its original path recorded, and a link's target stays where it was.
TEST_F(DeleteCommandTest, F8MovesEveryKindOfEntryToTheTrash) {
  open();
  const fs::path place = freshPlace();
  deleteWrite(place / "plain.txt", "plain");
  deleteWrite(place / "folder/inner/leaf.txt", "leaf");
  deleteWrite(place / "odd-\xff-name", "odd");
  deleteWrite(place / "target/kept.txt", "kept");
  fs::create_directory_symlink("target", place / "link-to-folder");
  deleteWrite(place / "stays.txt", "stays");
  showLeft(place);
  const std::vector<std::string> names{"plain.txt", "folder", "odd-\xff-name", "link-to-folder"};
  mark(names);
  test::typeKey(WXK_F8);
  ASSERT_TRUE(confirmationReady());
  // Without the preference for permanent deletes, the Trash button starts focused.
  DeleteConfirmDialog* dialog = shownConfirmation();
  EXPECT_EQ(dialog->buttonList()[dialog->currentButton()], dialog->moveButton());
  EXPECT_EQ(dialog->questionLabel()->GetLabelText(), "Delete 4 items?");
  answerConfirmation(WXK_RETURN);

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(deleteEntryExists(place / name));
    const fs::path trashed = trashedAs(place / name);
    ASSERT_FALSE(trashed.empty()) << "no Trash record names the original path";
    EXPECT_TRUE(deleteEntryExists(trashed));
  }
  EXPECT_EQ(test::readFile(trashedAs(place / "folder") / "inner/leaf.txt"), "leaf");
  EXPECT_EQ(test::readFile(trashedAs(place / "odd-\xff-name")), "odd");
  EXPECT_TRUE(fs::is_symlink(trashedAs(place / "link-to-folder")));
  EXPECT_EQ(test::readFile(place / "target/kept.txt"), "kept");
  EXPECT_EQ(test::readFile(place / "stays.txt"), "stays");
  // Everything went: nothing to show in a log.
  EXPECT_EQ(frame->windows().find<OperationLogWindow>(), nullptr);
  // The panel no longer lists what went.
  EXPECT_TRUE(test::waitFor([&] { return left()->rowOfName("plain.txt") < 0; }));
}

// Shift+Delete removes a tree whose files and folders are read-only: the question about the
// blocking folders comes once, says "delete", and "Yes to all" lets the whole tree go.
TEST_F(DeleteCommandTest, ShiftDeleteRemovesAReadOnlyTreeAfterOneQuestion) {
  open();
  const fs::path place = freshPlace();
  deleteWrite(place / "tree/a.txt", "aaaa", 0444);
  deleteWrite(place / "tree/sub/b.txt", "bb", 0444);
  deleteWrite(place / "tree/sub/deeper/c.txt", "c", 0400);
  deleteWrite(place / "beside.txt", "beside");
  ::chmod((place / "tree/sub/deeper").c_str(), 0555);
  ::chmod((place / "tree/sub").c_str(), 0555);
  ::chmod((place / "tree").c_str(), 0555);
  showLeft(place);
  cursorOn("tree");

  DeletePermissionAnswerer answers('a');
  {
    test::ObeyModeBits modeBits;
    test::typeKey(WXK_DELETE, wxMOD_SHIFT);
    ASSERT_TRUE(confirmationReady());
    DeleteConfirmDialog* dialog = shownConfirmation();
    EXPECT_EQ(dialog->buttonList()[dialog->currentButton()], dialog->deleteButton());
    EXPECT_EQ(dialog->countsLabel()->GetLabelText(), "3 files and 3 directories, 7 bytes.");
    answerConfirmation(WXK_RETURN);
  }
  EXPECT_FALSE(deleteEntryExists(place / "tree"));
  EXPECT_EQ(test::readFile(place / "beside.txt"), "beside");
  ASSERT_EQ(answers.texts.size(), 1u);
  EXPECT_TRUE(answers.texts[0].Contains("delete")) << answers.texts[0];
  EXPECT_EQ(answers.parents[0], frame);
  // The permission changes are logged, so the log shows with the summary.
  ASSERT_TRUE(logShows("Deleted 6 entries (7 bytes)."));
  EXPECT_EQ(frame->windows().find<OperationLogWindow>()->saveName(), "delete-log.txt");
  EXPECT_EQ(frame->windows().find<OperationLogWindow>()->saveDirectory(), path(place));
}

// A folder the count cannot read is asked about over the confirmation; answered No, it stays
// with what it holds, and both the confirmation and the summary say so.
TEST_F(DeleteCommandTest, UnreadableFolderIsAskedAboutAndKept) {
  open();
  const fs::path place = freshPlace();
  deleteWrite(place / "tree/free.txt", "free");
  deleteWrite(place / "tree/locked/inside.txt", "inside");
  ::chmod((place / "tree/locked").c_str(), 0);
  showLeft(place);
  cursorOn("tree");

  DeletePermissionAnswerer answers('n');
  wxWindow* confirmation = nullptr;
  {
    test::ObeyModeBits modeBits;
    test::typeKey(WXK_F8);
    ASSERT_TRUE(confirmationReady());
    confirmation = shownConfirmation();
    EXPECT_EQ(shownConfirmation()->warningsLabel()->GetLabelText(),
              "1 directory could not be read, so nothing inside it will be deleted.");
    answerConfirmation('d');
  }
  ASSERT_GE(answers.parents.size(), 1u);
  EXPECT_EQ(answers.parents[0], confirmation);
  EXPECT_FALSE(deleteEntryExists(place / "tree/free.txt"));
  ::chmod((place / "tree/locked").c_str(), 0755);
  EXPECT_EQ(test::readFile(place / "tree/locked/inside.txt"), "inside");
  ASSERT_TRUE(logShows(" 1 directory could not be read, so their contents were not deleted."));
  EXPECT_TRUE(logText().Contains("Deleted 1 entry (4 bytes).")) << logText();
}

// A permanent delete takes a link to a folder as the link alone, and leaves a file system
// mounted inside the tree with everything in it; the confirmation warned about the mount.
TEST_F(DeleteCommandTest, PermanentDeleteLeavesLinkTargetsAndMountsAlone) {
  open();
  const fs::path place = freshPlace();
  deleteWrite(place / "target/kept.txt", "kept");
  fs::create_directory_symlink(place / "target", place / "link");
  deleteWrite(place / "tree/gone.txt", "gone");
  DeleteTmpfs mount(place / "tree/mnt");
  if (!mount.mounted()) GTEST_SKIP() << "no private mounts here";
  deleteWrite(place / "tree/mnt/on-mount.txt", "on mount");
  showLeft(place);
  mark({"link", "tree"});
  test::typeKey(WXK_DELETE, wxMOD_SHIFT);
  ASSERT_TRUE(confirmationReady());
  EXPECT_EQ(toUtf8(shownConfirmation()->warningsLabel()->GetLabelText()),
            "1 mounted filesystem inside this selection:\n  " + (place / "tree/mnt").string());
  answerConfirmation(WXK_RETURN);

  EXPECT_FALSE(deleteEntryExists(place / "link"));
  EXPECT_EQ(test::readFile(place / "target/kept.txt"), "kept");
  EXPECT_FALSE(deleteEntryExists(place / "tree/gone.txt"));
  EXPECT_EQ(test::readFile(place / "tree/mnt/on-mount.txt"), "on mount");
  ASSERT_TRUE(logShows("a different filesystem is mounted here"));
  EXPECT_TRUE(logText().Contains(path(place / "tree/mnt"))) << logText();
}

// On a file system without a usable Trash every item stays where it was, and the log says
// why for each.
TEST_F(DeleteCommandTest, TrashOnAFileSystemWithoutOneLeavesEverything) {
  open();
  const fs::path place = freshPlace();
  DeleteTmpfs mount(place / "ram");
  if (!mount.mounted()) GTEST_SKIP() << "no private mounts here";
  // Not even a per-user trash folder could be made at its top.
  deleteWrite(place / "ram" / (".Trash-" + std::to_string(::geteuid())), "");
  deleteWrite(place / "ram/one.txt", "one");
  deleteWrite(place / "ram/folder/two.txt", "two");
  showLeft(place / "ram");
  mark({"one.txt", "folder"});
  test::typeKey(WXK_F8);
  answerConfirmation('m');

  EXPECT_EQ(test::readFile(place / "ram/one.txt"), "one");
  EXPECT_EQ(test::readFile(place / "ram/folder/two.txt"), "two");
  ASSERT_TRUE(logShows("Moved 0 of 2 items to the Trash."));
  EXPECT_TRUE(logText().Contains("could not be moved to the Trash")) << logText();
  EXPECT_EQ(frame->windows().find<OperationLogWindow>()->saveName(), "trash-log.txt");
}

// What must never be deleted, and a command with nothing to act on, open no confirmation and
// change nothing: the parent row alone beeps, the home folder and a mount point are named in
// a message, and nothing starts while another operation runs.
TEST_F(DeleteCommandTest, RefusalsOpenNoConfirmation) {
  open();
  const fs::path place = freshPlace();
  deleteWrite(place / "a.txt", "a");
  deleteWrite(place / "b.txt", "b");
  DeleteTmpfs mount(place / "mnt");

  // The parent row only.
  showLeft(place);
  left()->listingView()->setCursorIndex(0);
  ASSERT_EQ(left()->queries().markedSet().items.empty() ||
                left()->queries().markedSet().items[0].path.empty(),
            true);
  pressAndSettle(WXK_F8);
  EXPECT_EQ(confirmationCount(), 0);

  // Another operation running.
  OperationState::runningCount.fetch_add(1);
  cursorOn("a.txt");
  pressAndSettle(WXK_DELETE);
  OperationState::runningCount.fetch_sub(1);
  EXPECT_EQ(confirmationCount(), 0);

  // The home folder, and a mount point, each named in a message.
  struct Case {
    fs::path shown;
    std::string name;
    std::string message;
  };
  const fs::path homePath(toFileName(home()));
  std::vector<Case> cases{
      {homePath.parent_path(), homePath.filename().string(),
       "\"" + homePath.string() + "\" is your home directory, so it is never deleted."}};
  if (mount.mounted()) {
    cases.push_back({place, "mnt",
                     "\"" + (place / "mnt").string() +
                         "\" is a mount point, so it is never deleted (unmount it instead)."});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showLeft(c.shown);
    cursorOn(c.name);
    MessageCatcher catcher;
    test::typeKey(WXK_F8);
    ASSERT_TRUE(test::waitFor([&] { return catcher.count == 1; }));
    // The message box wraps long lines.
    wxString shown = catcher.text;
    shown.Replace("\n", " ");
    EXPECT_EQ(toUtf8(shown), c.message);
    EXPECT_EQ(confirmationCount(), 0);
  }
  EXPECT_TRUE(deleteEntryExists(homePath / ".config"));
  EXPECT_TRUE(deleteEntryExists(place / "a.txt"));
  EXPECT_TRUE(deleteEntryExists(place / "b.txt"));
}

// Delete pressed while the confirmation is open only brings it forward, with its own
// selection; an operation started meanwhile makes the answer beep and delete nothing, while
// the sizes the confirmation counted still reach the panel.
TEST_F(DeleteCommandTest, SecondDeleteRaisesTheOpenConfirmation) {
  open();
  const fs::path place = freshPlace();
  deleteWrite(place / "folder/one.txt", "12345");
  deleteWrite(place / "folder/deeper/two.txt", "678");
  deleteWrite(place / "second.txt", "second");
  showLeft(place);
  cursorOn("folder");
  test::typeKey(WXK_F8);
  ASSERT_TRUE(confirmationReady());
  DeleteConfirmDialog* dialog = shownConfirmation();

  // Back to the panel: other entries, and Delete again.
  frame->Raise();
  panels().focusPanel(0);
  ASSERT_TRUE(test::waitFor([&] { return frame->IsActive() && focusedIndex() == 0; }));
  mark({"second.txt"});
  test::typeKey(WXK_DELETE);
  ASSERT_TRUE(confirmationReady());
  EXPECT_EQ(shownConfirmation(), dialog);
  EXPECT_EQ(confirmationCount(), 1);
  EXPECT_EQ(dialog->questionLabel()->GetLabelText(), "Delete 1 item and everything in it?");

  OperationState::runningCount.fetch_add(1);
  test::typeKey('m');
  ASSERT_TRUE(test::waitFor([] { return confirmationCount() == 0; }));
  OperationState::runningCount.fetch_sub(1);
  ASSERT_TRUE(test::waitFor([&] { return idle(); }));
  EXPECT_EQ(test::readFile(place / "folder/one.txt"), "12345");
  EXPECT_TRUE(deleteEntryExists(place / "second.txt"));
  EXPECT_TRUE(trashedAs(place / "folder").empty());

  left()->marks().clear();
  cursorOn("folder");
  const MarkedSet set = left()->queries().markedSet();
  ASSERT_EQ(set.items.size(), 1u);
  EXPECT_TRUE(set.items[0].sizeKnown);
  EXPECT_EQ(set.items[0].measuredBytes, 8u);
  EXPECT_EQ(set.items[0].measuredFiles, 2u);
}

// Which panel each way of giving the command acts in, and which button starts focused and is
// drawn as the default one: F8, Delete and the panel menu follow the preference for permanent
// deletes, Shift+Delete always focuses the permanent one, and F8 with Shift acts in the panel
// beside the active one.
TEST_F(DeleteCommandTest, KeysAndMenuChooseThePanelAndTheFocusedButton) {
  open();
  const fs::path place = freshPlace();
  deleteWrite(place / "left/on-the-left.txt", "l");
  deleteWrite(place / "right/on-the-right.txt", "r");
  Panel* right = panels().panelAt(1);
  ASSERT_TRUE(test::showDirectory(*right, path(place / "right")));
  right->listingView()->setCursorIndex(right->rowOfName("on-the-right.txt"));
  showLeft(place / "left");
  cursorOn("on-the-left.txt");
  int menuId = 0;
  for (const auto& [id, item] : frame->menus().panelOperationItems()) {
    if (item.operation == PanelOperation::Delete && item.layoutIndex == 1) menuId = id;
  }
  ASSERT_NE(menuId, 0);

  struct Case {
    const char* what;
    int key;  // 0: the right panel's menu item
    int modifiers;
    bool toTrash;
    const char* name;
    bool permanentFocused;
  };
  const Case cases[] = {
      {"F8", WXK_F8, wxMOD_NONE, true, "on-the-left.txt", false},
      {"F8, permanent by preference", WXK_F8, wxMOD_NONE, false, "on-the-left.txt", true},
      {"Delete", WXK_DELETE, wxMOD_NONE, true, "on-the-left.txt", false},
      {"Delete, permanent by preference", WXK_DELETE, wxMOD_NONE, false, "on-the-left.txt", true},
      {"Shift+Delete", WXK_DELETE, wxMOD_SHIFT, true, "on-the-left.txt", true},
      {"Shift+F8", WXK_F8, wxMOD_SHIFT, true, "on-the-right.txt", false},
      {"the right panel's menu", 0, wxMOD_NONE, false, "on-the-right.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    deleteToTrash = c.toTrash;
    frame->Raise();
    panels().focusPanel(0);
    ASSERT_TRUE(test::waitFor([&] { return frame->IsActive() && focusedIndex() == 0; }));
    if (c.key == 0) {
      wxCommandEvent event(wxEVT_MENU, menuId);
      frame->GetEventHandler()->ProcessEvent(event);
    } else {
      test::typeKey(c.key, c.modifiers);
    }
    ASSERT_TRUE(confirmationReady());
    DeleteConfirmDialog* dialog = shownConfirmation();
    EXPECT_TRUE(test::labelText(dialog).Contains(c.name)) << test::labelText(dialog);
    wxButton* current = dialog->buttonList()[dialog->currentButton()];
    EXPECT_EQ(current, c.permanentFocused ? dialog->deleteButton() : dialog->moveButton());
    // Named in the window list, and the button Enter presses is drawn so before any key.
    EXPECT_EQ(test::serverTitle(dialog), "Delete");
    wxButton* other =
        current == dialog->moveButton() ? dialog->deleteButton() : dialog->moveButton();
    EXPECT_TRUE(test::drawnAsDefault(current, other));
    test::typeKey(WXK_ESCAPE);
    ASSERT_TRUE(test::waitFor([] { return confirmationCount() == 0; }));
  }
  EXPECT_TRUE(deleteEntryExists(place / "left/on-the-left.txt"));
  EXPECT_TRUE(deleteEntryExists(place / "right/on-the-right.txt"));
}

}  // namespace
}  // namespace tsl
