/*
 * Runs a CsvView in a real frame and checks what it reports about itself: summary text, cursor,
 * scroll position, cell rectangles and counts of painted cells. A test hands a parsed or
 * hand-built table to show(), which waits until the view is laid out. Tests that type keys then
 * call focusView(), since keys go to the focused window. Tests that read the paint counters call
 * paint() first, so that the counters describe the current state. The fixture's frame owns the
 * view, and TearDown destroys both.
 */
#include "viewers/csv_view.h"

#include "core/format_size.h"
#include "support/clipboard_text.h"
#include "support/gui_test.h"
#include "support/painted_rows.h"
#include "support/screen_pixels.h"
#include "support/ui_actions.h"
#include "ui/clipboard.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

// Counts are written with a comma between thousands here, whatever the machine's locale.
class CommaThousands {
 public:
  // The members are initialised before the body runs, so the old separators are saved before they
  // are overwritten.
  CommaThousands() : thousands_(thousandsSeparator()), point_(decimalPoint()) {
    setLocaleSeparators(L',', L'.');
  }
  ~CommaThousands() { setLocaleSeparators(thousands_, point_); }

 private:
  wchar_t thousands_;
  wchar_t point_;
};

ViewColours listColours() { return {*wxWHITE, *wxBLACK, wxColour(138, 90, 0)}; }

// With the default maxRows of 0 the rows are not cut.
CsvTable tableOf(const std::string& text, std::int64_t maxRows = 0) {
  return parseCsv(text, maxRows, 0);
}

class CsvViewTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The frame is null if a test never called show(). Destroying a frame is put off until the
    // event loop is idle, so the events are pumped here to finish it before the next test.
    if (frame) frame->Destroy();
    test::pumpEvents();
  }

  CsvView* show(CsvTable table, wxSize size = wxSize(640, 400)) {
    frame = new wxFrame(nullptr, wxID_ANY, "table", wxPoint(30, 30), size);
    view = new CsvView(frame, std::move(table), FontScope::Viewers, listColours());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Raise();
    frame->Layout();
    // Page sizes and cell rectangles mean nothing before the first layout, hence the wait. It is
    // an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(test::waitFor([&] { return view->IsShownOnScreen() && view->visibleRows() > 3; }));
    return view;
  }

  void focusView() {
    view->SetFocus();
    // Activation depends on the window manager and may come late or be refused at first, so the
    // frame is raised again on each poll. A failed ASSERT leaves only this helper, not the test
    // that called it.
    ASSERT_TRUE(test::waitFor([&] {
      if (!frame->IsActive()) frame->Raise();
      return frame->IsActive() && wxWindow::FindFocus() == view;
    }));
  }

  // Lets the view paint what it shows now.
  void paint() {
    view->Refresh();
    view->Update();
    test::pumpEvents();
  }

  wxFrame* frame = nullptr;
  CsvView* view = nullptr;
};

TEST(CsvCellText, ShowsLineBreaksAndTabsOnOneLineAndFitsWithAnEllipsis) {
  // A CR LF pair gives one pilcrow, not two, just as a lone LF or CR does; the tab becomes a
  // space.
  EXPECT_EQ(csvCellDisplayText("a\r\nb\nc\rd\te"), wxString(L"a\u00B6b\u00B6c\u00B6d e"));
  EXPECT_EQ(csvCellDisplayText("K\xC3\xB6ln"), wxString(L"K\u00F6ln"));
  struct Case {
    const wchar_t* text;
    int n;
    const wchar_t* fitted;
  };
  // The ellipsis counts towards n: a limit of 4 keeps three letters and adds it, and a limit of 1
  // leaves the ellipsis alone. Zero and negative limits give an empty text.
  const Case cases[] = {
      {L"abcdef", 0, L""},          {L"abcdef", -3, L""},      {L"abcdef", 1, L"\u2026"},
      {L"abcdef", 4, L"abc\u2026"}, {L"abcdef", 6, L"abcdef"}, {L"abcdef", 9, L"abcdef"},
  };
  for (const auto& c : cases) EXPECT_EQ(fitText(c.text, c.n), wxString(c.fitted)) << c.n;
}

TEST_F(CsvViewTest, SummaryNamesTheDelimiterTheMissingHeaderShortRowsAndTheCut) {
  CommaThousands commas;
  // Five columns of numbers (so no header), three rows short of them, cut at the row limit.
  std::string text;
  // Ten rows more than the limit are written, so a cut must happen. The short rows are 7 to 9,
  // well before the cut, so all three are still counted.
  for (int i = 0; i < 200'010; ++i)
    text += i == 7 || i == 8 || i == 9 ? "1;2;3\n" : std::to_string(i) + ";1;2;3;4\n";
  show(tableOf(text, 200'000));
  EXPECT_EQ(view->statusText(),
            wxString::FromUTF8("5 columns \xC2\xB7 200,000 rows \xC2\xB7 "
                               "semicolons \xC2\xB7 no header row \xC2\xB7 "
                               "3 short rows \xC2\xB7 first 200,000 rows only"));

  struct Case {
    std::string text;
    const char* summary;
  };
  // Commas and a header that was found are not mentioned; other delimiters and a missing header
  // are. In the last case the row "3" has one of two cells, which makes it the one short row.
  const Case cases[] = {
      {"a,b\n1,2\n", "2 columns \xC2\xB7 1 row"},
      {"a\tb\nc\td\ne\tf\n", "2 columns \xC2\xB7 2 rows \xC2\xB7 tabs"},
      {"1|2\n3\n",
       "2 columns \xC2\xB7 2 rows \xC2\xB7 pipes \xC2\xB7 no header row \xC2\xB7 "
       "1 short row"},
  };
  for (const auto& c : cases) {
    // This view lives on the stack although the frame is its parent. Its destructor takes it off
    // the frame's list of children, so the frame does not delete it again.
    CsvView other(frame, tableOf(c.text), FontScope::Viewers, listColours());
    EXPECT_EQ(other.statusText(), wxString::FromUTF8(c.summary)) << c.text;
  }
  // These tables skip the parser, so hasHeader is set by hand to keep a remark about a missing
  // header out of the summary.
  CsvTable one;
  one.columns.resize(1);
  one.rows.push_back({"x"});
  one.hasHeader = true;
  EXPECT_EQ(CsvView(frame, std::move(one), FontScope::Viewers, listColours()).statusText(),
            wxString::FromUTF8("1 column \xC2\xB7 1 row"));
  CsvTable many;
  many.columns.resize(2);
  many.rows.assign(12'345, {"1", "2"});
  many.hasHeader = true;
  EXPECT_EQ(CsvView(frame, std::move(many), FontScope::Viewers, listColours()).statusText(),
            wxString::FromUTF8("2 columns \xC2\xB7 12,345 rows"));
}

TEST_F(CsvViewTest, CopyKeysPutTheCellOrTheWholeRowOnTheClipboard) {
  // The cell keeps its line break as stored; a short row's missing cells join as empty ones.
  show(tableOf("1;\"x\r\ny\";3\n4;5\n6\n"));
  // The widest row sets the column count, so the rows "4;5" and "6" are short by one and two
  // cells.
  ASSERT_EQ(view->table().columns.size(), 3U);
  focusView();
  struct Case {
    int key;
    int modifiers;
    const char* copied;
  };
  const Case cases[] = {
      {'C', wxMOD_ALT, "x\r\ny"},
      {'C', wxMOD_CONTROL | wxMOD_SHIFT, "1;x\r\ny;3"},
      {'C', wxMOD_CONTROL | wxMOD_ALT, "unchanged"},  // both held: not the copy key
  };
  // Moves to the cell with the quoted line break, which the Alt+C case expects back unaltered.
  test::typeKey(WXK_RIGHT);
  ASSERT_EQ(view->cursorColumn(), 1);
  for (const auto& c : cases) {
    // A known text replaces the previous case's copy, so a key that copies nothing cannot pass on
    // what was left there.
    ASSERT_TRUE(copyTextToClipboard("unchanged"));
    test::typeKey(c.key, c.modifiers);
    EXPECT_TRUE(
        test::waitFor([&] { return test::clipboardText() == c.copied; }, std::chrono::seconds(3)))
        << c.copied << " got " << test::clipboardText();
  }
  // Goes to the last row, where only the first of three cells exists. The row is joined with the
  // table's own delimiter, giving "6;;".
  test::typeKey(WXK_END, wxMOD_CONTROL);
  ASSERT_TRUE(copyTextToClipboard("unchanged"));
  test::typeKey('c', wxMOD_CONTROL | wxMOD_SHIFT);
  EXPECT_TRUE(test::waitFor([&] { return test::clipboardText() == "6;;"; }));
}

TEST_F(CsvViewTest, TheCursorStaysOnTheTableWhateverTheKeys) {
  std::string text = "n,v\n";
  for (int i = 0; i < 60; ++i) text += std::to_string(i) + ",x\n";
  show(tableOf(text));
  focusView();
  // The page is measured, not fixed, because the number of rows that fit depends on the font and
  // the window.
  const std::int64_t page = view->visibleRows();
  struct Case {
    int key;
    int modifiers;
    std::int64_t row;
    std::int64_t column;
  };
  // The cases run as one sequence, each starting where the one before ended. Down reaches row 1,
  // so Page Down lands on 1 + page; Ctrl+End goes to row 59, and Page Up from there to 59 - page.
  // Moves past an edge leave the cursor where it is.
  const Case cases[] = {
      {WXK_UP, wxMOD_NONE, 0, 0},           {WXK_LEFT, wxMOD_NONE, 0, 0},
      {WXK_RIGHT, wxMOD_NONE, 0, 1},        {WXK_RIGHT, wxMOD_NONE, 0, 1},
      {WXK_DOWN, wxMOD_NONE, 1, 1},         {WXK_PAGEDOWN, wxMOD_NONE, 1 + page, 1},
      {WXK_END, wxMOD_CONTROL, 59, 1},      {WXK_DOWN, wxMOD_NONE, 59, 1},
      {WXK_PAGEDOWN, wxMOD_NONE, 59, 1},    {WXK_PAGEUP, wxMOD_NONE, 59 - page, 1},
      {WXK_HOME, wxMOD_NONE, 59 - page, 0}, {WXK_NUMPAD_END, wxMOD_NONE, 59 - page, 1},
      {WXK_HOME, wxMOD_CONTROL, 0, 0},
  };
  for (const auto& c : cases) {
    test::typeKey(c.key, c.modifiers);
    EXPECT_EQ(view->cursorRow(), c.row) << c.key;
    EXPECT_EQ(view->cursorColumn(), c.column) << c.key;
    // The cursor row is always among the rows in view.
    EXPECT_GE(view->cursorRow(), view->topRow());
    EXPECT_LT(view->cursorRow(), view->topRow() + view->visibleRows());
  }
}

TEST_F(CsvViewTest, ColumnsShowAtMost48CharactersAndNumbersAlignRight) {
  // The first column is mostly numbers, so its one text cell aligns right too.
  const std::string wide(200, 'w');
  show(tableOf("1,a," + wide + "\n22,b,c\nx,d,e\n"));
  ASSERT_TRUE(view->table().columns[0].numeric);
  const int narrow = view->cellRect(0, 1).width;  // one character and two margins
  const int charWidth = narrow - 2 * view->FromDIP(5);
  ASSERT_GT(charWidth, 3);
  // The 200 letters are capped at 48. If a character were 8 pixels and a margin 5, the narrow
  // column would be 18 wide and this one 10 + 48 * 8 = 394.
  EXPECT_EQ(view->cellRect(0, 2).width, 2 * view->FromDIP(5) + 48 * charWidth);

  const wxImage shot = test::screenPixels(*view);
  // The text 22 makes this column two characters wide. With characters of 8 pixels and margins of
  // 5 it would be 26 wide, and a right-aligned x would start at 13, exactly where the right half
  // begins.
  const wxRect cell = view->cellRect(2, 0);
  const auto inkAt = [&](int left, int width) {
    return test::inkIn(shot, left, cell.y, width, cell.height, *wxWHITE, *wxBLACK).pixels;
  };
  // The x of the third row sits in the right half of its cell, none of it in the left half.
  EXPECT_GT(inkAt(cell.x + cell.width / 2, cell.width / 2), 0);
  // Starts one pixel in, so that the cell's outermost column of pixels is not counted as ink.
  EXPECT_EQ(inkAt(cell.x + 1, cell.width / 2 - 1), 0);
}

TEST_F(CsvViewTest, ATableWithoutRowsTakesKeysButHasNothingToCopy) {
  CsvTable table;
  table.hasHeader = true;
  table.columns.resize(2);
  table.columns[0].name = "name";
  table.columns[1].name = "age";
  show(std::move(table));
  EXPECT_EQ(view->statusText(), wxString::FromUTF8("2 columns \xC2\xB7 0 rows"));
  focusView();
  test::typeKey(WXK_DOWN);
  test::typeKey(WXK_PAGEDOWN);
  // Without rows the cursor row stays at 0, although no such row exists; the column can still
  // move, as Ctrl+End shows below.
  EXPECT_EQ(view->cursorRow(), 0);
  test::typeKey(WXK_END, wxMOD_CONTROL);
  EXPECT_EQ(view->cursorRow(), 0);
  EXPECT_EQ(view->cursorColumn(), 1);
  ASSERT_TRUE(copyTextToClipboard("unchanged"));
  test::typeKey('C', wxMOD_CONTROL);
  EXPECT_EQ(test::clipboardText(), "unchanged");
  paint();
  EXPECT_EQ(view->paintedCells(), 0);
  // The end column is one past the last one painted. Both columns count as painted even though
  // there are no cells to draw.
  EXPECT_EQ(view->paintedEndColumn(), 2);
}

TEST_F(CsvViewTest, AMillionRowsScrollAndPaintOnlyWhatIsShown) {
  CsvTable table;
  table.columns.resize(3);
  for (auto& column : table.columns) column.width = 6;
  table.rows.reserve(1'000'000);
  for (int i = 0; i < 1'000'000; ++i) table.rows.push_back({std::to_string(i), "a", "b"});
  show(std::move(table));
  focusView();
  const std::int64_t shown = view->visibleRows();

  test::typeKey(WXK_END, wxMOD_CONTROL);
  EXPECT_EQ(view->cursorRow(), 999'999);
  // The last page is full: with 18 rows shown, the top row would be 999,982.
  EXPECT_EQ(view->topRow(), 1'000'000 - shown);
  paint();
  // One row more than the full ones is allowed for a row cut off at the bottom edge. With 18 rows
  // shown that makes at most 19 * 3 = 57 cells out of three million.
  EXPECT_LE(view->paintedCells(), (shown + 1) * 3);
  EXPECT_GT(view->paintedCells(), 0);

  // The scroll bar moves the rows, and scrolling past the end stops at the last page.
  wxScrollWinEvent up(wxEVT_SCROLLWIN_PAGEUP, 0, wxVERTICAL);
  // The event is handed straight to the view, so the result does not depend on how the toolkit
  // turns scroll bar movements into events.
  view->ProcessWindowEvent(up);
  EXPECT_EQ(view->topRow(), 1'000'000 - 2 * shown);
  wxScrollWinEvent thumb(wxEVT_SCROLLWIN_THUMBTRACK, 500'000, wxVERTICAL);
  view->ProcessWindowEvent(thumb);
  EXPECT_EQ(view->topRow(), 500'000);
  wxScrollWinEvent bottom(wxEVT_SCROLLWIN_BOTTOM, 0, wxVERTICAL);
  view->ProcessWindowEvent(bottom);
  EXPECT_EQ(view->topRow(), 1'000'000 - shown);
  // The range equals the row count, which is why the thumb position of 500,000 above is a row
  // number as it stands.
  EXPECT_EQ(view->GetScrollRange(wxVERTICAL), 1'000'000);
}

TEST_F(CsvViewTest, OfThousandsOfColumnsOnlyThoseInViewArePainted) {
  show(parseCsv(std::string(100'000, ','), 0, 0));
  // 100,000 commas separate 100,001 fields, and the parser keeps the first 16384.
  ASSERT_EQ(view->table().columns.size(), 16384U);
  EXPECT_TRUE(view->statusText().EndsWith(wxString::FromUTF8("\xC2\xB7 first 16384 columns only")));
  focusView();
  paint();
  EXPECT_EQ(view->paintedFirstColumn(), 0);
  EXPECT_LT(view->paintedEndColumn(), 200);

  test::typeKey(WXK_END);
  EXPECT_EQ(view->cursorColumn(), 16383);
  paint();
  EXPECT_EQ(view->paintedEndColumn(), 16384);
  EXPECT_GT(view->paintedFirstColumn(), 16000);
  // The last column comes in whole at the right edge.
  const wxRect last = view->cellRect(0, 16383);
  // GetRight() is the last pixel inside the rectangle, so in a client area 600 wide it would be
  // 599.
  EXPECT_EQ(last.GetRight(), view->GetClientSize().x - 1);
  EXPECT_GT(view->horizontalOffset(), 0);
}

TEST_F(CsvViewTest, HalfNotchesOfTheWheelScrollEverySecondOne) {
  std::string text = "n,v\n";
  for (int i = 0; i < 200; ++i) text += std::to_string(i) + ",x\n";
  show(tableOf(text));
  const auto wheel = [&](int rotation, bool shift) {
    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.m_wheelRotation = rotation;
    // A full notch is 120 units and scrolls three lines. The first -60 is only half of that and
    // moves nothing, but the view keeps it, so the second completes the notch and scrolls to row
    // 3.
    event.m_wheelDelta = 120;
    event.m_linesPerAction = 3;
    event.m_shiftDown = shift;
    view->ProcessWindowEvent(event);
  };
  wheel(-60, false);
  EXPECT_EQ(view->topRow(), 0);
  wheel(-60, false);
  EXPECT_EQ(view->topRow(), 3);
  wheel(120, false);
  EXPECT_EQ(view->topRow(), 0);
  wheel(240, false);  // already at the top
  EXPECT_EQ(view->topRow(), 0);
  // Shift scrolls sideways, but only as far as there is anything to the right.
  wheel(-120, true);
  // Both columns are narrow enough to fit the window, so the offset has nowhere to go.
  EXPECT_EQ(view->horizontalOffset(), 0);
}

TEST_F(CsvViewTest, AClickPutsTheCursorOnTheCellUnderIt) {
  test::PointerBack pointer;
  show(tableOf("name,age\nAnn,30\nBob,40\nCy,50\n"));
  const auto clickAt = [&](wxPoint at) {
    wxUIActionSimulator sim;
    const wxPoint screen = view->ClientToScreen(at);
    sim.MouseMove(screen);
    // The pointer arrives some time after the simulated move, and a click sent too early would
    // land where it was before.
    test::waitFor([&] { return wxGetMousePosition() == screen; }, std::chrono::seconds(2));
    sim.MouseClick();
    test::pumpEvents();
  };
  // The first line is the header and has no row number, so row 2, column 1 is the cell with 50.
  const wxRect cell = view->cellRect(2, 1);
  clickAt(cell.GetPosition() + wxSize(cell.width / 2, cell.height / 2));
  EXPECT_TRUE(test::waitFor([&] { return view->cursorRow() == 2 && view->cursorColumn() == 1; }));
  EXPECT_EQ(wxWindow::FindFocus(), view);
  // The header band and the separator after a column hit no cell.
  const wxRect first = view->cellRect(0, 0);
  clickAt(wxPoint(first.x + 4, first.y / 2));
  clickAt(wxPoint(first.GetRight() + 1, first.y + first.height / 2));
  test::pumpEvents();
  // Both clicks were next to row 0, column 0. Had either hit that cell, the cursor would have left
  // row 2.
  EXPECT_EQ(view->cursorRow(), 2);
  EXPECT_EQ(view->cursorColumn(), 1);
}

TEST_F(CsvViewTest, PreferredHeightFollowsTheRowsWithinBounds) {
  show(tableOf("a,b\n1,2\n"));
  const int rowHeight = view->cellRect(0, 0).height;
  ASSERT_GT(rowHeight, 8);
  struct Case {
    int rows;
    int heights;
  };
  // The expected heights fit the row count plus two, held between 10 and 26: 3 rows are raised to
  // 10, 20 rows give 22, and 100 rows stop at 26.
  for (const Case c : {Case{3, 10}, Case{20, 22}, Case{100, 26}}) {
    CsvTable table;
    table.columns.resize(2);
    table.rows.assign(static_cast<std::size_t>(c.rows), {"1", "2"});
    CsvView sized(frame, std::move(table), FontScope::Viewers, listColours());
    EXPECT_EQ(sized.preferredSize().y, rowHeight * c.heights) << c.rows;
  }
}

}  // namespace
}  // namespace tsl
