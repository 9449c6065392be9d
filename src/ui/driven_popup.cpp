/*
 * Runs a popup's dismissal watch and works out where popups go on screen. Between showPopup and
 * hidePopup a global event filter passes events to dismissesPopup, and a match queues one deferred
 * call to dismiss. The flags watching_ and dismissPending_ tie these steps together. The two free
 * functions at the end use no popup state.
 */
#include "ui/driven_popup.h"

#include <wx/display.h>
#include <wx/event.h>
#include <wx/window.h>

#include <algorithm>

namespace tsl {

namespace {

wxWindow* topLevelOf(wxWindow* window) {
  for (wxWindow* w = window; w; w = w->GetParent()) {
    if (w->IsTopLevel()) return w;
  }
  return nullptr;
}

bool isButtonPress(wxEventType type) {
  return type == wxEVT_LEFT_DOWN || type == wxEVT_MIDDLE_DOWN || type == wxEVT_RIGHT_DOWN ||
         type == wxEVT_AUX1_DOWN || type == wxEVT_AUX2_DOWN;
}

}  // namespace

DrivenPopup::DrivenPopup(wxWindow* parent)
    : wxPopupWindow(parent, wxBORDER_NONE), watcher_(this), topLevel_(topLevelOf(parent)) {}

DrivenPopup::~DrivenPopup() {
  // The application's filter list holds a pointer to watcher_, so it must be unhooked before this
  // member is destroyed.
  if (watching_) {
    wxEvtHandler::RemoveFilter(&watcher_);
    watching_ = false;
  }
}

void DrivenPopup::showPopup() {
  focusAtShow_ = wxWindow::FindFocus();
  Show();
  // A repeated call while shown renews focusAtShow_ but must not register the same filter twice.
  if (!watching_) {
    wxEvtHandler::AddFilter(&watcher_);
    watching_ = true;
  }
}

void DrivenPopup::hidePopup() {
  if (watching_) {
    wxEvtHandler::RemoveFilter(&watcher_);
    watching_ = false;
  }
  if (IsShown()) Hide();
}

int DrivenPopup::Watcher::FilterEvent(wxEvent& event) {
  DrivenPopup& popup = *popup_;
  if (popup.watching_ && !popup.dismissPending_ && popup.dismissesPopup(event)) {
    popup.queueDismissal();
  }
  return Event_Skip;
}

bool DrivenPopup::isInside(const wxWindow* window) const {
  // The popup is itself a top-level window, so the walk stops at it at the latest.
  for (const wxWindow* w = window; w; w = w->GetParent()) {
    if (w == this) return true;
    if (w->IsTopLevel()) return false;
  }
  return false;
}

bool DrivenPopup::dismissesPopup(const wxEvent& event) const {
  wxObject* object = event.GetEventObject();
  // A press or focus event whose source is no window leaves this null, which counts as outside the
  // popup.
  const wxWindow* window =
      object && object->IsKindOf(wxCLASSINFO(wxWindow)) ? static_cast<wxWindow*>(object) : nullptr;
  const wxEventType type = event.GetEventType();
  if (isButtonPress(type)) return !isInside(window);
  if (type == wxEVT_SET_FOCUS) return !isInside(window) && window != focusAtShow_;
  if (type == wxEVT_ACTIVATE_APP) {
    return !static_cast<const wxActivateEvent&>(event).GetActive();
  }
  if (type == wxEVT_ACTIVATE) {
    // Only deactivation of the window that owns the popup counts, not that of other top-level
    // windows.
    return !static_cast<const wxActivateEvent&>(event).GetActive() && window == topLevel_;
  }
  return false;
}

void DrivenPopup::queueDismissal() {
  dismissPending_ = true;
  // Never inside the event that caused it: the owner may destroy windows in its callback.
  // Pending calls die with the window, so a destroyed popup is never reached.
  CallAfter([this] {
    dismissPending_ = false;
    // hidePopup may have run since the call was queued; the popup has then already ended.
    if (watching_) dismiss();
  });
}

wxRect workAreaAt(const wxPoint& point) {
  int display = wxDisplay::GetFromPoint(point);
  if (display == wxNOT_FOUND) display = 0;
  return wxDisplay(static_cast<unsigned>(display)).GetClientArea();
}

wxPoint cornerInsideAnchor(const wxRect& anchor, const wxSize& popup, int margin,
                           const wxRect& area) {
  const auto clampInto = [](int value, int start, int extent, int size) {
    // With an area from 0 to 1000 and a popup 300 wide, last is 700, so 790 becomes 700. A popup
    // 1200 wide gives last -200 and may start left of the area.
    const int last = start + extent - size;
    return value > last ? last : std::max(value, start);
  };
  return {clampInto(anchor.x + anchor.width - popup.x - margin, area.x, area.width, popup.x),
          clampInto(anchor.y + anchor.height - popup.y - margin, area.y, area.height, popup.y)};
}

}  // namespace tsl
