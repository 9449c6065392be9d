// Switching the theme light → dark → light from the Preferences dialog while the main window
// shows two panels and the function-key bar: what the screen shows of the panels' headers, their
// lists, the bar and the open dialog follows each switch. Read back from the screen, because a
// window that kept a colour of the old theme still reports the new one to the code.
#include "app/config_dialog.h"
#include "app/main_frame_fixture.h"
#include "core/preferences.h"
#include "session/appearance.h"
#include "support/key_script.h"
#include "support/painted_rows.h"
#include "support/screen_pixels.h"
#include "support/ui_actions.h"
#include "ui/chip_bar.h"
#include "ui/colours.h"
#include "ui/function_bar.h"
#include "views/listing_view.h"

#include <fmt/format.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tsl {
namespace {

ConfigDialog* themeSwitchDialog() { return test::focusedModal<ConfigDialog>(); }

bool themeSwitchDark() { return wxSystemSettings::GetAppearance().IsDark(); }

int themeSwitchDistance(const wxColour& a, const wxColour& b) {
  return std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) +
         std::abs(a.Blue() - b.Blue());
}

double themeSwitchLuminance(const wxColour& c) {
  return 0.299 * c.Red() + 0.587 * c.Green() + 0.114 * c.Blue();
}

// The colour most of a window's own ground has: its pixels that no shown child covers.
wxColour themeSwitchGround(wxWindow& window) {
  const wxImage image = test::screenPixels(window);
  const wxPoint origin = window.GetScreenPosition();
  std::vector<wxRect> covered;
  for (wxWindow* child : window.GetChildren()) {
    if (!child->IsShown()) continue;
    wxRect rect = child->GetScreenRect();
    rect.Offset(-origin);
    covered.push_back(rect);
  }
  wxImage ground(image.GetWidth(), 1);
  int count = 0;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      bool under = false;
      for (const wxRect& rect : covered) under = under || rect.Contains(x, y);
      if (under) continue;
      if (count == ground.GetWidth()) ground.Resize(wxSize(count * 2, 1), wxPoint());
      ground.SetRGB(count++, 0, image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }
  }
  if (count == 0) return wxColour();
  return test::bandFill(ground.GetSubImage(wxRect(0, 0, count, 1)), 0, 1);
}

// One place on screen: the colour most of its pixels have, and the colour they should have in
// the theme in force (none where only light or dark can be told).
struct ThemeSwitchSample {
  std::string what;
  wxColour seen;
  wxColour expected;
};

// GTK takes GTK_THEME over the program's light or dark wish: the switch needs the wish obeyed.
class ThemeSwitchNoGtkTheme {
 public:
  ThemeSwitchNoGtkTheme() {
    if (const char* was = std::getenv("GTK_THEME")) was_ = was;
    unsetenv("GTK_THEME");
  }
  ~ThemeSwitchNoGtkTheme() {
    if (was_) setenv("GTK_THEME", was_->c_str(), 1);
    theme = Theme::System;
    setAppAppearance(Theme::System);
  }

 private:
  std::optional<std::string> was_;
};

class ThemeSwitchTest : public MainFrameTest {
 protected:
  // The places whose colours must follow the theme, read from the screen now.
  std::vector<ThemeSwitchSample> samples() {
    std::vector<ThemeSwitchSample> out;
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxColour list = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    const wxColour listText = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    const int active = panels().activeIndex();
    for (int index = 0; index < panels().panelCount(); ++index) {
      Panel* panel = panels().panelAt(index);
      const wxImage header = test::screenPixels(*panel->chrome().headerWindow());
      // An inactive header is the panel's colour blended with the window colour; the active
      // one is lightened the same in either theme.
      out.push_back({fmt::format("header of panel {}", index),
                     test::bandFill(header, 0, header.GetHeight()),
                     index == active ? blendColour(panel->identityColour(), *wxWHITE, 0.15)
                                     : blendColour(panel->identityColour(), window, 0.5)});
      // The panel's ground shows in the gaps between its rows.
      out.push_back({fmt::format("ground of panel {}", index), themeSwitchGround(*panel), {}});
      const wxImage rows = test::screenPixels(*panel->listingView()->window());
      out.push_back({fmt::format("list of panel {}", index),
                     test::bandFill(rows, 0, rows.GetHeight()), list});
    }
    if (FunctionBar* bar = FunctionBar::instance()) {
      const wxImage image = test::screenPixels(*bar);
      const ChipPalette palette = chipPalette(list, listText, functionBarMode);
      const wxColour most = test::bandFill(image, 0, image.GetHeight());
      out.push_back(
          {"function bar", most,
           themeSwitchDistance(most, palette.face) < themeSwitchDistance(most, palette.background)
               ? palette.face
               : palette.background});
    }
    if (ConfigDialog* dialog = themeSwitchDialog()) {
      // The dialog reaches below the screen, whose missing part reads as black.
      const wxImage image = test::screenPixels(*dialog);
      const int onScreen = wxGetDisplaySize().y - dialog->GetScreenPosition().y;
      out.push_back({"Preferences dialog", test::bandFill(image, 0, onScreen), wxColour()});
    }
    return out;
  }

  // Every sample has its theme's colour; false lists what does not.
  static bool follows(const std::vector<ThemeSwitchSample>& shown, bool dark, std::string* why) {
    bool ok = true;
    for (const ThemeSwitchSample& sample : shown) {
      const bool matches = sample.expected.IsOk()
                               ? themeSwitchDistance(sample.seen, sample.expected) <= 12
                               : (themeSwitchLuminance(sample.seen) < 128) == dark;
      if (matches) continue;
      ok = false;
      if (why)
        *why += fmt::format(
            "{}: {} on screen, {} wanted ({})\n", sample.what, test::css(sample.seen),
            sample.expected.IsOk() ? test::css(sample.expected) : "", dark ? "dark" : "light");
    }
    return ok;
  }
};

TEST_F(ThemeSwitchTest, PanelsTheFunctionBarAndAnOpenDialogRepaintInTheNewTheme) {
  ThemeSwitchNoGtkTheme obeyed;
  MessageCatcher messages;
  theme = Theme::Light;
  setAppAppearance(Theme::Light);
  const FunctionBarMode barBefore = functionBarMode;
  functionBarMode = FunctionBarMode::Modern;
  open();
  // The window above, the dialog below it: nothing of either hides the other.
  frame->SetSize(0, 0, 1400, 430);
  ASSERT_TRUE(test::waitFor([&] { return frame->GetSize().x == 1400; }));
  const int below = frame->GetSize().y + 10;
  FunctionBar::refreshFromPreferences();
  ASSERT_EQ(panels().panelCount(), 2);
  ASSERT_NE(FunctionBar::instance(), nullptr);
  ASSERT_TRUE(test::waitFor([] { return FunctionBar::instance()->IsShownOnScreen(); }))
      << "the bar needs " << FunctionBar::instance()->neededWidth();

  // Each stage waits for its theme on screen, at most a few seconds, and keeps what it saw.
  struct Stage {
    const char* name;
    bool dark;
    std::string why;
    bool held = false;
  };
  std::vector<Stage> stages = {
      {"1-light-before", false, {}}, {"2-dark", true, {}}, {"3-light-after", false, {}}};
  auto since = std::chrono::steady_clock::now();
  const auto stageReady = [&](Stage& stage) {
    if (!themeSwitchDialog() || themeSwitchDark() != stage.dark) return false;
    stage.why.clear();
    stage.held = follows(samples(), stage.dark, &stage.why);
    return stage.held || std::chrono::steady_clock::now() - since > std::chrono::seconds(5);
  };
  const auto themeRadio = [](int code) { return themeSwitchDialog()->themeButtons()[code]; };
  std::vector<test::KeyScript::Step> steps = {
      {[] { return themeSwitchDialog() != nullptr; },
       [&] {
         themeSwitchDialog()->SetPosition(wxPoint(0, below));
         for (wxWindow* child : themeSwitchDialog()->GetChildren()) {
           if (auto* notebook = dynamic_cast<wxNotebook*>(child)) notebook->SetSelection(2);
         }
         since = std::chrono::steady_clock::now();
       }},
      {[&] { return themeRadio(2)->IsShownOnScreen() && stageReady(stages[0]); },
       [&] {
         since = std::chrono::steady_clock::now();
         test::clickOnly(themeRadio(2));
       }},
      {[&] { return stageReady(stages[1]); },
       [&] {
         since = std::chrono::steady_clock::now();
         test::clickOnly(themeRadio(1));
       }},
      {[&] { return stageReady(stages[2]); }, [&] { test::pressKey(WXK_ESCAPE); }},
  };
  test::KeyScript script(std::move(steps), std::chrono::seconds(60));
  press(WXK_F9);
  EXPECT_TRUE(test::waitFor([&] { return script.done() && !themeSwitchDialog(); },
                            std::chrono::seconds(60)));
  for (const Stage& stage : stages) EXPECT_TRUE(stage.held) << stage.name << "\n" << stage.why;
  EXPECT_EQ(messages.count, 0) << messages.text;
  functionBarMode = barBefore;
}

}  // namespace
}  // namespace tsl
