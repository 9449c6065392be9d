// The panels ask for a tab through a dialog that lives above them; the main window hands it
// down once.
#pragma once

namespace tsl {

// From now on every panel adds and edits its tabs in the tab dialog.
void installTabDialog();

}  // namespace tsl
