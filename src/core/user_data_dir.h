// Where the program keeps its per-user files.
#pragma once

#include <wx/string.h>

namespace tsl {

// The per-user folder of session.json and the running markers: $XDG_CONFIG_HOME/Tessaline
// (~/.config/Tessaline when that is unset or not absolute). Created with mode 0700, its
// missing parents too, when it does not exist yet. No trailing '/'.
wxString userDataDir();

}  // namespace tsl
