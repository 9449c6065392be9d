// The dark or the light variant of the toolkit's theme for the life of the object, as the
// program's theme setting asks for it; GTK_THEME would override the wish, so it is set aside
// meanwhile. Windows made while it lives read the variant's system colours. And how text in a
// region of a window reads on screen, for the tests that check it in both variants.
#pragma once

#include "ui/colours.h"

#include "support/screen_pixels.h"

#include <gtk/gtk.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

#include <cstdlib>
#include <map>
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

struct Look {
  wxColour ground;  // the commonest colour of the region
  wxColour text;    // the region's colour furthest in contrast from that ground
};

// What the screen shows in a region of a window (client coordinates), one pixel in from its
// edges so neighbouring cells do not count.
inline Look lookOf(wxWindow& window, const wxRect& region) {
  const wxImage shot = screenPixels(window);
  const wxPoint offset = window.GetScreenRect().GetPosition();
  const wxPoint client = window.ClientToScreen(wxPoint(0, 0)) - offset;
  std::map<unsigned long, int> counts;
  for (int y = region.GetTop() + 1; y < region.GetBottom(); ++y)
    for (int x = region.GetLeft() + 1; x < region.GetRight(); ++x) {
      const int sx = x + client.x, sy = y + client.y;
      if (sx < 0 || sy < 0 || sx >= shot.GetWidth() || sy >= shot.GetHeight()) continue;
      ++counts[wxColour(shot.GetRed(sx, sy), shot.GetGreen(sx, sy), shot.GetBlue(sx, sy)).GetRGB()];
    }
  Look look;
  if (counts.empty()) return look;
  auto commonest = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it->second > commonest->second) commonest = it;
  look.ground.SetRGB(static_cast<wxUint32>(commonest->first));
  look.text = look.ground;
  for (const auto& [rgb, count] : counts) {
    wxColour colour;
    colour.SetRGB(static_cast<wxUint32>(rgb));
    if (contrastRatio(colour, look.ground) > contrastRatio(look.text, look.ground))
      look.text = colour;
  }
  return look;
}

}  // namespace tsl::test
