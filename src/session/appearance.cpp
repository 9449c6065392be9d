#include "session/appearance.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace tsl {

namespace {
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
}

AppearanceResult setAppAppearance(Theme theme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return AppearanceResult::CannotChange;
  switch (theme) {
    case Theme::Light:
      g_object_set(settings, kPreferDark, FALSE, nullptr);
      break;
    case Theme::Dark:
      g_object_set(settings, kPreferDark, TRUE, nullptr);
      break;
    case Theme::System:
      // Back to what the desktop's settings say, as if the program had never asked.
      gtk_settings_reset_property(settings, kPreferDark);
      break;
    default:
      return AppearanceResult::Failure;
  }
  return AppearanceResult::Ok;
}

void refreshWindowTree(wxWindow* window) {
  if (!window) return;
  window->Refresh(true);
  for (wxWindow* child : window->GetChildren()) refreshWindowTree(child);
}

}  // namespace tsl
