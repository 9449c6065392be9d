// The process-wide services the application object starts and ends: the crash guard, this
// instance's running marker and the theme. One place, so the start-up order reads plainly in
// App::OnInit.
#pragma once

#include <wx/string.h>

namespace tsl {

// Fatal exceptions are handled from here on, and the crash poll runs on the GUI thread.
void installCrashGuard();
// Takes and holds this instance's running marker; true when a stale marker shows that an
// earlier run did not exit cleanly.
bool claimRunningMarker();
// A clean exit leaves no marker behind.
void releaseRunningMarker();
// On a worker thread: parks it for the crash poll. On the GUI thread: nothing.
void parkFatalThread();
// Tells the user once and ends the process with exit code 1; never returns.
[[noreturn]] void endAfterFatalError(const wxString& reason, bool sessionSaved);
// The light, dark or system appearance from the settings, before any window exists.
void applyThemePreference();

}  // namespace tsl
