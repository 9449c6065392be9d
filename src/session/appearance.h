// The application's light or dark appearance, over GTK's own setting.
#pragma once

#include "core/preferences.h"

class wxWindow;

namespace tsl {

enum class AppearanceResult { Ok, Failure, CannotChange };

// Dark and Light set GtkSettings "gtk-application-prefer-dark-theme" (nothing happens when it
// already has that value: setting it makes the toolkit load its theme again); System gives the
// desktop its own value back. CannotChange before GTK is initialised (no default settings object).
// GUI thread.
AppearanceResult setAppAppearance(Theme theme);

// The preference at the program's start. When the toolkit's settings do not exist yet and
// the theme is dark, they are made preferring the dark theme from the start, so the toolkit
// loads its theme once instead of loading the light one and then the dark one. The preference
// is then set as setAppAppearance does. GUI thread.
void startAppearance(Theme theme);

// Repaints the window and all its descendants with their backgrounds erased, depth first in
// the order of each child list; a null window does nothing. For after the theme or the
// system colours changed.
void refreshWindowTree(wxWindow* window);

}  // namespace tsl
