// The content views of the program's panels and its viewer window, one maker per content
// presentation. A view of a new kind joins the factory here and nowhere else.
#pragma once

#include "views/content_view_factory.h"

#include <memory>

namespace tsl {

std::shared_ptr<const ContentViewFactory> makeProgramContentViews();

}  // namespace tsl
