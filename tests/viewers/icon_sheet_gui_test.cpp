/*
 * Builds icon and cursor files in memory, decodes them and checks the resulting sheet both by its
 * computed layout and by the pixels on screen. The bytes pass through decoded(), which runs the
 * decoder on a worker thread, and then through IconSheet::fromPictures(), which creates the window
 * on the GUI thread. show() joins the two steps, places the sheet in the frame and waits until it
 * is visible. It returns null when nothing could be decoded, so tests check the pointer before
 * using it.
 */
#include "viewers/icon_sheet.h"

#include "imageio/image_handlers.h"

#include "support/gui_test.h"
#include "support/screen_pixels.h"
#include "viewers/icon_bytes.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <thread>

namespace tsl {
namespace {

class IconSheetTest : public ::testing::Test {
 protected:
  // The handlers are registered once, before any test starts a decoding thread; PNG images need
  // one to be read.
  static void SetUpTestSuite() { registerImageHandlers(); }
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "icons", wxPoint(30, 30), wxSize(640, 480));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
  }
  // The pictures as the preview's preparation decodes them, off the GUI thread.
  static IconSheetPictures decoded(const std::string& bytes) {
    IconSheetPictures pictures;
    // The lambda refers to locals of this function, so the thread must be joined before they go
    // out of scope.
    std::thread([&] { decodeIconSheet(bytes, {}, pictures); }).join();
    return pictures;
  }
  IconSheet* show(const std::string& bytes) {
    IconSheet* sheet = IconSheet::fromPictures(frame, decoded(bytes));
    if (!sheet) return nullptr;
    frame->GetSizer()->Add(sheet, 1, wxEXPAND);
    frame->Show();
    frame->Layout();
    EXPECT_TRUE(test::waitFor([&] { return sheet->IsShownOnScreen(); }));
    return sheet;
  }
  wxFrame* frame = nullptr;
};

TEST_F(IconSheetTest, ShowsEveryImageSmallestFirstWithTheMainOneLastInBold) {
  IconSheet* sheet = show(test::iconFile({{.width = 48, .height = 48, .bits = 32},
                                          {.width = 16, .height = 16, .bits = 32},
                                          {.width = 32, .height = 32, .bits = 32, .png = true},
                                          {.width = 24, .height = 24, .broken = true}}));
  ASSERT_NE(sheet, nullptr);
  // The broken image is left out; the others keep the order of their areas.
  ASSERT_EQ(sheet->sheetImages().size(), 3u);
  const char* sizes[] = {"16×16", "32×32", "48×48"};
  const char* details[] = {"32-bit", "32-bit PNG", "32-bit"};
  // Cells and images run in parallel: index i names the same picture in both.
  for (std::size_t i = 0; i < 3; ++i) {
    const IconSheet::Cell& cell = sheet->sheetCells()[i];
    const IconSheet::Image& image = sheet->sheetImages()[i];
    EXPECT_EQ(image.sizeText, wxString::FromUTF8(sizes[i]));
    EXPECT_EQ(image.detailText, details[i]);
    const int side = image.image.GetWidth();
    // The bitmap's rectangle has the image's own size, so it is drawn unscaled.
    EXPECT_EQ(cell.bitmap.GetSize(), wxSize(side, side));
    // The labels below the image, within the sheet.
    EXPECT_GT(cell.sizeLabel.y, cell.bitmap.GetBottom());
    EXPECT_GT(cell.detailLabel.y, cell.sizeLabel.y);
    EXPECT_TRUE(wxRect(sheet->GetVirtualSize()).Contains(cell.detailLabel));
  }
  ASSERT_EQ(sheet->mainImage(), 2u);
  const IconSheet::Cell& main = sheet->sheetCells()[2];
  EXPECT_EQ(sheet->labelFont(2).GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_NE(sheet->labelFont(0).GetWeight(), wxFONTWEIGHT_BOLD);
  // On screen: each image's own colour where it is drawn, and text where its labels are.
  const wxImage shot = test::waitForPixels(
      *sheet, [&](const wxImage& shown) { return shown.GetWidth() >= sheet->GetClientSize().x; });
  for (std::size_t i = 0; i < 3; ++i) {
    const IconSheet::Cell& cell = sheet->sheetCells()[i];
    const wxImage& image = sheet->sheetImages()[i].image;
    // Each image has one solid colour, so its first pixel stands for all of it.
    const wxColour own(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
    // Cell rectangles are in the coordinates of the whole scrollable sheet, while the screenshot
    // covers only the client area, so they are converted first.
    const wxRect drawn(sheet->CalcScrolledPosition(cell.bitmap.GetPosition()),
                       cell.bitmap.GetSize());
    // Every pixel must match, so an image that is shifted, scaled or partly covered fails; for the
    // 16×16 one that means all 256.
    EXPECT_EQ(test::pixelsNear(shot.GetSubImage(drawn), own, 12), drawn.width * drawn.height) << i;
    const wxRect label(sheet->CalcScrolledPosition(cell.sizeLabel.GetPosition()),
                       cell.sizeLabel.GetSize());
    const wxImage labelPixels = shot.GetSubImage(label);
    const wxColour back(labelPixels.GetRed(0, 0), labelPixels.GetGreen(0, 0),
                        labelPixels.GetBlue(0, 0));
    // The label's corner pixel serves as its background. Less than nine tenths may be near that
    // colour, so in a label of 40 by 15 pixels at least 60 of the 600 must be text.
    EXPECT_LT(test::pixelsNear(labelPixels, back, 60), label.width * label.height * 9 / 10) << i;
  }
  // The main image sits below the row of the others, centred.
  const wxRect small = sheet->sheetCells()[0].bitmap;
  const wxRect big = main.bitmap;
  EXPECT_GT(big.y, small.GetBottom());
  EXPECT_NEAR(big.x + big.width / 2, sheet->GetClientSize().x / 2, 2);
}

TEST_F(IconSheetTest, NarrowSheetsWrapOneCellPerRow) {
  IconSheet* sheet = show(test::iconFile({{.width = 64, .height = 64},
                                          {.width = 64, .height = 64, .bits = 8},
                                          {.width = 128, .height = 128}}));
  ASSERT_NE(sheet, nullptr);
  const auto& cells = sheet->sheetCells();
  EXPECT_EQ(cells[0].bitmap.y, cells[1].bitmap.y);
  // The width has room for one cell and 20 pixels, too little for a second cell beside it.
  frame->SetClientSize(wxSize(cells[0].size.x + 20, 400));
  // The new size reaches the sheet through events. laidOut() gives the width of the last layout,
  // so once it equals the client width the positions are current; cells is a reference and reads
  // the new ones.
  ASSERT_TRUE(test::waitFor([&] { return sheet->laidOut() == sheet->GetClientSize().x; }));
  test::pumpEvents();
  EXPECT_GT(cells[1].bitmap.y, cells[0].bitmap.y);
}

TEST_F(IconSheetTest, CursorShowsItsHotspotAndNothingLoadableGivesNoSheet) {
  IconSheet* sheet =
      show(test::iconFile({{.width = 32, .height = 32, .hotspotX = 5, .hotspotY = 7}}, true));
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->sheetCells().size(), 1u);
  EXPECT_EQ(sheet->sheetImages()[0].detailText, "32-bit\nhotspot 5,7");
  // Two lines.
  const IconSheet::Cell& cell = sheet->sheetCells()[0];
  // One and a half times the height of the single-line label can only be reached with a second
  // line.
  EXPECT_GT(cell.detailLabel.height, cell.sizeLabel.height * 3 / 2);
  EXPECT_EQ(sheet->mainImage(), 0u);

  // The only image is broken, so no picture is left and no sheet is made, the same as for bytes
  // that are no icon at all.
  EXPECT_EQ(IconSheet::fromPictures(frame, decoded(test::iconFile({{.broken = true}}))), nullptr);
  EXPECT_EQ(IconSheet::fromPictures(frame, decoded("not an icon")), nullptr);
}

}  // namespace
}  // namespace tsl
