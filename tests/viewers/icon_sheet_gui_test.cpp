#include "viewers/icon_sheet.h"

#include "imageio/image_handlers.h"

#include "support/gui_test.h"
#include "viewers/icon_bytes.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <thread>

namespace tsl {
namespace {

class IconSheetTest : public ::testing::Test {
 protected:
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
  for (std::size_t i = 0; i < 3; ++i) {
    const IconSheet::Cell& cell = sheet->sheetCells()[i];
    EXPECT_EQ(cell.sizeLabel->GetLabelText(), wxString::FromUTF8(sizes[i]));
    ASSERT_NE(cell.detailLabel, nullptr);
    EXPECT_EQ(cell.detailLabel->GetLabelText(), details[i]);
    const int side = sheet->sheetImages()[i].image.GetWidth();
    EXPECT_EQ(cell.bitmap->GetBitmap().GetSize(), wxSize(side, side));
    EXPECT_TRUE(cell.bitmap->IsShownOnScreen());
  }
  ASSERT_EQ(sheet->mainImage(), 2u);
  const IconSheet::Cell& main = sheet->sheetCells()[2];
  EXPECT_EQ(main.sizeLabel->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_NE(sheet->sheetCells()[0].sizeLabel->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  // The main image sits below the row of the others, centred.
  const wxRect small = sheet->sheetCells()[0].bitmap->GetRect();
  const wxRect big = main.bitmap->GetRect();
  EXPECT_GT(big.y, small.GetBottom());
  EXPECT_NEAR(big.x + big.width / 2, sheet->GetClientSize().x / 2, 2);
}

TEST_F(IconSheetTest, NarrowSheetsWrapOneCellPerRow) {
  IconSheet* sheet = show(test::iconFile({{.width = 64, .height = 64},
                                          {.width = 64, .height = 64, .bits = 8},
                                          {.width = 128, .height = 128}}));
  ASSERT_NE(sheet, nullptr);
  const auto& cells = sheet->sheetCells();
  EXPECT_EQ(cells[0].bitmap->GetPosition().y, cells[1].bitmap->GetPosition().y);
  frame->SetClientSize(wxSize(cells[0].size.x + 20, 400));
  ASSERT_TRUE(test::waitFor([&] { return sheet->laidOut() == sheet->GetClientSize().x; }));
  test::pumpEvents();
  EXPECT_GT(cells[1].bitmap->GetPosition().y, cells[0].bitmap->GetPosition().y);
}

TEST_F(IconSheetTest, CursorShowsItsHotspotAndNothingLoadableGivesNoSheet) {
  IconSheet* sheet =
      show(test::iconFile({{.width = 32, .height = 32, .hotspotX = 5, .hotspotY = 7}}, true));
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->sheetCells().size(), 1u);
  EXPECT_EQ(sheet->sheetCells()[0].detailLabel->GetLabelText(), "32-bit\nhotspot 5,7");
  EXPECT_EQ(sheet->mainImage(), 0u);

  EXPECT_EQ(IconSheet::fromPictures(frame, decoded(test::iconFile({{.broken = true}}))), nullptr);
  EXPECT_EQ(IconSheet::fromPictures(frame, decoded("not an icon")), nullptr);
}

}  // namespace
}  // namespace tsl
