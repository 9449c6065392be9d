#include "views/tree_view.h"

#include "core/preferences.h"
#include "core/text.h"
#include "support/gui_test.h"
#include "support/own_mounts.h"
#include "support/scroll_bar.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>

namespace tsl {
namespace {

using test::pumpEvents;
using test::TempDir;
using test::waitFor;

class TreeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    selectionMode = SelectionMode::System;
    liveUpdate = true;
    frame = new wxFrame(nullptr, wxID_ANY, "tree", wxDefaultPosition, wxSize(420, 320));
    view = new TreeView(frame, FontScope::Panels);
    frame->Show();
    view->SetFocus();
    pumpEvents();
  }
  void TearDown() override {
    frame->Destroy();
    pumpEvents();
  }

  void key(int code, int modifiers = 0) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
    event.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    event.m_altDown = (modifiers & wxMOD_ALT) != 0;
    event.SetEventObject(view);
    view->ProcessWindowEvent(event);
  }
  void mouse(wxEventType type, int x, int row) {
    wxMouseEvent event(type);
    event.m_x = x;
    event.m_y = (row - view->firstRow()) * view->rowHeight() + view->rowHeight() / 2;
    event.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK;
    event.SetEventObject(view);
    view->ProcessWindowEvent(event);
  }
  // x inside the expander box of a node at depth d.
  int expanderX(int depth) const {
    return view->charWidth() / 2 + 2 * view->charWidth() * depth + view->charWidth() / 2;
  }
  void showBuilt(const std::string& root) {
    view->showTree(fromFileName(root));
    ASSERT_TRUE(waitFor([&] { return !view->building(); }));
  }
  std::vector<wxString> shown() const {
    std::vector<wxString> names;
    for (int n : view->rows()) names.push_back(view->nodes()[n].name);
    return names;
  }

  wxFrame* frame = nullptr;
  TreeView* view = nullptr;
};

// A tree whose drive list shows one folder only, so that a reveal below it starts there.
class OneVolumeTreeView : public TreeView {
 public:
  OneVolumeTreeView(wxWindow* parent, const wxString& volume)
      : TreeView(parent, FontScope::Panels), volume_(volume) {}

 protected:
  std::vector<VolumeEntry> volumes() const override { return {{volume_, {}}}; }

 private:
  wxString volume_;
};

TEST_F(TreeViewTest, RevealGoesDownThroughMountsTheDriveListHides) {
  if (!test::kOwnMounts)
    GTEST_SKIP() << "needs root to mount a tmpfs in the test program's own mount namespace";
  TempDir dir;
  dir.makeDir("m");
  test::TestMount outer(test::TestMount::Kind::Tmpfs, dir / "m", "size=1m");
  ASSERT_TRUE(outer.mounted());
  dir.makeDir("m/a/inner");
  test::TestMount inner(test::TestMount::Kind::Tmpfs, dir / "m/a/inner", "size=1m");
  ASSERT_TRUE(inner.mounted());
  const std::string target = dir.makeDir("m/a/inner/b/c");
  dir.makeDir("m/a/inner/b/d");

  view->Destroy();
  view = new OneVolumeTreeView(frame, fromFileName(dir.path()));
  view->SetSize(frame->GetClientSize());
  view->revealPath(fromFileName(target));
  ASSERT_TRUE(waitFor([&] { return view->buildsFinished() && view->pendingSelect().empty(); }));
  EXPECT_EQ(view->cursorPath().utf8_string(), target);
  EXPECT_EQ(view->rootPath(), fromFileName(dir.path())) << "starts at the listed volume";
}

TEST_F(TreeViewTest, TitleFollowsTheBuildAndStartingPointsOpenWithTheParentRow) {
  EXPECT_EQ(view->title(), wxString::FromUTF8("Directory tree \u2014 select a starting point"));
  TempDir dir;
  dir.makeDir("r/b");
  dir.makeDir("r/A");
  int titles = 0;
  view->setOnTitleChanged([&] { ++titles; });
  const wxString root = fromFileName(dir / "r");
  view->showTree(root);
  EXPECT_EQ(view->title(), wxString::FromUTF8("Directory tree (working\u2026) \u2014 ") + root);
  ASSERT_TRUE(waitFor([&] { return !view->building(); }));
  EXPECT_EQ(view->title(), wxString::FromUTF8("Directory tree \u2014 ") + root);
  EXPECT_EQ(titles, 2);
  EXPECT_EQ(shown(), (std::vector<wxString>{root, "A", "b"}));

  view->showStartingPoints();
  ASSERT_GT(view->rowCount(), 0);
  key(WXK_RETURN);
  EXPECT_TRUE(view->inTree());
  EXPECT_TRUE(view->showsParentRow());
  ASSERT_TRUE(waitFor([&] { return !view->building(); }));
  key(WXK_HOME);
  key(WXK_NUMPAD_ENTER);
  EXPECT_FALSE(view->inTree());
}

TEST_F(TreeViewTest, KeysExpandCollapseAndWalk) {
  TempDir dir;
  dir.makeDir("r/a/x");
  dir.makeDir("r/b");
  showBuilt(dir / "r");
  ASSERT_EQ(shown().size(), 4u);
  key(WXK_DOWN);  // a, expanded
  EXPECT_EQ(view->cursor(), 1);
  key(WXK_LEFT);  // collapses a
  EXPECT_EQ(shown().size(), 3u);
  key(WXK_RIGHT);  // expands, cursor stays
  EXPECT_EQ(shown().size(), 4u);
  EXPECT_EQ(view->cursor(), 1);
  key(WXK_RIGHT);  // onto the first child
  EXPECT_EQ(view->cursor(), 2);
  key(WXK_RIGHT);  // no children: consumed, nothing
  EXPECT_EQ(view->cursor(), 2);
  key(WXK_NUMPAD_LEFT);  // to the parent's row
  EXPECT_EQ(view->cursor(), 1);
  key(WXK_SPACE);  // system mode: the automatic mark goes
  EXPECT_EQ(view->explicitMarkCount(), 0);
  key(WXK_SPACE);
  EXPECT_EQ(view->explicitMarkCount(), 1);
  key(WXK_DOWN, wxMOD_ALT);  // moves without touching the marks
  EXPECT_EQ(view->explicitMarkCount(), 1);
  EXPECT_TRUE(view->nodeCovered(view->cursorNode()));
}

TEST_F(TreeViewTest, PageStepsFollowThePageHeightAndTheScrollBarSitsBesideTheRows) {
  TempDir dir;
  for (int i = 0; i < 60; ++i) dir.makeDir("r/d" + std::to_string(100 + i));
  showBuilt(dir / "r");
  const int page = view->pageRowCount();
  ASSERT_GE(page, 3);

  // The scroll bar has a column of its own beside the rows, where a click still scrolls.
  ASSERT_TRUE(test::scrollBarBesideRows(view));
  EXPECT_TRUE(test::aResizeLeavesTheBarsStep(view));
  test::clickScrollBar(view, view->GetClientSize().GetHeight() * 3 / 4);
  ASSERT_TRUE(waitFor([&] { return view->firstRow() > 0; })) << "a click on the bar scrolls";
  EXPECT_EQ(view->cursor(), 0) << "scrolling leaves the cursor where it is";

  key(WXK_PAGEDOWN);
  EXPECT_EQ(view->cursor(), page - 1);
  // Pages of two rows and of one still step by a row. Windows this low are lower than the
  // toolkit's scroll bar can be laid out in, so the bar goes first; the program's panels never
  // get this low (its window keeps a minimum size).
  test::hideVerticalScrollBar(view);
  int expected = page - 1;
  for (const int rows : {2, 1}) {
    frame->SetClientSize(420, view->rowHeight() * rows + 1);
    view->SetSize(frame->GetClientSize());
    // Laid out at that height within the case, where a toolkit message would fail it.
    ASSERT_TRUE(waitFor([&] {
      GtkAllocation box{};
      gtk_widget_get_allocation(static_cast<GtkWidget*>(view->GetHandle()), &box);
      return box.height == view->GetSize().GetHeight();
    }));
    ASSERT_EQ(view->pageRowCount(), rows);
    key(WXK_PAGEDOWN);
    EXPECT_EQ(view->cursor(), ++expected) << "a page of " << rows;
  }
}

TEST_F(TreeViewTest, TriangleClicksToggleAndDoubleClickOnTheTriangleCancelsOut) {
  TempDir dir;
  dir.makeDir("r/a/x");
  showBuilt(dir / "r");
  ASSERT_EQ(shown().size(), 3u);
  mouse(wxEVT_LEFT_DOWN, expanderX(1), 1);  // the triangle of a
  mouse(wxEVT_LEFT_UP, expanderX(1), 1);
  EXPECT_EQ(view->cursor(), 1);
  EXPECT_EQ(shown().size(), 2u);
  // Press and double-click on the triangle: toggled twice.
  mouse(wxEVT_LEFT_DOWN, expanderX(1), 1);
  mouse(wxEVT_LEFT_DCLICK, expanderX(1), 1);
  EXPECT_EQ(shown().size(), 2u);
  // A double-click on the text toggles once.
  mouse(wxEVT_LEFT_DCLICK, expanderX(1) + 6 * view->charWidth(), 1);
  EXPECT_EQ(shown().size(), 3u);
}

TEST_F(TreeViewTest, LargeBuildKeepsTheWindowResponsiveAndEscapeStopsIt) {
  TempDir dir;
  for (int i = 0; i < 50000; ++i) {
    const std::string p = dir / ("r/d" + std::to_string(i));
    if (i == 0)
      dir.makeDir("r/d0");
    else
      ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
  }
  view->showTree(fromFileName(dir / "r"));
  // The root and its 50,000 children come as the first batch; the walk into them goes on. Reading
  // 50,000 entries waits on the disk, which a loaded machine shares: the wait is generous.
  ASSERT_TRUE(waitFor([&] { return view->rowCount() > 1; }, std::chrono::seconds(120)));
  const bool stillBuilding = view->building();
  key(WXK_DOWN);
  key(WXK_DOWN);
  EXPECT_EQ(view->cursor(), 2);
  if (!stillBuilding) GTEST_SKIP() << "the walk ended before the keys arrived";
  key(WXK_ESCAPE);
  EXPECT_FALSE(view->building());
  EXPECT_EQ(view->title().Find(wxString::FromUTF8("working")), wxNOT_FOUND);
  const size_t nodes = view->nodes().size();
  ASSERT_TRUE(waitFor([&] { return view->buildsFinished(); }));
  pumpEvents();
  EXPECT_EQ(view->nodes().size(), nodes);
}

TEST_F(TreeViewTest, ChangesOnDiskAppearAndVanishedMarksGo) {
  TempDir dir;
  dir.makeDir("r/a");
  dir.makeDir("r/c/inner");
  showBuilt(dir / "r");
  ASSERT_TRUE(waitFor([&] { return view->directoryWatcher().isWatched(fromFileName(dir / "r")); }));
  key(WXK_DOWN);
  key(WXK_DOWN);  // c
  key(WXK_SPACE);
  key(WXK_SPACE);
  ASSERT_EQ(view->explicitMarkCount(), 1);
  ASSERT_EQ(view->markedSet().items.at(0).path, fromFileName(dir / "r/c"));

  dir.makeDir("r/b");
  ASSERT_TRUE(waitFor([&] { return view->findPresentNode(fromFileName(dir / "r/b")) >= 0; },
                      std::chrono::seconds(3)));
  const int b = view->findPresentNode(fromFileName(dir / "r/b"));
  EXPECT_FALSE(view->nodes()[b].expanded);
  EXPECT_FALSE(view->hasChildren(b));
  EXPECT_EQ(shown()[2], "b");

  // A change within the second after a refresh waits for its timer.
  test::removeTree(dir / "r/c");
  ASSERT_TRUE(waitFor([&] { return view->findPresentNode(fromFileName(dir / "r/c")) < 0; },
                      std::chrono::seconds(3)));
  EXPECT_EQ(view->explicitMarkCount(), 0);
  EXPECT_TRUE(view->markedSet().fromCursor);
  EXPECT_EQ(view->statusText().Find("selected"), wxNOT_FOUND);

  // The panel's own report with watching off still re-lists.
  liveUpdate = false;
  view->directoriesChanged({});
  dir.makeDir("r/d");
  view->directoriesChanged({fromFileName(dir / "r")});
  ASSERT_TRUE(waitFor([&] { return view->findPresentNode(fromFileName(dir / "r/d")) >= 0; },
                      std::chrono::seconds(3)));
  liveUpdate = true;
}

TEST_F(TreeViewTest, BurstsAreThrottledAndTheRootGoingEndsTheTree) {
  TempDir dir;
  dir.makeDir("r/a");
  showBuilt(dir / "r");
  const wxString root = fromFileName(dir / "r");
  view->directoriesChanged({root});
  ASSERT_TRUE(waitFor([&] { return view->lastRefreshDone() && !view->refreshRunning(); }));
  dir.makeDir("r/new");
  view->directoriesChanged({root});
  EXPECT_TRUE(view->refreshDelayed());
  ASSERT_TRUE(
      waitFor([&] { return view->findPresentNode(root + "/new") >= 0; }, std::chrono::seconds(3)));

  view->setDormant(true);
  EXPECT_FALSE(view->directoryWatcher().isWatched(root));
  test::removeTree(dir / "r");
  view->setDormant(false);
  ASSERT_TRUE(waitFor([&] { return !view->inTree(); }, std::chrono::seconds(3)));
}

// Paints the tree into a bitmap and reads the guides, triangles and icons back from it.
TEST_F(TreeViewTest, DrawsGuidesTrianglesAndIcons) {
  TempDir dir;
  dir.makeDir("r/alpha/one");
  dir.makeDir("r/alpha/two/deep");
  dir.makeDir("r/beta");
  dir.makeDir("r/gamma/leaf");
  showBuilt(dir / "r");
  key(WXK_DOWN);
  key(WXK_DOWN);
  key(WXK_SPACE);
  key(WXK_SPACE);  // "one" marked
  const wxSize size(360, view->rowHeight() * 10);
  wxBitmap bitmap(size);
  {
    wxMemoryDC dc(bitmap);
    view->paintContents(dc, size);
  }
  const wxImage image = bitmap.ConvertToImage();
  const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  auto differs = [&](int x, int y) {
    return image.GetRed(x, y) != background.Red() || image.GetGreen(x, y) != background.Green() ||
           image.GetBlue(x, y) != background.Blue();
  };
  const int h = view->rowHeight();
  const int cw = view->charWidth();
  // Rows: r, alpha, one, two, deep, beta, gamma, leaf. alpha has later siblings: its guide
  // runs through the row's bottom; beta has no children, so its horizontal guide reaches on
  // to where a triangle would be.
  EXPECT_TRUE(differs(cw / 2 + cw / 2, 1 * h + h - 1));
  EXPECT_TRUE(differs(cw / 2 + 2 * cw + cw / 4, 5 * h + h / 2));
  // gamma is the last child: no guide below its middle in the first column.
  EXPECT_FALSE(differs(cw / 2 + cw / 2, 6 * h + h - 1));
  // alpha's expander triangle sits in its box.
  bool triangle = false;
  for (int x = cw / 2 + 2 * cw; x < cw / 2 + 4 * cw; ++x)
    triangle = triangle || differs(x, h + h / 2 - 2);
  EXPECT_TRUE(triangle);
}

}  // namespace
}  // namespace tsl
