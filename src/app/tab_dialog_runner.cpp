/*
 * Gives the tab bar a runner that opens the tab dialog modally and, only after OK, puts the result
 * into the caller's tab and returns true.
 */
#include "app/tab_dialog_runner.h"

#include "filters/tab_dialog.h"
#include "panel/panel.h"

namespace tsl {

void installTabDialog() {
  PanelTabBar::setTabDialogRunner(
      [](wxWindow* parent, const wxColour& colour, const wxString& title, PanelTab& tab,
         const wxString& baseDirectory, const std::vector<wxString>& typesPresent) {
        TabDialog dialog(parent, colour, title, tab, baseDirectory, typesPresent);
        if (dialog.ShowModal() != wxID_OK) return false;
        tab = dialog.result();
        return true;
      });
}

}  // namespace tsl
