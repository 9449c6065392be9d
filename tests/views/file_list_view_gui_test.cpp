/*
 * Drives a real list view in a shown frame over a small temporary directory and checks what it
 * marks, reports, copies, drags and paints. The fixture writes the files, loads them into its
 * model and hands that model to the view; the view's callbacks append to vectors that the tests
 * then read. Keys are mostly sent straight to the view's event handler and take effect at once,
 * while pointer input goes through the desktop and has to be waited for. Painting tests draw the
 * list into a bitmap and compare pixels with the view's own styles, with text drawn alone, or with
 * a second paint. Selection mode, size display and font offset are shared by the whole process, so
 * teardown puts them back before it closes the frame.
 */
#include "views/file_list_view.h"

#include "core/font_zoom.h"
#include "core/format_size.h"
#include "core/preferences.h"
#include "model/local_file_system_model.h"
#include "model/name_mask.h"
#include "ui/colours.h"
#include "ui/icon_provider.h"
#include "ui/ui_fonts.h"

#include "support/gui_test.h"
#include "support/painted_rows.h"
#include "support/scroll_bar.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/imagbmp.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tsl {
namespace {

using Clock = std::chrono::steady_clock;

// Holds one frame with one view over one model. The view keeps a pointer to whatever model it was
// given, so a test that gives it a local one hands it nullptr or the fixture's model before that
// local goes out of scope; teardown runs later than that.
class FileListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes the separators, so that expected texts such as "20,300 bytes" and "19.5 Kb" don't
    // depend on the locale of the machine.
    setLocaleSeparators(',', '.');
    selectionMode = SelectionMode::System;
    // Sorted by name: "..", "alpha/", "b.txt" (300), "c.bin" (20000), "d.log" (1), "e" (0).
    dir.makeDir("alpha");
    // The sizes make each sum tell which rows went into it: b.txt alone is 300, with c.bin 20,300,
    // with d.log 20,301. The empty file e adds a row but no bytes.
    dir.writeFile("b.txt", std::string(300, 'b'));
    dir.writeFile("c.bin", std::string(20000, 'c'));
    dir.writeFile("d.log", "d");
    dir.writeFile("e");
    // Loaded before show(), which hands the model to the view; the tests count on the rows being
    // there, with the cursor on row 0.
    ASSERT_TRUE(model.load(wxString::FromUTF8(dir.path())));
    show(wxSize(700, 400));
  }
  void TearDown() override {
    selectionMode = SelectionMode::System;
    sizeDisplay = SizeDisplay::Human;
    sizeGroupSeparator = false;
    fixedWidthName = true;
    setFontOffset(FontScope::Panels, 0);
    // The drag test installs a lambda that captures its own locals by reference, so the hook must
    // be gone before another test could start a drag.
    detail::setDragLoopForTests(nullptr);
    closeFrame();
  }

  // The toolkit deletes a frame later; its view must not reach the fixture's model then.
  void closeFrame() {
    // Tests that need another window size or a changed directory close the frame themselves and
    // call show() again, so this can run twice in a test and must do nothing when there is no
    // frame.
    if (!frame) return;
    view->setModel(nullptr);
    frame->Destroy();
    frame = nullptr;
    view = nullptr;
    // Destroy() only queues a top-level window for deletion; running the event loop here lets that
    // happen while the fixture still exists, since the view's callbacks point into it.
    test::pumpEvents();
  }

  void show(wxSize size) {
    frame = new wxFrame(nullptr, wxID_ANY, "list", wxPoint(40, 40), size);
    view = new FileListView(frame, FontScope::Panels);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    // The callbacks go in before the model does, so the vectors may already hold entries when a
    // test begins. Tests therefore read the last status, or clear the vector first.
    view->setOnStatus([this](const wxString& s) { statuses.push_back(s); });
    view->setOnCursor([this](size_t row) { cursors.push_back(static_cast<int>(row)); });
    view->setOnActivate([this](size_t row, bool alt) { activations.emplace_back(row, alt); });
    view->onMarksChanged = [this] { ++marksChanges; };
    frame->Show();
    frame->Raise();
    // The toolkit gives a window its size some time after Show(). The list needs a real height
    // before it gets its rows, as the number of visible rows and the scroll range follow from it.
    // The height asked of show() must leave the list more than 100 pixels.
    ASSERT_TRUE(test::waitFor([&] { return view->GetClientSize().GetHeight() > 100; }));
    view->setModel(&model);
    view->SetFocus();
    test::pumpEvents();
  }

  // A key press as the toolkit delivers it; true when the view used it up.
  bool key(int code, bool shift = false, bool ctrl = false, bool alt = false) {
    // The event goes directly to the view's handler, so it needs no keyboard focus and has been
    // dealt with when this returns. A handler that skips the event makes ProcessEvent return
    // false, which is how tests tell a key the list uses from one it passes on.
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.SetShiftDown(shift);
    event.SetControlDown(ctrl);
    // Outside macOS both setters write the same flag, so they must be given the same value or the
    // second would undo the first.
    event.SetRawControlDown(ctrl);
    event.SetAltDown(alt);
    event.SetEventObject(view);
    return view->GetEventHandler()->ProcessEvent(event);
  }

  // Gives the middle of a row in screen coordinates, as the simulator wants them. With a header of
  // 20, rows of 18 and row 10 at the top, row 12 lies at 20 + 2 * 18 + 9 = 65 in the view. Nothing
  // is clamped, so the row has to be in view.
  wxPoint rowPoint(int row, int x = 60) const {
    return view->ClientToScreen(wxPoint(
        x,
        view->headerHeight() + (row - view->topRow()) * view->rowHeight() + view->rowHeight() / 2));
  }
  // Column positions don't include sideways scrolling, so it is subtracted here: a column at 200
  // that is 80 wide, in a list scrolled by 50, has its middle at 190.
  wxPoint headerPoint(int column) const {
    const ListColumn& c = view->columns()[column];
    return view->ClientToScreen(
        wxPoint(c.x + c.width / 2 - view->scrollX(), view->headerHeight() / 2));
  }
  // The motion is delivered before the button goes down, so that the press lands where the pointer
  // was sent. The effect of the click may come later than the last pump, which is why callers wait
  // for it.
  void click(wxPoint at, int button = wxMOUSE_BTN_LEFT) {
    wxUIActionSimulator sim;
    sim.MouseMove(at);
    test::pumpEvents();
    sim.MouseClick(button);
    test::pumpEvents();
  }

  // Rows come out in ascending order, whatever order they were marked in, so tests can compare
  // with a plain sorted list.
  std::vector<int> marked() const {
    std::vector<int> rows;
    for (int r = 0; r < view->count(); ++r)
      if (view->isMarked(r)) rows.push_back(r);
    return rows;
  }
  wxString lastStatus() const { return statuses.empty() ? wxString() : statuses.back(); }

  // Members are destroyed in reverse order, so the model goes before the directory it was read
  // from.
  test::TempDir dir;
  LocalFileSystemModel model;
  // The frame owns the view as its child, and the toolkit deletes both; closeFrame() only lets go
  // of these pointers.
  wxFrame* frame = nullptr;
  FileListView* view = nullptr;
  std::vector<wxString> statuses;
  std::vector<int> cursors;
  std::vector<std::pair<size_t, bool>> activations;
  int marksChanges = 0;
};

TEST_F(FileListViewTest, ClassicSpaceMarksStepsDownAndStaysOnTheLastRow) {
  selectionMode = SelectionMode::Classic;
  view->applySelectionMode();
  EXPECT_TRUE(key(WXK_DOWN));
  EXPECT_TRUE(key(WXK_DOWN));
  EXPECT_TRUE(marked().empty()) << "moving never marks in the classic mode";
  // Two moves from row 0 put the cursor on b.txt. Space marks that row first and then steps down,
  // so the mark is on 2 and the cursor on 3.
  EXPECT_TRUE(key(WXK_SPACE));
  EXPECT_EQ(marked(), std::vector<int>{2});
  EXPECT_EQ(view->cursorIndex(), 3);
  EXPECT_EQ(lastStatus(), "1 selected, 300 bytes");
  // Insert does the same as Space here: it marks c.bin, which makes the sum 300 + 20,000, and
  // moves on to row 4.
  EXPECT_TRUE(key(WXK_INSERT));
  EXPECT_EQ(lastStatus(), "2 selected, 20,300 bytes");
  // Two marks were set and two changes reported, so neither the moves nor the switch of mode may
  // report one.
  EXPECT_EQ(marksChanges, 2);

  EXPECT_TRUE(key(WXK_END));
  // Zero on the keypad counts as Insert. There is no row below 5 to step to, but the row is still
  // marked.
  EXPECT_TRUE(key(WXK_NUMPAD0));
  EXPECT_EQ(view->cursorIndex(), 5) << "the last row keeps the cursor";
  EXPECT_EQ(marked(), (std::vector<int>{2, 3, 5}));
}

TEST_F(FileListViewTest, SystemSpaceUnmarksTheCursorRowAndAltMovesLeaveMarks) {
  EXPECT_TRUE(key(WXK_DOWN));
  EXPECT_EQ(marked(), std::vector<int>{1});
  // With a single marked row the status is its name as the list shows it, slash included, not a
  // count and a sum.
  EXPECT_EQ(lastStatus(), "alpha/");
  // Unlike in the classic mode, Space here turns the cursor row's mark off and doesn't step down.
  EXPECT_TRUE(key(WXK_SPACE));
  EXPECT_TRUE(marked().empty());
  EXPECT_EQ(view->cursorIndex(), 1);

  EXPECT_TRUE(key(WXK_DOWN));
  // The plain move before this marked row 2; with Alt the cursor goes on to 3 and that mark stays
  // behind.
  EXPECT_TRUE(key(WXK_DOWN, false, false, true));
  EXPECT_EQ(view->cursorIndex(), 3);
  EXPECT_EQ(marked(), std::vector<int>{2}) << "Alt moves the cursor alone";
}

TEST_F(FileListViewTest, ShiftEndMarksAllButTheParentAndAPlainMoveEndsItByMode) {
  // The run spans rows 0 to 5, but the parent entry can't be marked, so 1 to 5 remain. Their sum
  // is 300 + 20,000 + 1 + 0, and the plus sign stands for the directory whose size isn't known.
  EXPECT_TRUE(key(WXK_END, true));
  EXPECT_EQ(marked(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(lastStatus(), "5 selected, 20,301+ bytes") << "the directory has no size yet";
  EXPECT_TRUE(key(WXK_UP));
  EXPECT_EQ(marked(), std::vector<int>{4});

  selectionMode = SelectionMode::Classic;
  view->applySelectionMode();
  EXPECT_TRUE(key(WXK_HOME));
  // End on the keypad is taken as End. The cursor went to row 0 first, so the run covers the whole
  // list again.
  EXPECT_TRUE(key(WXK_NUMPAD_END, true));
  EXPECT_EQ(marked(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(key(WXK_UP));
  EXPECT_EQ(marked(), (std::vector<int>{1, 2, 3, 4, 5})) << "classic marks stay";
}

// Rows: ".." 0, alpha/ 1, b.txt 2, c.bin 3, d.log 4, e 5. Where a Shift run starts and what a
// locator jump (the panel puts the cursor on the chosen name) does to the marks, in each mode.
TEST_F(FileListViewTest, ShiftRunsStartWhereTheLastMoveWithoutShiftLeftTheCursor) {
  const auto down = [this] { key(WXK_DOWN); };
  const auto shiftDown = [this] { key(WXK_DOWN, true); };
  const auto shiftUp = [this] { key(WXK_UP, true); };
  const auto altDown = [this] { key(WXK_DOWN, false, false, true); };
  const auto space = [this] { key(WXK_SPACE); };
  // Returns a step rather than making the jump at once, so that it can stand in a case's list
  // beside the key presses. The row is captured by value because the step runs later.
  const auto jumpTo = [this](int row) { return [this, row] { view->setCursorIndex(row); }; };
  struct Case {
    const char* what;
    bool classic;
    std::vector<std::function<void()>> steps;
    std::vector<int> marked;
  };
  // Steps start from row 0 without marks. In the Alt case the plain move puts the start on 1, Alt
  // takes the cursor to 2, and Shift+Down then reaches 3, which gives 1 to 3. In the case that
  // goes back over a run, Space marks 1 and leaves the cursor on 2; the run grows to 4 and shrinks
  // to 3, so 4 loses its mark and 1 keeps the one from before the run.
  const Case cases[] = {
      {"system: a locator jump replaces every mark", false, {down, shiftDown, jumpTo(4)}, {4}},
      {"system: a run starts where a locator jump left the cursor",
       false,
       {jumpTo(2), shiftDown, shiftDown},
       {2, 3, 4}},
      {"system: Alt moves and Space leave the start where the plain move put it",
       false,
       {down, altDown, space, shiftDown},
       {1, 2, 3}},
      {"system: the run alone, whatever was marked before",
       false,
       {down, space, down, shiftUp},
       {1, 2}},
      {"classic: after Space the run starts at the entry below the one it marked",
       true,
       {down, space, shiftUp},
       {1, 2}},
      {"classic: going back over a run lets go of what it added",
       true,
       {down, space, shiftDown, shiftDown, shiftUp},
       {1, 2, 3}},
      {"classic: a locator jump keeps the marks and starts the run",
       true,
       {down, space, jumpTo(4), shiftDown},
       {1, 4, 5}},
      {"classic: a plain arrow starts the run anew",
       true,
       {down, space, down, shiftDown},
       {1, 3, 4}},
  };
  for (const Case& c : cases) {
    selectionMode = c.classic ? SelectionMode::Classic : SelectionMode::System;
    // Marks must not carry over between cases: one that expects {1, 4, 5} directly follows one
    // that ended with {1, 2, 3}. Putting the cursor on row 0 wouldn't be enough for that, since a
    // classic jump keeps marks.
    view->reload();
    view->applySelectionMode();
    view->setCursorIndex(0);
    for (const auto& step : c.steps) step();
    EXPECT_EQ(marked(), c.marked) << c.what;
  }
}

// A mask marks every entry whose name matches it, folders too.
TEST_F(FileListViewTest, AMaskMarksTheFoldersWhoseNamesMatch) {
  dir.makeDir("notes.txt");
  ASSERT_TRUE(model.load(wxString::FromUTF8(dir.path())));
  // The same model object now holds one row more, so it is handed over again for the view to take
  // up the new listing.
  view->setModel(&model);
  bool ok = false;
  const NameMatcher txt = makeMaskMatcher("*.txt", ok);
  ASSERT_TRUE(ok);
  for (const bool classic : {false, true}) {
    selectionMode = classic ? SelectionMode::Classic : SelectionMode::System;
    view->reload();
    view->applySelectionMode();
    view->markMatching(txt, true);
    std::vector<wxString> names;
    // The cell's text is compared rather than the bare name: its trailing slash shows that the
    // second match really is the folder.
    for (int row : marked()) names.push_back(view->cellText(row, 0));
    // The folder is listed before the files, so the names are put into plain order to compare
    // them.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<wxString>{"b.txt", "notes.txt/"})) << classic;
  }
}

TEST_F(FileListViewTest, MarkAllAndInvertCoverEveryRowButTheParent) {
  // This matcher accepts any name at all, so it is the view that has to keep the parent row out.
  // Inverting must leave it out too, or the parent would be marked after the first inversion.
  view->markMatching([](const wxString&) { return true; }, true);
  EXPECT_EQ(marked(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(view->countMatching([](const wxString& n) { return n.EndsWith(".txt"); }), 1);
  view->invertMarks();
  EXPECT_TRUE(marked().empty());
  view->invertMarks();
  EXPECT_EQ(lastStatus(), "5 selected, 20,301+ bytes");
  // Measured totals of zero for alpha/ don't change the sum, but they make its size known, so the
  // plus sign goes from the status line.
  view->setMeasuredSize(view->path(1), DirTotals{0, 0, 0}, true, nullptr);
  EXPECT_EQ(lastStatus(), "5 selected, 20,301 bytes");
  EXPECT_TRUE(view->clearMarks());
}

TEST_F(FileListViewTest, EnterActivatesEvenTheParentRow) {
  // The cursor is still on row 0, the parent. Activation passes on the row and whether Alt was
  // held and leaves it to the callback to tell what that means.
  EXPECT_TRUE(key(WXK_RETURN));
  EXPECT_TRUE(key(WXK_NUMPAD_ENTER, false, false, true));
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(activations[0], std::make_pair(size_t{0}, false));
  EXPECT_EQ(activations[1], std::make_pair(size_t{0}, true));
}

TEST_F(FileListViewTest, KeysThatTheListDoesNotUseGoOn) {
  // A key the view used up would not reach other handlers, so function keys and letters have to
  // come back as not used.
  EXPECT_FALSE(key(WXK_F5));
  EXPECT_FALSE(key('A'));
  EXPECT_FALSE(key(WXK_NUMPAD_DELETE));
  EXPECT_TRUE(key(WXK_LEFT));

  LocalFileSystemModel empty;
  // Without a model the list has no rows. The cursor index is then -1 and its entry is marked as
  // not valid, which callers have to check before they use it.
  view->setModel(nullptr);
  EXPECT_TRUE(key(WXK_DOWN)) << "arrows do nothing on an empty list but are not passed on";
  EXPECT_TRUE(key(WXK_NUMPAD_RIGHT));
  EXPECT_FALSE(key(WXK_F5));
  EXPECT_FALSE(key('Q'));
  EXPECT_EQ(view->cursorIndex(), -1);
  EXPECT_FALSE(view->cursorEntry().valid);
  EXPECT_TRUE(view->markedSet().items.empty());
}

TEST_F(FileListViewTest, CopyKeysPutOneNameOrPathOnTheClipboard) {
  // Gives an empty string when the clipboard can't be opened or holds no text. The checks that
  // follow a copy ask again until the expected text turns up, because one read may come too early.
  auto clipboardText = []() -> wxString {
    wxClipboardLocker lock;
    wxTextDataObject data;
    if (!lock || !wxTheClipboard->GetData(data)) return {};
    return data.GetText();
  };
  key(WXK_DOWN);
  key(WXK_DOWN);  // b.txt selected
  EXPECT_TRUE(key('E', false, true));
  EXPECT_TRUE(test::waitFor([&] { return clipboardText() == "b.txt"; }));
  EXPECT_TRUE(key('F', false, true, true));
  const wxString full = wxString::FromUTF8(dir.path()) + "/b.txt";
  EXPECT_TRUE(test::waitFor([&] { return clipboardText() == full; }));

  // Shift adds c.bin to the marks. The key is still used up, but with two marked rows the path
  // copied before must stay on the clipboard.
  key(WXK_DOWN, true);
  EXPECT_TRUE(key('E', false, true)) << "consumed even when nothing is copied";
  // Leaves time for a wrong copy to arrive; comparing at once could miss it.
  test::pumpEvents();
  EXPECT_EQ(clipboardText(), full) << "two marked rows copy nothing";
}

TEST_F(FileListViewTest, ClickingAColumnTitleSortsAndClickingAgainReverses) {
  view->setCursorIndex(2);  // b.txt
  const int sizeColumn = 2;
  click(headerPoint(sizeColumn));
  ASSERT_TRUE(test::waitFor([&] { return view->sortKey() == SortKey{2, true}; }));
  // Looked up by name because the row changes: in ascending order of size e (0 bytes) and d.log (1
  // byte) come before b.txt. The mark has to move along with the entry as the cursor does.
  EXPECT_EQ(view->name(view->cursorIndex()), "b.txt") << "the cursor stays on its name";
  EXPECT_EQ(marked().size(), 1u);
  EXPECT_EQ(view->name(marked()[0]), "b.txt");

  click(headerPoint(sizeColumn) + wxPoint(3, 0));
  ASSERT_TRUE(test::waitFor([&] { return view->sortKey() == SortKey{2, false}; }));
  EXPECT_EQ(view->name(2), "c.bin") << "largest file first, after the directory";

  // Nothing is expected to change, so there is nothing to wait for; the extra pump gives a wrong
  // sort the time to show itself.
  click(headerPoint(1));  // Attribs does not sort
  test::pumpEvents();
  EXPECT_EQ(view->sortKey(), (SortKey{2, false}));
  click(headerPoint(0));
  ASSERT_TRUE(test::waitFor([&] { return view->sortKey() == SortKey{0, true}; }));
}

// A model listed elsewhere keeps its order only when that is the view's own.
TEST_F(FileListViewTest, AModelSortedByNameIsSortedAgainOnlyForAnotherOrder) {
  view->setSortKey(SortKey{2, false});
  LocalFileSystemModel bySize;
  ASSERT_TRUE(bySize.load(wxString::FromUTF8(dir.path())));
  // The second argument says in which order the model's rows already are. Here that is by name
  // while the view is set to descending size, so the view has to sort the model itself.
  view->setSortedModel(&bySize, SortKey{0, true});
  EXPECT_EQ(view->name(2), "c.bin") << "largest file first, after the directory";

  view->setSortKey(SortKey{0, true});
  LocalFileSystemModel byName;
  ASSERT_TRUE(byName.load(wxString::FromUTF8(dir.path())));
  view->setSortedModel(&byName, SortKey{0, true});
  for (int row = 0; row < view->count(); ++row) {
    EXPECT_EQ(view->name(row), byName.entry(static_cast<size_t>(row)).name) << row;
  }
  EXPECT_EQ(view->name(2), "b.txt");
  // The two models above are destroyed when this test ends, before teardown detaches the view, so
  // it gets the fixture's model back.
  view->setModel(&model);
}

TEST_F(FileListViewTest, ClickShiftClickAndTheContextClick) {
  int menus = 0;
  view->onContextMenu = [&](wxPoint) { ++menus; };
  click(rowPoint(2));
  ASSERT_TRUE(test::waitFor([&] { return view->cursorIndex() == 2; }));
  EXPECT_EQ(marked(), std::vector<int>{2});

  wxUIActionSimulator sim;
  // Shift is held down on the simulated keyboard because the click takes its modifiers from there;
  // an event built by key() wouldn't affect it. The run goes from the row clicked before, 2, to 4,
  // which makes three rows.
  sim.KeyDown(WXK_SHIFT);
  click(rowPoint(4));
  sim.KeyUp(WXK_SHIFT);
  ASSERT_TRUE(test::waitFor([&] { return marked().size() == 3; }));

  click(rowPoint(3), wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(test::waitFor([&] { return menus == 1; }));
  EXPECT_EQ(marked(), (std::vector<int>{2, 3, 4})) << "a right click keeps the selection";
  // Row 5 lies outside the marks, so the menu must not act on the three rows marked before; the
  // selection moves to the clicked row first.
  click(rowPoint(5), wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(test::waitFor([&] { return menus == 2; }));
  EXPECT_EQ(marked(), std::vector<int>{5}) << "an unmarked row is selected first";
}

TEST_F(FileListViewTest, PressOnAMarkedRowDragsTheSelectionAndAReleaseSelectsIt) {
  std::vector<wxString> dragged;
  wxWindow* sourceDuringLoop = nullptr;
  detail::setDragLoopForTests([&](wxDropSource& source) {
    sourceDuringLoop = dragSourceWindow();
    auto* data = dynamic_cast<wxFileDataObject*>(source.GetDataObject());
    if (data)
      for (const wxString& f : data->GetFilenames()) dragged.push_back(f);
  });
  key(WXK_DOWN);
  key(WXK_DOWN);
  key(WXK_DOWN, true);  // b.txt and c.bin

  wxUIActionSimulator sim;
  const wxPoint start = rowPoint(3);
  sim.MouseMove(start);
  test::pumpEvents();
  // The press lands on one of two marked rows. It must not reduce the selection yet, because it
  // may become a drag of both; only a release without a drag does that.
  sim.MouseDown();
  test::pumpEvents();
  // Two pixels don't start a drag, the eight of the next move do. Without such a threshold a
  // slightly shaky click would drag files.
  sim.MouseMove(start + wxPoint(2, 2));
  test::pumpEvents();
  EXPECT_TRUE(dragged.empty()) << "below the threshold";
  sim.MouseMove(start + wxPoint(8, 1));
  ASSERT_TRUE(test::waitFor([&] { return !dragged.empty(); }));
  sim.MouseUp();
  test::pumpEvents();
  const wxString base = wxString::FromUTF8(dir.path());
  EXPECT_EQ(dragged, (std::vector<wxString>{base + "/b.txt", base + "/c.bin"}));
  EXPECT_EQ(sourceDuringLoop, view);
  EXPECT_EQ(dragSourceWindow(), nullptr);
  EXPECT_EQ(marked(), (std::vector<int>{2, 3})) << "a drag keeps the selection";

  // Away from the last press, or the toolkit takes it for a double click.
  click(rowPoint(3, 200));
  ASSERT_TRUE(test::waitFor([&] { return marked().size() == 1; }));
  EXPECT_EQ(marked(), std::vector<int>{3}) << "press and release without a move selects it";
}

TEST_F(FileListViewTest, DragDataRefusesSetsWithAnEntryWithoutPath) {
  MarkedSet set;
  set.items.resize(2);
  set.items[0].path = "/tmp/one";
  set.items[1].path = "/tmp/two";
  auto data = makeDragData(set);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->GetFilenames().size(), 2u);

  // The list is made of file URIs of the bytes themselves.
  set.items[1].path = "/tmp/a b%";
  // A space becomes %20 and a percent sign %25; were the latter left as it is, a reader would take
  // it for the start of an escape. Each URI ends in a carriage return and a line feed, the last
  // one too.
  data = makeDragData(set);
  // The buffer is made exactly as large as the data says it is, and the whole of it is compared,
  // so a size that is off by one would show as well.
  std::string uris(data->GetDataSize(), '\0');
  ASSERT_TRUE(data->GetDataHere(uris.data()));
  EXPECT_EQ(uris, "file:///tmp/one\r\nfile:///tmp/a%20b%25\r\n");

  // One entry without a path refuses the whole set, so that a drag doesn't quietly leave out part
  // of what was marked.
  set.items[1].path.clear();
  EXPECT_FALSE(makeDragData(set));
  EXPECT_FALSE(startDrag(view, set)) << "nothing is dragged at all";
  EXPECT_FALSE(makeDragData(MarkedSet{}));
}

TEST_F(FileListViewTest, TooltipShowsTheFullNameOfAShortenedEntryAfterHalfASecond) {
  closeFrame();
  const std::string longName = "a_remarkably_long_file_name_that_cannot_fit_the_narrow_list.txt";
  dir.writeFile(longName, "x");
  ASSERT_TRUE(model.load(wxString::FromUTF8(dir.path())));
  show(wxSize(320, 300));
  int row = -1;
  for (int r = 0; r < view->count(); ++r)
    if (view->name(r) == wxString::FromUTF8(longName)) row = r;
  ASSERT_GE(row, 0);

  wxUIActionSimulator sim;
  sim.MouseMove(rowPoint(1, 20));  // "alpha/" fits: nothing to show
  test::pumpEvents();
  EXPECT_FALSE(view->tooltip().isPending());

  // Taken before the pointer moves. The simulator may spend part of the delay in its own event
  // loop, so a later start could measure less than half a second for a tooltip that was on time.
  const auto moved = Clock::now();
  sim.MouseMove(rowPoint(row, 20));
  // The simulator may itself run the event loop until the motion arrived.
  ASSERT_TRUE(
      test::waitFor([&] { return view->tooltip().isPending() || view->tooltip().isShown(); }));
  ASSERT_TRUE(test::waitFor([&] { return view->tooltip().isShown(); }));
  EXPECT_GE(Clock::now() - moved, std::chrono::milliseconds(500));
  EXPECT_EQ(view->tooltip().visibleText(), wxString::FromUTF8(longName));

  EXPECT_TRUE(key(WXK_DOWN));
  EXPECT_FALSE(view->tooltip().isShown()) << "any key hides it";
}

TEST_F(FileListViewTest, CellTextsForDirectoriesLinksAndMissingTimes) {
  closeFrame();
  // The target doesn't exist, so the link can't be followed; the row must still show the link's
  // own name and the target it was given.
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::chmod((dir / "b.txt").c_str(), 0640), 0);
  ASSERT_TRUE(model.load(wxString::FromUTF8(dir.path())));
  show(wxSize(700, 400));
  auto rowOf = [&](const char* n) {
    for (int r = 0; r < view->count(); ++r)
      if (view->name(r) == n) return r;
    return -1;
  };
  EXPECT_EQ(view->cellText(0, 0), "..");
  EXPECT_EQ(view->cellText(rowOf("alpha"), 0), "alpha/");
  EXPECT_EQ(view->cellText(rowOf("alpha"), 2), "<DIR>");
  EXPECT_EQ(view->cellText(rowOf("dangling"), 0), wxString::FromUTF8("dangling \u2192 nowhere"));
  EXPECT_EQ(view->cellText(rowOf("b.txt"), 1), "rw-r-----");
  EXPECT_EQ(view->cellText(rowOf("b.txt"), 2), "300");
  // 20,000 / 1024 is 19.53, shown with one decimal. A size below 1024, such as the 300 above,
  // stands as a bare number.
  EXPECT_EQ(view->cellText(rowOf("c.bin"), 2), "19.5 Kb");
  const std::string time = view->cellText(rowOf("b.txt"), 3).ToStdString();
  const std::string shape = "dddd-dd-dd dd:dd";
  ASSERT_EQ(time.size(), shape.size()) << time;
  // Compared by shape, since the time itself is that of the test run: where the pattern has a d
  // there must be a digit, and elsewhere there must not be one.
  for (size_t i = 0; i < shape.size(); ++i)
    EXPECT_EQ(shape[i] == 'd', std::isdigit(static_cast<unsigned char>(time[i])) != 0) << time;
  // A row beyond the end gives an empty text, not a failure.
  EXPECT_EQ(view->cellText(99, 0), "");

  std::vector<FileEntry> entries;
  for (size_t r = 0; r < model.rowCount(); ++r) entries.push_back(model.entry(r));
  entries[rowOf("e")].modified = kUnknownTime;
  // The second argument is a hash of the listing. When it equals the view's own, the call changes
  // nothing, as the test on equal listings checks, so changed entries need a different one.
  view->replaceEntries(std::move(entries), 0);
  EXPECT_EQ(view->cellText(rowOf("e"), 3), "");
}

TEST_F(FileListViewTest, ColumnsSizeFromSamplesAndANarrowWindowScrollsSideways) {
  sizeDisplay = SizeDisplay::Machine;
  sizeGroupSeparator = true;
  view->applyPreferences();
  // The width comes from this sample and not from the rows. With grouping on it reads
  // 999,999,999,999, and its three separators are what makes the column wider than without.
  EXPECT_EQ(view->columns()[2].sample, formatCount(999999999999));
  const int grouped = view->columns()[2].width;
  sizeGroupSeparator = false;
  view->applyPreferences();
  EXPECT_GT(grouped, view->columns()[2].width);

  frame->SetSize(wxSize(200, 300));
  ASSERT_TRUE(test::waitFor([&] { return view->GetClientSize().GetWidth() <= 200; }));
  const int minimum = view->columns()[0].width;
  frame->SetSize(wxSize(150, 300));
  ASSERT_TRUE(test::waitFor([&] { return view->GetClientSize().GetWidth() <= 150; }));
  EXPECT_GE(view->columns()[0].width, view->GetClientSize().GetWidth())
      << "in a list too narrow for more, the name fills what shows and the rest scrolls";
  EXPECT_GT(minimum, 0);
  EXPECT_GT(view->totalWidth(), view->GetClientSize().GetWidth());
  wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
  // Fifty notches in one event are far more than the list can scroll, so the position reached
  // depends on the limit and not on the distance per notch.
  wheel.m_wheelRotation = -120 * 50;
  wheel.m_wheelDelta = 120;
  wheel.m_wheelAxis = wxMOUSE_WHEEL_HORIZONTAL;
  wheel.SetEventObject(view);
  view->GetEventHandler()->ProcessEvent(wheel);
  EXPECT_EQ(view->scrollX(), view->maxScrollX()) << "clamped at the right end";
  // Without this, the check above would also pass if neither the position nor its limit had moved
  // from zero.
  EXPECT_GT(view->scrollX(), 0);
}

TEST_F(FileListViewTest, SameListingHashChangesNothingAndRestoringKeepsThePlace) {
  key(WXK_DOWN);
  key(WXK_DOWN);
  key(WXK_DOWN);
  // Drops what the key presses reported, so that a status from here on can only come from the
  // replacement.
  statuses.clear();
  std::vector<FileEntry> same;
  for (size_t r = 0; r < model.rowCount(); ++r) same.push_back(model.entry(r));
  view->replaceEntries(std::move(same), view->listingHash());
  EXPECT_TRUE(statuses.empty());

  LocalFileSystemModel other;
  ::unlink((dir / "c.bin").c_str());
  ASSERT_TRUE(other.load(wxString::FromUTF8(dir.path())));
  // After c.bin has gone the rows are "..", alpha/, b.txt, d.log, e. The name isn't found, so the
  // cursor keeps index 3, now d.log, and doesn't jump to the top.
  view->setModelRestoring(&other, "c.bin");
  EXPECT_EQ(view->cursorIndex(), 3) << "the old index when the name went";
  view->setModelRestoring(&other, "b.txt");
  EXPECT_EQ(view->cursorIndex(), 2);
  view->setModel(&model);
}

TEST_F(FileListViewTest, PaintingAHundredThousandRowsTouchesOnlyTheRowsInView) {
  // A model that counts the rows asked for while painting.
  class CountingModel : public LocalFileSystemModel {
   public:
    size_t rowCount() const override { return 100000; }
    const FileEntry& entry(size_t) const override {
      ++asked;
      return row;
    }
    wxString fullPath(size_t) const override { return "/nowhere/row"; }
    // Mutable because the count goes up in entry(), which is const.
    mutable long asked = 0;
    FileEntry row = [] {
      FileEntry e;
      e.name = "row";
      e.size = 10;
      return e;
    }();
  } big;
  view->setModel(&big);
  view->setCursorIndex(50000);
  EXPECT_GE(view->topRow(), 50000 - view->visibleRows());
  wxBitmap bitmap(view->GetClientSize());
  wxMemoryDC dc(bitmap);
  // Reset right before the paint, so that rows read while the model was set and the cursor moved
  // don't count.
  big.asked = 0;
  view->paintContents(dc, view->GetClientSize());
  // The bound grows with the rows in view, plus one for a row cut off at the bottom. With 20
  // visible rows it is 1,050 reads, while a walk over the whole model would take at least 100,000.
  EXPECT_LT(big.asked, 50L * (view->visibleRows() + 1));
  big.asked = 0;
  key(WXK_DOWN);
  EXPECT_LT(big.asked, 1000L) << "a cursor move does not walk the rows";
  view->setModel(nullptr);
}

TEST_F(FileListViewTest, ARowShowsTheGenericIconAtOnceAndTheFileOwnPictureWhenItArrives) {
  // The red icon can't be saved without a handler for this format; the check keeps a second one
  // from being added when one is there already.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxImage::AddHandler(new wxICOHandler);
  // The icon format keeps the colour close, not exact: the test looks for "clearly red".
  wxImage red(32, 32);
  red.SetRGB(wxRect(0, 0, 32, 32), 220, 0, 0);
  ASSERT_TRUE(red.SaveFile(wxString::FromUTF8(dir / "app.ico"), wxBITMAP_TYPE_ICO));
  ASSERT_TRUE(model.load(wxString::FromUTF8(dir.path())));
  view->reload();
  int row = -1;
  for (int r = 0; r < view->count(); ++r)
    if (view->name(r) == "app.ico") row = r;
  ASSERT_GE(row, 0);
  const auto redPixels = [&] {
    const wxSize size = view->GetClientSize();
    wxBitmap bitmap(size);
    {
      // The inner block ends the device context before the bitmap is read: a bitmap has to be
      // released from its context before it can be converted.
      wxMemoryDC dc(bitmap);
      view->paintContents(dc, size);
    }
    const wxImage image = bitmap.ConvertToImage();
    const int top = view->headerHeight() + (row - view->topRow()) * view->rowHeight();
    int n = 0;
    for (int y = top; y < top + view->rowHeight() && y < size.y; ++y)
      for (int x = 0; x < view->columns()[0].width && x < size.x; ++x)
        n += image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 30 && image.GetBlue(x, y) < 30;
    return n;
  };

  // Nothing has run the event loop since the reload: the file's own icon cannot be there yet.
  IconProvider& icons = IconProvider::instance();
  const wxBitmap* generic = icons.genericIcon("ico", false, view->iconPixels(), 1.0);
  const wxBitmap* first = view->rowIcon(row);
  // When there is no usable generic picture for this type, the row has to give none at all, not an
  // invalid bitmap.
  EXPECT_EQ(first, generic->IsOk() ? generic : nullptr);
  const FileEntry& e = model.entry(row);
  // The key is built from the path, time, size and scale that the view is expected to use. If
  // these differed from the view's own, the checks below would watch a picture nobody asked for.
  const std::string key =
      IconProvider::pictureKey(model.fullPath(row), e.modified, e.size, view->iconPixels(), 1.0);
  EXPECT_TRUE(icons.isPending(key));
  EXPECT_EQ(redPixels(), 0);

  int paints = 0;
  view->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
    ++paints;
    // A handler bound this way runs before the list's own. Skipping lets the event go on to it;
    // otherwise the list would stop painting.
    event.Skip();
  });
  ASSERT_TRUE(test::waitFor([&] { return icons.hasRecent(key); }));
  EXPECT_TRUE(test::waitFor([&] { return paints > 0; })) << "the arrival repaints the list";
  const wxBitmap* own = view->rowIcon(row);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, generic);
  EXPECT_EQ(own->GetWidth(), view->iconPixels());
  // More than half of the icon's square has to be red, for instance over 128 of 256 pixels at size
  // 16, which leaves room for smoothed edges and changed colours.
  EXPECT_GT(redPixels(), view->iconPixels() * view->iconPixels() / 2);
}

// The list as it paints, top to bottom.
wxImage paintedList(FileListView* view) {
  const wxSize size = view->GetClientSize();
  wxBitmap bitmap(size);
  {
    wxMemoryDC memory(bitmap);
    view->paintContents(memory, size);
  }
  return bitmap.ConvertToImage();
}

// The result holds for the view and for an image painted from it, as both start at the header. A
// row scrolled out at the top gives a position above the first row, so callers ask about rows in
// view.
int rowTop(const FileListView* view, int row) {
  return view->headerHeight() + (row - view->topRow()) * view->rowHeight();
}

// Reads the fill from the painted pixels and not from the view's style, so that a test can hold
// one against the other.
wxColour rowFill(const wxImage& image, const FileListView* view, int row) {
  return test::bandFill(image, rowTop(view, row), view->rowHeight());
}

// The letters of a row's name cell, right of its icon (which sits half a character's padding in).
test::Ink nameInk(const wxImage& image, const FileListView* view, int row, const wxColour& fill,
                  const wxColour& text) {
  const ListColumn& name = view->columns().front();
  // Starts one and a half icon widths into the column: at 16 pixels that is 24, which leaves 176
  // of a column 200 wide. Pixels of the icon itself would otherwise count as letters.
  const int left = name.x + view->iconPixels() * 3 / 2;
  return test::inkIn(image, left, rowTop(view, row), name.x + name.width - left, view->rowHeight(),
                     fill, text);
}

// End and Home typed on the keyboard over a hundred thousand rows: the cursor goes to the last
// and the first row and the rows painted follow it. The scroll bar sits beside the rows, where
// a click and a drag of its thumb scroll the list.
TEST_F(FileListViewTest, EndAndHomeJumpOverALongListAndTheScrollBarStillScrolls) {
  // Row 0 is the parent and the other rows share one entry, so the list is long without the memory
  // for a hundred thousand of them.
  class LongModel : public LocalFileSystemModel {
   public:
    LongModel() {
      parent.name = "..";
      parent.isParent = true;
      parent.isDirectory = true;
      file.name = "row";
      file.size = 10;
    }
    size_t rowCount() const override { return 100000; }
    const FileEntry& entry(size_t row) const override { return row == 0 ? parent : file; }
    wxString fullPath(size_t) const override { return "/nowhere/row"; }
    FileEntry parent;
    FileEntry file;
  } big;
  view->setModel(&big);
  const int last = view->count() - 1;
  const wxColour accent(60, 120, 216);
  view->setAccentColour(accent);

  // The band the cursor's fill covers in a paint of the list: its row on screen, -1 if none.
  const auto paintedCursorRow = [&] {
    // Paints afresh at each call and asks for the cursor's fill at that moment, because both the
    // scroll position and the focus may have changed since the last one.
    const wxImage image = paintedList(view);
    const wxColour fill =
        view->rowStyle(view->cursorIndex(), view->focusLook(), accent, wxColour()).background;
    for (int shown = 0; shown < view->visibleRows(); ++shown)
      if (test::sameRgb(test::bandFill(image, view->headerHeight() + shown * view->rowHeight(),
                                       view->rowHeight()),
                        fill))
        return shown;
    return -1;
  };

  wxUIActionSimulator sim;
  // Without a window manager the keys go to the window under the pointer.
  sim.MouseMove(view->GetScreenRect().GetPosition() + wxPoint(60, 60));
  test::pumpEvents();
  view->SetFocus();
  // Typed through the desktop this time, unlike key(), so the event also passes through the
  // toolkit on its way to the view.
  sim.Char(WXK_END);
  ASSERT_TRUE(test::waitFor([&] { return view->cursorIndex() == last; }));
  EXPECT_EQ(view->topRow(), view->maxTopRow());
  EXPECT_EQ(paintedCursorRow(), view->visibleRows() - 1) << "the last row at the bottom";
  sim.Char(WXK_HOME);
  ASSERT_TRUE(test::waitFor([&] { return view->cursorIndex() == 0; }));
  EXPECT_EQ(view->topRow(), 0);
  EXPECT_EQ(paintedCursorRow(), 0);

  ASSERT_TRUE(test::scrollBarBesideRows(view));
  EXPECT_TRUE(test::aResizeLeavesTheBarsStep(view));
  const wxSize client = view->GetClientSize();
  const int barX = test::scrollBarX(view);
  // Halfway down the bar, away from the thumb, which sits at the top while the first row is shown.
  test::clickScrollBar(view, client.GetHeight() / 2);
  ASSERT_TRUE(test::waitFor([&] { return view->topRow() > 0; })) << "a click on the bar scrolls";
  const int clicked = view->topRow();
  EXPECT_EQ(view->cursorIndex(), 0) << "scrolling leaves the cursor where it is";

  // The thumb is where the click put it (or nearer the top): dragging it down scrolls further.
  const int thumbY = client.GetHeight() * clicked / std::max(view->maxTopRow(), 1);
  sim.MouseMove(view->ClientToScreen(wxPoint(barX, std::max(thumbY, 4))));
  test::pumpEvents();
  sim.MouseDown();
  test::pumpEvents();
  // Four moves, with events handled after each, so that the bar sees a drag and not one leap. From
  // 150 in a height of 300 they end 8 pixels above the bottom: 185, 221, 256, 292.
  for (int step = 1; step <= 4; ++step) {
    sim.MouseMove(
        view->ClientToScreen(wxPoint(barX, thumbY + (client.GetHeight() - 8 - thumbY) * step / 4)));
    test::pumpEvents();
  }
  sim.MouseUp();
  EXPECT_TRUE(test::waitFor([&] { return view->topRow() > clicked; }))
      << "dragging the thumb scrolls; " << clicked << " before, " << view->topRow() << " now";
  view->setModel(nullptr);
}

// The columns of texts of known width (attributes, sizes, times) are as wide as their sample
// and its padding, so their cells always read whole: beside a name that keeps its readable
// width in a panel of a small window, at a large font, and in a list so narrow that it scrolls
// sideways. The ink painted in each cell is as wide as the cell's text drawn whole in its font.
TEST_F(FileListViewTest, FixedColumnsShowTheirTextsWholeHoweverNarrowTheList) {
  test::TempDir files;
  // 1,048,524 / 1024 is 1023.949 and shows as 1023.9, with four digits before the point. It is the
  // largest count that still rounds to this; one byte more would round to 1024.0.
  const std::string big = files.writeFile("big", std::string(1048524, 'x'));
  ::chmod(big.c_str(), 0755);
  const timespec times[2] = {{1798189140, 0}, {1798189140, 0}};  // late on 2026-12-24 UTC
  ::utimensat(AT_FDCWD, big.c_str(), times, 0);
  ASSERT_TRUE(model.load(wxString::FromUTF8(files.path())));
  const int base = basePointSize();

  struct Case {
    const char* what;
    int listWidth;
    int points;
  };
  const Case cases[] = {
      {"a panel of an 800-pixel window", 390, base},
      {"a panel of a 1470-pixel window at size 14", 660, 14},
      {"a list that scrolls sideways, at size 14", 250, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The offset is relative to the base size, so this difference results in exactly the points
    // wanted. It is set before the frame is built again, and the new view takes its fonts from it.
    setFontOffset(FontScope::Panels, c.points - base);
    closeFrame();
    show(wxSize(c.listWidth, 300));
    ASSERT_EQ(view->count(), 2);
    ASSERT_EQ(view->cellText(1, 0), "big");
    EXPECT_EQ(view->cellText(1, 1), "rwxr-xr-x");
    EXPECT_EQ(view->cellText(1, 2), "1023.9 Kb");
    EXPECT_EQ(view->cellText(1, 3).length(), 16u) << view->cellText(1, 3);

    // Painted as wide as all columns, so that those scrolled out of view show too.
    const wxSize client = view->GetClientSize();
    const wxSize whole(std::max(client.GetWidth(), view->totalWidth()), client.GetHeight());
    wxBitmap bitmap(whole);
    {
      wxMemoryDC memory(bitmap);
      view->paintContents(memory, whole);
    }
    const wxImage image = bitmap.ConvertToImage();
    const int top = rowTop(view, 1);
    const wxColour fill = rowFill(image, view, 1);
    const wxColour text = view->rowStyle(1, true, wxColour(60, 120, 216), wxColour()).text;
    const wxFont mono = makeMonoFont(c.points);
    for (int column = 1; column <= 3; ++column) {
      const ListColumn& cell = view->columns()[column];
      const wxString shown = view->cellText(1, column);
      // The same text drawn alone, in the same font and colours, says how wide its ink should be.
      // A text cut short in its cell would come out narrower than the one pixel allowed for.
      const int expected = test::wholeTextInkWidth(shown, mono, fill, text);
      // Guards the comparison below: if nothing were drawn here, an empty cell would match it.
      ASSERT_GT(expected, 0);
      const int painted =
          test::inkWidth(image, wxRect(cell.x, top, cell.width, view->rowHeight()), fill, text);
      EXPECT_NEAR(painted, expected, 1) << shown << " in a column " << cell.width << " wide";
    }
  }
}

TEST_F(FileListViewTest, PaintsTheCursorTheMarksAndTheNamesIntoPixels) {
  const wxColour accent(60, 120, 216);
  view->setAccentColour(accent);
  // Two moves reach row 2, two more with Shift mark 2 to 4, and the last with Alt puts the cursor
  // on 5. The image then holds plain rows, marked rows and an unmarked cursor row.
  key(WXK_DOWN);
  key(WXK_DOWN);
  key(WXK_DOWN, true);
  key(WXK_DOWN, true);
  key(WXK_DOWN, false, false, true);  // Alt: the cursor leaves the marks behind
  ASSERT_EQ(marked(), (std::vector<int>{2, 3, 4}));
  ASSERT_EQ(view->cursorIndex(), 5);
  const wxImage image = paintedList(view);

  const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  // The paint chose the focused or the inactive look; every row must agree with that choice.
  const wxColour cursorFill = rowFill(image, view, 5);
  const bool focusLook =
      test::sameRgb(cursorFill, view->rowStyle(5, true, accent, wxColour()).background);
  for (int row = 0; row < view->count(); ++row) {
    SCOPED_TRACE(row);
    const RowStyle style = view->rowStyle(row, focusLook, accent, wxColour());
    const wxColour fill = rowFill(image, view, row);
    // A row whose style has no fill must show the list's own background, so its style colour isn't
    // used for the comparison.
    EXPECT_TRUE(test::sameRgb(fill, style.fill ? style.background : background))
        << test::css(fill) << " painted, the row's style fills " << test::css(style.background);
    // The parent row is left out, as its two dots may be too few pixels for this bound.
    if (row > 0) {
      EXPECT_GT(nameInk(image, view, row, fill, style.text).pixels, 5) << "a name";
    }
  }
  // The loop above takes its colours from the view, so it would accept any that the view is
  // consistent about. This compares a marked row with the accent itself, or with its blend into
  // the background in the inactive look.
  EXPECT_TRUE(test::sameRgb(rowFill(image, view, 3),
                            focusLook ? accent : blendColour(accent, background, 0.55)));
  EXPECT_GE(contrastRatio(cursorFill, background), 3.0)
      << test::css(cursorFill) << " on " << test::css(background);
}

// Names of growing length that cross the edge of the Name column (letters wide and narrow,
// pairs fonts kern, ligatures, dots and dashes), sizes of every length and times; every third
// row marked, so that it paints in the bold fonts.
class PatternTable : public LocalFileSystemModel {
 public:
  PatternTable() {
    // All of these are plain ASCII, so cutting one at any length can't split a character. They
    // differ within their first four letters, the shortest length used, so no two rows share a
    // name; marking by name needs that.
    const std::vector<std::string> patterns = {"WAVE To.Ty-", "office.ffi_fl ", "il1|.,;:'",
                                               "d003/s123/f0042.txt ", "Mixed Case 2026-07-03 "};
    std::int64_t size = 7;
    for (const std::string& pattern : patterns) {
      for (std::size_t length = 4; length <= 110; ++length) {
        FileEntry e;
        std::string name;
        while (name.size() < length) name += pattern;
        e.name = wxString::FromUTF8(name.substr(0, length));
        e.permissions = length % 4 ? "-rw-r--r--" : "-rwxr-x---";
        // A fixed sequence that looks random but is the same in every run: the first step gives 7
        // * 37 + 4 = 263. The remainder stays below a trillion, so multiplying it by 37 can't
        // overflow 64 bits.
        size = size * 37 % 987654321987LL + static_cast<std::int64_t>(length);
        // Shifting by 0 to 29 bits spreads the values from a few digits up to twelve: the first
        // one, 263 shifted by 4, becomes 16.
        e.size = static_cast<std::uint64_t>(size >> (length % 30));
        e.modified = 1000000000000LL + static_cast<std::int64_t>(length) * 86399000LL * 17;
        rows.push_back(e);
      }
    }
  }
  size_t rowCount() const override { return rows.size(); }
  const FileEntry& entry(size_t row) const override { return rows[row]; }
  wxString fullPath(size_t row) const override { return "/nowhere/" + rows[row].name; }
  void markEveryThird(FileListView* view) const {
    std::unordered_set<wxString> marked;
    // Marks rows 1, 4, 7 and so on. Bold and regular letters have different widths, so both kinds
    // of row are needed on the pages compared.
    for (std::size_t row = 1; row < rows.size(); row += 3) marked.insert(rows[row].name);
    view->markNames(marked);
  }
  std::vector<FileEntry> rows;
};

// The list painted at scale on a bitmap that many times its size, as on a zoomed surface.
wxImage paintedAtScale(FileListView* view, double scale) {
  const wxSize size = view->GetClientSize();
  // Rounded up so that the last part of a pixel isn't lost: 333 at a scale of 1.5 needs 500. The
  // list itself is told its unscaled size, since the context does the scaling.
  wxBitmap bitmap(wxSize(static_cast<int>(std::ceil(size.GetWidth() * scale)),
                         static_cast<int>(std::ceil(size.GetHeight() * scale))));
  {
    wxMemoryDC memory(bitmap);
    memory.SetUserScale(scale, scale);
    view->paintContents(memory, size);
  }
  return bitmap.ConvertToImage();
}

// Pages through the whole list: each painted with the quick measures as laying out every text
// paints it.
void expectQuickPaintsAsPlain(FileListView* view, double scale = 1) {
  // At least one row per page, or the loop below would not move on.
  const int page = std::max(view->visibleRows(), 1);
  for (int top = 0; top < view->count(); top += page) {
    // Moving the cursor to the page's last row makes the list scroll there: with 20 rows to a
    // page, the second has its cursor on 39. The last page stops at the last row and may overlap
    // the one before.
    view->setCursorIndex(std::min(top + page - 1, view->count() - 1));
    view->setPlainPainting(false);
    const wxImage quick = paintedAtScale(view, scale);
    view->setPlainPainting(true);
    const wxImage plain = paintedAtScale(view, scale);
    // Switched back before the comparison, because a difference leaves this function at once and
    // the view is used again afterwards.
    view->setPlainPainting(false);
    ASSERT_EQ(quick.GetSize(), plain.GetSize());
    // The image holds three bytes per pixel, so a difference at byte 301 of a line is reported as
    // pixel 100.
    const std::size_t line = 3 * static_cast<std::size_t>(quick.GetWidth());
    for (int y = 0; y < quick.GetHeight(); ++y) {
      const unsigned char* a = quick.GetData() + line * y;
      const unsigned char* b = plain.GetData() + line * y;
      const auto differs = std::mismatch(a, a + line, b);
      if (differs.first == a + line) continue;
      const int row =
          view->topRow() + (static_cast<int>(y / scale) - view->headerHeight()) / view->rowHeight();
      FAIL() << "pixel " << (differs.first - a) / 3 << "," << y << " differs in row " << row << " ("
             << view->cellText(row, 0) << " | " << view->cellText(row, 2) << " | "
             << view->cellText(row, 3) << ")";
    }
  }
}

// The list measures most texts by summing the advances of their letters rather than laying them
// out: it must paint what laying out every text paints. Long names must be cut short exactly
// where measuring says, in the fixed-width font and in the other; sizes of every length stand
// against the right edge of theirs; times fill theirs.
TEST_F(FileListViewTest, QuickMeasuresPaintWhatLayingOutEveryTextPaints) {
  PatternTable table;
  view->setModel(&table);
  table.markEveryThird(view);
  {
    SCOPED_TRACE("human sizes");
    expectQuickPaintsAsPlain(view);
  }
  sizeDisplay = SizeDisplay::Machine;
  sizeGroupSeparator = true;
  view->applyPreferences();
  {
    SCOPED_TRACE("sizes in bytes, digits grouped");
    expectQuickPaintsAsPlain(view);
  }
  fixedWidthName = false;
  view->applyPreferences();
  {
    SCOPED_TRACE("names in the proportional font");
    expectQuickPaintsAsPlain(view);
  }
  view->setModel(nullptr);
}

// Every list takes the advances of its fonts from one table: a list zoomed in, a list painted on
// a scaled surface and a new list beside them must each paint with the advances of its own font
// on its own surface, not with those another list measured first.
TEST_F(FileListViewTest, ListsSharingTheirFontsAdvancesPaintAsTheirOwnMeasureDoes) {
  PatternTable table;
  view->setModel(&table);
  table.markEveryThird(view);
  {
    SCOPED_TRACE("the first list");
    expectQuickPaintsAsPlain(view);
  }
  {
    SCOPED_TRACE("the first list on a surface of twice the resolution");
    expectQuickPaintsAsPlain(view, 2);
  }
  {
    SCOPED_TRACE("the first list back on its own surface");
    // Going back matters as much as going up: advances measured for the scaled surface must not be
    // used for this one.
    expectQuickPaintsAsPlain(view);
  }
  // A child of the same frame but not in its sizer, so it has to be given a size here. It may
  // cover the first list, which doesn't matter since both are painted into bitmaps.
  auto* other = new FileListView(frame, FontScope::Panels);
  other->SetSize(view->GetSize());
  other->setModel(&table);
  table.markEveryThird(other);
  {
    SCOPED_TRACE("a second list in the same fonts");
    expectQuickPaintsAsPlain(other);
  }
  // The offset applies to both lists, but only the second is told to take it up. The first keeps
  // its old fonts, so two sizes are in use side by side.
  setFontOffset(FontScope::Panels, 3);
  other->applyFontScale();
  {
    SCOPED_TRACE("the second list zoomed in");
    expectQuickPaintsAsPlain(other);
  }
  {
    SCOPED_TRACE("the first list, not zoomed, after it");
    expectQuickPaintsAsPlain(view);
  }
  // The second list is detached before its deletion, which may come later than the end of the
  // table.
  other->setModel(nullptr);
  other->Destroy();
  view->setModel(nullptr);
}

// A name with a line break keeps to its own row: drawn on one line, at the height of any other
// name with the same letters.
TEST_F(FileListViewTest, ANameWithALineBreakIsDrawnOnOneLineOfItsRow) {
  dir.writeFile("lkjg\nlkjg");
  dir.writeFile("lkjg-lkjg");
  ASSERT_TRUE(model.load(wxString::FromUTF8(dir.path())));
  view->setModel(&model);
  const auto rowOf = [&](const wxString& name) {
    for (int row = 0; row < view->count(); ++row)
      if (model.entry(row).name == name) return row;
    return -1;
  };
  const int broken = rowOf("lkjg\nlkjg");
  const int plain = rowOf("lkjg-lkjg");
  ASSERT_GE(broken, 0);
  ASSERT_GE(plain, 0);
  // The three bytes are U+240A, the visible symbol for a line feed. It takes the place of the
  // break, and the letters around it stay as they are.
  EXPECT_EQ(view->cellText(broken, 0), wxString::FromUTF8("lkjg\xE2\x90\x8Alkjg"));

  const wxImage image = paintedList(view);
  const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  // Neither row is marked or under the cursor, so the plain list colours tell the letters from the
  // background. The name with a dash serves as the measure for the other one.
  const test::Ink expected = nameInk(image, view, plain, background, text);
  const test::Ink shown = nameInk(image, view, broken, background, text);
  ASSERT_GT(expected.pixels, 5);
  EXPECT_GT(shown.pixels, 5);
  // The letters sit clear of the row's edges, centred as the other name's are: a second line
  // would push the first up and both out of the row, to be cut at its edges. (The symbol for the
  // line break may be a taller box where the font lacks it.)
  EXPECT_GT(shown.top, 0);
  EXPECT_LT(shown.bottom, view->rowHeight() - 1);
  // Top plus bottom is twice the middle, so a difference of 3 allows the middles to be one and a
  // half pixels apart.
  EXPECT_NEAR(shown.top + shown.bottom, expected.top + expected.bottom, 3)
      << shown.top << ".." << shown.bottom << " against " << expected.top << ".."
      << expected.bottom;
}

// A control of text direction in a name or a link's target reaches the painting as a visible
// symbol: drawn as it is, "rtl-\u202Etxt.exe" would read "rtl-exe.txt".
TEST_F(FileListViewTest, DirectionControlsInNamesAreHandedToThePaintingAsSymbols) {
  dir.writeFile("rtl-\xE2\x80\xAEtxt.exe");
  // The literal is split because a hexadecimal escape takes in as many digits as follow: the d
  // would otherwise become part of the last byte. The link's target below is split before its a
  // for the same reason.
  dir.writeFile(
      "iso\xE2\x81\xA7late\xE2\x81\xA9"
      "d");
  ASSERT_EQ(::symlink("t\xE2\x80\xAB"
                      "arget",
                      (dir / "link\xE2\x80\x8F").c_str()),
            0);
  ASSERT_TRUE(model.load(wxString::FromUTF8(dir.path())));
  view->setModel(&model);
  const auto cellOf = [&](const char* name) {
    for (int row = 0; row < view->count(); ++row)
      if (model.entry(row).name == wxString::FromUTF8(name)) return view->cellText(row, 0);
    // A text no cell would show, so that a name missing from the list fails the comparison in a
    // readable way.
    return wxString("(no row)");
  };
  // Each control is replaced by one U+2B1A in its place, and the letters keep their stored order,
  // so the real ending of the name stays visible.
  EXPECT_EQ(cellOf("rtl-\xE2\x80\xAEtxt.exe"), wxString::FromUTF8("rtl-\u2B1Atxt.exe"));
  EXPECT_EQ(cellOf("iso\xE2\x81\xA7late\xE2\x81\xA9"
                   "d"),
            wxString::FromUTF8("iso\u2B1Alate\u2B1Ad"));
  // The name and the target are both treated, as either can carry a control. The arrow between
  // them comes from the list itself and stays.
  EXPECT_EQ(cellOf("link\xE2\x80\x8F"), wxString::FromUTF8("link\u2B1A \u2192 t\u2B1Aarget"));
}

}  // namespace
}  // namespace tsl
