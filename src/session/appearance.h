// The application's light or dark appearance, over GTK's own setting.
#pragma once

#include "core/preferences.h"

class wxWindow;

namespace tsl {

enum class AppearanceResult { Ok, Failure, CannotChange };

// Dark and Light set GtkSettings "gtk-application-prefer-dark-theme"; System gives the desktop
// its own value back. CannotChange before GTK is initialised (no default settings object).
// GUI thread.
AppearanceResult setAppAppearance(Theme theme);

// Repaints the window and all its descendants with their backgrounds erased, depth first in
// the order of each child list; a null window does nothing. For after the theme or the
// system colours changed.
void refreshWindowTree(wxWindow* window);

}  // namespace tsl
