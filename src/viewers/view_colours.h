// The colours a host hands to the views that draw everything themselves (the table view, and
// the font view once it lands), so that they match the list colours around them.
#pragma once

#include <wx/colour.h>

namespace tsl {

struct ViewColours {
  wxColour background;
  wxColour text;
  wxColour accent;
};

}  // namespace tsl
