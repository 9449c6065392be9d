// The dark or the light variant of the toolkit's theme for the life of the object, as the
// program's theme setting asks for it; GTK_THEME would override the wish, so it is set aside
// meanwhile. Windows made while it lives read the variant's system colours.
#pragma once

#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tsl::test {

class ThemeVariant {
 public:
  explicit ThemeVariant(bool dark) {
    if (const char* was = std::getenv("GTK_THEME")) was_ = was;
    unsetenv("GTK_THEME");
    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    // The toolkit reads its system colours again only when it hears of a new theme name.
    g_object_notify(G_OBJECT(settings), "gtk-theme-name");
  }
  ~ThemeVariant() {
    if (was_) setenv("GTK_THEME", was_->c_str(), 1);
    GtkSettings* settings = gtk_settings_get_default();
    gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
    g_object_notify(G_OBJECT(settings), "gtk-theme-name");
  }
  ThemeVariant(const ThemeVariant&) = delete;
  ThemeVariant& operator=(const ThemeVariant&) = delete;

 private:
  std::optional<std::string> was_;
};

}  // namespace tsl::test
