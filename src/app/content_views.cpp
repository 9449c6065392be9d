#include "app/content_views.h"

#include "textview/hex_view.h"

namespace tsl {

std::shared_ptr<const ContentViewFactory> makeProgramContentViews() {
  // The quick view and plain view presentations are refused with a beep until their views
  // join here.
  auto views = std::make_shared<ContentViewFactory>();
  views->add(Presentation::Hex, [](wxWindow* parent, Presentation) -> ContentView* {
    return new HexView(parent, FontScope::Panels);
  });
  return views;
}

}  // namespace tsl
