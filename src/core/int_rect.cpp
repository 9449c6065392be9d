#include "core/int_rect.h"

namespace tsl {

IntRect fitRectIntoArea(const IntRect& rect, const IntRect& area) {
  IntRect fitted = rect;
  if (area.width < rect.width) {
    fitted.x = area.x;
    fitted.width = area.width;
  }
  if (area.height < rect.height) {
    fitted.y = area.y;
    fitted.height = area.height;
  }
  return fitted;
}

}  // namespace tsl
