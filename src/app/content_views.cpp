#include "app/content_views.h"

namespace tsl {

std::shared_ptr<const ContentViewFactory> makeProgramContentViews() {
  // No content view is built yet: the quick view, plain view and hex presentations are refused
  // with a beep until their views join here.
  return std::make_shared<ContentViewFactory>();
}

}  // namespace tsl
