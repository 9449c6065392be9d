// Select by mask typed into the main window over a real listing: a regular expression that
// backtracks without end on every name must leave the window answering keys, say that it has
// no count, and the masks around it must still count and mark right; and what a mask marks is
// what the commands after it work on.
#include "app/command_fixture.h"
#include "core/operation_state.h"
#include "core/preferences.h"
#include "ops/copy_dialog.h"
#include "ops/delete_confirm_dialog.h"
#include "support/key_script.h"
#include "ui/presentation.h"
#include "ui/select_popup.h"
#include "views/tree_view.h"

#include <chrono>
#include <fstream>
#include <set>
#include <string>

namespace tsl {
namespace {

using Clock = std::chrono::steady_clock;

class SelectMaskTest : public MainFrameTest {
 protected:
  static constexpr int kNames = 2000;

  void SetUp() override {
    MainFrameTest::SetUp();
    folder = fs::path(toFileName(home())) / "many";
    fs::create_directories(folder);
    // (a+)+$ tries every way of splitting the a's before it meets the "!" on each of these.
    for (int i = 0; i < kNames; ++i)
      std::ofstream(folder / (std::string(28, 'a') + "!" + std::to_string(i)));
  }
  void TearDown() override {
    MainFrameTest::TearDown();
    fs::remove_all(folder);
  }

  SelectPopup* popup() { return frame->popups().selectPopup(); }

  // Types text on the keyboard and gives the time until the popup's mask reads `shown`.
  Clock::duration typeUntil(const std::string& text, int code, const wxString& shown) {
    const Clock::time_point start = Clock::now();
    wxUIActionSimulator sim;
    if (!text.empty()) sim.Text(text.c_str());
    if (code != 0) sim.Char(code);
    test::waitFor([&] { return popup() && popup()->mask() == shown; });
    return Clock::now() - start;
  }

  fs::path folder;
};

TEST_F(SelectMaskTest, ABacktrackingExpressionNeverHoldsUpTheWindow) {
  open();
  Panel* panel = focusedPanel();
  ASSERT_TRUE(test::showDirectory(*panel, wxString::FromUTF8(folder.string())));
  ASSERT_GE(panel->rowOfName(wxString::FromUTF8(std::string(28, 'a') + "!0")), 0);

  press(WXK_NUMPAD_ADD);
  ASSERT_TRUE(test::waitFor([&] { return popup() != nullptr; }));
  // Matching each name alone takes milliseconds to reach the match limit, two thousand names
  // half a minute: keys must take effect long before.
  const auto limit = std::chrono::seconds(3);
  EXPECT_LT(typeUntil("/(a+)+$", 0, "/(a+)+$"), limit);
  EXPECT_LT(typeUntil("", WXK_BACK, "/(a+)+"), limit) << "a key after the pattern is not held up";
  EXPECT_LT(typeUntil("$", 0, "/(a+)+$"), limit);

  // The count stops at the first name that reaches the limits and says so; Enter marks nothing.
  ASSERT_TRUE(test::waitFor([&] { return !popup()->counting(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(popup()->tooCostly());
  EXPECT_EQ(popup()->matches(), -1);
  EXPECT_EQ(popup()->statusText(), "too complex");
  press(WXK_RETURN);
  ASSERT_NE(popup(), nullptr) << "a pattern without a count is not accepted";

  // Without the anchor every name matches at once; Enter marks them all.
  typeUntil("", WXK_BACK, "/(a+)+");
  ASSERT_TRUE(test::waitFor([&] { return popup()->matches() == kNames; }));
  press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return popup() == nullptr; }));
  const MarkedSet marked = panel->queries().markedSet();
  EXPECT_FALSE(marked.fromCursor);
  EXPECT_EQ(marked.items.size(), static_cast<size_t>(kNames));
}

// What + marks is what the commands after it work on: with the cursor on an entry the mask does
// not match, F8 asks about the matching entries only and F5 copies only them, in the file list,
// the icon grid and the tree, in both selection modes.
class MaskThenCommandTest : public CommandTest {
 protected:
  void TearDown() override {
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<DeleteConfirmDialog*>(window)) dialog->Destroy();
    CommandTest::TearDown();
    selectionMode = SelectionMode::System;
  }

  SelectPopup* popup() { return frame->popups().selectPopup(); }

  std::set<std::string> markedNames() {
    std::set<std::string> names;
    const MarkedSet set = left()->queries().markedSet();
    if (!set.fromCursor)
      for (const MarkedItem& item : set.items) names.insert(toFileName(item.name));
    return names;
  }

  static std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  }

  bool idle() {
    if (OperationState::runningCount.load() != 0) return false;
    for (int i = 0; i < panels().panelCount(); ++i)
      if (panels().panelAt(i)->jobs().busy()) return false;
    return true;
  }
};

DeleteConfirmDialog* deleteQuestionUp() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<DeleteConfirmDialog*>(window);
    if (!dialog || !dialog->IsShown()) continue;
    if (!dialog->IsActive()) {
      dialog->Raise();
      return nullptr;
    }
    wxWindow* focus = wxWindow::FindFocus();
    return focus && wxGetTopLevelParent(focus) == dialog && !dialog->counting() ? dialog : nullptr;
  }
  return nullptr;
}

bool deleteQuestionShown() {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<DeleteConfirmDialog*>(window); dialog && dialog->IsShown())
      return true;
  return false;
}

bool copyDialogHasKeys() { return test::focusedModal<CopyDialog>() != nullptr; }

TEST_F(MaskThenCommandTest, PlusMarksOnlyWhatTheMaskMatchesWhereverTheCursorIs) {
  open();
  const fs::path base = fs::path(toFileName(home())) / "masked";
  struct View {
    const char* name;
    Presentation presentation;
    std::set<std::string> matched;
    const char* question;
  };
  // The tree lists folders only: there the mask finds the two folders.
  const View views[] = {
      {"file list",
       Presentation::List,
       {"a.txt", "b.txt", "c.txt", "more.txt", "notes.txt"},
       "Delete 5 items?"},
      {"icon grid",
       Presentation::Icons,
       {"a.txt", "b.txt", "c.txt", "more.txt", "notes.txt"},
       "Delete 5 items?"},
      {"tree", Presentation::Tree, {"more.txt", "notes.txt"}, "Delete 2 items?"},
  };
  int round = 0;
  for (const SelectionMode mode : {SelectionMode::System, SelectionMode::Classic}) {
    for (const View& view : views) {
      SCOPED_TRACE(std::string(view.name) +
                   (mode == SelectionMode::Classic ? ", classic" : ", system"));
      selectionMode = mode;
      const fs::path place = base / std::to_string(++round);
      const fs::path src = place / "src";
      const fs::path dst = place / "dst";
      for (const char* name : {"more.txt", "notes.txt", "src.c"})
        fs::create_directories(src / name);
      for (const char* name : {"a.txt", "b.txt", "c.txt", "hello.c"})
        std::ofstream(src / name) << name;
      fs::create_directories(dst);
      ASSERT_TRUE(test::showDirectory(*right(), path(dst)));
      ASSERT_TRUE(left()->setPresentation(Presentation::List));
      ASSERT_TRUE(test::showDirectory(*left(), path(src)));
      ASSERT_TRUE(left()->setPresentation(view.presentation));
      // The cursor on an entry the mask does not match, put there as a move puts it.
      const char* away = view.presentation == Presentation::Tree ? "src.c" : "hello.c";
      if (view.presentation == Presentation::Tree) {
        left()->showTreeAt(path(src), path(src / away));
        ASSERT_TRUE(test::waitFor([&] {
          return left()->treeView()->buildsFinished() &&
                 left()->queries().cursorContent().name == away;
        }));
      } else {
        cursorOn(away);
      }
      activateLeft();

      press(WXK_NUMPAD_ADD);
      ASSERT_TRUE(test::waitFor([&] { return popup() != nullptr; }));
      test::typeText("*.txt");
      ASSERT_TRUE(test::waitFor([&] { return popup() && popup()->mask() == "*.txt"; }));
      press(WXK_RETURN);
      ASSERT_TRUE(test::waitFor([&] { return popup() == nullptr; }));
      ASSERT_TRUE(test::waitFor([&] { return focusedIndex() == 0; }));
      EXPECT_EQ(markedNames(), view.matched);

      test::typeKey(WXK_F8);
      DeleteConfirmDialog* question = nullptr;
      ASSERT_TRUE(test::waitFor([&] { return (question = deleteQuestionUp()) != nullptr; }));
      EXPECT_EQ(question->questionLabel()->GetLabelText().utf8_string(), view.question);
      test::typeKey(WXK_ESCAPE);
      ASSERT_TRUE(test::waitFor([&] { return !deleteQuestionShown(); }));
      ASSERT_TRUE(test::waitFor([&] { return frame->IsActive() && focusedIndex() == 0; }));

      {
        test::KeyScript script({{copyDialogHasKeys, [] { test::pressKey(WXK_RETURN); }}});
        test::typeKey(WXK_F5);
        ASSERT_TRUE(test::waitFor([&] { return script.done(); }, std::chrono::seconds(30)));
      }
      ASSERT_TRUE(test::waitFor([&] { return idle(); }, std::chrono::seconds(60)));
      EXPECT_EQ(namesIn(dst), view.matched);
      EXPECT_TRUE(fs::exists(src / "hello.c"));
    }
  }
}

}  // namespace
}  // namespace tsl
