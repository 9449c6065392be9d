// Showing in one panel what another points at, driven by real key presses in the main window:
// Shift+Enter and its variants, Ctrl+Enter with a tree beside, search hits shown in their
// folders, and the presentation switch that keeps a panel to navigate in.
#include "app/main_frame_fixture.h"
#include "model/file_system_model.h"
#include "panel/layout.h"
#include "support/recording_content_view.h"
#include "views/listing_view.h"
#include "views/tree_view.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace tsl {
namespace {

// A results listing as a search leaves it: a ".." row and hits from different folders, each
// with its full path. It stands in for the search's own model, which is not part of the
// program yet; the panel asks it only what every model answers.
class FoundHits final : public FileSystemModel {
 public:
  FoundHits(wxString root, const std::vector<std::pair<wxString, bool>>& hits)
      : root_(std::move(root)) {
    FileEntry parent;
    parent.name = "..";
    parent.isParent = true;
    parent.isDirectory = true;
    entries_.push_back(parent);
    paths_.emplace_back();
    for (const auto& [path, directory] : hits) {
      FileEntry entry;
      entry.name = path.AfterLast('/');
      entry.isDirectory = directory;
      entries_.push_back(entry);
      paths_.push_back(path);
    }
  }
  bool load(const wxString&) override { return false; }
  const wxString& path() const override { return root_; }
  size_t rowCount() const override { return entries_.size(); }
  void setSort(int, bool) override {}
  const FileEntry& entry(size_t row) const override { return entries_[row]; }
  ModelCapabilities capabilities() const override { return {.copyOut = true}; }
  wxString fullPath(size_t row) const override {
    return row < paths_.size() ? paths_[row] : wxString();
  }
  wxString enterPath(size_t row) const override { return fullPath(row); }
  wxString parentPath() const override { return root_; }

 private:
  wxString root_;
  std::vector<FileEntry> entries_;
  std::vector<wxString> paths_;
};

class PanelNavigationTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    std::ofstream(fs::path(toFileName(home())) / "alpha" / "a.txt") << "a";
  }

  wxString at(const char* relative) const { return *relative ? home() + "/" + relative : home(); }

  void cursorTo(Panel* panel, const wxString& name) {
    const int row = panel->rowOfName(name);
    ASSERT_GE(row, 0) << name;
    panel->listingView()->setCursorIndex(row);
  }

  // Alt+digit: the panel gets the keyboard, as the user gives it.
  void focusIndex(int index) {
    // Without a window manager nobody hands the X focus back to the main window when a message
    // closes: it takes it back as a manager would give it.
    ASSERT_TRUE(test::waitFor([&] {
      if (!frame->IsActive()) frame->Raise();
      return frame->IsActive();
    }));
    press('1' + index, wxMOD_ALT);
    ASSERT_TRUE(test::waitFor([&] { return focusedIndex() == index; }));
  }

  void showIn(Panel* panel, const char* relative) {
    ASSERT_TRUE(test::showDirectory(*panel, at(relative))) << relative;
  }

  // The panel lists directory with the cursor on name (empty: wherever the listing put it).
  bool shows(Panel* panel, const wxString& directory, const wxString& name = wxString()) {
    return test::waitFor([&] {
      if (panel->isLoading() || panel->modelPath() != directory) return false;
      return name.empty() || panel->listingView()->cursorEntry().name == name;
    });
  }

  TreeView* treeOf(Panel* panel) { return dynamic_cast<TreeView*>(panel->listingView()); }

  void showSearchResults(Panel* panel) {
    panel->installSource(SourceKind::SearchResults,
                         std::make_unique<FoundHits>(
                             home(), std::vector<std::pair<wxString, bool>>{
                                         {at("alpha/inner"), true}, {at("note.txt"), false}}));
    ASSERT_EQ(panel->sourceKind(), SourceKind::SearchResults);
  }
};

TEST_F(PanelNavigationTest, ShiftEnterOpensTheCursorFolderAcrossAndAFileShowsItsFolder) {
  open();
  ASSERT_EQ(panels().layout(), kLayoutTwoLeftRight);
  Panel* left = panels().panelAt(0);
  Panel* right = panels().panelAt(1);
  showIn(left, "");
  showIn(right, "beta");
  focusIndex(0);

  cursorTo(left, "alpha");
  press(WXK_RETURN, wxMOD_SHIFT);
  EXPECT_TRUE(shows(right, at("alpha")));
  EXPECT_EQ(left->modelPath(), home()) << "the active panel stays where it is";
  EXPECT_EQ(focusedIndex(), 0);

  // Shift+Enter on a file opens the file the other way; the lower-first direction, which in
  // two panels side by side is the other one too, shows the file's folder beside.
  cursorTo(left, "note.txt");
  press(WXK_RETURN, wxMOD_SHIFT | wxMOD_CONTROL);
  EXPECT_TRUE(shows(right, home(), "note.txt"));
}

// In four quarters each modifier picks its own neighbour of the top-left panel.
TEST_F(PanelNavigationTest, EachShiftEnterVariantOpensInItsOwnDirection) {
  open();
  press('1' + kLayoutFourQuadrants, wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_EQ(panels().panelCount(), 4);
  ASSERT_TRUE(allSettled());
  const struct {
    int modifiers;
    int target;
  } cases[] = {
      {wxMOD_SHIFT, 1},                  // across, upper first: top right
      {wxMOD_SHIFT | wxMOD_CONTROL, 3},  // across, lower first: bottom right
      {wxMOD_SHIFT | wxMOD_ALT, 2},      // along the same side: bottom left
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    showIn(panels().panelAt(0), "");
    for (int index = 1; index < 4; ++index) showIn(panels().panelAt(index), "beta");
    focusIndex(0);
    cursorTo(panels().panelAt(0), "alpha");
    press(WXK_RETURN, c.modifiers);
    EXPECT_TRUE(shows(panels().panelAt(c.target), at("alpha")));
    for (int index = 1; index < 4; ++index) {
      if (index != c.target) {
        EXPECT_EQ(panels().panelAt(index)->modelPath(), at("beta"));
      }
    }
  }
}

TEST_F(PanelNavigationTest, ATreeAndAListingShowEachOthersFolderButAQuickViewIsLeftAlone) {
  test::RecordingContentViews views;
  open(views.factory);
  Panel* left = panels().panelAt(0);
  Panel* right = panels().panelAt(1);
  showIn(left, "");
  showIn(right, "beta");

  // From the listing into the tree beside: the tree shows the folder under the cursor.
  focusIndex(1);
  press('T', wxMOD_ALT);
  ASSERT_NE(treeOf(right), nullptr);
  focusIndex(0);
  cursorTo(left, "alpha");
  press(WXK_RETURN, wxMOD_SHIFT);
  EXPECT_TRUE(test::waitFor([&] { return treeOf(right)->rootPath() == at("alpha"); }));

  // From the tree into the listing beside.
  treeOf(right)->showTreeAt(home(), at("beta"));
  ASSERT_TRUE(test::waitFor([&] { return right->queries().focusedDirectory() == at("beta"); }));
  focusIndex(1);
  press(WXK_RETURN, wxMOD_SHIFT);
  EXPECT_TRUE(shows(left, at("beta")));

  // A quick view beside the tree takes nothing: its folder stays the one it had.
  focusIndex(0);
  press('R', wxMOD_ALT);
  ASSERT_EQ(left->presentation(), Presentation::View);
  treeOf(right)->showTreeAt(home(), at("alpha"));
  ASSERT_TRUE(test::waitFor([&] { return right->queries().focusedDirectory() == at("alpha"); }));
  focusIndex(1);
  press(WXK_RETURN, wxMOD_SHIFT);
  test::pumpEvents();
  EXPECT_FALSE(left->isLoading());
  EXPECT_EQ(left->presentation(), Presentation::View);
  EXPECT_EQ(left->modelPath(), at("beta"));
}

TEST_F(PanelNavigationTest, CtrlEnterPutsTheTreeOnTheCursorFolderAndRingsOnAFile) {
  open();
  Panel* left = panels().panelAt(0);
  Panel* right = panels().panelAt(1);
  showIn(left, "");
  focusIndex(1);
  press('T', wxMOD_ALT);
  ASSERT_NE(treeOf(right), nullptr);
  focusIndex(0);

  cursorTo(left, "alpha");
  press(WXK_RETURN, wxMOD_CONTROL);
  EXPECT_TRUE(test::waitFor([&] {
    return treeOf(right)->rootPath() == home() && treeOf(right)->cursorPath() == at("alpha");
  }));

  // Not a folder: the tree stays where it was (the bell rings).
  cursorTo(left, "note.txt");
  press(WXK_RETURN, wxMOD_CONTROL);
  test::pumpEvents();
  EXPECT_EQ(treeOf(right)->rootPath(), home());
  EXPECT_EQ(treeOf(right)->cursorPath(), at("alpha"));
  EXPECT_EQ(focusedIndex(), 0);
}

TEST_F(PanelNavigationTest, EnterWithShiftOrCtrlShowsASearchHitInItsFolder) {
  open();
  Panel* left = panels().panelAt(0);
  Panel* right = panels().panelAt(1);
  showIn(right, "beta");
  focusIndex(0);

  // Shift+Enter: the results panel itself goes to the hit's folder, the cursor on the hit.
  showSearchResults(left);
  cursorTo(left, "note.txt");
  press(WXK_RETURN, wxMOD_SHIFT);
  EXPECT_TRUE(shows(left, home(), "note.txt"));
  EXPECT_EQ(left->sourceKind(), SourceKind::Local);
  EXPECT_EQ(right->modelPath(), at("beta"));

  // Ctrl+Enter: the listing beside goes there; the results stay.
  showSearchResults(left);
  cursorTo(left, "inner");
  press(WXK_RETURN, wxMOD_CONTROL);
  EXPECT_TRUE(shows(right, at("alpha"), "inner"));
  EXPECT_EQ(left->sourceKind(), SourceKind::SearchResults);

  // On the ".." row there is no hit: nothing moves.
  showIn(right, "beta");
  cursorTo(left, "..");
  press(WXK_RETURN, wxMOD_CONTROL);
  press(WXK_RETURN, wxMOD_SHIFT);
  test::pumpEvents();
  EXPECT_EQ(right->modelPath(), at("beta"));
  EXPECT_EQ(left->sourceKind(), SourceKind::SearchResults);
}

// With the panel across not a local listing, the hit goes to the one other local listing, and
// nowhere when there are two.
TEST_F(PanelNavigationTest, CtrlEnterOnAHitNeedsExactlyOneLocalListingWhenTheOneAcrossIsNone) {
  open();
  press('1' + kLayoutFourQuadrants, wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_EQ(panels().panelCount(), 4);
  ASSERT_TRUE(allSettled());
  Panel* results = panels().panelAt(0);
  for (int index = 2; index < 4; ++index) showIn(panels().panelAt(index), "beta");
  focusIndex(1);
  press('T', wxMOD_ALT);
  focusIndex(0);
  showSearchResults(results);
  cursorTo(results, "note.txt");

  press(WXK_RETURN, wxMOD_CONTROL);
  test::pumpEvents();
  for (int index = 2; index < 4; ++index) {
    EXPECT_FALSE(panels().panelAt(index)->isLoading());
    EXPECT_EQ(panels().panelAt(index)->modelPath(), at("beta"));
  }
  EXPECT_EQ(results->sourceKind(), SourceKind::SearchResults);

  focusIndex(2);
  press('T', wxMOD_ALT);
  focusIndex(0);
  cursorTo(results, "note.txt");
  press(WXK_RETURN, wxMOD_CONTROL);
  EXPECT_TRUE(shows(panels().panelAt(3), home(), "note.txt"));
}

TEST_F(PanelNavigationTest, APresentationSwitchAlwaysLeavesAPanelToNavigateIn) {
  test::RecordingContentViews views;
  open(views.factory);
  Panel* left = panels().panelAt(0);
  Panel* right = panels().panelAt(1);
  MessageCatcher catcher;

  // The quick view beside a listing is allowed and takes the keyboard.
  focusIndex(1);
  press('R', wxMOD_ALT);
  EXPECT_EQ(right->presentation(), Presentation::View);
  EXPECT_TRUE(test::waitFor([&] { return focusedIndex() == 1; }));

  // The only listing left may not become one too.
  focusIndex(0);
  press('X', wxMOD_ALT);
  ASSERT_TRUE(test::waitFor([&] { return catcher.count == 1; }));
  EXPECT_TRUE(catcher.text.Contains("At least one panel must be a file list, icon list or tree."))
      << catcher.text;
  EXPECT_EQ(left->presentation(), Presentation::List);

  // A content panel may change to another content presentation.
  focusIndex(1);
  press('X', wxMOD_ALT);
  EXPECT_EQ(right->presentation(), Presentation::Hex);

  // The tree counts as a panel to navigate in: beside it the listing may become a quick view.
  focusIndex(1);
  press('T', wxMOD_ALT);
  focusIndex(0);
  press('G', wxMOD_ALT);
  EXPECT_EQ(left->presentation(), Presentation::PlainView);
  EXPECT_EQ(panels().activeIndex(), 0);
  test::pumpEvents();
  EXPECT_EQ(catcher.count, 1);
}

}  // namespace
}  // namespace tsl
