#include "app/main_frame.h"
#include "app/startup_clock.h"
#include "core/format.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "views/panel_view.h"

#include <wx/app.h>

#include <memory>

namespace tsl {

void MainFrame::watchFirstPaint() {
  static bool watched = false;
  if (watched || !panelManager) return;
  watched = true;
  auto noted = std::make_shared<bool>(false);
  for (int index = 0; index < panelManager->panelCount(); ++index) {
    Panel* panel = panelManager->panelAt(index);
    wxWindow* view = panel && panel->view() ? panel->view()->window() : nullptr;
    if (!view) continue;
    // Bound after the view's own painter, so it runs first; the line is written once the
    // paint has finished.
    view->Bind(wxEVT_PAINT, [noted](wxPaintEvent& event) {
      event.Skip();
      if (*noted) return;
      *noted = true;
      wxTheApp->CallAfter([] {
        logDebug("first listing painted {} ms after the process started",
                 millisecondsSinceProcessStart());
      });
    });
  }
}

}  // namespace tsl
