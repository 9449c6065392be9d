// The services the main window offers the long file operations: the focus going back to the
// active panel, the panel swatches of the operation dialogs, and panels that follow a moved
// directory.
#include "app/main_frame_fixture.h"
#include "support/panel_wait.h"

#include <wx/textctrl.h>

#include <vector>

namespace tsl {
namespace {

using OperationFrameTest = MainFrameTest;

// The text field stands in for any window that took the focus. The wait before the call matters:
// without it the focus might never have left the panel, and the final check would prove nothing.
TEST_F(OperationFrameTest, TheFocusGoesBackToTheActivePanelLater) {
  open();
  auto* elsewhere = new wxTextCtrl(frame, wxID_ANY);
  elsewhere->SetFocus();
  ASSERT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == elsewhere; }));
  frame->focusActivePanel();
  EXPECT_EQ(wxWindow::FindFocus(), elsewhere) << "queued, not at once";
  EXPECT_TRUE(test::waitFor([&] { return focusedPanel() == panels().activePanel(); }));
  elsewhere->Destroy();
}

TEST_F(OperationFrameTest, SwatchesNameEachPanelsDirectoryInLayoutOrder) {
  const fs::path base(toFileName(home()));
  open();
  Panel* left = panels().panelAt(0);
  Panel* right = panels().panelAt(1);
  ASSERT_TRUE(test::showDirectory(*left, fromFileName((base / "alpha").string())));
  ASSERT_TRUE(test::showDirectory(*right, fromFileName((base / "beta").string())));
  std::vector<HeaderSwatch> swatches = frame->panelSwatches();
  ASSERT_EQ(swatches.size(), 2u);
  EXPECT_EQ(swatches[0].directory, left->queries().currentDirectory());
  EXPECT_EQ(swatches[0].colour, left->identityColour());
  EXPECT_EQ(swatches[1].directory, fromFileName((base / "beta").string()));
  EXPECT_EQ(swatches[1].colour, right->identityColour());
  EXPECT_NE(swatches[0].colour, swatches[1].colour);

  // A tree offers the directory under its cursor.
  ASSERT_TRUE(left->setPresentation(Presentation::Tree));
  ASSERT_TRUE(test::settled(*left));
  // The tree is compared by its focused directory, not by the current directory used for the
  // listings above, so a swatch that kept reporting the listing's directory would show up here.
  EXPECT_EQ(frame->panelSwatches()[0].directory, left->queries().focusedDirectory());
}

TEST_F(OperationFrameTest, PanelsFollowADirectoryMovedFromUnderThem) {
  const fs::path base(toFileName(home()));
  // Leftovers of an earlier run would spoil the case: a filled "moved" makes the later rename
  // fail. A name that does not exist is no error for remove_all.
  for (const char* left : {"moving", "moved", "moving2"}) fs::remove_all(base / left);
  fs::create_directories(base / "moving" / "sub" / "deep");
  fs::create_directories(base / "moving2");
  auto path = [&](const fs::path& p) { return fromFileName((base / p).string()); };
  open();
  // Four panels are needed: indices 0 to 2 take the three places of the table, index 3 becomes the
  // tree.
  frame->switchLayout(6, panels().activeIndex());
  ASSERT_EQ(panels().panelCount(), 4);
  ASSERT_TRUE(allSettled());
  struct Place {
    const char* what;
    fs::path shown;
    fs::path after;
  };
  // The third place guards against comparing bare text: "moving2" starts with "moving" but does
  // not lie below it, so a plain prefix swap would send that panel to "moved2".
  const Place places[] = {
      {"standing in it", "moving", "moved"},
      {"standing below it", "moving/sub/deep", "moved/sub/deep"},
      {"a name that only begins alike", "moving2", "moving2"},
  };
  for (int index = 0; index < 3; ++index)
    ASSERT_TRUE(test::showDirectory(*panels().panelAt(index), path(places[index].shown)));
  Panel* tree = panels().panelAt(3);
  ASSERT_TRUE(test::showDirectory(*tree, path("moving")));
  ASSERT_TRUE(tree->setPresentation(Presentation::Tree));
  ASSERT_TRUE(test::settled(*tree));
  const wxString treeShown = tree->modelPath();

  // A copy's pairs: the old path is still there, so nobody moves.
  fs::create_directories(base / "moved");
  // Both directories exist at this point, and the pair is the same one that is passed again after
  // the rename. Only the state of the disk tells the two calls apart.
  frame->followMovedDirectories({{path("moving"), path("moved")}});
  ASSERT_TRUE(allSettled());
  for (int index = 0; index < 3; ++index)
    EXPECT_EQ(panels().panelAt(index)->modelPath(), path(places[index].shown)) << "copy";

  // fs::remove takes away only an empty directory, which "moved" still is, since nothing was put
  // into it.
  fs::remove(base / "moved");
  fs::rename(base / "moving", base / "moved");
  // The old path is gone now, so the panels follow and keep the part below it: "moving/sub/deep"
  // becomes "moved/sub/deep".
  frame->followMovedDirectories({{path("moving"), path("moved")}});
  ASSERT_TRUE(allSettled());
  for (int index = 0; index < 3; ++index)
    EXPECT_EQ(panels().panelAt(index)->modelPath(), path(places[index].after))
        << places[index].what;
  EXPECT_EQ(tree->modelPath(), treeShown) << "a tree stays where it is";
}

}  // namespace
}  // namespace tsl
