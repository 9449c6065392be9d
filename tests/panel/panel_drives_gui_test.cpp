/*
 * Checks how a panel behaves while it lists the mounted drives: what rows, header, status line and
 * history hold, and where entering a row, going to the parent or choosing a presentation leads.
 * The fixture empties the directory history, turns the network off and settles the panel before a
 * case begins. A case then opens the list with panel->drives().show() and reads it through
 * drives() and driveView(), which look the objects up afresh at each call because a refresh
 * replaces the model. Usage figures and mount changes arrive later, so they are awaited with
 * waitFor. Cases that need a mount of their own are skipped where none can be made.
 */
#include "panel/panel.h"

#include "core/history_list.h"
#include "core/preferences.h"
#include "model/drive_list_model.h"
#include "platform/volumes.h"
#include "views/drive_list_view.h"
#include "views/file_list_view.h"

#include "support/gui_test.h"
#include "support/modal_dialog.h"
#include "support/own_mounts.h"
#include "support/panel_frame.h"
#include "support/panel_wait.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tsl {
namespace {

using test::waitFor;

class PanelDrivesTest : public test::PanelFrameTest {
 protected:
  void SetUp() override {
    // The history is reached through a static accessor and outlives a case, so entries left by an
    // earlier one would upset the checks of current() and of the size.
    HistoryList::get(HistoryKind::Directories).assign({});
    // The drive list of these cases never looks at the network.
    networkWas_ = showNetworkInDriveList;
    // Set ahead of the base SetUp, so that nothing started there still sees the old value.
    showNetworkInDriveList = false;
    PanelFrameTest::SetUp();
    panel->setDormant(false);
    ASSERT_TRUE(test::settled(*panel));
  }

  void TearDown() override {
    // The base goes first, so the network preference does not flip back while the panel is still
    // in use.
    PanelFrameTest::TearDown();
    showNetworkInDriveList = networkWas_;
  }

  // Null while another kind of view is shown; the cases use that to tell the drive list from a
  // file list.
  DriveListView* driveView() const { return dynamic_cast<DriveListView*>(panel->listingView()); }
  // Do not keep the result across a refresh or a mount change: look it up again, and test it for
  // null where the panel may have left the list.
  DriveListModel* drives() const { return panel->drives().model(); }

  int cursor() const { return panel->listingView()->cursorIndex(); }

  bool networkWas_ = true;
};

TEST_F(PanelDrivesTest, ShowsTheMountPointsWithTheirUsageAndTheCursorOnTheDriveLeft) {
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  panel->drives().show();

  ASSERT_NE(driveView(), nullptr);
  ASSERT_NE(drives(), nullptr);
  EXPECT_EQ(panel->sourceKind(), SourceKind::DriveList);
  EXPECT_EQ(panel->chrome().headerText(), "Drives");
  EXPECT_EQ(panel->chrome().freeSpaceText(), "");
  // The expected rows are asked of the system, as the mounts differ from machine to machine.
  const std::vector<LogicalDrive> listed = listDrives();
  ASSERT_EQ(drives()->rowCount(), listed.size());
  EXPECT_EQ(drives()->row(0).root, "/");
  // The cursor stands on the drive of the directory the panel came from.
  EXPECT_EQ(drives()->rowKey(static_cast<size_t>(cursor())), volumeRoot(dir()));
  // The directory is still remembered although the panel no longer shows it; leaving the list goes
  // back there.
  EXPECT_EQ(panel->lastLocalDirectory(), dir());
  EXPECT_EQ(HistoryList::get(HistoryKind::Directories).current(), "Drives");
  EXPECT_EQ(panel->history().location(), "Drives");

  // The scan fills in every drive's usage; the status line counts the drives.
  ASSERT_TRUE(waitFor([&] {
    // One row without its facts is enough to keep waiting, so the checks of row 0 below never read
    // an unfilled row.
    for (size_t i = 0; i < drives()->rowCount(); ++i)
      if (!drives()->row(i).factsKnown) return false;
    return true;
  }));
  const DriveRow& root = drives()->row(0);
  EXPECT_EQ(root.facts.state, VolumeFacts::kRead);
  EXPECT_GT(root.facts.totalBytes, 0u);
  EXPECT_TRUE(DriveListModel::freeSpaceText(root).Contains(" free of "))
      << DriveListModel::freeSpaceText(root);
  // The singular is a prefix of the plural, so this fits "1 drive" as well as "3 drives".
  EXPECT_TRUE(panel->chrome().statusText().StartsWith(wxString::Format("%zu drive", listed.size())))
      << panel->chrome().statusText();
  EXPECT_TRUE(waitFor([&] { return !panel->drives().isScanningDrives(); }));
}

TEST_F(PanelDrivesTest, KeysMoveEnterTheMountPointAndTheParentRowComesBack) {
  tmp.makeDir("mnt");
  // This folder is seen through mnt once mounted, so finding "kept" there shows that the panel
  // reads the mount and not the empty directory beneath it.
  tmp.makeDir("outside/kept");
  const auto mount = test::shownMount(tmp / "mnt", tmp / "outside");
  if (!mount->mounted()) GTEST_SKIP() << test::kNeedsAShownMount;
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  panel->drives().show();
  ASSERT_NE(driveView(), nullptr);
  const int mounted = drives()->findDrive(dir("mnt"));
  // Row 0 belongs to "/", so a listed mount has a higher index; -1 would mean it is not listed.
  ASSERT_GT(mounted, 0);
  focusPanel();

  press(WXK_HOME);
  EXPECT_EQ(cursor(), 0);
  while (cursor() < mounted) {
    const int before = cursor();
    press(WXK_DOWN);
    // Stops the loop if the cursor sticks, which would otherwise never end. With the mount on row
    // 3, three presses reach it.
    ASSERT_EQ(cursor(), before + 1);
  }
  press(WXK_RETURN);
  ASSERT_EQ(panel->sourceKind(), SourceKind::Local);
  EXPECT_EQ(panel->modelPath(), dir("mnt"));
  EXPECT_GE(panel->rowOfName("kept"), 0);
  ASSERT_NE(dynamic_cast<FileListView*>(panel->listingView()), nullptr);
  EXPECT_EQ(HistoryList::get(HistoryKind::Directories).current(), dir("mnt"));

  // From "/" the parent row leads up to the drive list, the cursor on "/".
  ASSERT_TRUE(test::showDirectory(*panel, "/"));
  focusPanel();
  press(WXK_HOME);
  ASSERT_EQ(panel->model()->entry(0).name, "..");
  press(WXK_RETURN);
  ASSERT_NE(drives(), nullptr);
  EXPECT_EQ(cursor(), 0);
  EXPECT_EQ(panel->lastLocalDirectory(), "/");
  press(WXK_RETURN);
  EXPECT_EQ(panel->modelPath(), "/");
  panel->goToParent();  // what Backspace does
  EXPECT_NE(drives(), nullptr);
}

TEST_F(PanelDrivesTest, AMountOrUnmountListsTheDrivesAgainKeepingTheCursor) {
  tmp.makeDir("mnt");
  tmp.makeDir("outside");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  panel->drives().show();
  ASSERT_NE(drives(), nullptr);
  ASSERT_EQ(drives()->findDrive(dir("mnt")), -1);
  panel->listingView()->setCursorIndex(0);
  const std::size_t historySize = HistoryList::get(HistoryKind::Directories).entries().size();
  {
    // The mount lasts as long as this object: the end of the block takes it away, which the wait
    // after it looks for.
    const auto mount = test::shownMount(tmp / "mnt", tmp / "outside");
    if (!mount->mounted()) GTEST_SKIP() << test::kNeedsAShownMount;
    ASSERT_TRUE(waitFor([&] { return drives() && drives()->findDrive(dir("mnt")) > 0; }));
    EXPECT_EQ(cursor(), 0);
    // The rows were made anew, so their usage has to be scanned again as well.
    EXPECT_TRUE(waitFor([&] { return drives()->row(0).factsKnown; }));
  }
  ASSERT_TRUE(waitFor([&] { return drives() && drives()->findDrive(dir("mnt")) == -1; }));
  // Following the mounts is no move of the user's: the history stays as it was.
  EXPECT_EQ(HistoryList::get(HistoryKind::Directories).entries().size(), historySize);
}

TEST_F(PanelDrivesTest, RefreshListsAndScansAgainWithTheCursorOnTheSameDrive) {
  tmp.makeDir("mnt");
  tmp.makeDir("outside");
  const auto mount = test::shownMount(tmp / "mnt", tmp / "outside");
  if (!mount->mounted()) GTEST_SKIP() << test::kNeedsAShownMount;
  panel->drives().show();
  const int mounted = drives()->findDrive(dir("mnt"));
  ASSERT_GT(mounted, 0);
  panel->listingView()->setCursorIndex(mounted);
  // Only the address is compared later; the refresh may have destroyed the model, so it must not
  // be read through this pointer.
  const DriveListModel* before = drives();
  panel->refresh();
  ASSERT_NE(drives(), nullptr);
  EXPECT_NE(drives(), before);
  EXPECT_TRUE(drives()->driveScanStarted);
  EXPECT_EQ(drives()->rowKey(static_cast<size_t>(cursor())), dir("mnt"));
}

TEST_F(PanelDrivesTest, ChoosingTheListLeavesForTheLastDirectoryOrElseTheCursorsDrive) {
  struct Case {
    const char* what;
    bool removeLastDirectory;
    wxString expected;  // empty: the directory left
  };
  const Case cases[] = {
      {"the directory left", false, wxString()},
      {"that directory gone: the drive under the cursor", true, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tmp.makeDir("left");
    ASSERT_TRUE(test::showDirectory(*panel, dir("left")));
    panel->drives().show();
    ASSERT_NE(drives(), nullptr);
    // Puts the cursor on "/", which is the drive the second case expects to land on.
    panel->listingView()->setCursorIndex(0);
    // Removed while the list is on screen, so the remembered directory goes stale without the
    // panel having left it.
    if (c.removeLastDirectory) std::filesystem::remove(tmp / "left");
    // The list presentation is already in force: choosing it again still leaves.
    ASSERT_EQ(panel->presentation(), Presentation::List);
    panel->setPresentation(Presentation::List);
    ASSERT_TRUE(test::settled(*panel));
    EXPECT_EQ(panel->sourceKind(), SourceKind::Local);
    EXPECT_EQ(panel->modelPath(), c.expected.empty() ? dir("left") : c.expected);
    EXPECT_NE(dynamic_cast<FileListView*>(panel->listingView()), nullptr);
  }
}

TEST_F(PanelDrivesTest, DrivesFromTheHistoryLeaveTheTreeForTheList) {
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  ASSERT_TRUE(panel->setPresentation(Presentation::Tree));
  panel->history().goToLocation("Drives", false, false);
  EXPECT_EQ(panel->presentation(), Presentation::List);
  ASSERT_NE(driveView(), nullptr);
  EXPECT_TRUE(drives()->driveScanStarted);
  // Going there from the history records nothing new.
  EXPECT_EQ(HistoryList::get(HistoryKind::Directories).current(), dir());

  // Icons show the drive list too; leaving for the icons keeps them.
  ASSERT_TRUE(panel->setPresentation(Presentation::Icons));
  // The directory loads after the call returns, so its path is read only once the panel has
  // settled.
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->presentation(), Presentation::Icons);
  EXPECT_EQ(panel->modelPath(), dir());
}

}  // namespace
}  // namespace tsl
