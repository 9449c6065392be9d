// The help page that comes with the program, and opening it in the desktop's web browser.
#pragma once

#include <wx/string.h>

#include <string>

namespace tsl {

// Where the page lies: share/tessaline/help.html beside the folder that holds the program, as
// an install lays it out (bin/tessaline, share/tessaline/help.html) and the build tree mirrors.
// Empty when the program's own file cannot be found.
std::string helpPagePath();

// Opens the help page with the program the desktop registers for it, through GIO, with no
// shell in between. Empty on success; otherwise a sentence for the user that names the page
// and what stopped it (the page is missing, or no program could open it).
wxString launchHelpPage();

}  // namespace tsl
