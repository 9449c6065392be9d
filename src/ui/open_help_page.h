// F1 in every window: the help page that comes with the program, in the desktop's browser.
#pragma once

class wxWindow;

namespace tsl {

// Opens the help page with a busy cursor meanwhile; when no program can open it (or it is
// missing), the program's message box over parent says so and why.
void showHelpPage(wxWindow* parent);

}  // namespace tsl
