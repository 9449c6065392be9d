// Link (Shift+F5) and rename (F2, Shift+F6) driven as a user does it in the real main window:
// the cursor put on an entry, the key pressed, the dialog and any question answered with keys;
// the result is read back from the disk with lstat and readlink, and from the panels.
#include "app/command_fixture.h"
#include "ops/link_dialog.h"
#include "ops/rename_dialog.h"
#include "support/key_script.h"
#include "support/own_mounts.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"
#include "ui/path_input.h"
#include "ui/window_helpers.h"
#include "views/listing_view.h"

#include <wx/button.h>
#include <wx/checkbox.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::focusedModal;
using test::KeyScript;

struct stat linkCommandLstat(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) st.st_ino = 0;
  return st;
}

std::string linkCommandReadlink(const fs::path& path) {
  char buffer[4096];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

template <class T>
bool linkCommandFieldFocused() {
  T* dialog = focusedModal<T>();
  return dialog && wxWindow::FindFocus() == dialog->pathField();
}

bool linkCommandMessageUp() { return focusedModal<ConfirmDialog>() != nullptr; }

class LinkRenameCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    base = fs::path(toFileName(home())) / "linking";
    fs::remove_all(base);
    fs::create_directories(base / "here");
    fs::create_directories(base / "there");
    std::ofstream(base / "here" / "target.txt") << "target";
    fs::create_directories(base / "here" / "folder" / "inner");
    fs::create_symlink("nowhere.txt", base / "here" / "dangling");
  }
  void TearDown() override {
    CommandTest::TearDown();
    fs::remove_all(base);
  }

  // The left panel in folder, active, with the cursor on name.
  void cursorOn(const fs::path& folder, const std::string& name) {
    ASSERT_TRUE(test::showDirectory(*left(), path(folder)));
    activateLeft();
    if (name == "..") {
      left()->listingView()->setCursorIndex(0);
      return;
    }
    ASSERT_TRUE(test::waitFor([&] { return left()->rowOfName(fromFileName(name)) >= 0; })) << name;
    left()->listingView()->setCursorIndex(left()->rowOfName(fromFileName(name)));
  }

  // Presses the key with the script answering what it opens, then waits until the script is
  // done and the focus is back in the left panel.
  void command(KeyScript& script, int key, int modifiers = wxMOD_NONE) {
    press(key, modifiers);
    ASSERT_TRUE(test::waitFor([&] { return script.done(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::waitFor([&] { return focusedIndex() == 0; }));
  }

  // The cursor of the left panel reached name (the new entry was revealed).
  bool cursorReached(const std::string& name) {
    return test::waitFor([&] {
      const ContentRef item = left()->queries().cursorContent();
      return item.valid && item.name == fromFileName(name);
    });
  }

  // Retypes the path field of the open dialog T; text is file-system bytes.
  template <class T>
  static void retype(const std::string& text) {
    T* dialog = focusedModal<T>();
    // The field selects its opening text once more after it is shown; that comes first.
    test::pumpEvents();
    dialog->pathField()->SelectAll();
    test::typeKey(WXK_BACK);
    // Typing cannot produce bytes that are not UTF-8; the field takes such a name as pasted.
    dialog->pathField()->WriteText(fromFileName(text));
    test::pumpEvents();
  }

  // The step that waits for the link (or the rename) dialog and retypes its field.
  static KeyScript::Step retypeStep(bool link, const std::string& text,
                                    std::function<void()> then) {
    return {link ? linkCommandFieldFocused<LinkDialog> : linkCommandFieldFocused<RenameDialog>,
            [link, text, then] {
              if (link) {
                retype<LinkDialog>(text);
              } else {
                retype<RenameDialog>(text);
              }
              then();
            }};
  }

  fs::path base;
};

// Shift+F5 on a file, a folder and a link to a missing target: hard links share the inode,
// symbolic ones store the bare name next to their target and the full path elsewhere; the new
// entry is revealed under the cursor.
TEST_F(LinkRenameCommandTest, ShiftF5MakesHardAndSymbolicLinks) {
  open();
  struct Case {
    const char* what;
    const char* source;
    std::string typed;  // relative to here, or absolute
    bool ctrlS;
    fs::path made;
    bool hard;
    std::string stored;  // the symbolic link's text
  };
  const fs::path here = base / "here";
  const std::vector<Case> cases = {
      {"hard link beside", "target.txt", "hard.txt", false, here / "hard.txt", true, {}},
      {"symbolic beside", "target.txt", "soft.txt", true, here / "soft.txt", false, "target.txt"},
      {"symbolic elsewhere", "target.txt", (base / "there" / "far.txt").string(), true,
       base / "there" / "far.txt", false, (here / "target.txt").string()},
      {"hard link elsewhere",
       "target.txt",
       (base / "there" / "twin.txt").string(),
       false,
       base / "there" / "twin.txt",
       true,
       {}},
      {"folder", "folder", "folder link", false, here / "folder link", false, "folder"},
      {"link to a missing target, hard",
       "dangling",
       "dangling twin",
       false,
       here / "dangling twin",
       true,
       {}},
      {"link to a missing target, symbolic", "dangling", "dangling soft", true,
       here / "dangling soft", false, "dangling"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cursorOn(here, c.source);
    KeyScript script({
        {linkCommandFieldFocused<LinkDialog>,
         [&] {
           retype<LinkDialog>(c.typed);
           if (c.ctrlS) test::typeKey('S', wxMOD_CONTROL);
           test::pressKey(WXK_RETURN);
         }},
    });
    command(script, WXK_F5, wxMOD_SHIFT);
    const struct stat source = linkCommandLstat(here / c.source);
    const struct stat made = linkCommandLstat(c.made);
    ASSERT_NE(made.st_ino, 0u) << c.made;
    if (c.hard) {
      EXPECT_EQ(made.st_ino, source.st_ino);
      EXPECT_EQ(made.st_dev, source.st_dev);
    } else {
      EXPECT_TRUE(S_ISLNK(made.st_mode));
      EXPECT_EQ(linkCommandReadlink(c.made), c.stored);
    }
    if (c.made.parent_path() == here) {
      EXPECT_TRUE(cursorReached(c.made.filename().string()));
    }
  }
}

// Where the command does nothing but beep: the ".." row and an empty folder; no dialog opens.
TEST_F(LinkRenameCommandTest, RefusesWithoutACursorEntry) {
  open();
  fs::create_directories(base / "empty");
  cursorOn(base / "empty", "..");
  for (const auto& [key, modifiers] : std::vector<std::pair<int, int>>{
           {WXK_F5, wxMOD_SHIFT}, {WXK_F2, wxMOD_NONE}, {WXK_F6, wxMOD_SHIFT}}) {
    const std::int64_t refusals = refusedActionCount();
    press(key, modifiers);
    EXPECT_TRUE(test::waitFor([&] { return refusedActionCount() == refusals + 1; }));
    EXPECT_EQ(focusedModal<wxDialog>(), nullptr);
  }
}

// The system's refusals in the command's words: a name taken after the dialog checked it, a
// hard link through another mount of the same file system, and a rename onto another file
// system. Nothing changes on disk.
TEST_F(LinkRenameCommandTest, ShowsTheRefusalTexts) {
  open();
  const fs::path here = base / "here";
  const fs::path bound = base / "bound";
  const fs::path ram = base / "ram";
  fs::create_directories(bound);
  fs::create_directories(ram);
  test::TestMount bind(test::TestMount::Kind::Bind, bound.string(), (base / "there").string());
  test::TestMount tmpfs(test::TestMount::Kind::Tmpfs, ram.string(), "size=1m");

  struct Case {
    const char* what;
    int key;
    int modifiers;
    std::string typed;
    bool takeNameFirst;
    const test::TestMount* needs;
    wxString message;
  };
  const std::vector<Case> cases = {
      {"link onto a name taken meanwhile", WXK_F5, wxMOD_SHIFT, "taken.txt", true, nullptr,
       wxString::Format("Could not create %s\n\n%s", path(here / "taken.txt"),
                        fromUtf8(systemErrorText(EEXIST)))},
      {"hard link through a bind mount", WXK_F5, wxMOD_SHIFT, (bound / "twin.txt").string(), false,
       &bind,
       wxString::Format("Could not create %s\n\n%s", path(bound / "twin.txt"),
                        linkFailureReason(fsFailure(EXDEV), false))},
      {"rename onto another file system", WXK_F2, wxMOD_NONE, (ram / "target.txt").string(), false,
       &tmpfs,
       wxString::Format("Could not rename %s\n\n%s", path(here / "target.txt"),
                        "That destination is on a different filesystem, which a rename cannot "
                        "cross. F6 (Move) copies it there and removes the original.")},
  };
  std::string unmounted;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs && !c.needs->mounted()) {
      if (test::kOwnMounts)
        ADD_FAILURE() << "the mount for this case failed";
      else
        unmounted += std::string(unmounted.empty() ? "" : ", ") + c.what;
      continue;
    }
    cursorOn(here, "target.txt");
    const bool link = c.key == WXK_F5;
    wxString shown;
    KeyScript script({
        retypeStep(link, c.typed,
                   [&] {
                     if (c.takeNameFirst) std::ofstream(here / c.typed) << "taken";
                     test::pressKey(WXK_RETURN);
                   }),
        {linkCommandMessageUp,
         [&] {
           shown = test::labelText(focusedModal<ConfirmDialog>());
           test::pressKey(WXK_RETURN);
         }},
    });
    command(script, c.key, c.modifiers);
    // The message box wraps long lines at spaces.
    const auto unwrapped = [](wxString text) {
      text.Replace("\n", " ");
      return std::string(text.utf8_str());
    };
    EXPECT_EQ(unwrapped(shown), unwrapped(c.message));
    EXPECT_TRUE(fs::exists(here / "target.txt"));
    EXPECT_EQ(test::readFile((here / "target.txt").string()), "target");
  }
  if (!unmounted.empty()) GTEST_SKIP() << "needs root for mounts of its own: " << unmounted;
}

// A file on another file system than its folder's panel offers: the dialog locks the box with
// its reason, so the link made is symbolic and holds the full path.
TEST_F(LinkRenameCommandTest, HardLinkAcrossFileSystemsBecomesSymbolic) {
  open();
  const fs::path ram = base / "ram";
  fs::create_directories(ram);
  test::TestMount tmpfs(test::TestMount::Kind::Tmpfs, ram.string(), "size=1m");
  if (!tmpfs.mounted()) GTEST_SKIP() << "no private mount";
  const fs::path here = base / "here";
  cursorOn(here, "target.txt");
  KeyScript script({
      {linkCommandFieldFocused<LinkDialog>,
       [&] {
         retype<LinkDialog>((ram / "far.txt").string());
         LinkDialog* dialog = focusedModal<LinkDialog>();
         EXPECT_TRUE(dialog->symbolicBox()->GetValue());
         EXPECT_FALSE(dialog->symbolicBox()->IsEnabled());
         EXPECT_EQ(dialog->reasonLine()->GetLabel(),
                   "a hard link cannot cross to another file system");
         test::pressKey(WXK_RETURN);
       }},
  });
  command(script, WXK_F5, wxMOD_SHIFT);
  EXPECT_TRUE(S_ISLNK(linkCommandLstat(ram / "far.txt").st_mode));
  EXPECT_EQ(linkCommandReadlink(ram / "far.txt"), (here / "target.txt").string());
}

// F2 and Shift+F6: a new name in other letters only, a name that is not UTF-8 renamed to a
// valid one and back (the very same file each time), and the unchanged name, which does nothing.
TEST_F(LinkRenameCommandTest, RenamesCaseOnlyAndNamesThatAreNotUtf8) {
  open();
  const fs::path here = base / "here";
  const std::string invalid = "caf\xe9 menu.txt";  // Latin-1, not UTF-8
  std::ofstream(here / invalid) << "menu";
  const ino_t inode = linkCommandLstat(here / invalid).st_ino;
  ASSERT_NE(inode, 0u);
  struct Case {
    const char* what;
    std::string from;
    std::string to;  // empty: Enter on the name as opened
    int key;
    int modifiers;
  };
  const std::vector<Case> cases = {
      {"not UTF-8 to a valid name", invalid, "café menu.txt", WXK_F2, wxMOD_NONE},
      {"case only", "café menu.txt", "Café Menu.txt", WXK_F6, wxMOD_SHIFT},
      {"back to the name that is not UTF-8", "Café Menu.txt", invalid, WXK_F2, wxMOD_NONE},
      {"unchanged", invalid, {}, WXK_F2, wxMOD_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cursorOn(here, c.from);
    KeyScript script({
        {linkCommandFieldFocused<RenameDialog>,
         [&] {
           if (!c.to.empty()) retype<RenameDialog>(c.to);
           test::pressKey(WXK_RETURN);
         }},
    });
    command(script, c.key, c.modifiers);
    const std::string now = c.to.empty() ? c.from : c.to;
    EXPECT_EQ(linkCommandLstat(here / now).st_ino, inode);
    if (now != c.from) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(here / c.from)));
    }
    EXPECT_TRUE(cursorReached(now));
  }
}

// Renaming onto another existing file asks first: "Cancel" and Esc leave both files as they
// were, "Replace" replaces. The same question comes from the command when the name was taken
// only after the dialog closed.
TEST_F(LinkRenameCommandTest, ReplacesAnotherFileOnlyAfterTheQuestion) {
  open();
  const fs::path here = base / "here";
  struct Case {
    const char* what;
    bool takenLate;  // the other file appears only once the dialog checked the name
    bool replace;
  };
  const Case cases[] = {
      {"declined in the dialog", false, false},
      {"replaced from the dialog", false, true},
      {"declined after a late arrival", true, false},
      {"replaced after a late arrival", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(here / "mine.txt") << "mine";
    if (!c.takenLate) std::ofstream(here / "theirs.txt") << "theirs";
    cursorOn(here, "mine.txt");
    wxString question;
    std::vector<KeyScript::Step> steps = {
        {linkCommandFieldFocused<RenameDialog>,
         [&] {
           retype<RenameDialog>("theirs.txt");
           if (c.takenLate) std::ofstream(here / "theirs.txt") << "theirs";
           test::pressKey(WXK_RETURN);
         }},
        {linkCommandMessageUp,
         [&] {
           question = test::labelText(focusedModal<ConfirmDialog>());
           // "Cancel" is the default button; "Replace" is left of it.
           if (c.replace) test::typeKey(WXK_LEFT);
           test::pressKey(WXK_RETURN);
         }},
    };
    if (!c.replace && !c.takenLate) {
      // Declined in the dialog: it stays open with the name; Esc then cancels it.
      steps.push_back({linkCommandFieldFocused<RenameDialog>, [] { test::pressKey(WXK_ESCAPE); }});
    }
    KeyScript script(std::move(steps));
    command(script, WXK_F2);
    EXPECT_EQ(question, "\"theirs.txt\" is already there. Replace it?");
    EXPECT_EQ(fs::exists(here / "mine.txt"), !c.replace);
    EXPECT_EQ(test::readFile((here / "theirs.txt").string()), c.replace ? "mine" : "theirs");
    fs::remove(here / "mine.txt");
    fs::remove(here / "theirs.txt");
  }
}

// A name whose folder does not exist before its "/" is refused in the dialog: OK stays off,
// Enter beeps, and Esc leaves everything as it was.
TEST_F(LinkRenameCommandTest, RefusesANameThroughAMissingFolder) {
  open();
  const fs::path here = base / "here";
  cursorOn(here, "target.txt");
  std::int64_t refusals = 0;
  KeyScript script({
      {linkCommandFieldFocused<RenameDialog>,
       [&] {
         retype<RenameDialog>("no such folder/target.txt");
         RenameDialog* dialog = focusedModal<RenameDialog>();
         EXPECT_FALSE(dialog->FindWindow(wxID_OK)->IsEnabled());
         refusals = refusedActionCount();
         test::typeKey(WXK_RETURN);
         EXPECT_EQ(refusedActionCount(), refusals + 1);
         EXPECT_TRUE(dialog->IsModal());
         test::pressKey(WXK_ESCAPE);
       }},
  });
  command(script, WXK_F2);
  EXPECT_EQ(test::readFile((here / "target.txt").string()), "target");
  EXPECT_FALSE(fs::exists(here / "no such folder"));
}

// A folder renamed while the other panel shows a folder inside it: that panel follows to the
// same place under the new name.
TEST_F(LinkRenameCommandTest, OtherPanelFollowsARenamedFolder) {
  open();
  const fs::path here = base / "here";
  ASSERT_TRUE(test::showDirectory(*right(), path(here / "folder" / "inner")));
  cursorOn(here, "folder");
  KeyScript script({
      {linkCommandFieldFocused<RenameDialog>,
       [&] {
         retype<RenameDialog>("renamed folder");
         test::pressKey(WXK_RETURN);
       }},
  });
  command(script, WXK_F2);
  EXPECT_TRUE(fs::is_directory(here / "renamed folder" / "inner"));
  EXPECT_TRUE(test::waitFor([&] {
    return !right()->isLoading() && right()->modelPath() == path(here / "renamed folder" / "inner");
  })) << right()->modelPath();
  EXPECT_TRUE(cursorReached("renamed folder"));
}

// The left panel's menu items Link… and Rename… act on that panel's cursor entry as the keys do.
TEST_F(LinkRenameCommandTest, PanelMenuItemsLinkAndRename) {
  open();
  const fs::path here = base / "here";
  const auto itemOf = [&](PanelOperation operation) {
    for (const auto& [id, item] : frame->menus().panelOperationItems())
      if (item.layoutIndex == 0 && item.operation == operation) return id;
    return -1;
  };
  struct Case {
    PanelOperation operation;
    const char* typed;
  };
  for (const Case c : {Case{PanelOperation::Link, "menu link.txt"},
                       Case{PanelOperation::Rename, "menu renamed.txt"}}) {
    SCOPED_TRACE(c.typed);
    cursorOn(here, "target.txt");
    const int id = itemOf(c.operation);
    ASSERT_GE(id, 0);
    const bool link = c.operation == PanelOperation::Link;
    KeyScript script({
        retypeStep(link, c.typed, [] { test::pressKey(WXK_RETURN); }),
    });
    wxCommandEvent chosen(wxEVT_MENU, id);
    frame->GetEventHandler()->ProcessEvent(chosen);
    ASSERT_TRUE(test::waitFor([&] { return script.done(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(test::waitFor([&] { return focusedIndex() == 0; }));
    EXPECT_TRUE(cursorReached(c.typed));
  }
  const struct stat renamed = linkCommandLstat(here / "menu renamed.txt");
  EXPECT_NE(renamed.st_ino, 0u);
  EXPECT_EQ(linkCommandLstat(here / "menu link.txt").st_ino, renamed.st_ino);
  EXPECT_FALSE(fs::exists(here / "target.txt"));
}

}  // namespace
}  // namespace tsl
