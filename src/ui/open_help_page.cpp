/*
 * Launches the help page and shows a message only when a problem text comes back.
 */
#include "ui/open_help_page.h"

#include "core/format.h"
#include "core/text.h"
#include "platform/help_page.h"
#include "ui/confirm_dialog.h"

#include <wx/utils.h>

namespace tsl {

void showHelpPage(wxWindow* parent) {
  wxString problem;
  {
    // The scope ends the busy cursor before the message box opens.
    wxBusyCursor busy;
    problem = launchHelpPage();
  }
  if (problem.empty()) return;
  logDebug("the help page was not opened: {}", toUtf8(problem));
  ConfirmDialog::ask(parent, problem, {"OK"}, 0, 0);
}

}  // namespace tsl
