/*
 * Turns scroll-bar and wheel events into positions and whole steps, and adjusts the native scroll
 * bars of a window. The two event helpers keep no state: the caller owns the position and the
 * wheel remainder, while VerticalBarRows remembers the rows it last sent. The bar functions act on
 * the GTK widget behind the window and do nothing on other platforms.
 */
#include "views/scroll_steps.h"

#include <wx/event.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace tsl {

int scrollTarget(const wxScrollWinEvent& event, int now, int line, int page, int end) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_SCROLLWIN_TOP) return 0;
  if (type == wxEVT_SCROLLWIN_BOTTOM) return end;
  if (type == wxEVT_SCROLLWIN_LINEUP) return now - line;
  if (type == wxEVT_SCROLLWIN_LINEDOWN) return now + line;
  if (type == wxEVT_SCROLLWIN_PAGEUP) return now - page;
  if (type == wxEVT_SCROLLWIN_PAGEDOWN) return now + page;
  return event.GetPosition();
}

int wheelSteps(const wxMouseEvent& event, int& remainder) {
  const int delta = event.GetWheelDelta();
  remainder += event.GetWheelRotation();
  // Division truncates toward zero and the rest is carried. With a delta of 120, two rotations of
  // 80 give 0 steps with 80 left, then 160 / 120 = 1 step with 40 left.
  const int steps = remainder / delta;
  remainder -= steps * delta;
  return steps;
}

void VerticalBarRows::show(wxWindow* window, int first, int page, int count) {
  if (first == first_ && page == page_ && count == count_) return;
  first_ = first;
  page_ = page;
  count_ = count;
  window->SetScrollbar(wxVERTICAL, first, page, count, true);
}

void keepScrollBarsBesideContents(wxWindow* window) {
#ifdef __WXGTK__
  // A window created with scroll bars is a scrolled window around the drawing area.
  GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
  if (widget && GTK_IS_SCROLLED_WINDOW(widget))
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget), FALSE);
#else
  (void)window;
#endif
}

void holdHorizontalScrollBar(wxWindow* window, bool held) {
#ifdef __WXGTK__
  GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
  if (!widget || !GTK_IS_SCROLLED_WINDOW(widget)) return;
  GtkPolicyType horizontal = GTK_POLICY_AUTOMATIC, vertical = GTK_POLICY_AUTOMATIC;
  // GTK sets both policies in one call, so the vertical one is read here to be handed back
  // unchanged.
  gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(widget), &horizontal, &vertical);
  const GtkPolicyType wanted = held ? GTK_POLICY_ALWAYS : GTK_POLICY_AUTOMATIC;
  if (horizontal != wanted)
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(widget), wanted, vertical);
#else
  (void)window;
  (void)held;
#endif
}

}  // namespace tsl
