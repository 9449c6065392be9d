// How a dialog appears to the user through the toolkit: the title that the window list and the
// task switcher read from the X server, and whether a button is drawn as the one Enter presses.
#pragma once

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/toplevel.h>

#include <string>

namespace tsl::test {

// The window's title as the X server holds it (_NET_WM_NAME, UTF-8); empty when it has none or
// the window is not on the server yet.
inline std::string serverTitle(const wxTopLevelWindow* window) {
  GtkWidget* widget = window ? window->GetHandle() : nullptr;
  GdkWindow* own = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!own) return {};
  GdkAtom type = nullptr;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  std::string title;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (gdk_property_get(own, gdk_atom_intern_static_string("_NET_WM_NAME"),
                       gdk_atom_intern_static_string("UTF8_STRING"), 0, 4096, FALSE, &type, &format,
                       &length, &data) &&
      data)
    title.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_free(data);
  return title;
}

// The colour the theme frames the button with, as the toolkit will draw it now.
inline GdkRGBA buttonFrameColour(const wxButton* button) {
  GtkStyleContext* context = gtk_widget_get_style_context(button->GetHandle());
  GdkRGBA* colour = nullptr;
  gtk_style_context_get(context, gtk_style_context_get_state(context), "border-left-color", &colour,
                        nullptr);
  GdkRGBA frame{};
  if (colour) frame = *colour;
  gdk_rgba_free(colour);
  return frame;
}

// The button is the window's default (Enter presses it) and is drawn unlike other, an ordinary
// button of the same dialog.
inline bool drawnAsDefault(const wxButton* button, const wxButton* other) {
  if (!button || !other) return false;
  const GdkRGBA own = buttonFrameColour(button);
  const GdkRGBA plain = buttonFrameColour(other);
  return gtk_widget_has_default(button->GetHandle()) &&
         !gtk_widget_has_default(other->GetHandle()) && !gdk_rgba_equal(&own, &plain);
}

}  // namespace tsl::test
