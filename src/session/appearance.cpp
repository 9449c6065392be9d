#include "session/appearance.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace tsl {

namespace {
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
bool prefersDark(GtkSettings* settings) {
  gboolean dark = FALSE;
  g_object_get(settings, kPreferDark, &dark, nullptr);
  return dark != FALSE;
}

}  // namespace

void startAppearance(Theme theme) {
  if (theme == Theme::Dark) {
    // The settings take each value's default when they are made and load the theme it
    // selects; the desktop's own settings files still have the last word. The default is put
    // back at once, so that following the desktop later means what it always meant.
    auto* settingsClass = static_cast<GObjectClass*>(g_type_class_ref(GTK_TYPE_SETTINGS));
    GParamSpec* spec = g_object_class_find_property(settingsClass, kPreferDark);
    if (spec != nullptr && G_IS_PARAM_SPEC_BOOLEAN(spec)) {
      GParamSpecBoolean* preferDark = G_PARAM_SPEC_BOOLEAN(spec);
      const gboolean before = preferDark->default_value;
      preferDark->default_value = TRUE;
      gtk_settings_get_default();
      preferDark->default_value = before;
    }
    g_type_class_unref(settingsClass);
  }
  setAppAppearance(theme);
}

AppearanceResult setAppAppearance(Theme theme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return AppearanceResult::CannotChange;
  const bool before = prefersDark(settings);
  switch (theme) {
    case Theme::Light:
      if (before) g_object_set(settings, kPreferDark, FALSE, nullptr);
      break;
    case Theme::Dark:
      if (!before) g_object_set(settings, kPreferDark, TRUE, nullptr);
      break;
    case Theme::System:
      // Back to what the desktop's settings say, as if the program had never asked.
      gtk_settings_reset_property(settings, kPreferDark);
      break;
    default:
      return AppearanceResult::Failure;
  }
  // The toolkit keeps the system colours it read until it hears of a new theme name; the dark
  // variant changes them under the same name, so it is told as if the name had changed.
  if (prefersDark(settings) != before) g_object_notify(G_OBJECT(settings), "gtk-theme-name");
  return AppearanceResult::Ok;
}

void refreshWindowTree(wxWindow* window) {
  if (!window) return;
  window->Refresh(true);
  for (wxWindow* child : window->GetChildren()) refreshWindowTree(child);
}

}  // namespace tsl
