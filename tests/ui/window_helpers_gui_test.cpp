/*
 * Tests drawing helpers and functions that reorder windows. Shapes are drawn in pure red on a
 * small white bitmap, and pixels just inside and just outside the expected edges are then compared
 * exactly. The window test uses two real frames and waits for the system to activate each in turn.
 */
#include "ui/window_helpers.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/bmpbndl.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include "support/gui_test.h"

namespace tsl {
namespace {

// Draws on a white 24 x 24 canvas and returns what came out.
template <typename Draw>
wxImage paint(Draw draw) {
  wxBitmap bitmap(24, 24, 24);
  {
    // The block ends the device context, and with it the hold on the bitmap, before the picture is
    // read.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    draw(dc);
  }
  return bitmap.ConvertToImage();
}

// Only the pure colour counts, so a pixel blended at an edge is neither red nor white.
bool isRed(const wxImage& image, int x, int y) {
  return image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 0 && image.GetBlue(x, y) == 0;
}
bool isWhite(const wxImage& image, int x, int y) {
  return image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255;
}

TEST(DrawTriangleTest, FillsTheCornersOfItsDirection) {
  const wxImage down = paint([](wxDC& dc) { drawTriangle(dc, kTriangleDown, 10, 10, 4, *wxRED); });
  // The triangle (6, 6), (14, 6), (10, 14): wide at the top, pointing down.
  EXPECT_TRUE(isRed(down, 10, 7));
  EXPECT_TRUE(isRed(down, 8, 7));
  EXPECT_TRUE(isRed(down, 12, 7));
  EXPECT_TRUE(isRed(down, 10, 11));
  // On row 12 the triangle has narrowed to columns 9 to 11, so 7 and 13 lie outside although they
  // are inside its box.
  EXPECT_TRUE(isWhite(down, 7, 12));
  EXPECT_TRUE(isWhite(down, 13, 12));
  EXPECT_TRUE(isWhite(down, 10, 16));

  const wxImage right =
      paint([](wxDC& dc) { drawTriangle(dc, kTriangleRight, 10, 10, 4, *wxRED); });
  EXPECT_TRUE(isRed(right, 7, 10));
  EXPECT_TRUE(isRed(right, 10, 10));
  // The same shape with x and y swapped: at column 12 only rows 9 to 11 are filled, so row 7 is
  // clear.
  EXPECT_TRUE(isWhite(right, 12, 7));
  EXPECT_TRUE(isWhite(right, 4, 10));

  // A size of 0 and a direction that is none of the known ones both have to draw nothing.
  for (const auto& [direction, half] : {std::pair{kTriangleUp, 0}, std::pair{7, 4}}) {
    const wxImage none =
        paint([&](wxDC& dc) { drawTriangle(dc, direction, 10, 10, half, *wxRED); });
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) ASSERT_TRUE(isWhite(none, x, y)) << x << "," << y;
  }
}

TEST(DrawFrameTest, FillsEdgesOfTheClampedThickness) {
  const wxImage frame = paint([](wxDC& dc) { drawFrame(dc, wxRect(2, 3, 12, 8), *wxRED, 2); });
  // The rectangle covers columns 2 to 13 and rows 3 to 10, so edges two pixels thick take rows 3,
  // 4, 9 and 10.
  for (int x = 2; x < 14; ++x) {
    EXPECT_TRUE(isRed(frame, x, 3) && isRed(frame, x, 4)) << x;
    EXPECT_TRUE(isRed(frame, x, 9) && isRed(frame, x, 10)) << x;
  }
  for (int y = 3; y < 11; ++y) {
    EXPECT_TRUE(isRed(frame, 2, y) && isRed(frame, 3, y) && isRed(frame, 12, y) &&
                isRed(frame, 13, y))
        << y;
    EXPECT_TRUE(isWhite(frame, 1, y) && isWhite(frame, 14, y)) << y;
  }
  // The inside is columns 4 to 11 and rows 5 to 8; these are two of its opposite corners.
  EXPECT_TRUE(isWhite(frame, 4, 5) && isWhite(frame, 11, 8)) << "the inside stays empty";

  // A thickness beyond half the smaller side fills the whole rectangle and no more.
  const wxImage thick = paint([](wxDC& dc) { drawFrame(dc, wxRect(2, 2, 10, 6), *wxRED, 50); });
  for (int y = 2; y < 8; ++y)
    for (int x = 2; x < 12; ++x) EXPECT_TRUE(isRed(thick, x, y)) << x << "," << y;
  EXPECT_TRUE(isWhite(thick, 12, 4) && isWhite(thick, 5, 8));

  const wxImage thin = paint([](wxDC& dc) { drawFrame(dc, wxRect(2, 2, 10, 6), *wxRED, 0); });
  EXPECT_TRUE(isRed(thin, 2, 4) && isWhite(thin, 3, 4)) << "a thickness of 0 draws 1 pixel";

  const wxImage empty = paint([](wxDC& dc) { drawFrame(dc, wxRect(2, 2, 0, 6), *wxRED, 1); });
  EXPECT_TRUE(isWhite(empty, 2, 2));
}

TEST(WindowOrderTest, BringToFrontActivatesTheTopLevelWindowOfAChild) {
  auto* back = new wxFrame(nullptr, wxID_ANY, "back");
  auto* front = new wxFrame(nullptr, wxID_ANY, "front");
  auto* child = new wxPanel(back);
  front->Show();
  back->Show();
  front->Raise();
  // With the front frame known to be active, the back one can only become active through the call
  // that follows.
  ASSERT_TRUE(test::waitFor([&] { return front->IsActive(); }));
  bringToFront(child);
  EXPECT_TRUE(test::waitFor([&] { return back->IsActive(); }));
  // Nothing is checked from here on: these calls only have to return, also when given no window or
  // menu item.
  sinkTopLevel(child);
  bringToFront(nullptr);
  sinkTopLevel(nullptr);
  setMenuItemBitmap(nullptr, wxBitmapBundle());
  back->Destroy();
  front->Destroy();
  test::pumpEvents();
}

}  // namespace
}  // namespace tsl
