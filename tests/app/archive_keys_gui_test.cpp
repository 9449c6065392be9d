// An archive driven from the keyboard of the main window as a user does it: Enter opens it,
// the locator and the history popup work inside it, Backspace leaves it.
#include "app/main_frame_fixture.h"
#include "archive/archive_model.h"
#include "core/history_list.h"
#include "ui/history_popup.h"
#include "ui/locator_popup.h"
#include "views/listing_view.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tsl {
namespace {

class ArchiveKeysTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    const fs::path base(toFileName(home()));
    fs::create_directories(base / "pack" / "docs" / "img");
    std::ofstream(base / "pack" / "docs" / "readme.txt") << "read me";
    std::ofstream(base / "pack" / "docs" / "img" / "a.png") << "png";
    std::ofstream(base / "pack" / "top.txt") << "top";
    const std::string command =
        "cd '" + (base / "pack").string() + "' && zip -qr ../data.zip docs top.txt >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  void cursorOn(Panel* panel, const wxString& name) {
    const int row = panel->rowOfName(name);
    ASSERT_GE(row, 0) << name;
    panel->listingView()->setCursorIndex(row);
  }
  static bool ready(Panel* panel) { return !panel->isLoading() && !panel->isOpeningArchive(); }
};

TEST_F(ArchiveKeysTest, LocatorAndHistoryWorkInsideAnArchiveAndBackspaceLeavesIt) {
  open();
  Panel* panel = panels().panelAt(0);
  // Two places in the history, so that its popup opens.
  ASSERT_TRUE(test::showDirectory(*panel, home() + "/alpha"));
  ASSERT_TRUE(test::showDirectory(*panel, home()));

  cursorOn(panel, "data.zip");
  press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return ready(panel) && panel->archiveModel() != nullptr; }));
  EXPECT_EQ(panel->headerText(), home() + "/data.zip");

  // The locator completes against the archive's own members: a path typed from the top leads
  // into a directory of it, the cursor on the member chosen.
  press('d');
  ASSERT_NE(frame->openLocatorPopup(), nullptr);
  for (int key : {'o', 'c', 's', '/', 'i', 'm', 'g', '/', 'a'}) press(key);
  press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return frame->openLocatorPopup() == nullptr; }));
  ASSERT_TRUE(test::waitFor([&] { return panel->cursorContent().name == "a.png"; }));
  EXPECT_EQ(panel->headerText(), home() + "/data.zip/docs/img");
  EXPECT_EQ(panel->sourceKind(), SourceKind::Archive);

  // A shortcut while the locator is open is swallowed; Esc dismisses it and leaves the archive
  // as it was.
  press('r');
  ASSERT_NE(frame->openLocatorPopup(), nullptr);
  press('C', wxMOD_CONTROL);
  EXPECT_NE(frame->openLocatorPopup(), nullptr);
  press(WXK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] { return frame->openLocatorPopup() == nullptr; }));
  EXPECT_EQ(panel->headerText(), home() + "/data.zip/docs/img");

  // The history popup opens inside the archive and leads out of it to the chosen folder.
  press('P', wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_NE(frame->openHistory(), nullptr);
  press(WXK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] { return frame->openHistory() == nullptr; }));
  EXPECT_EQ(panel->sourceKind(), SourceKind::Archive);

  // Backspace goes up level by level and out of the archive, the cursor on what was left.
  press(WXK_BACK);
  ASSERT_TRUE(test::waitFor([&] { return panel->headerText() == home() + "/data.zip/docs"; }));
  EXPECT_EQ(panel->cursorContent().name, "img");
  press(WXK_BACK);
  press(WXK_BACK);
  ASSERT_TRUE(test::waitFor([&] { return ready(panel) && panel->modelPath() == home(); }));
  EXPECT_EQ(panel->sourceKind(), SourceKind::Local);
  EXPECT_EQ(panel->cursorContent().name, "data.zip");

  // From inside the archive the history popup's choice leaves it for a folder: the panel does
  // not stand on the history's current entry there, so that entry is the one offered first.
  cursorOn(panel, "data.zip");
  press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return ready(panel) && panel->archiveModel() != nullptr; }));
  press('P', wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_NE(frame->openHistory(), nullptr);
  press(WXK_RETURN);
  ASSERT_TRUE(
      test::waitFor([&] { return ready(panel) && panel->sourceKind() == SourceKind::Local; }));
  EXPECT_EQ(panel->modelPath(), home());
}

}  // namespace
}  // namespace tsl
