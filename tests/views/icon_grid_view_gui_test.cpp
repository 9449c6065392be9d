/*
 * Sends made-up key, mouse, wheel and size events straight to an icon grid's event handler and
 * checks the cursor, the marks, scrolling, hit testing and painting. The fixture lists a temporary
 * folder through a real model and sizes the view to four columns, so the cell numbers in the tests
 * follow from that layout. The view's callbacks append to vectors, which the tests read to see
 * what was reported.
 */
#include "views/icon_grid_view.h"

#include "core/preferences.h"
#include "model/local_file_system_model.h"
#include "ui/icon_provider.h"
#include "ui/ui_fonts.h"

#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tsl {
namespace {

class IconGridViewTest : public ::testing::Test {
 protected:
  // The last test saves an .ico file, which fails unless the handler for that format is
  // registered.
  static void SetUpTestSuite() { wxInitAllImageHandlers(); }

  void SetUp() override {
    selectionMode = SelectionMode::System;
    // Sorted by name: "..", then f1 … f9: ten rows.
    for (int i = 1; i <= 9; ++i) dir.writeFile("f" + std::to_string(i) + ".txt", "x");
    // Row 0 is "..", so row n holds fn.txt; the tests use these numbers directly.
    ASSERT_TRUE(model.load(wxString::FromUTF8(dir.path())));
    frame = new wxFrame(nullptr, wxID_ANY, "grid", wxPoint(40, 40), wxSize(600, 500));
    // The frame owns the view as its child and deletes it, so the fixture keeps plain pointers.
    view = new IconGridView(frame, FontScope::Panels);
    view->setOnStatus([this](const wxString& s) { statuses.push_back(s); });
    view->setOnCursor([this](size_t row) { cursors.push_back(int(row)); });
    view->setOnActivate([this](size_t row, bool alt) { activations.emplace_back(int(row), alt); });
    frame->Show();
    ASSERT_TRUE(test::waitFor([&] { return frame->IsShownOnScreen(); }));
    setColumns(4);
    view->setModel(&model);
    view->SetFocus();
    test::pumpEvents();
  }
  void TearDown() override {
    // These settings live outside the fixture, so a value left by one test would carry over into
    // the next.
    selectionMode = SelectionMode::System;
    iconSize = IconSize::Normal;
    setFontOffset(FontScope::Panels, 0);
    view->setModel(nullptr);  // the model goes before a late repaint could reach it
    frame->Destroy();
    test::pumpEvents();
  }

  // Sizes the view to hold exactly n columns and three full grid rows.
  void setColumns(int n) {
    // The 10 spare pixels are too few for another column and become a left margin of 5, which the
    // tests check.
    const wxSize want(view->cellWidth() * n + 10, view->cellHeight() * 3 + 5);
    view->SetSize(want);
    ASSERT_TRUE(test::waitFor([&] { return view->GetClientSize().GetWidth() == want.x; }));
    // Sent by hand so that the layout does not depend on when the native size event arrives.
    wxSizeEvent size(want);
    view->GetEventHandler()->ProcessEvent(size);
  }

  // Returns whether the event was handled; a handler that skips it gives false.
  bool key(int code, bool shift = false, bool ctrl = false, bool alt = false) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.SetShiftDown(shift);
    event.SetControlDown(ctrl);
    // On macOS wx reports Command as Control and the real Control key as raw Control, so both are
    // set.
    event.SetRawControlDown(ctrl);
    event.SetAltDown(alt);
    event.SetEventObject(view);
    return view->GetEventHandler()->ProcessEvent(event);
  }

  void mouse(wxEventType type, wxPoint at, bool shift = false, bool leftDown = false) {
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.SetShiftDown(shift);
    event.SetLeftDown(leftDown);
    event.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(event);
  }

  wxPoint centre(int index) const {
    const wxRect r = view->cellRect(index);
    return {r.x + r.width / 2, r.y + r.height / 2};
  }

  std::vector<int> marked() const {
    std::vector<int> rows;
    for (int i = 0; i < view->count(); ++i)
      if (view->isMarked(i)) rows.push_back(i);
    return rows;
  }

  test::TempDir dir;
  LocalFileSystemModel model;
  wxFrame* frame = nullptr;
  IconGridView* view = nullptr;
  std::vector<wxString> statuses;
  std::vector<int> cursors;
  std::vector<std::pair<int, bool>> activations;
};

TEST_F(IconGridViewTest, MovesInTwoDimensionsWithTargetsClampedToTheCells) {
  ASSERT_EQ(view->count(), 10);
  ASSERT_EQ(view->columns(), 4);
  // Ten cells in rows of four round up to three: 0 to 3, 4 to 7, and a short last row with 8 and
  // 9.
  EXPECT_EQ(view->totalRows(), 3);
  EXPECT_EQ(view->leftMargin(), 5);
  EXPECT_EQ(view->cursor(), 0);

  struct Step {
    int key;
    int expected;
  };
  // Each step starts where the one before it ended, so the order matters. Page Down from 4 would
  // run past the end and stops on 9; Page Up from there lands on 1, two grid rows higher in the
  // same column (9 - 8).
  for (const Step& s : {Step{WXK_END, 9},
                        {WXK_HOME, 0},
                        {WXK_RIGHT, 1},
                        {WXK_DOWN, 5},
                        {WXK_DOWN, 9},  // the last row is shorter: onto its last cell
                        {WXK_LEFT, 8},
                        {WXK_UP, 4},
                        {WXK_LEFT, 3},  // row start → row above's end
                        {WXK_UP, 0},    // top row: cell 0
                        {WXK_NUMPAD_DOWN, 4},
                        {WXK_PAGEDOWN, 9},
                        {WXK_PAGEUP, 1}}) {
    EXPECT_TRUE(key(s.key));
    EXPECT_EQ(view->cursor(), s.expected) << "key " << s.key;
  }
  key(WXK_END);
  EXPECT_EQ(view->cursor() / view->columns(), 2);
  EXPECT_EQ(view->cursor() % view->columns(), 1);
  EXPECT_EQ(cursors.back(), 9);
  // In the system mode the cursor cell is the selection.
  EXPECT_EQ(marked(), std::vector<int>{9});
}

TEST_F(IconGridViewTest, ShiftExtendsAndSpaceTogglesAsInTheList) {
  key(WXK_RIGHT);
  key(WXK_DOWN, true);  // from 1 to 5
  // The range runs in reading order through the end of the first row; it is not a rectangle, which
  // would hold only 1 and 5.
  EXPECT_EQ(marked(), (std::vector<int>{1, 2, 3, 4, 5}));

  // System mode: Space toggles and never moves.
  key(WXK_SPACE);
  EXPECT_EQ(view->cursor(), 5);
  // The range had marked cell 5, so the toggle clears it.
  EXPECT_FALSE(view->isMarked(5));

  // Classic mode: Space toggles and steps on, except on the last cell.
  selectionMode = SelectionMode::Classic;
  view->applySelectionMode();
  // End and Left put the cursor on 8. The first Space marks 8 and steps to 9; the second marks 9
  // and has nowhere further to go.
  key(WXK_END);
  key(WXK_LEFT);
  key(WXK_SPACE);
  EXPECT_TRUE(view->isMarked(8));
  EXPECT_EQ(view->cursor(), 9);
  key(WXK_SPACE);
  EXPECT_TRUE(view->isMarked(9));
  EXPECT_EQ(view->cursor(), 9);
  // The last argument is Alt, which reaches the activation callback as the second half of the
  // pair.
  key(WXK_RETURN, false, false, true);
  EXPECT_EQ(activations.back(), (std::pair<int, bool>{9, true}));
}

TEST_F(IconGridViewTest, ANarrowWindowStillHasOneColumn) {
  // Half a cell's width would divide to zero columns and leave a negative margin; the view must
  // hold these at 1 and 0.
  view->SetSize(wxSize(view->cellWidth() / 2, 300));
  ASSERT_TRUE(test::waitFor([&] { return view->GetClientSize().GetWidth() < view->cellWidth(); }));
  wxSizeEvent size(view->GetSize());
  view->GetEventHandler()->ProcessEvent(size);
  EXPECT_EQ(view->columns(), 1);
  EXPECT_EQ(view->leftMargin(), 0);
  key(WXK_DOWN);
  EXPECT_EQ(view->cursor(), 1);
}

TEST_F(IconGridViewTest, HitTestingLeavesTheMarginsAndTheEmptyTailToNoCell) {
  // The point at x = 2 lies inside the 5-pixel margin. One cell to the right of 9 would be index
  // 10, which equals count() and so belongs to no cell.
  EXPECT_EQ(view->hitTest(centre(6)), 6);
  EXPECT_EQ(view->hitTest(wxPoint(2, 10)), -1);                             // left margin
  EXPECT_EQ(view->hitTest(centre(9) + wxPoint(view->cellWidth(), 0)), -1);  // after the last
  const wxRect first = view->cellRect(0);
  EXPECT_EQ(view->hitTest(wxPoint(first.x, first.y)), 0);  // the cell's corner is the cell's
}

TEST_F(IconGridViewTest, APressOnAMarkedCellClicksOnlyAtTheRelease) {
  view->markNames({"f2.txt", "f3.txt"});
  ASSERT_EQ(marked(), (std::vector<int>{2, 3}));

  mouse(wxEVT_LEFT_DOWN, centre(2), false, true);
  EXPECT_EQ(marked(), (std::vector<int>{2, 3}));  // a drag would still carry both
  mouse(wxEVT_LEFT_UP, centre(2));
  // A release without a drag in between counts as a plain click, which reduces the marks to the
  // pressed cell.
  EXPECT_EQ(marked(), std::vector<int>{2});
  EXPECT_EQ(view->cursor(), 2);

  // Shift never arms a drag: the range is made at the press.
  mouse(wxEVT_LEFT_DOWN, centre(5), true, true);
  // The range starts at cell 2, where the click before left the cursor.
  EXPECT_EQ(marked(), (std::vector<int>{2, 3, 4, 5}));
  mouse(wxEVT_LEFT_UP, centre(5));

  mouse(wxEVT_LEFT_DCLICK, centre(7));
  EXPECT_EQ(activations.back().first, 7);
}

TEST_F(IconGridViewTest, TheWheelScrollsGridRowsAndKeepsHalfNotches) {
  // With one visible row out of three, the first row can go from 0 to 2.
  view->SetSize(wxSize(view->cellWidth() * 4 + 10, view->cellHeight() + 5));
  ASSERT_TRUE(test::waitFor([&] { return view->visibleRows() == 1; }));
  const auto wheel = [&](int rotation, int delta) {
    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.m_wheelRotation = rotation;
    event.m_wheelDelta = delta;
    event.SetEventObject(view);
    return view->GetEventHandler()->ProcessEvent(event);
  };
  // Half a notch scrolls nothing by itself but is kept, so the second half completes one row. The
  // two full notches after that would reach row 3 and are held at 2.
  wheel(-60, 120);
  EXPECT_EQ(view->firstRow(), 0);
  wheel(-60, 120);
  EXPECT_EQ(view->firstRow(), 1);
  wheel(-240, 120);
  EXPECT_EQ(view->firstRow(), 2);  // clamped to the last grid row
  EXPECT_EQ(view->cursor(), 0);    // the wheel never moves the cursor
  // A delta of 0 gives no notch size to divide by, so the view leaves the event unhandled.
  EXPECT_FALSE(wheel(120, 0));     // passed on
}

TEST_F(IconGridViewTest, AnUnchangedRelistingChangesNothing) {
  key(WXK_END);
  // The End key has already reported a cursor move; clearing makes sure that anything found later
  // comes from the relisting.
  statuses.clear();
  cursors.clear();
  // The list passed is empty, yet the ten rows stay: a matching hash alone decides that nothing
  // changed, and the entries are not used.
  view->replaceEntries({}, view->listingHash());
  EXPECT_EQ(view->count(), 10);
  EXPECT_EQ(view->cursor(), 9);
  EXPECT_TRUE(statuses.empty());
  EXPECT_TRUE(cursors.empty());

  // A real change keeps the cursor on its name.
  dir.writeFile("f0.txt", "new");
  // A second model reads the folder, so the view's own model stays as it was and the new rows
  // arrive only through replaceEntries().
  LocalFileSystemModel fresh;
  ASSERT_TRUE(fresh.load(wxString::FromUTF8(dir.path())));
  std::vector<FileEntry> entries;
  for (size_t i = 0; i < fresh.rowCount(); ++i) entries.push_back(fresh.entry(i));
  view->replaceEntries(entries, 1);
  EXPECT_EQ(view->count(), 11);
  // f0.txt sorts ahead of f1.txt and pushes f9.txt from row 9 to row 10, so a cursor kept by
  // number would now be on f8.txt.
  EXPECT_EQ(view->name(view->cursor()), "f9.txt");
}

TEST_F(IconGridViewTest, IconsFollowTheSizePreferenceAndTheZoom) {
  struct Case {
    IconSize size;
    int offset;
    int pixels;
  };
  for (const Case& c :
       {Case{IconSize::XLarge, 4, 100}, {IconSize::Small, -6, 26}, {IconSize::Normal, 0, 48}}) {
    iconSize = c.size;
    setFontOffset(FontScope::Panels, c.offset);
    // Both settings are changed outside the view, which is then told to take them up.
    view->applyPreferences();
    EXPECT_EQ(view->iconPixels(), c.pixels);
    // The cell stays at least 20 pixels wider than the icon, so 120 for an icon of 100.
    EXPECT_GE(view->cellWidth(), c.pixels + 20);
  }
}

TEST_F(IconGridViewTest, ShowsTheFullNameOnlyForShortenedLabels) {
  dir.writeFile(std::string(80, 'n') + ".txt", "x");
  // The file was written after the fixture had loaded the folder, so the model is read again
  // before the view is refreshed from it.
  ASSERT_TRUE(model.load(wxString::FromUTF8(dir.path())));
  view->reload();
  const int longRow = 10;  // "nnn…" sorts after the f files
  wxString text;
  // The out parameter receives the whole 84-character name, not the shortened label.
  EXPECT_TRUE(view->nameIsCut(longRow, &text));
  EXPECT_EQ(text, wxString(std::string(80, 'n') + ".txt"));
  EXPECT_FALSE(view->nameIsCut(1));
  // A name that fits still sets the hovered cell but starts no tooltip.
  mouse(wxEVT_MOTION, centre(1));
  EXPECT_EQ(view->hoverIndex(), 1);
  EXPECT_FALSE(view->tooltip().isPending());
  view->scrollToRow(1);
  mouse(wxEVT_MOTION, centre(longRow));
  EXPECT_TRUE(view->tooltip().isPending());
}

TEST_F(IconGridViewTest, ACellShowsTheGenericIconFirstAndTheFileOwnPictureWhenItArrives) {
  wxImage red(48, 48);
  red.SetRGB(wxRect(0, 0, 48, 48), 220, 0, 0);
  ASSERT_TRUE(red.SaveFile(wxString::FromUTF8(dir / "f5.ico"), wxBITMAP_TYPE_ICO));
  ASSERT_TRUE(model.load(wxString::FromUTF8(dir.path())));
  view->reload();
  int index = -1;
  // Looked up by name, since the new file shifts the rows that sort after it.
  for (int i = 0; i < view->count(); ++i)
    if (view->name(i) == "f5.ico") index = i;
  ASSERT_GE(index, 0);
  // Paints the view into a bitmap and counts the clearly red pixels in the cell of f5.ico. Each
  // call is a full paint, so it can also start the loading of pictures.
  const auto redPixels = [&] {
    wxBitmap bitmap(view->GetClientSize());
    {
      // The inner scope ends the DC before the conversion, because a bitmap should not be read
      // while it is still selected into one.
      wxMemoryDC dc(bitmap);
      view->paintContents(dc, view->GetClientSize());
    }
    const wxImage image = bitmap.ConvertToImage();
    // The part of the cell outside the client area is cut off, as the image has no pixels there.
    const wxRect cell = view->cellRect(index).Intersect(wxRect(view->GetClientSize()));
    int n = 0;
    for (int y = cell.y; y < cell.GetBottom(); ++y)
      for (int x = cell.x; x < cell.GetRight(); ++x)
        n += image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 30 && image.GetBlue(x, y) < 30;
    return n;
  };
  const FileEntry& e = model.entry(index);
  // The key must be made from the same path, time, file size, pixel size and scale that painting
  // uses, or the checks below would ask about a different picture.
  const std::string key =
      IconProvider::pictureKey(model.fullPath(index), e.modified, e.size, view->iconPixels(), 1.0);
  // This first paint also requests the picture, so it has to come before the isPending() check.
  EXPECT_EQ(redPixels(), 0) << "painting does not wait for the file";
  EXPECT_TRUE(IconProvider::instance().isPending(key));
  ASSERT_TRUE(test::waitFor([&] { return IconProvider::instance().hasRecent(key); }));
  // Half the icon's area is enough, which leaves room for scaling and soft edges: at 48 pixels,
  // more than 1152 of 2304.
  EXPECT_GT(redPixels(), view->iconPixels() * view->iconPixels() / 2);
}

}  // namespace
}  // namespace tsl
