// The main window's file lists at the smallest window size and at a large font: the cells of
// attributes, sizes and times read whole, as wide as their texts drawn whole in the list's font.
#include "app/main_frame_fixture.h"
#include "core/font_zoom.h"
#include "core/preferences.h"
#include "support/painted_rows.h"
#include "ui/ui_fonts.h"
#include "views/file_list_view.h"

#include <wx/dcmemory.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace tsl {
namespace {

// Draws a file list into an off-screen bitmap and checks that the ink of its attribute, size and
// time cells is as wide as the same text drawn alone in the list's font. Each round sets the font
// size before opening a window, resizes it, waits for the listings, then measures every panel. The
// font size is a global that outlives a window, so it goes back to its default after the test.
class ListCellsTest : public MainFrameTest {
 protected:
  void TearDown() override {
    primaryFontSize = kDefaultPrimaryFontSize;
    MainFrameTest::TearDown();
  }
};

TEST_F(ListCellsTest, SizeAttributesAndTimeReadWholeInASmallWindowAndAtALargeFont) {
  const fs::path big = fs::path(toFileName(home())) / "big";
  // 1048524 / 1024 is 1023.949, shown as 1023.9 Kb; one byte more would round to 1024.0, so this
  // is the largest file with that text.
  std::ofstream(big) << std::string(1048524, 'x');
  ::chmod(big.c_str(), 0755);
  struct Case {
    const char* what;
    wxSize window;
    int points;
  };
  const Case cases[] = {
      {"an 800x600 window", wxSize(800, 600), kDefaultPrimaryFontSize},
      {"a 1470-pixel window at font size 14", wxSize(1470, 800), 14},
      {"an 800x600 window at font size 14", wxSize(800, 600), 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    primaryFontSize = c.points;
    // The session the last round saved would bring its font size back.
    fs::remove(sessionFile());
    open();
    frame->SetSize(wxRect(wxPoint(0, 0), c.window));
    ASSERT_TRUE(test::waitFor([&] { return frame->GetSize() == c.window; }));
    test::pumpEvents();
    ASSERT_TRUE(allSettled());
    for (int index = 0; index < panels().panelCount(); ++index) {
      SCOPED_TRACE(index);
      Panel* panel = panels().panelAt(index);
      auto* list = dynamic_cast<FileListView*>(panel->listingView());
      ASSERT_NE(list, nullptr);
      const int row = panel->model()->rowOfName("big");
      ASSERT_GE(row, 0);
      list->ensureVisible(row);
      EXPECT_EQ(list->cellText(row, 1), "rwxr-xr-x");
      EXPECT_EQ(list->cellText(row, 2), "1023.9 Kb");
      // The time changes from run to run, so only its length is checked.
      EXPECT_EQ(list->cellText(row, 3).length(), 16u) << list->cellText(row, 3);

      // All columns painted, also those the list scrolls to.
      const wxSize client = list->GetClientSize();
      const wxSize whole(std::max(client.GetWidth(), list->totalWidth()), client.GetHeight());
      wxBitmap bitmap(whole);
      {
        // The inner scope ends the memory DC, which releases the bitmap before it is converted to
        // an image.
        wxMemoryDC memory(bitmap);
        list->paintContents(memory, whole);
      }
      const wxImage image = bitmap.ConvertToImage();
      // Rows are counted from the first visible one: with a header of 20, rows of 18 and top row
      // 2, row 5 starts at 20 + 3 * 18 = 74.
      const int top = list->headerHeight() + (row - list->topRow()) * list->rowHeight();
      const wxColour fill = test::bandFill(image, top, list->rowHeight());
      const bool cursorRow = list->cursorIndex() == row;
      // The text colour below is asked for a plain row, so the cursor or a mark here would spoil
      // the ink measurement.
      ASSERT_FALSE(cursorRow || list->isMarked(row));
      const wxColour text = list->rowStyle(row, true, wxColour(60, 120, 216), wxColour()).text;
      const wxFont mono = makeMonoFont(scaledPointSize(FontScope::Panels, c.points));
      for (int column = 1; column <= 3; ++column) {
        const ListColumn& cell = list->columns()[column];
        const wxString shown = list->cellText(row, column);
        const int expected = test::wholeTextInkWidth(shown, mono, fill, text);
        // Without ink in the reference, an empty cell would pass the comparison.
        ASSERT_GT(expected, 0);
        EXPECT_NEAR(
            test::inkWidth(image, wxRect(cell.x, top, cell.width, list->rowHeight()), fill, text),
            expected, 1)
            << shown << " in a column " << cell.width << " wide, the list " << client.GetWidth();
      }
    }
    close();
  }
}

}  // namespace
}  // namespace tsl
