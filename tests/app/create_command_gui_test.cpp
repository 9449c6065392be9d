// Make Directory and New File driven as a user does it in the real main window: F7 (with a
// modifier for the panel beside), Shift+F2 and the per-panel menu items, the dialogs answered
// with keys; the result is checked on disk with stat and in the panel by its cursor and focus.
#include "app/command_fixture.h"
#include "core/operation_state.h"
#include "ops/make_dir_dialog.h"
#include "ops/new_file_dialog.h"
#include "support/key_script.h"
#include "support/recording_content_view.h"
#include "support/temp_dir.h"
#include "ui/path_input.h"
#include "ui/presentation.h"
#include "ui/window_helpers.h"
#include "views/listing_view.h"
#include "views/tree_view.h"

#include <wx/menu.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

using test::KeyScript;

template <class Dialog>
bool createFieldFocused() {
  auto* dialog = test::focusedModal<Dialog>();
  return dialog && wxWindow::FindFocus() == dialog->pathField();
}

template <class Dialog>
bool createFieldAcceptable(const wxString& text) {
  auto* dialog = test::focusedModal<Dialog>();
  if (!dialog || dialog->pathField()->GetValue() != text) return false;
  const PathValidity state = dialog->pathField()->validity();
  return state == PathValidity::Valid || state == PathValidity::Caution;
}

// The steps that type text into the dialog's field (after Ctrl+I when asked) and confirm it.
template <class Dialog>
std::vector<KeyScript::Step> createAnswer(const std::string& text, bool intermediate = false) {
  std::vector<KeyScript::Step> steps;
  steps.push_back({[] {
                     if (!createFieldFocused<Dialog>()) return false;
                     // The proposed name shows with its stem selected once the field settled.
                     if constexpr (std::is_same_v<Dialog, NewFileDialog>)
                       return test::focusedModal<Dialog>()->pathField()->GetStringSelection() ==
                              "Untitled";
                     return true;
                   },
                   [text, intermediate] {
                     // The proposed name goes as a whole; the field checks the emptied text.
                     if constexpr (std::is_same_v<Dialog, NewFileDialog>)
                       test::focusedModal<Dialog>()->pathField()->SetValue(wxString());
                     test::typeText(text.c_str());
                     if (intermediate) test::pressKey('I', wxMOD_CONTROL);
                   }});
  steps.push_back({[text] { return createFieldAcceptable<Dialog>(wxString::FromUTF8(text)); },
                   [] { test::pressKey(WXK_RETURN); }});
  return steps;
}

std::string createWithoutSpaces(const wxString& text) {
  std::string out;
  for (const char c : text.utf8_string())
    if (c != ' ' && c != '\n') out += c;
  return out;
}

class CreateCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    base = fs::path(toFileName(home())) / "creating";
    fs::remove_all(base);
    fs::create_directories(base / "left");
    fs::create_directories(base / "right");
    std::ofstream(base / "left" / "existing.txt") << "x";
  }
  void TearDown() override {
    CommandTest::TearDown();
    fs::remove_all(base);
  }

  void showBoth() {
    ASSERT_TRUE(test::showDirectory(*left(), path(base / "left")));
    ASSERT_TRUE(test::showDirectory(*right(), path(base / "right")));
    activateLeft();
  }

  static wxString cursorName(Panel* panel) {
    return panel->listingView() ? panel->listingView()->cursorEntry().name : wxString();
  }

  // Runs the command with the script answering its dialogs; true once the script is done.
  bool runWith(KeyScript& script, const std::function<void()>& start) {
    start();
    return test::waitFor([&] { return script.done(); }, std::chrono::seconds(20));
  }

  void key(int code, int modifiers = wxMOD_NONE) { press(code, modifiers); }

  void menuItem(int layoutIndex, MainFrame::PanelOperation operation) {
    for (const auto& [id, item] : frame->menus().panelOperationItems()) {
      if (item.layoutIndex != layoutIndex || item.operation != operation) continue;
      wxCommandEvent event(wxEVT_MENU, id);
      event.SetEventObject(frame);
      frame->ProcessWindowEvent(event);
      return;
    }
    ADD_FAILURE() << "no such menu item";
  }

  static bool isDirectoryWithMode(const fs::path& p, mode_t mode) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) == mode;
  }
  static bool isEmptyFile(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
  }

  fs::path base;
};

// Each way of starting either command makes the entry where it should, puts the cursor of the
// panel it acted on onto the new entry and gives the focus back to the active panel.
TEST_F(CreateCommandTest, EachKeyAndMenuItemCreatesAndRevealsTheEntry) {
  open();
  showBoth();
  using Op = MainFrame::PanelOperation;
  struct Case {
    const char* what;
    std::function<void()> start;
    bool directory;
    const char* typed;
    bool intermediate;
    int panel;           // the panel acted on
    const char* made;    // relative to base: every entry that must exist afterwards
    const char* cursor;  // the name under that panel's cursor afterwards
  };
  const Case cases[] = {
      {"F7", [&] { key(WXK_F7); }, true, "made", false, 0, "left/made", "made"},
      {"F7 with missing parents", [&] { key(WXK_F7); }, true, "a/b/c", true, 0, "left/a/b/c", "a"},
      {"F7 with a backslash, an ordinary character of a name", [&] { key(WXK_F7); }, true, "x\\y",
       false, 0, "left/x\\y", "x\\y"},
      {"Shift+F7 in the panel beside", [&] { key(WXK_F7, wxMOD_SHIFT); }, true, "beside", false, 1,
       "right/beside", "beside"},
      {"the Make Directory item", [&] { menuItem(0, Op::MakeDirectory); }, true, "by menu", false,
       0, "left/by menu", "by menu"},
      {"the right panel's Make Directory item", [&] { menuItem(1, Op::MakeDirectory); }, true,
       "right by menu", false, 1, "right/right by menu", "right by menu"},
      {"Shift+F2", [&] { key(WXK_F2, wxMOD_SHIFT); }, false, "new.txt", false, 0, "left/new.txt",
       "new.txt"},
      {"Shift+F2 into an existing folder", [&] { key(WXK_F2, wxMOD_SHIFT); }, false,
       "made/inner.md", false, 0, "left/made/inner.md", nullptr},
      {"the New File item", [&] { menuItem(1, Op::NewFile); }, false, "menu.txt", false, 1,
       "right/menu.txt", "menu.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    activateLeft();
    KeyScript script(c.directory ? createAnswer<MakeDirDialog>(c.typed, c.intermediate)
                                 : createAnswer<NewFileDialog>(c.typed));
    ASSERT_TRUE(runWith(script, c.start));
    const fs::path made = base / c.made;
    if (c.directory) {
      // The dialog's mode is applied exactly, whatever the process's umask.
      EXPECT_TRUE(isDirectoryWithMode(made, 0755));
      for (fs::path level = made.parent_path(); level != base; level = level.parent_path())
        EXPECT_TRUE(fs::is_directory(level)) << level;
    } else {
      EXPECT_TRUE(isEmptyFile(made));
    }
    Panel* acted = panels().panelAt(c.panel);
    if (c.cursor) {
      EXPECT_TRUE(test::waitFor([&] { return cursorName(acted) == c.cursor; }))
          << "cursor on " << cursorName(acted);
    }
    EXPECT_TRUE(test::waitFor([&] { return focusedIndex() == 0; })) << "focus back in the panel";
  }
}

// Cancelling either dialog makes nothing and still gives the focus back to the panel; a panel
// showing a content view has no folder to create in, so the keys only beep.
TEST_F(CreateCommandTest, CancelAndRefusal) {
  open();
  showBoth();
  const auto namesBefore = [&] {
    std::vector<fs::path> names;
    for (const auto& e : fs::recursive_directory_iterator(base)) names.push_back(e.path());
    return names;
  };
  const std::vector<fs::path> before = namesBefore();
  for (const bool directory : {true, false}) {
    SCOPED_TRACE(directory ? "make directory" : "new file");
    KeyScript script({{[directory] {
                         return directory ? createFieldFocused<MakeDirDialog>()
                                          : createFieldFocused<NewFileDialog>();
                       },
                       [] {
                         test::typeText("zzz");
                         test::pressKey(WXK_ESCAPE);
                       }}});
    ASSERT_TRUE(runWith(script, [&] {
      if (directory)
        key(WXK_F7);
      else
        key(WXK_F2, wxMOD_SHIFT);
    }));
    EXPECT_TRUE(test::waitFor([&] { return focusedIndex() == 0; }));
  }
  EXPECT_EQ(namesBefore(), before);

  const int row = left()->rowOfName("existing.txt");
  ASSERT_GE(row, 0);
  left()->listingView()->setCursorIndex(row);
  test::RecordingContentViews views;
  views.attachTo(*frame->panels());
  frame->setActivePresentation(Presentation::Hex);
  ASSERT_EQ(left()->presentation(), Presentation::Hex);
  for (const auto& [code, modifiers] : {std::pair{WXK_F7, wxMOD_NONE}, {WXK_F2, wxMOD_SHIFT}}) {
    const std::int64_t refusals = refusedActionCount();
    key(code, modifiers);
    EXPECT_EQ(refusedActionCount(), refusals + 1);
    EXPECT_EQ(test::focusedModal<wxDialog>(), nullptr) << "no dialog";
  }
  frame->setActivePresentation(Presentation::List);
}

// A tree creates in the directory under its cursor and moves its cursor onto the new folder.
TEST_F(CreateCommandTest, ATreeCreatesUnderItsCursor) {
  fs::create_directories(base / "left" / "sub");
  open();
  showBoth();
  ASSERT_TRUE(left()->setPresentation(Presentation::Tree));
  ASSERT_TRUE(test::settled(*left()));
  auto* tree = dynamic_cast<TreeView*>(left()->listingView());
  ASSERT_NE(tree, nullptr);
  const wxString sub = path(base / "left" / "sub");
  // Rooted at the test's own folder: revealing a path from the volume's tree would walk the
  // whole file system the scratch folder lies on.
  left()->showTreeAt(path(base / "left"), sub);
  ASSERT_TRUE(test::waitFor([&] { return tree->cursorPath() == sub; }));
  activateLeft();
  KeyScript script(createAnswer<MakeDirDialog>("grown"));
  ASSERT_TRUE(runWith(script, [&] { key(WXK_F7); }));
  EXPECT_TRUE(isDirectoryWithMode(base / "left" / "sub" / "grown", 0755));
  EXPECT_TRUE(test::waitFor([&] { return tree->cursorPath() == sub + "/grown"; }))
      << tree->cursorPath();
}

// The commands act directly, so a long operation running meanwhile does not stop them.
TEST_F(CreateCommandTest, WorksWhileAnOperationRuns) {
  open();
  showBoth();
  OperationState::runningCount.fetch_add(1);
  KeyScript script(createAnswer<MakeDirDialog>("during"));
  const bool done = runWith(script, [&] { key(WXK_F7); });
  OperationState::runningCount.fetch_sub(1);
  ASSERT_TRUE(done);
  EXPECT_TRUE(fs::is_directory(base / "left" / "during"));
}

// Failures are told in one message naming the path and the reason: the system's for a folder
// the user may not write to, "Something is already there." for a name taken after the
// dialog's check, the failing level for a chain of missing parents.
TEST_F(CreateCommandTest, FailuresNameThePathAndTheReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become the unprivileged user";
  open();
  test::TempDir place;
  place.openToEveryone();
  const fs::path locked = fs::path(place.path()) / "locked";
  const fs::path open = fs::path(place.path()) / "open";
  fs::create_directories(locked / "inner");
  fs::create_directories(open);
  ASSERT_EQ(::chown(locked.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown((locked / "inner").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(open.c_str(), 65534, 65534), 0);
  ::chmod((locked / "inner").c_str(), 0555);
  ::chmod(locked.c_str(), 0555);
  ASSERT_TRUE(test::showDirectory(*right(), path(open)));

  struct Case {
    const char* what;
    bool directory;
    fs::path shown;
    std::vector<KeyScript::Step> steps;
    std::string message;
    fs::path absent;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"a folder in a read-only folder", true, locked, createAnswer<MakeDirDialog>("new"),
       "Could not create " + (locked / "new").string() + "\n\nPermission denied", locked / "new"});
  cases.push_back({"a chain stopped at its first level", true, locked,
                   createAnswer<MakeDirDialog>("inner/a/b", true),
                   "Could not create " + (locked / "inner/a").string() + "\n\nPermission denied",
                   locked / "inner/a"});
  cases.push_back({"a file in a read-only folder", false, locked,
                   createAnswer<NewFileDialog>("new.txt"),
                   "Could not create " + (locked / "new.txt").string() + "\n\nPermission denied",
                   locked / "new.txt"});
  const std::string longName(260, 'n');
  cases.push_back(
      {"a name longer than the system allows", true, open, createAnswer<MakeDirDialog>(longName),
       "Could not create " + (open / longName).string() + "\n\nFile name too long", open / "n"});
  {
    // The name is free when typed and taken by the time OK is pressed.
    std::vector<KeyScript::Step> steps = createAnswer<NewFileDialog>("late.txt");
    steps.back().act = [taken = open / "late.txt"] {
      std::ofstream(taken) << "first";
      test::pressKey(WXK_RETURN);
    };
    cases.push_back(
        {"a file whose name was taken meanwhile",
         false,
         open,
         std::move(steps),
         "Could not create " + (open / "late.txt").string() + "\n\nSomething is already there.",
         {}});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(test::showDirectory(*left(), path(c.shown)));
    activateLeft();
    MessageCatcher catcher;
    ASSERT_EQ(::setegid(65534), 0);
    ASSERT_EQ(::seteuid(65534), 0);
    KeyScript script(std::move(c.steps));
    const bool done = runWith(script, [&] {
      if (c.directory)
        key(WXK_F7);
      else
        key(WXK_F2, wxMOD_SHIFT);
    });
    const bool told = test::waitFor([&] { return catcher.count == 1; });
    ASSERT_EQ(::seteuid(0), 0);
    ASSERT_EQ(::setegid(0), 0);
    ASSERT_TRUE(done);
    ASSERT_TRUE(told);
    EXPECT_EQ(createWithoutSpaces(catcher.text),
              createWithoutSpaces(wxString::FromUTF8(c.message)));
    if (!c.absent.empty()) {
      EXPECT_FALSE(fs::exists(c.absent));
    }
    EXPECT_TRUE(test::waitFor([&] { return focusedIndex() == 0; })) << "focus back in the panel";
  }
  EXPECT_EQ(test::readFile((open / "late.txt").string()), "first") << "the taken file is kept";
  ::chmod(locked.c_str(), 0755);
  ::chmod((locked / "inner").c_str(), 0755);
}

}  // namespace
}  // namespace tsl
