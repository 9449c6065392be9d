#include "ui/present_window.h"

#include <wx/toplevel.h>
#include <wx/window.h>

#include <gtk/gtk.h>
// Last: Xlib's macros (None, Bool, ...) would clash with the headers above.
#include <gdk/gdkx.h>

namespace tsl {

void presentNow(wxWindow* window) {
  if (!window) return;
  wxWindow* top = wxGetTopLevelParent(window);
  if (!top || !top->GetHandle()) return;
  GtkWidget* widget = top->GetHandle();
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (!GTK_IS_WINDOW(widget) || !surface) {
    top->Raise();
    return;
  }
  guint32 now = GDK_CURRENT_TIME;
  if (GDK_IS_X11_WINDOW(surface)) now = gdk_x11_get_server_time(surface);
  gtk_window_present_with_time(GTK_WINDOW(widget), now);
}

}  // namespace tsl
