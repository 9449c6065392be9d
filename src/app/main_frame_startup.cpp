#include "app/main_frame.h"
#include "app/pointer_places.h"
#include "app/startup_clock.h"
#include "core/format.h"
#include "panel/listing_ahead.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "views/panel_view.h"

#include <wx/app.h>
#include <wx/timer.h>

namespace tsl {

namespace {

// A window that is never painted (started minimised, or on a workspace not in view) still
// gets its other panels after this long.
constexpr int kRemainingPanelsFallbackMs = 1000;

}  // namespace

void MainFrame::watchFirstPaint() {
  logPointerPlaces(*this);
  startupTimer_ = std::make_unique<wxTimer>(this);
  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { loadRemainingPanels(); }, startupTimer_->GetId());
  startupTimer_->StartOnce(kRemainingPanelsFallbackMs);

  Panel* panel = activePanel();
  wxWindow* view = panel && panel->view() ? panel->view()->window() : nullptr;
  if (!view) return;
  // Bound after the view's own painter, so it runs first; the rest happens once the paint has
  // finished.
  view->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
    event.Skip();
    if (firstPaintSeen_) return;
    firstPaintSeen_ = true;
    CallAfter([this] {
      static bool logged = false;
      if (!logged) {
        logged = true;
        logDebug("first listing painted {} ms after the process started",
                 millisecondsSinceProcessStart());
      }
      loadRemainingPanels();
    });
  });
}

void MainFrame::loadRemainingPanels() {
  if (startupTimer_) startupTimer_->Stop();
  if (panelManager_) panelManager_->loadPanels();
  dropListedAhead();
}

}  // namespace tsl
