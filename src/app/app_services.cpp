#include "app/app_services.h"

#include "platform/crash_guard.h"
#include "platform/crash_guard_markers.h"
#include "session/preference_section.h"

#include <wx/msgdlg.h>

#include <cstdlib>

namespace tsl {

void installCrashGuard() {
  setCrashBox([](const wxString& title, const wxString& message) {
    wxMessageBox(message, title, wxOK | wxICON_ERROR);
  });
  startCrashGuard();
}

bool claimRunningMarker() { return checkRunningMarkers(); }

void releaseRunningMarker() { removeRunningMarker(); }

void parkFatalThread() { parkFatalWorkerThread(); }

void endAfterFatalError(const wxString& reason, bool sessionSaved) {
  closeAfterFatalError(reason, sessionSaved);
  // Only a fatal close already under way returns; it ends the process itself.
  std::_Exit(1);
}

void applyThemePreference() { loadThemePreference(); }

}  // namespace tsl
