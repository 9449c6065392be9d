/*
 * Keeps one maker per presentation and builds views through it; adding again replaces the earlier
 * maker, adding an empty one removes it.
 */
#include "views/content_view_factory.h"

#include <utility>

namespace tsl {

void ContentViewFactory::add(Presentation presentation, Maker maker) {
  if (maker) {
    makers_.insert_or_assign(presentation, std::move(maker));
  } else {
    makers_.erase(presentation);
  }
}

void ContentViewFactory::add(Presentation presentation, AnyPlaceMaker maker) {
  // Tested before wrapping: the lambda below counts as non-empty even around an empty maker, so
  // the other overload would store it.
  if (!maker) {
    makers_.erase(presentation);
    return;
  }
  add(presentation, [maker = std::move(maker)](wxWindow* parent, Presentation shown, ContentPlace) {
    return maker(parent, shown);
  });
}

bool ContentViewFactory::canMake(Presentation presentation) const {
  return makers_.count(presentation) != 0;
}

ContentView* ContentViewFactory::make(wxWindow* parent, Presentation presentation,
                                      ContentPlace place) const {
  const auto found = makers_.find(presentation);
  // A presentation without a maker gives null, which callers must check.
  return found == makers_.end() ? nullptr : found->second(parent, presentation, place);
}

}  // namespace tsl
