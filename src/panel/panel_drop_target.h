// What a panel makes of a drop: whether the pointer offers a copy, a move or nothing, and what
// the user is told of a drop that cannot be taken. The window side lives with the panel;
// these decisions are plain functions so that every case can be checked without a drag.
#pragma once

#include "model/dropped_uris.h"

#include <wx/dnd.h>
#include <wx/string.h>

#include <string>
#include <vector>

namespace tsl {

// Where the drag over a panel comes from.
enum class DragOrigin {
  ThisPanel,   // a drag of this process out of the panel's own listing
  OtherPanel,  // a drag of this process out of another panel's listing
  Outside,     // another program, or a window of this process that is no panel
};

// The pointer's offer over a panel: never onto itself, never into a panel that takes no
// drops, nothing while an operation runs; from another panel a move while the move key is
// held, else a copy; from outside always a copy.
wxDragResult dropEffect(DragOrigin origin, bool panelAccepts, bool operationRunning, bool moveHeld);

// The message that refuses a drop of URIs that name no local file.
wxString nonLocalDropMessage(const std::vector<std::string>& refused);

}  // namespace tsl
