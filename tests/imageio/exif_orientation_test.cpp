#include "imageio/exif_orientation.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

// A 3x2 picture marked at its top-left corner: after the turn, the mark sits where a viewer of
// the upright picture expects it.
TEST(ExifOrientation, TurnsThePicture) {
  const struct {
    std::uint32_t orientation;
    int width;
    int x;
    int y;
  } cases[] = {{1, 3, 0, 0}, {2, 3, 2, 0}, {3, 3, 2, 1}, {4, 3, 0, 1}, {5, 2, 0, 0},
               {6, 2, 1, 0}, {7, 2, 1, 2}, {8, 2, 0, 2}, {9, 3, 0, 0}};
  for (const auto& c : cases) {
    wxImage image(3, 2);
    image.SetRGB(wxRect(0, 0, 3, 2), 0, 0, 0);
    image.SetRGB(0, 0, 255, 0, 0);
    applyExifOrientation(image, c.orientation);
    SCOPED_TRACE(c.orientation);
    ASSERT_EQ(image.GetWidth(), c.width);
    EXPECT_EQ(image.GetRed(c.x, c.y), 255);
  }
  wxImage empty;
  applyExifOrientation(empty, 6);
  EXPECT_FALSE(empty.IsOk());
}

}  // namespace
}  // namespace tsl
