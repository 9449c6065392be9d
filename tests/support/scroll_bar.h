// The vertical scroll bar of a view whose rows scroll in a toolkit scrolled window.
#pragma once

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/uiaction.h>
#include <wx/window.h>

namespace tsl::test {

// The middle of the bar's column, in the view's client coordinates.
inline int scrollBarX(const wxWindow* view) {
  const int clientWidth = view->GetClientSize().GetWidth();
  return clientWidth + (view->GetSize().GetWidth() - clientWidth) / 2;
}

// Whether the bar has a column of its own right of the rows. A bar drawn over them fades in
// and out after every scroll, and each step of the fade repaints the whole view.
inline ::testing::AssertionResult scrollBarBesideRows(const wxWindow* view) {
  auto* scrolled = GTK_SCROLLED_WINDOW(view->GetHandle());
  GtkAllocation rows{};
  GtkAllocation bar{};
  // The bar is placed at the next layout pass after the rows outgrow the window.
  if (!waitFor([&] {
        gtk_widget_get_allocation(gtk_bin_get_child(GTK_BIN(scrolled)), &rows);
        gtk_widget_get_allocation(gtk_scrolled_window_get_vscrollbar(scrolled), &bar);
        return bar.x >= 0 && bar.width > 1;
      }))
    return ::testing::AssertionFailure() << "the scroll bar is never placed";
  if (bar.x < rows.x + rows.width)
    return ::testing::AssertionFailure() << "the scroll bar lies over the rows: it starts at "
                                         << bar.x << ", they end at " << rows.x + rows.width;
  const int column = view->GetSize().GetWidth() - view->GetClientSize().GetWidth();
  if (column <= 2)
    return ::testing::AssertionFailure() << "the bar's column is " << column << " pixels wide";
  return ::testing::AssertionSuccess();
}

// Clicks the bar at the height y of the view's client area. The pointer travels to the X
// server by another connection than the toolkit's, and the bar may be placed or shown only at
// the next layout pass: the click waits until the pointer is where it was sent, the window under
// it is the bar and the point is on the bar's trough, or it would land elsewhere.
inline void clickScrollBar(wxWindow* view, int y) {
  auto* scrolled = GTK_SCROLLED_WINDOW(view->GetHandle());
  GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(scrolled);
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  const wxPoint target = view->ClientToScreen(wxPoint(scrollBarX(view), y));
  wxUIActionSimulator sim;
  sim.MouseMove(target);
  const bool overBar = waitFor([&] {
    gdk_display_sync(display);
    wxPoint at;
    if (wxGetMousePosition() != target || wxFindWindowAtPointer(at) != view) return false;
    if (!gtk_widget_get_mapped(bar) || !gtk_widget_get_child_visible(bar)) return false;
    int windowX = 0;
    int windowY = 0;
    GdkWindow* under = gdk_device_get_window_at_position(pointer, &windowX, &windowY);
    if (!under) return false;
    gpointer owner = nullptr;
    gdk_window_get_user_data(under, &owner);
    if (owner != bar) return false;
    // The bar's own input window covers its allocation; the point must lie inside it too.
    int barX = 0;
    int barY = 0;
    gdk_window_get_device_position(gtk_widget_get_window(bar), pointer, &barX, &barY, nullptr);
    GtkAllocation box{};
    gtk_widget_get_allocation(bar, &box);
    if (barX < box.x || barX >= box.x + box.width || barY < box.y || barY >= box.y + box.height)
      return false;
    // The bar learns the rows' height after it is placed: until then its slider fills the
    // trough and a click on the trough lands on the slider, which scrolls nothing.
    GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(bar));
    if (gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_lower(adjustment) <=
        gtk_adjustment_get_page_size(adjustment))
      return false;
    int sliderStart = 0;
    int sliderEnd = 0;
    gtk_range_get_slider_range(GTK_RANGE(bar), &sliderStart, &sliderEnd);
    const int along = barY - box.y;
    return along < sliderStart || along >= sliderEnd;
  });
  EXPECT_TRUE(overBar) << "the pointer never rested on the scroll bar at " << target.x << ","
                       << target.y;
  // The press and its release go apart: a release that comes in the same turn as its press can
  // end the bar's gesture before the press has moved it.
  GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(bar));
  const double before = gtk_adjustment_get_value(adjustment);
  sim.MouseDown();
  waitFor([&] { return gtk_adjustment_get_value(adjustment) != before; }, std::chrono::seconds(2));
  // The click ends when the bar has had its release: until then the bar still drags, and what
  // the test does next (a key, a resize) would meet a gesture in the middle.
  bool released = false;
  const gulong watch = g_signal_connect(
      bar, "event", G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer seen) -> gboolean {
        if (event->type == GDK_BUTTON_RELEASE) *static_cast<bool*>(seen) = true;
        return FALSE;
      }),
      &released);
  sim.MouseUp();
  EXPECT_TRUE(waitFor([&] { return released; }, std::chrono::seconds(5)))
      << "the scroll bar never had the button's release";
  g_signal_handler_disconnect(bar, watch);
}

// A page step the bar animates after a click on its trough starts with a move of less than a
// row, which the view is not told of. A resize that keeps the page (the toolkit's layout passes
// send them at any moment) must leave the bar where it got to: taken back, the step stops and
// the click scrolls nothing.
inline ::testing::AssertionResult aResizeLeavesTheBarsStep(wxWindow* view) {
  auto* scrolled = GTK_SCROLLED_WINDOW(view->GetHandle());
  GtkAdjustment* adjustment =
      gtk_range_get_adjustment(GTK_RANGE(gtk_scrolled_window_get_vscrollbar(scrolled)));
  const double start = gtk_adjustment_get_value(adjustment);
  const double end =
      gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
  const double step = start + 0.25 <= end ? start + 0.25 : start - 0.25;
  gtk_adjustment_set_value(adjustment, step);
  wxSizeEvent resize(view->GetSize(), view->GetId());
  resize.SetEventObject(view);
  view->ProcessWindowEvent(resize);
  const double after = gtk_adjustment_get_value(adjustment);
  gtk_adjustment_set_value(adjustment, start);
  if (after != step)
    return ::testing::AssertionFailure()
           << "a resize that keeps the page took the bar from " << step << " to " << after;
  return ::testing::AssertionSuccess();
}

// Takes the vertical scroll bar away, for a view made lower than the toolkit can draw the bar
// in: laid out in less room than its least height, the bar says so with a toolkit critical each
// time. The view's rows and keys scroll as they did with the bar.
inline void hideVerticalScrollBar(wxWindow* view) {
  auto* scrolled = GTK_SCROLLED_WINDOW(view->GetHandle());
  GtkPolicyType horizontal = GTK_POLICY_AUTOMATIC;
  gtk_scrolled_window_get_policy(scrolled, &horizontal, nullptr);
  gtk_scrolled_window_set_policy(scrolled, horizontal, GTK_POLICY_NEVER);
}

}  // namespace tsl::test
