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

// Clicks the bar at the height y of the view's client area.
inline void clickScrollBar(wxWindow* view, int y) {
  wxUIActionSimulator sim;
  sim.MouseMove(view->ClientToScreen(wxPoint(scrollBarX(view), y)));
  pumpEvents();
  sim.MouseClick();
}

}  // namespace tsl::test
