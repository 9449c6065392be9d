#include "session/appearance.h"

#include "core/preferences.h"
#include "core/text.h"
#include "session/preference_section.h"
#include "session/session_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace tsl {
namespace {

bool prefersDark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}

// Runs first in this program, so the toolkit's settings may be made here preferring the dark
// theme from the start; following the desktop afterwards must still mean the desktop's value,
// not the dark one the start asked for.
TEST(AppearanceTest, ADarkStartLeavesTheDesktopsOwnValueToFollow) {
  startAppearance(Theme::Dark);
  EXPECT_TRUE(prefersDark());
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(gtk_settings_get_default()),
                                                  "gtk-application-prefer-dark-theme");
  ASSERT_NE(spec, nullptr);
  EXPECT_FALSE(g_value_get_boolean(g_param_spec_get_default_value(spec)));
  startAppearance(Theme::System);
  EXPECT_FALSE(prefersDark());  // Xvfb's desktop does not prefer dark
  startAppearance(Theme::Light);
  EXPECT_FALSE(prefersDark());
  startAppearance(Theme::Dark);
  EXPECT_TRUE(prefersDark());
}

TEST(AppearanceTest, TheThemeFromTheSettingsReachesGtk) {
  test::TempDir dir;
  struct Case {
    const char* file;
    Theme theme;
    bool dark;
  };
  const Case cases[] = {
      {"", Theme::Dark, true},  // no settings: dark
      {"{\"theme\": \"light\"}", Theme::Light, false},
      {"{\"theme\": \"dark\"}", Theme::Dark, true},
      {"{\"theme\": 5}", Theme::Dark, true},
      // Following the system gives the desktop's own value back (not dark under Xvfb).
      {"{\"theme\": \"system\"}", Theme::System, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dir.writeFile("session.json", c.file);
    SessionStore store(fromFileName(dir / "session.json"));
    loadThemePreference(store);
    EXPECT_EQ(theme, c.theme);
    EXPECT_EQ(prefersDark(), c.dark);
  }
  theme = Theme::Dark;
}

}  // namespace
}  // namespace tsl
