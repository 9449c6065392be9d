// Turning a decoded picture upright by its EXIF orientation (read by formats/exif.h). Kept with
// the windows: the readers' library links only the toolkit's base library.
#pragma once

#include <wx/image.h>

#include <cstdint>

namespace tsl {

inline void applyExifOrientation(wxImage& image, std::uint32_t orientation) {
  if (!image.IsOk() || orientation < 2 || orientation > 8) return;
  switch (orientation) {
    case 2:
      image = image.Mirror(true);
      break;
    case 3:
      image = image.Rotate180();
      break;
    case 4:
      image = image.Mirror(false);
      break;
    case 5:
      image = image.Rotate90(true).Mirror(true);
      break;
    case 6:
      image = image.Rotate90(true);
      break;
    case 7:
      image = image.Rotate90(false).Mirror(true);
      break;
    case 8:
      image = image.Rotate90(false);
      break;
    default:
      break;
  }
}

}  // namespace tsl
