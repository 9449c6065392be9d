#include "core/format.h"

#include <wx/log.h>

namespace tsl {

bool debugLoggingEnabled() {
  // The toolkit answers from the global switch on the main thread and from the calling
  // thread's own switch elsewhere, then checks the level of the empty component.
  return wxLog::IsLevelEnabled(wxLOG_Debug, wxString());
}

void logDebugText(const std::string& utf8) {
  // "%s" keeps percent signs in the message from being read as format directives.
  wxLogger(wxLOG_Debug, "src/core/format", __LINE__, "logDebug", "").Log("%s", fromUtf8(utf8));
}

}  // namespace tsl
