/*
 * Puts a drive list view in a real frame and checks what it reports, where its cursor goes and
 * what it paints. A test fills a model, hands it over with setModel, then sends key events
 * straight to the view, simulates the keyboard and mouse, or changes the model and calls redraw.
 * The answers come back through callbacks gathered in the fixture's vectors, through the view's
 * getters, and through rows painted into bitmaps whose pixels are counted or compared. A drive
 * model local to a test is taken from the view at the test's end, because it is gone before
 * TearDown runs.
 */
#include "views/drive_list_view.h"

#include "core/format_size.h"
#include "core/preferences.h"
#include "model/drive_list_model.h"
#include "model/local_file_system_model.h"

#include "support/gui_test.h"
#include "support/scroll_bar.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tsl {
namespace {

// The bar's colours are matched exactly, channel by channel. The red has to equal the one the view
// paints with; the accent is handed to the view by the test itself.
const wxColour kRed(198, 40, 40);
const wxColour kAccent(0, 0, 255);

class DriveListViewTest : public ::testing::Test {
 protected:
  // The callbacks are set before a test gives the view a model, so even the status sent from
  // within setModel is recorded. The wait is needed because the toolkit gives a shown window its
  // size on a later turn of the event loop, and row counts depend on that size.
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "drives", wxPoint(40, 40), wxSize(600, 400));
    view = new DriveListView(frame, FontScope::Panels);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    view->setOnStatus([this](const wxString& s) { statuses.push_back(s); });
    view->setOnCursor([this](size_t row) { cursors.push_back(static_cast<int>(row)); });
    view->setOnActivate([this](size_t row, bool alt) { activations.emplace_back(int(row), alt); });
    frame->Show();
    frame->Raise();
    ASSERT_TRUE(test::waitFor([&] { return view->GetClientSize().GetHeight() > 100; }));
    view->SetFocus();
    test::pumpEvents();
  }
  // The view lets go of its model first: the frame is deleted only while events are pumped, and
  // the shares model lives until the fixture itself is destroyed.
  void TearDown() override {
    view->setModel(nullptr);
    frame->Destroy();
    test::pumpEvents();
  }

  // A computer's shares, in the order given: rows the test controls completely.
  void showShares(const std::vector<const char*>& names) {
    shares = std::make_unique<DriveListModel>(NetworkHost{"nas", "smb://nas"});
    std::vector<NetworkShare> list;
    for (const char* n : names) list.push_back({n, wxString("smb://nas/") + n});
    shares->setShares(list);
    view->setModel(shares.get());
  }

  // Hands a key press directly to the view, so neither focus nor pointer matters. The result tells
  // who gets the key: true when the view used it up, false when it skipped the event and left it
  // to others.
  bool key(int code, bool shift = false, bool ctrl = false, bool alt = false) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.SetShiftDown(shift);
    event.SetControlDown(ctrl);
    event.SetRawControlDown(ctrl);
    event.SetAltDown(alt);
    event.SetEventObject(view);
    return view->GetEventHandler()->ProcessEvent(event);
  }

  // Types a character on the keyboard, as the user does. Without a window manager the keys go
  // to the window under the pointer.
  void type(int character) {
    wxUIActionSimulator sim;
    sim.MouseMove(view->GetScreenRect().GetPosition() + wxPoint(20, 5));
    test::pumpEvents();
    sim.Char(character);
    test::pumpEvents();
  }

  // A screen point inside a row, one line height below the row's top. The row is counted from the
  // first one in sight, so it has to be on screen: with firstRow 3, row 5 lies two row heights
  // down.
  wxPoint rowPoint(int row) const {
    return view->ClientToScreen(
        wxPoint(120, (row - view->firstRow()) * view->rowHeight() + view->lineHeight()));
  }

  // Pixels of exactly this colour within the first row as painted at the given width.
  int firstRowPixels(int width, const wxColour& colour) {
    // The bitmap is one row high, so only the row at the top of the list is painted. The width is
    // the caller's and need not match the window's, which lets a test try a narrow panel without
    // resizing anything.
    const wxSize size(width, view->rowHeight());
    wxBitmap bitmap(size);
    {
      // The inner block destroys the DC, which releases the bitmap before it is converted to an
      // image.
      wxMemoryDC dc(bitmap);
      view->paintContents(dc, size);
    }
    const wxImage image = bitmap.ConvertToImage();
    int n = 0;
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x)
        n += image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
             image.GetBlue(x, y) == colour.Blue();
    return n;
  }

  // Gives an empty string while no status has come, so a comparison fails with a readable message
  // instead of reading the back of an empty vector.
  wxString lastStatus() const { return statuses.empty() ? wxString() : statuses.back(); }

  wxFrame* frame = nullptr;
  DriveListView* view = nullptr;
  std::unique_ptr<DriveListModel> shares;
  std::vector<wxString> statuses;
  std::vector<int> cursors;
  // The row opened, and whether the view reported it as an alternative activation, as Enter with
  // Alt does.
  std::vector<std::pair<int, bool>> activations;
};

// Needs no window, as the text comes from a free function. Computers are left out when there are
// none, only a count of one is singular (so "0 drives"), and thousands are not grouped.
TEST(DriveListStatus, CountsWithPluralsAndTheScanNotice) {
  struct Case {
    size_t drives;
    size_t computers;
    bool scanning;
    const char* text;
  };
  for (const Case& c : {Case{1, 0, false, "1 drive"},
                        {3, 2, false, "3 drives, 2 computers"},
                        {2, 1, true, "2 drives, 1 computer  \u2014  looking for computers\u2026"},
                        {0, 0, false, "0 drives"},
                        {1000, 1, false, "1000 drives, 1 computer"}})
    EXPECT_EQ(driveListStatus(c.drives, c.computers, c.scanning), wxString::FromUTF8(c.text));
}

// Giving the view a model reports a status at once; after each later change to the model the test
// calls redraw and then reads the new one. An error takes the place of the count even though three
// shares are already listed.
TEST_F(DriveListViewTest, TheStatusFollowsTheShareListingAndTheNetworkScan) {
  shares = std::make_unique<DriveListModel>(NetworkHost{"nas", "smb://nas"});
  view->setModel(shares.get());
  EXPECT_EQ(lastStatus(), wxString::FromUTF8("Asking for its shares\u2026"));
  EXPECT_EQ(view->cursorIndex(), -1);
  EXPECT_EQ(view->title(), "smb://nas");
  shares->setShares({{"media", "smb://nas/media"}});
  view->redraw();
  EXPECT_EQ(lastStatus(), "1 share");
  EXPECT_EQ(view->cursorIndex(), 0) << "the cursor comes onto the first row that arrives";
  shares->setShares({{"a", "smb://nas/a"}, {"b", "smb://nas/b"}, {"c", "smb://nas/c"}});
  view->redraw();
  EXPECT_EQ(lastStatus(), "3 shares");
  shares->setShareError("Access denied");
  view->redraw();
  EXPECT_EQ(lastStatus(), "Access denied");

  DriveListModel drives;
  // How many drives there are depends on the machine, so the expected texts are built from the
  // model's own count.
  const size_t roots = drives.driveRoots().size();
  ASSERT_GE(roots, 1u) << "the root file system is always listed";
  view->setModel(&drives);
  EXPECT_EQ(lastStatus(), driveListStatus(roots, 0, false));
  EXPECT_EQ(view->title(), "Drives");
  drives.scanningNetwork = true;
  drives.addHost({"Zeta", "smb://zeta"});
  view->redraw();
  EXPECT_EQ(lastStatus(), driveListStatus(roots, 1, true));
  EXPECT_TRUE(lastStatus().EndsWith(wxString::FromUTF8("looking for computers\u2026")));
  view->setModel(nullptr);
}

TEST_F(DriveListViewTest, ATypedLetterCyclesThroughTheRowsStartingWithIt) {
  // The rows keep this order: Alpha 0, backup 1, apps 2, Beta 3, 2024 photos 4, Archive 5. From
  // row 0 an "a" therefore goes to 2, then 5, then wraps to 0; a "b" typed on row 2 finds Beta at
  // 3 before it wraps to backup at 1.
  showShares({"Alpha", "backup", "apps", "Beta", "2024 photos", "Archive"});
  ASSERT_EQ(view->cursorIndex(), 0);
  struct Step {
    int character;
    int expected;
  };
  for (const Step& s : {Step{'a', 2},
                        {'a', 5},
                        {'a', 0},
                        {'a', 2},  // wraps; case is ignored
                        {'b', 3},
                        {'b', 1},
                        {'b', 3},  // from the cursor on
                        {'2', 4},
                        {'z', 4}}) {  // no match: stays
    type(s.character);
    ASSERT_TRUE(
        test::waitFor([&] { return view->cursorIndex() == s.expected; }, std::chrono::seconds(3)))
        << "after '" << char(s.character) << "' the cursor is on " << view->cursorIndex();
  }
  // These go through key() because its result matters here: a plain letter is consumed even when
  // nothing matches, while a letter with Ctrl, Shift or Alt is passed on and leaves the cursor
  // alone.
  EXPECT_TRUE(key('Q')) << "a letter without a match is used up";
  EXPECT_FALSE(key('A', false, true)) << "Ctrl+A belongs to the panel";
  EXPECT_FALSE(key('A', true));
  EXPECT_FALSE(key('A', false, false, true));
  EXPECT_EQ(view->cursorIndex(), 4);
}

TEST_F(DriveListViewTest, DriveRowsMatchByTheirNameAndComputersByTheirName) {
  DriveListModel drives;
  // Added in the opposite order to the one expected in the list, so the rows found below also show
  // that computers are sorted by name.
  drives.addHost({"xenon", "smb://xenon"});
  drives.addHost({"Xbox", "smb://xbox"});
  view->setModel(&drives);
  const int roots = static_cast<int>(drives.driveRoots().size());
  // Computers follow the drives in name order: Xbox, then xenon.
  const int first = view->jumpToLetter('X');
  EXPECT_EQ(first, roots);
  view->setCursor(first);
  EXPECT_EQ(view->jumpToLetter('x'), roots + 1);
  view->setCursor(roots + 1);
  EXPECT_EQ(view->jumpToLetter('X'), roots) << "wraps round to the first computer";

  // The first drive's label, e.g. "Local Disk (/)", finds a drive row from the computers.
  const wxString initial = drives.entry(0).name.Left(1).Upper();
  // The first drive's label differs between machines, and the check is skipped if it starts with
  // something other than a letter or digit, since such a character does not jump. The search
  // starts on the last row, so it has to wrap to reach a drive.
  if (!initial.empty() && wxIsalnum(initial[0])) {
    view->setCursor(roots + 1);
    const int byLabel = view->jumpToLetter(initial[0].GetValue());
    ASSERT_GE(byLabel, 0);
    EXPECT_LT(byLabel, roots + 1);
    // A drive may match by its label or by the last part of its root path: a root ending in
    // "/data" answers to D whatever its label says.
    EXPECT_TRUE(drives.entry(byLabel).name.Upper().StartsWith(initial) ||
                drives.row(byLabel).root.AfterLast('/').Upper().StartsWith(initial));
  }
  EXPECT_EQ(view->jumpToLetter('-'), -1) << "only letters and digits jump";
  view->setModel(nullptr);
}

TEST_F(DriveListViewTest, KeysMoveTheCursorAndTheRestGoesToThePanel) {
  showShares({"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"});
  // A page is one row less than the window shows. With six rows visible, Page Down goes from row 0
  // to row 5, and Page Up returns to 0. The move stops at the last row, hence the minimum with 9
  // below.
  const int page = view->visibleRows() - 1;
  ASSERT_GE(page, 1);
  struct Step {
    int key;
    int expected;
  };
  // A key that cannot move the cursor any further, such as Down on row 9 or Up on row 0, is still
  // used up and does not reach the panel.
  for (const Step& s : {Step{WXK_DOWN, 1},
                        {WXK_NUMPAD_DOWN, 2},
                        {WXK_UP, 1},
                        {WXK_END, 9},
                        {WXK_DOWN, 9},
                        {WXK_HOME, 0},
                        {WXK_UP, 0},
                        {WXK_PAGEDOWN, std::min(page, 9)},
                        {WXK_NUMPAD_PAGEUP, 0},
                        {WXK_NUMPAD_END, 9}}) {
    EXPECT_TRUE(key(s.key));
    EXPECT_EQ(view->cursorIndex(), s.expected) << "key " << s.key;
  }
  EXPECT_EQ(cursors.back(), 9);
  EXPECT_GT(view->firstRow(), 0) << "the cursor row is scrolled into view";
  EXPECT_FALSE(key(WXK_LEFT));
  EXPECT_FALSE(key(WXK_RIGHT));
  EXPECT_FALSE(key(WXK_F5));
  EXPECT_FALSE(key(WXK_BACK));

  EXPECT_TRUE(key(WXK_RETURN));
  EXPECT_TRUE(key(WXK_NUMPAD_ENTER, false, false, true));
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(activations[0], (std::pair<int, bool>{9, false}));
  EXPECT_EQ(activations[1], (std::pair<int, bool>{9, true}));

  // With no row to act on, even the keys the view normally takes are passed on, and no activation
  // is reported.
  showShares({});
  EXPECT_FALSE(key(WXK_RETURN)) << "an empty list passes everything on";
  EXPECT_FALSE(key(WXK_DOWN));
  EXPECT_EQ(activations.size(), 2u);
}

TEST_F(DriveListViewTest, AWindowShorterThanARowStillCountsOneRow) {
  showShares({"s0", "s1", "s2", "s3"});
  // At half a row's height no whole row fits, and a page of visible rows less one would not move
  // at all. The count is held at one and Page Down still advances a row, with the list scrolling
  // along: cursor 0, 1, 2.
  view->SetSize(wxSize(400, view->rowHeight() / 2));
  ASSERT_TRUE(test::waitFor([&] { return view->GetClientSize().GetHeight() < view->rowHeight(); }));
  EXPECT_EQ(view->visibleRows(), 1);
  EXPECT_EQ(view->GetScrollThumb(wxVERTICAL), 1);
  EXPECT_TRUE(view->overflowsPage());
  EXPECT_TRUE(key(WXK_PAGEDOWN));
  EXPECT_EQ(view->cursorIndex(), 1);
  EXPECT_EQ(view->firstRow(), 1);
  EXPECT_TRUE(key(WXK_PAGEDOWN));
  EXPECT_EQ(view->cursorIndex(), 2);
}

TEST_F(DriveListViewTest, ClicksMoveTheCursorDoubleClicksOpenAndTheWheelOnlyScrolls) {
  showShares({"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11"});
  wxUIActionSimulator sim;
  sim.MouseMove(rowPoint(2));
  test::pumpEvents();
  sim.MouseClick();
  ASSERT_TRUE(test::waitFor([&] { return view->cursorIndex() == 2; }));
  EXPECT_TRUE(activations.empty());
  sim.MouseMove(rowPoint(1));
  test::pumpEvents();
  sim.MouseDblClick();
  ASSERT_TRUE(test::waitFor([&] { return !activations.empty(); }));
  EXPECT_EQ(activations.back(), (std::pair<int, bool>{1, false}));
  EXPECT_EQ(view->cursorIndex(), 1);

  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  test::pumpEvents();
  EXPECT_EQ(view->cursorIndex(), 1) << "a right press moves the cursor like a left one";

  // Sends a wheel event with a chosen rotation, where 120 is one notch and a negative value
  // scrolls towards the end. Sending it directly allows fractions of a notch.
  const auto wheel = [&](int rotation) {
    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.m_wheelRotation = rotation;
    event.m_wheelDelta = 120;
    event.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(event);
  };
  // Two turns of 60 add up to one notch, which scrolls one row; the first alone must be remembered
  // but move nothing.
  wheel(-60);
  EXPECT_EQ(view->firstRow(), 0) << "half a notch waits for the other half";
  wheel(-60);
  EXPECT_EQ(view->firstRow(), 1);
  // Fifty notches go far past the end, so the list stops with its last row at the bottom: with
  // seven of the twelve rows visible, the first row is 5. The cursor stays on row 1 although it
  // may be out of sight.
  wheel(-120 * 50);
  EXPECT_EQ(view->firstRow(), std::max(12 - view->visibleRows(), 0));
  EXPECT_EQ(view->cursorIndex(), 1);
}

// The scroll bar has a column of its own beside the rows, where a click still scrolls.
TEST_F(DriveListViewTest, TheScrollBarSitsBesideTheRowsAndAClickOnItScrolls) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("s" + std::to_string(i));
  // The list only points into the strings of names, so it is filled after names has stopped
  // growing: a growing vector moves its strings and would leave the pointers dangling.
  std::vector<const char*> list;
  for (const std::string& n : names) list.push_back(n.c_str());
  showShares(list);
  ASSERT_TRUE(view->overflowsPage());
  ASSERT_TRUE(test::scrollBarBesideRows(view));
  EXPECT_TRUE(test::aResizeLeavesTheBarsStep(view));
  // The list is at its top, so a click three quarters of the way down the bar lands below the
  // thumb and scrolls towards the end.
  test::clickScrollBar(view, view->GetClientSize().GetHeight() * 3 / 4);
  ASSERT_TRUE(test::waitFor([&] { return view->firstRow() > 0; })) << "a click on the bar scrolls";
  EXPECT_EQ(view->cursorIndex(), 0) << "scrolling leaves the cursor where it is";
}

TEST_F(DriveListViewTest, TheUsedPartTurnsRedFromNinetyPercent) {
  DriveListModel drives;
  const wxString root = drives.row(0).root;
  view->setModel(&drives);
  view->setAccentColour(kAccent);
  // The cursor is on the row being painted, so the cases that expect neither colour also show that
  // the cursor's own marking does not add pixels of them.
  view->setCursor(0);
  struct Case {
    const char* what;
    std::int32_t state;
    std::uint64_t total;
    std::uint64_t free;
    int width;
    bool red;
    bool accent;
  };
  // The share used is total less free: 1000 less 100 is exactly 90 % and red, 10000 less 1001 is
  // 8999, or 89.99 %, and keeps the accent. Free space above the total, a volume that was not
  // read, or a row only 150 pixels wide gives no bar in either colour.
  for (const Case& c :
       {Case{"exactly 90 % used", VolumeFacts::kRead, 1000, 100, 600, true, false},
        {"89.99 % used", VolumeFacts::kRead, 10000, 1001, 600, false, true},
        {"full", VolumeFacts::kRead, 1000, 0, 600, true, false},
        {"more free than total", VolumeFacts::kRead, 1000, 5000, 600, false, false},
        {"not ready", VolumeFacts::kNotReady, 0, 0, 600, false, false},
        {"unreadable", VolumeFacts::kUnreadable, 0, 0, 600, false, false},
        {"too narrow for a bar", VolumeFacts::kRead, 1000, 100, 150, false, false}}) {
    VolumeFacts facts;
    facts.state = c.state;
    facts.totalBytes = c.total;
    facts.freeBytes = c.free;
    ASSERT_TRUE(drives.applyVolumeFacts(root, facts));
    EXPECT_EQ(firstRowPixels(c.width, kRed) > 0, c.red) << c.what;
    EXPECT_EQ(firstRowPixels(c.width, kAccent) > 0, c.accent) << c.what;
  }
  view->setModel(nullptr);
}

// Where the pixels of a picture differ from its background by more than half its contrast.
struct InkMask {
  wxRect box;  // the ink's bounds within the region searched
  std::vector<bool> ink;
  int width = 0;
  // Does not check its range: an x past the width would read from the next row of pixels, so
  // callers test the bounds first.
  bool at(int x, int y) const { return ink[static_cast<size_t>(y * width + x)]; }
};

// Makes two passes over the region: the first finds the strongest difference from the background,
// the second marks pixels above half of it. For black on white the strongest is 765, so a grey of
// 100 (465) is ink and a grey of 160 (285) is not. Being relative, the mask can be compared
// between pictures in different colours. A region of plain background gives an empty box.
InkMask inkOf(const wxImage& image, const wxRect& region, const wxColour& background) {
  const auto distance = [&](int x, int y) {
    return std::abs(image.GetRed(x, y) - background.Red()) +
           std::abs(image.GetGreen(x, y) - background.Green()) +
           std::abs(image.GetBlue(x, y) - background.Blue());
  };
  int contrast = 0;
  for (int y = region.y; y < region.GetBottom() + 1; ++y)
    for (int x = region.x; x < region.GetRight() + 1; ++x)
      contrast = std::max(contrast, distance(x, y));
  InkMask mask;
  mask.width = image.GetWidth();
  // The mask covers the whole image although only the region is searched, so its coordinates are
  // the image's own.
  mask.ink.assign(static_cast<size_t>(image.GetWidth() * image.GetHeight()), false);
  for (int y = region.y; y < region.GetBottom() + 1; ++y)
    for (int x = region.x; x < region.GetRight() + 1; ++x)
      if (contrast > 0 && 2 * distance(x, y) > contrast) {
        mask.ink[static_cast<size_t>(y * mask.width + x)] = true;
        mask.box.Union(wxRect(x, y, 1, 1));
      }
  return mask;
}

// At the largest font in a narrow panel the free space's figure is drawn whole: it is found,
// pixel for pixel as drawn alone in the same font, at the start of the row's second line.
TEST_F(DriveListViewTest, TheFreeSpaceFigureIsDrawnWholeAtTheLargestFont) {
  // The font size is a global shared with other tests, so it is put back at the end; the view
  // takes up a change when applyFontScale is called.
  primaryFontSize = kMaxFontSize;
  view->applyFontScale();
  DriveListModel drives;
  const wxString root = drives.row(0).root;
  view->setModel(&drives);
  VolumeFacts facts;
  facts.state = VolumeFacts::kRead;
  facts.totalBytes = 1000ull << 30;
  facts.freeBytes = 553ull << 28;
  ASSERT_TRUE(drives.applyVolumeFacts(root, facts));
  const wxString figure = formatByteSize(static_cast<std::int64_t>(facts.freeBytes));

  wxBitmap alone(wxSize(2000, 2 * view->lineHeight()));
  {
    wxMemoryDC dc(alone);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(view->rowFont());
    dc.SetTextForeground(*wxBLACK);
    // The offset of 10 leaves room around the glyphs, and it is subtracted again when the two
    // pictures are lined up.
    dc.DrawText(figure, 10, 10);
  }
  const wxImage aloneImage = alone.ConvertToImage();
  const InkMask expected = inkOf(aloneImage, wxRect(wxPoint(0, 0), aloneImage.GetSize()), *wxWHITE);
  ASSERT_FALSE(expected.box.IsEmpty());

  for (int width : {500, 420}) {
    SCOPED_TRACE("a panel " + std::to_string(width) + " pixels wide");
    const wxSize size(width, view->rowHeight());
    wxBitmap bitmap(size);
    {
      wxMemoryDC dc(bitmap);
      view->paintContents(dc, size);
    }
    const wxImage row = bitmap.ConvertToImage();
    // The second line right of the drive's picture; the right margin shows the background.
    const int textX = view->FromDIP(16) + view->iconPixels();
    const wxRect line(textX, view->lineHeight(), width - textX, view->lineHeight());
    const wxColour background(row.GetRed(width - 2, line.y + 2),
                              row.GetGreen(width - 2, line.y + 2),
                              row.GetBlue(width - 2, line.y + 2));
    const InkMask drawn = inkOf(row, line, background);
    ASSERT_FALSE(drawn.box.IsEmpty());
    // Both start with the figure's first digit; lines up by where the text is drawn from.
    int charHeight = 0;
    {
      wxMemoryDC dc(bitmap);
      dc.SetFont(view->rowFont());
      charHeight = dc.GetCharHeight();
    }
    // Turns a y in the lone picture into a y in the row, where the text is centred in its line.
    // With a line height of 40 and a character height of 30 the text starts at 45, so dy is 35 and
    // ink at 18 is looked for at 53. Horizontally the left edges of the two ink boxes are matched
    // instead.
    const int dy = line.y + (view->lineHeight() - charHeight) / 2 - 10;
    int same = 0;
    int total = 0;
    for (int y = 0; y < expected.box.height; ++y)
      for (int x = 0; x < expected.box.width; ++x) {
        const bool want = expected.at(expected.box.x + x, expected.box.y + y);
        const int rx = drawn.box.x + x;
        const int ry = expected.box.y + y + dy;
        // Anything beyond the bitmap counts as no ink, so a figure cut off at the panel's edge
        // loses agreement.
        const bool got = rx < width && ry >= 0 && ry < size.y && drawn.at(rx, ry);
        // Pixels blank in both pictures are left out, as they would raise the score without
        // showing anything. Of 1000 pixels inked in either picture, at least 950 must be inked in
        // both.
        if (!want && !got) continue;
        ++total;
        same += want == got;
      }
    EXPECT_GE(same * 100, total * 95)
        << "\"" << figure << "\": " << same << " of " << total << " pixels of ink agree";
  }
  view->setModel(nullptr);
  primaryFontSize = kDefaultPrimaryFontSize;
  view->applyFontScale();
}

// A row draws its name and its address as they are shown everywhere: a control of text
// direction would draw "rtl-\u202Etxt.exe" as "rtl-exe.txt", so it is drawn as a symbol.
TEST_F(DriveListViewTest, DirectionControlsInARowAreDrawnAsSymbols) {
  // Paints a list of one share with this name. The name is part of the address too, so both texts
  // of the row carry the character under test.
  const auto painted = [&](const char* name) {
    const wxString share = wxString::FromUTF8(name);
    shares = std::make_unique<DriveListModel>(NetworkHost{"nas", "smb://nas"});
    shares->setShares({{share, "smb://nas/" + share}});
    view->setModel(shares.get());
    const wxSize size(view->GetClientSize().GetWidth(), view->rowHeight());
    wxBitmap bitmap(size);
    {
      wxMemoryDC dc(bitmap);
      view->paintContents(dc, size);
    }
    return bitmap.ConvertToImage();
  };
  const auto same = [](const wxImage& a, const wxImage& b) {
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
  };
  const wxImage symbol = painted("rtl-\xE2\xAC\x9Atxt.exe");
  // Checked first because the comparisons after it mean something only if a reordered name really
  // paints differently from one with the symbol.
  ASSERT_FALSE(same(symbol, painted("rtl-exe.txt"))) << "the two orders are told apart";
  EXPECT_TRUE(same(painted("rtl-\xE2\x80\xAEtxt.exe"), symbol));
  // The literals are split because a hex escape takes in every hex digit that follows, and "b" and
  // "c" are hex digits.
  EXPECT_TRUE(same(painted("a\xE2\x81\xA7"
                           "b\xE2\x80\x8F"
                           "c"),
                   painted("a\xE2\xAC\x9A"
                           "b\xE2\xAC\x9A"
                           "c")));
}

TEST_F(DriveListViewTest, WithoutADriveListModelTheViewIsEmptyAndQuiet) {
  LocalFileSystemModel other;
  // Drops what was reported earlier, so an empty list afterwards means that this setModel sent no
  // status.
  statuses.clear();
  view->setModel(&other);
  EXPECT_EQ(view->driveModel(), nullptr);
  EXPECT_EQ(view->title(), "Drives");
  EXPECT_TRUE(statuses.empty());
  EXPECT_FALSE(key(WXK_DOWN));
  EXPECT_FALSE(key('A'));
  EXPECT_EQ(view->cursorIndex(), -1);
  EXPECT_FALSE(view->cursorEntry().valid);
  EXPECT_TRUE(view->markedSet().items.empty());
  EXPECT_FALSE(view->hasActionTarget());
  EXPECT_FALSE(view->hasSelection());
  view->redraw();
  view->setCursorIndex(3);
  EXPECT_EQ(view->cursorIndex(), -1);
  wxBitmap bitmap(view->GetClientSize());
  wxMemoryDC dc(bitmap);
  // Nothing is compared here: painting without a drive model only has to return normally.
  view->paintContents(dc, view->GetClientSize());
}

}  // namespace
}  // namespace tsl
