#include "ops/delete_confirm_dialog.h"

#include "core/permission_fixer.h"
#include "core/text.h"
#include "ui/dialog_header.h"

#include "support/gui_test.h"
#include "support/temp_dir.h"
#include "support/obey_mode_bits.h"
#include "support/own_mounts.h"
#include "support/ui_actions.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;
using test::typeKey;
using test::waitFor;

const wxColour kDeleteColour(46, 125, 50);

DeleteConfirmDialog::Target fileTarget(const std::string& path, std::int64_t size = 0) {
  DeleteConfirmDialog::Target target;
  target.path = fromFileName(path);
  target.size = size;
  return target;
}

DeleteConfirmDialog::Target directoryTarget(const std::string& path) {
  DeleteConfirmDialog::Target target;
  target.path = fromFileName(path);
  target.isDirectory = true;
  return target;
}

class DeleteConfirmDialogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (dialog) dialog->Destroy();
    waitFor([&] { return !dialog; });
  }

  void open(std::vector<DeleteConfirmDialog::Target> targets, bool permanent,
            std::shared_ptr<PermissionFixer> fixer = nullptr) {
    dialog = new DeleteConfirmDialog(nullptr, kDeleteColour, std::move(targets), permanent,
                                     std::move(fixer));
    dialog->onOutcome = [this](DeleteConfirmDialog::Outcome result) {
      outcome = std::move(result);
      ++outcomes;
    };
  }

  // Keys go to the window that has the X focus: wait until the dialog holds it. A count that
  // reaches an unreadable folder can ask, and be answered, while this waits; a Cancel there
  // ends the dialog before it was ever seen focused.
  void show() {
    dialog->Show(true);
    ASSERT_TRUE(waitFor([&] {
      if (!dialog) return outcomes > 0;
      wxWindow* focus = wxWindow::FindFocus();
      return dialog->IsActive() && focus && wxGetTopLevelParent(focus) == dialog;
    }));
  }

  bool counted() {
    return waitFor([&] { return dialog && !dialog->counting(); });
  }

  wxString counts() const { return dialog->countsLabel()->GetLabelText(); }

  wxButton* current() const { return dialog->buttonList()[dialog->currentButton()]; }

  // Presses key and waits for the dialog to end with one outcome.
  void endWith(int key, int modifiers = wxMOD_NONE) {
    typeKey(key, modifiers);
    ASSERT_TRUE(waitFor([&] { return outcomes > 0 && !dialog; }));
    EXPECT_EQ(outcomes, 1);
  }

  TempDir dir;
  wxWeakRef<DeleteConfirmDialog> dialog;
  std::optional<DeleteConfirmDialog::Outcome> outcome;
  int outcomes = 0;
};

// What the dialog says before anything is chosen, for the shapes of selection it tells apart.
TEST_F(DeleteConfirmDialogTest, TextsFollowTheSelection) {
  const std::string file = dir.writeFile("a&b.txt", std::string(700, 'x'));
  const std::string tree = dir.makeDir("tree");
  dir.writeFile("tree/inner", "12345");
  const std::string link = dir / "link";
  ASSERT_EQ(::symlink(tree.c_str(), link.c_str()), 0);

  struct Case {
    std::vector<DeleteConfirmDialog::Target> targets;
    const char* detail;
    const char* question;
    const char* finalCounts;
  };
  const Case cases[] = {
      {{fileTarget(file, 700)}, "a&b.txt", "Delete 1 item?", "1 file, 700 bytes."},
      {{directoryTarget(tree)},
       "tree",
       "Delete 1 item and everything in it?",
       "1 file and 1 directory, 5 bytes."},
      // A link to a directory is one item: nothing below it is counted.
      {{fileTarget(link, 0)}, "link", "Delete 1 item?", "1 file, 0 bytes."},
      {{fileTarget(file, 700), fileTarget(file, 1), fileTarget(file, 20000)},
       "3 Items",
       "Delete 3 items?",
       "3 files, 20.2 Kb."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    open(c.targets, false);
    const auto* header = dynamic_cast<DialogHeader*>(dialog->GetChildren().front());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->titleLabel()->GetLabelText(), "Delete");
    EXPECT_EQ(header->subtitleLabel()->GetLabelText(), c.detail);
    EXPECT_EQ(dialog->questionLabel()->GetLabelText(), c.question);
    EXPECT_EQ(dialog->moveButton()->GetLabel(), "&Move to Trash");
    ASSERT_TRUE(counted());
    EXPECT_EQ(counts(), c.finalCounts);
    EXPECT_TRUE(dialog->deleteButton()->IsEnabled());
    EXPECT_FALSE(dialog->warningsLabel()->IsShown());
    dialog->Destroy();
    ASSERT_TRUE(waitFor([&] { return !dialog; }));
  }
}

// The count's totals and walk come back with the answer, and the planned delete button is
// current once the count is complete.
TEST_F(DeleteConfirmDialogTest, PermanentDeleteAfterTheCountDeliversWalksAndTotals) {
  const std::string empty = dir.writeFile("empty");
  const std::string tree = dir.makeDir("tree");
  for (int i = 0; i < 11; ++i)
    dir.writeFile("tree/" +
                      std::string(i < 5   ? "s1/"
                                  : i < 8 ? "s2/"
                                          : "") +
                      std::to_string(i),
                  std::string(i == 0 ? 512 - 10 : 1, 'x'));
  open({fileTarget(empty), directoryTarget(tree)}, true);
  ASSERT_TRUE(counted());
  show();
  EXPECT_EQ(counts(), "12 files and 3 directories, 512 bytes.");
  EXPECT_EQ(current(), dialog->deleteButton());
  endWith(WXK_RETURN);
  EXPECT_EQ(outcome->action, DeleteConfirmDialog::DeletePermanently);
  ASSERT_EQ(outcome->targets.size(), 2u);
  EXPECT_EQ(outcome->targets[1].path, fromFileName(tree));
  const wxString key = fromFileName(tree);
  ASSERT_EQ(outcome->totals.count(key), 1u);
  EXPECT_EQ(outcome->totals[key], (DirTotals{11, 2, 512}));
  ASSERT_TRUE(outcome->walks[key]);
  EXPECT_EQ(outcome->walks.size(), 1u);
}

// An earlier complete count with its walk is taken as it is: nothing is counted again.
TEST_F(DeleteConfirmDialogTest, EarlierCountIsReused) {
  auto target = directoryTarget(dir.makeDir("tree"));
  target.measured = true;
  target.measuredFiles = 4;
  target.measuredDirectories = 1;
  target.measuredBytes = 40;
  target.walk = std::make_shared<WalkRecords>();
  open({target}, false);
  EXPECT_FALSE(dialog->counting());
  EXPECT_EQ(counts(), "4 files and 2 directories, 40 bytes.");
  show();
  EXPECT_EQ(current(), dialog->moveButton());
  endWith('m');
  EXPECT_EQ(outcome->action, DeleteConfirmDialog::MoveToTrash);
  EXPECT_EQ(outcome->totals[target.path], (DirTotals{4, 1, 40}));
  EXPECT_EQ(outcome->walks[target.path], target.walk);
}

// A walk of /sel holding the given number of mounted directories and unreadable ones.
std::shared_ptr<WalkRecords> walkWithWarnings(int mounts, int unreadable) {
  auto walk = std::make_shared<WalkRecords>();
  WalkRecord directory;
  directory.isDirectory = 1;
  directory.volume = walk->volumeIndex(1);
  const std::int32_t root = walk->addRoot("/sel", directory);
  for (int i = 0; i < mounts; ++i) {
    WalkRecord mounted = directory;
    mounted.volume = walk->volumeIndex(2 + static_cast<std::uint64_t>(i));
    walk->addChild(root, "m" + std::to_string(i), mounted);
  }
  for (int i = 0; i < unreadable; ++i) walk->unreadable.push_back("/sel/u" + std::to_string(i));
  return walk;
}

// Mount points and unreadable directories found by the count are listed once it is complete.
TEST_F(DeleteConfirmDialogTest, WarningsNameMountsAndUnreadableDirectories) {
  struct Case {
    int mounts;
    int unreadable;
    const char* text;
  };
  const Case cases[] = {
      {1, 0, "1 mounted filesystem inside this selection:\n  /sel/m0"},
      {7, 0,
       "7 mounted filesystems inside this selection:\n  /sel/m0\n  /sel/m1\n  /sel/m2\n  "
       "/sel/m3\n  /sel/m4\n\xE2\x80\xA6 and 2 more"},
      {0, 1, "1 directory could not be read, so nothing inside it will be deleted."},
      {1, 2,
       "1 mounted filesystem inside this selection:\n  /sel/m0\n\n2 directories could not be "
       "read, so nothing inside them will be deleted."},
      {0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto target = directoryTarget("/sel");
    target.measured = true;
    target.walk = walkWithWarnings(c.mounts, c.unreadable);
    open({target}, false);
    EXPECT_EQ(dialog->warningsLabel()->GetLabelText(), wxString::FromUTF8(c.text));
    EXPECT_EQ(dialog->warningsLabel()->IsShown(), *c.text != 0);
    EXPECT_TRUE(dialog->deleteButton()->IsEnabled());
    dialog->Destroy();
    ASSERT_TRUE(waitFor([&] { return !dialog; }));
  }
}

// Every way out but the two action buttons answers "nothing", without targets.
// A folder of the same disk bound inside the tree has the tree's device, so only the mount
// table tells it; it is named as a file system of its own is.
TEST_F(DeleteConfirmDialogTest, WarningsNameABindMountOfTheSameDiskInsideTheTree) {
  if (!test::kOwnMounts) GTEST_SKIP() << "mounting in a namespace of the test's own needs root";
  const std::string tree = dir.makeDir("tree");
  dir.makeDir("tree/deep/bound");
  dir.makeDir("tree/ram");
  dir.writeFile("elsewhere/kept", "x");
  test::TestMount bound(test::TestMount::Kind::Bind, tree + "/deep/bound", dir / "elsewhere");
  test::TestMount ram(test::TestMount::Kind::Tmpfs, tree + "/ram", "size=1m");
  ASSERT_TRUE(bound.mounted());
  ASSERT_TRUE(ram.mounted());
  open({directoryTarget(tree)}, true);
  ASSERT_TRUE(counted());
  const wxString warning = dialog->warningsLabel()->GetLabelText();
  EXPECT_TRUE(warning.StartsWith("2 mounted filesystems inside this selection:\n")) << warning;
  EXPECT_TRUE(warning.Contains("\n  " + fromFileName(tree + "/deep/bound"))) << warning;
  EXPECT_TRUE(warning.Contains("\n  " + fromFileName(tree + "/ram"))) << warning;
}

TEST_F(DeleteConfirmDialogTest, EscapeCancelAndCloseChooseNothing) {
  const std::string file = dir.writeFile("f");
  const int ways[] = {WXK_ESCAPE, 'c', 0};
  for (int way : ways) {
    SCOPED_TRACE(way);
    outcome.reset();
    outcomes = 0;
    open({fileTarget(file)}, false);
    show();
    if (way == 0) {
      dialog->Close();
      ASSERT_TRUE(waitFor([&] { return outcomes > 0 && !dialog; }));
    } else {
      endWith(way);
    }
    EXPECT_EQ(outcome->action, DeleteConfirmDialog::Nothing);
    EXPECT_TRUE(outcome->targets.empty());
  }
}

// Arrows and Tab move among the enabled buttons with wrap-around; Ctrl with a mnemonic is left
// alone; Space presses the current button.
TEST_F(DeleteConfirmDialogTest, ArrowsAndTabMoveAmongButtons) {
  open({fileTarget(dir.writeFile("f"))}, false);
  show();
  const auto& list = dialog->buttonList();
  ASSERT_EQ(list.size(), 3u);
  const int start = dialog->currentButton();
  typeKey(WXK_RIGHT);
  EXPECT_EQ(dialog->currentButton(), (start + 1) % 3);
  typeKey(WXK_TAB, wxMOD_SHIFT);
  EXPECT_EQ(dialog->currentButton(), start);
  typeKey(WXK_LEFT);
  EXPECT_EQ(dialog->currentButton(), (start + 2) % 3);
  typeKey('d', wxMOD_CONTROL);
  EXPECT_EQ(outcomes, 0);
  ASSERT_TRUE(dialog);
  const wxWindowID chosen = current()->GetId();
  endWith(WXK_SPACE);
  const int expected = chosen == wxID_YES  ? DeleteConfirmDialog::MoveToTrash
                       : chosen == wxID_NO ? DeleteConfirmDialog::DeletePermanently
                                           : DeleteConfirmDialog::Nothing;
  EXPECT_EQ(outcome->action, expected);
}

// While the count waits on an unreadable directory, the delete is refused and the arrows skip
// its button; the answer to the fixer's question decides whether the dialog stays, and the
// directory ends up in the warning.
TEST_F(DeleteConfirmDialogTest, CountingHoldsTheDeleteAndWarnsAboutUnreadable) {
  const std::string tree = dir.makeDir("tree");
  dir.writeFile("tree/file", "abc");
  const std::string locked = dir.makeDir("tree/locked");
  ::chmod(locked.c_str(), 0);

  struct Seen {
    wxString counts;
    bool deleteEnabled = true;
    int afterD = -1;
    bool reachedDelete = false;
    wxWindowID startId = wxID_NONE;
  };
  for (FixAnswer answer : {FixAnswer::No, FixAnswer::Cancel}) {
    SCOPED_TRACE(static_cast<int>(answer));
    outcome.reset();
    outcomes = 0;
    Seen seen;
    auto fixer = std::make_shared<PermissionFixer>(wxTheApp, [&](FixKind, const std::string&) {
      // The count is held here until this returns: act as the user meanwhile.
      waitFor([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return dialog && dialog->IsActive() && focus && wxGetTopLevelParent(focus) == dialog;
      });
      seen.counts = counts();
      seen.deleteEnabled = dialog->deleteButton()->IsEnabled();
      seen.startId = current()->GetId();
      typeKey('d');
      seen.afterD = outcomes;
      // The arrows pass the disabled delete button, in either direction.
      for (int key : {WXK_RIGHT, WXK_RIGHT, WXK_RIGHT, WXK_LEFT, WXK_LEFT, WXK_LEFT}) {
        typeKey(key);
        if (current() == dialog->deleteButton()) seen.reachedDelete = true;
      }
      return answer;
    });
    {
      test::ObeyModeBits bound;
      open({directoryTarget(tree)}, true, fixer);
    }
    show();
    ASSERT_TRUE(waitFor([&] { return !dialog || !dialog->counting(); }));
    EXPECT_TRUE(seen.counts.StartsWith(wxString::FromUTF8("Counting\xE2\x80\xA6 ")));
    EXPECT_TRUE(seen.counts.EndsWith(" so far."));
    EXPECT_FALSE(seen.deleteEnabled);
    EXPECT_EQ(seen.startId, wxID_CANCEL);
    EXPECT_EQ(seen.afterD, 0);
    EXPECT_FALSE(seen.reachedDelete);
    if (answer == FixAnswer::Cancel) {
      ASSERT_TRUE(waitFor([&] { return outcomes > 0 && !dialog; }));
      EXPECT_EQ(outcome->action, DeleteConfirmDialog::Nothing);
      continue;
    }
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->warningsLabel()->GetLabelText(),
              "1 directory could not be read, so nothing inside it will be deleted.");
    EXPECT_TRUE(dialog->warningsLabel()->IsShown());
    EXPECT_TRUE(dialog->deleteButton()->IsEnabled());
    EXPECT_EQ(current(), dialog->deleteButton());
    endWith(WXK_ESCAPE);
    EXPECT_EQ(outcome->action, DeleteConfirmDialog::Nothing);
    // Cancelled, yet the complete count still comes back for the panel.
    EXPECT_EQ(outcome->totals.count(fromFileName(tree)), 1u);
  }
  ::chmod(locked.c_str(), 0700);
}

}  // namespace
}  // namespace tsl
