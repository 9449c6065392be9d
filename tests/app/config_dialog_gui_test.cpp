// The Preferences dialog driven as a user does it in the real main window: F9 opens it, its
// controls change the preferences and the window at once, Shift+F9 puts the defaults back, and
// closing it writes the settings file.
#include "app/config_dialog.h"
#include "app/main_frame_fixture.h"
#include "core/preferences.h"
#include "filters/colour_dialog_driver.h"
#include "panel/layout.h"
#include "session/appearance.h"
#include "support/key_script.h"
#include "support/modal_dialog.h"
#include "support/own_screen.h"
#include "support/ui_actions.h"
#include "platform/launch.h"
#include "ui/colours.h"

#include <nlohmann/json.hpp>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/spinctrl.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tsl {
namespace {

ConfigDialog* preferencesUp() { return test::focusedModal<ConfigDialog>(); }

wxNotebook* preferencesNotebook(ConfigDialog* dialog) {
  for (wxWindow* child : dialog->GetChildren()) {
    if (auto* notebook = dynamic_cast<wxNotebook*>(child)) return notebook;
  }
  return nullptr;
}

nlohmann::json savedSettings() {
  std::ifstream in(sessionFile());
  return nlohmann::json::parse(in, nullptr, false);
}

std::string rgbText(Rgb c) { return panelColourText(c); }

// The colour dialog opened over the Preferences dialog has been driven and has closed. Without
// a window manager nobody gives it the focus, so it is raised, which asks for it.
bool colourPicked(const test::ColourDialogDriver& driver) {
  if (ColourDialog* dialog = test::openColourDialog(); dialog && !dialog->IsActive()) {
    dialog->Raise();
  }
  return driver.done() && !test::openColourDialog();
}

// Every preference the dialog's reset touches, and the two it must leave alone, as they stood
// before a case; put back afterwards so that later cases of this program start from the same
// process state.
struct PreferencesBefore {
  bool compact = compactListings, fixedName = fixedWidthName, summary = summaryLine;
  FunctionBarMode bar = functionBarMode;
  SizeDisplay sizes = sizeDisplay;
  bool separator = sizeGroupSeparator, rich = richTextDefault, html = htmlFullRender;
  SortMode sort = sortMode;
  IconSize icons = iconSize;
  bool iconThumbs = iconThumbnails, listThumbs = listThumbnails;
  int primary = primaryFontSize, tab = tabFontSize, dialog = dialogFontSize;
  bool individual = individualFontSizes, caseText = caseInsensitiveText,
       caseRegex = caseInsensitiveRegex;
  SelectionMode selection = selectionMode;
  bool enterInternal = enterOpensInternally, live = liveUpdate, accept = autoAcceptCompletion,
       comparePerms = compareIncludePermissions, trash = deleteToTrash, optimize = optimizeWorkload,
       warn = warnElevated, network = showNetworkInDriveList, newestTop = historyNewestTop,
       collapse = autoCollapseGit, appFolder = appFolderEnterLaunches;
  wxString terminal = terminalCommand;
  std::vector<wxString> collapseDirs = autoCollapseDirs();
  Theme themeChoice = theme;
  std::array<Rgb, 4> colours = panelColours();
  ToolbarEdge edge = toolbarEdge;
  ToolbarPlacement placement = toolbarPlacement;

  ~PreferencesBefore() {
    compactListings = compact, fixedWidthName = fixedName, summaryLine = summary;
    functionBarMode = bar, sizeDisplay = sizes, sizeGroupSeparator = separator;
    richTextDefault = rich, htmlFullRender = html, sortMode = sort, iconSize = icons;
    iconThumbnails = iconThumbs, listThumbnails = listThumbs;
    primaryFontSize = primary, tabFontSize = tab, dialogFontSize = dialog;
    individualFontSizes = individual, caseInsensitiveText = caseText;
    caseInsensitiveRegex = caseRegex, selectionMode = selection;
    enterOpensInternally = enterInternal, liveUpdate = live, autoAcceptCompletion = accept;
    compareIncludePermissions = comparePerms, deleteToTrash = trash, optimizeWorkload = optimize;
    warnElevated = warn, showNetworkInDriveList = network, historyNewestTop = newestTop;
    autoCollapseGit = collapse, appFolderEnterLaunches = appFolder, terminalCommand = terminal;
    setAutoCollapseDirs(collapseDirs);
    theme = themeChoice;
    for (std::size_t i = 0; i < colours.size(); ++i) setPanelColour(i, colours[i]);
    toolbarEdge = edge, toolbarPlacement = placement;
    // The toolkit follows the desktop again, as it did before the case.
    setAppAppearance(Theme::System);
  }
};

class ConfigDialogTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    before_.emplace();
  }
  void TearDown() override {
    MainFrameTest::TearDown();
    before_.reset();
  }

  // Presses F9 in the main window and runs the steps inside the dialog's modal run; the
  // dialog is gone and the settings saved when this returns.
  void withPreferences(std::vector<test::KeyScript::Step> steps) {
    test::KeyScript script(std::move(steps), std::chrono::seconds(30));
    press(WXK_F9);
    EXPECT_TRUE(test::waitFor([&] { return script.done() && !preferencesUp(); }));
  }

 private:
  std::optional<PreferencesBefore> before_;
};

// F9 opens the dialog on "Display" with its three pages; F9 alone inside it resets nothing;
// Esc closes it, and the main window saves what the controls changed.
TEST_F(ConfigDialogTest, F9OpensItAndClosingSavesWhatChanged) {
  open();
  compactListings = false;
  theme = Theme::Dark;
  std::vector<wxString> titles;
  int selection = -1;
  bool resetByPlainF9 = true;
  MessageCatcher messages;  // a desktop that refuses the theme says so; the choice still counts
  withPreferences({
      {[] { return preferencesUp() != nullptr; },
       [&] {
         wxNotebook* notebook = preferencesNotebook(preferencesUp());
         ASSERT_NE(notebook, nullptr);
         for (size_t page = 0; page < notebook->GetPageCount(); ++page) {
           titles.push_back(notebook->GetPageText(page));
         }
         selection = notebook->GetSelection();
         test::pressKey(WXK_F9);
       }},
      {[] { return preferencesUp() != nullptr; },
       [&] {
         resetByPlainF9 = compactListings;
         preferencesNotebook(preferencesUp())->SetSelection(2);
       }},
      {[] { return preferencesUp() && preferencesUp()->themeButtons()[1]->IsShownOnScreen(); },
       [] { test::clickOnly(preferencesUp()->themeButtons()[1]); }},
      {[] { return theme == Theme::Light && preferencesUp() != nullptr; },
       [] { test::pressKey(WXK_ESCAPE); }},
  });
  EXPECT_EQ(titles, (std::vector<wxString>{"Display", "Options", "Colours"}));
  EXPECT_EQ(selection, 0);
  EXPECT_FALSE(resetByPlainF9) << "F9 without Shift resets nothing";
  EXPECT_EQ(theme, Theme::Light);
  const nlohmann::json saved = savedSettings();
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved.value("theme", ""), "light");
  EXPECT_EQ(saved.value("compactListings", true), false);
}

// GTK takes the theme from GTK_THEME over the program's light or dark wish; a case that needs
// its wish obeyed (or refused) sets it, and puts back what the program was started with.
class GtkThemeVariable {
 public:
  explicit GtkThemeVariable(const char* value) {
    if (const char* was = std::getenv("GTK_THEME")) was_ = was;
    if (value) {
      setenv("GTK_THEME", value, 1);
    } else {
      unsetenv("GTK_THEME");
    }
  }
  ~GtkThemeVariable() {
    if (was_) {
      setenv("GTK_THEME", was_->c_str(), 1);
    } else {
      unsetenv("GTK_THEME");
    }
  }

 private:
  std::optional<std::string> was_;
};

bool toolkitIsDark() { return wxSystemSettings::GetAppearance().IsDark(); }

// The theme buttons switch the application between light and dark at once: the main window is
// told and repaints, the dialog repaints itself, and no message is shown where the desktop lets
// the program choose.
TEST_F(ConfigDialogTest, ThemeButtonsSwitchLightAndDarkAtOnce) {
  GtkThemeVariable obeyed(nullptr);
  theme = Theme::System;
  open();
  int colourEvents = 0;
  frame->Bind(wxEVT_SYS_COLOUR_CHANGED, [&](wxSysColourChangedEvent& event) {
    ++colourEvents;
    event.Skip();
  });
  MessageCatcher messages;
  bool systemSelectedAtStart = false;
  int eventsBeforeDark = -1;
  const auto themeButton = [](int code) { return preferencesUp()->themeButtons()[code]; };
  withPreferences({
      {[] { return preferencesUp() != nullptr; },
       [&] {
         systemSelectedAtStart = themeButton(0)->GetValue();
         preferencesNotebook(preferencesUp())->SetSelection(2);
       }},
      {[&] { return preferencesUp() && themeButton(2)->IsShownOnScreen(); },
       [&] {
         eventsBeforeDark = colourEvents;
         test::clickOnly(themeButton(2));
       }},
      {[&] { return theme == Theme::Dark && toolkitIsDark() && preferencesUp(); },
       [&] { test::clickOnly(themeButton(1)); }},
      {[&] { return theme == Theme::Light && !toolkitIsDark() && preferencesUp(); },
       [&] { test::clickOnly(themeButton(0)); }},
      {[&] { return theme == Theme::System && preferencesUp(); },
       [] { test::pressKey(WXK_ESCAPE); }},
  });
  EXPECT_TRUE(systemSelectedAtStart);
  EXPECT_GE(colourEvents - eventsBeforeDark, 3) << "the main window hears of every choice";
  EXPECT_EQ(messages.count, 0) << messages.text;
  EXPECT_EQ(savedSettings().value("theme", ""), "system");
}

// A desktop whose theme is fixed keeps it: choosing "Dark" then stores the choice and says why
// nothing changed.
TEST_F(ConfigDialogTest, AThemeTheDesktopRefusesIsStoredAndExplained) {
  GtkThemeVariable fixed("Adwaita");
  theme = Theme::Light;
  open();
  MessageCatcher messages;
  withPreferences({
      {[] { return preferencesUp() != nullptr; },
       [] { preferencesNotebook(preferencesUp())->SetSelection(2); }},
      {[] { return preferencesUp() && preferencesUp()->themeButtons()[2]->IsShownOnScreen(); },
       [] { test::clickOnly(preferencesUp()->themeButtons()[2]); }},
      {[&] { return messages.count == 1 && preferencesUp(); }, [] { test::pressKey(WXK_ESCAPE); }},
  });
  EXPECT_EQ(theme, Theme::Dark);
  EXPECT_FALSE(toolkitIsDark());
  EXPECT_TRUE(messages.text.Contains("the system would not change it")) << messages.text;
  EXPECT_EQ(savedSettings().value("theme", ""), "dark");
}

// A swatch opens the colour dialog on its colour; a confirmed colour is the panel colour at
// once, in the swatch and in every panel that wears it, hidden ones included; a cancelled one
// changes nothing.
TEST_F(ConfigDialogTest, APickedPanelColourRecoloursEveryPanelWearingIt) {
  open();
  const LayoutKind layout = panels().layout();
  int hiddenSlot = -1;
  for (int slot = 0; slot < kSlotCount && hiddenSlot < 0; ++slot) {
    if (slotColourIndex(slot) == 2 && !layoutHasSlot(layout, slot)) hiddenSlot = slot;
  }
  ASSERT_GE(hiddenSlot, 0);
  Panel* hidden = panels().panelForSlot(hiddenSlot);
  ASSERT_NE(hidden, nullptr);
  const Rgb firstBefore = panelColours()[0];

  wxString title;
  wxColour shown;
  std::optional<test::ColourDialogDriver> colourDriver;
  const auto typeChannel = [](wxSpinCtrl* field, const char* digits) {
    field->SetFocus();
    ASSERT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == field; }));
    field->SetSelection(-1, -1);
    test::typeKey(WXK_DELETE);
    wxUIActionSimulator sim;
    sim.Text(digits);
    test::pumpEvents();
  };
  withPreferences({
      {[] { return preferencesUp() != nullptr; },
       [&] {
         preferencesNotebook(preferencesUp())->SetSelection(2);
         colourDriver.emplace([&](ColourDialog& d) {
           title = d.GetTitle();
           shown = d.colour();
           typeChannel(d.redField(), "255");
           typeChannel(d.greenField(), "0");
           typeChannel(d.blueField(), "0");
           ASSERT_TRUE(test::waitFor([&] { return d.colour() == wxColour(255, 0, 0); }));
           test::clickOnly(d.FindWindow(wxID_OK));
         });
       }},
      {[] { return preferencesUp() && preferencesUp()->colourSwatches()[2]->IsShownOnScreen(); },
       [] { test::clickOnly(preferencesUp()->colourSwatches()[2]); }},
      {[&] { return colourPicked(*colourDriver) && preferencesUp(); },
       [&] {
         colourDriver.emplace([](ColourDialog& d) { test::clickOnly(d.FindWindow(wxID_CANCEL)); });
         test::clickOnly(preferencesUp()->colourSwatches()[0]);
       }},
      {[&] { return colourPicked(*colourDriver) && preferencesUp(); },
       [] { test::pressKey(WXK_ESCAPE); }},
  });
  colourDriver.reset();
  EXPECT_EQ(title, "Panel 3 colour");
  EXPECT_EQ(shown, wxColour(154, 100, 0));
  const Rgb red{255, 0, 0};
  EXPECT_EQ(rgbText(panelColours()[2]), rgbText(red));
  EXPECT_EQ(rgbText(panelColours()[0]), rgbText(firstBefore)) << "cancelled";
  EXPECT_EQ(hidden->identityColour(), wxColour(255, 0, 0));
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (Panel* panel = panels().slotPanel(slot)) {
      EXPECT_EQ(panel->identityColour(), toWxColour(panelColours()[slotColourIndex(slot)]))
          << slotKey(slot);
    }
  }
  const nlohmann::json saved = savedSettings();
  ASSERT_TRUE(saved.contains("panelColors"));
  EXPECT_EQ(saved["panelColors"][2], "#FF0000");
}

// Shift+F9, with or without Ctrl, puts every preference of the dialog back to its default, lets
// the panels follow and shows the defaults in the controls; the tool bar's edge and placement
// are not the dialog's to reset.
TEST_F(ConfigDialogTest, ShiftF9ResetsThePreferencesAndTheControls) {
  open();
  const auto scramble = [] {
    compactListings = false, fixedWidthName = false, summaryLine = false;
    functionBarMode = FunctionBarMode::Modern, sizeDisplay = SizeDisplay::Machine;
    sizeGroupSeparator = true, richTextDefault = false, htmlFullRender = false;
    sortMode = SortMode::Unsorted, iconSize = IconSize::XLarge;
    iconThumbnails = false, listThumbnails = true;
    primaryFontSize = 14, individualFontSizes = true, tabFontSize = 14, dialogFontSize = 12;
    caseInsensitiveText = false, caseInsensitiveRegex = true;
    selectionMode = SelectionMode::Classic, enterOpensInternally = true, liveUpdate = false;
    autoAcceptCompletion = true, compareIncludePermissions = true, deleteToTrash = false;
    optimizeWorkload = false, warnElevated = false, showNetworkInDriveList = false;
    historyNewestTop = true, autoCollapseGit = false, terminalCommand = "xterm -e {}";
    setAutoCollapseDirs({"build"});
    theme = Theme::Dark;
    for (std::size_t i = 0; i < 4; ++i) setPanelColour(i, Rgb{1, 2, static_cast<uint8_t>(i)});
  };
  scramble();
  toolbarEdge = ToolbarEdge::Top;
  toolbarPlacement = ToolbarPlacement::Right;
  panels().applyPanelColours();
  MessageCatcher messages;

  struct Press {
    const char* name;
    int modifiers;
  };
  const Press presses[] = {{"Shift+F9", wxMOD_SHIFT},
                           {"Ctrl+Shift+F9", wxMOD_CONTROL | wxMOD_SHIFT},
                           {"Alt+Shift+F9", wxMOD_ALT | wxMOD_SHIFT}};
  for (const Press& reset : presses) {
    SCOPED_TRACE(reset.name);
    scramble();
    const int changesBefore = autoCollapseDirsChanges();
    bool systemSelected = false, darkSelected = true;
    withPreferences({
        {[] { return preferencesUp() != nullptr; },
         [&] { test::pressKey(WXK_F9, reset.modifiers); }},
        {[] { return theme == Theme::System && preferencesUp(); },
         [&] {
           systemSelected = preferencesUp()->themeButtons()[0]->GetValue();
           darkSelected = preferencesUp()->themeButtons()[2]->GetValue();
           test::pressKey(WXK_ESCAPE);
         }},
    });
    EXPECT_TRUE(systemSelected);
    EXPECT_FALSE(darkSelected);
    EXPECT_EQ(autoCollapseDirsChanges(), changesBefore + 1);
    EXPECT_EQ(autoCollapseDirs(), defaultAutoCollapseDirs());
    const bool defaults[] = {compactListings,
                             fixedWidthName,
                             summaryLine,
                             !sizeGroupSeparator,
                             richTextDefault,
                             htmlFullRender,
                             iconThumbnails,
                             !listThumbnails,
                             !individualFontSizes,
                             caseInsensitiveText,
                             !caseInsensitiveRegex,
                             !enterOpensInternally,
                             liveUpdate,
                             !autoAcceptCompletion,
                             !compareIncludePermissions,
                             deleteToTrash,
                             optimizeWorkload,
                             warnElevated,
                             showNetworkInDriveList,
                             !historyNewestTop,
                             autoCollapseGit};
    for (std::size_t i = 0; i < std::size(defaults); ++i) EXPECT_TRUE(defaults[i]) << i;
    EXPECT_EQ(functionBarMode, FunctionBarMode::Classic);
    EXPECT_EQ(sizeDisplay, SizeDisplay::Human);
    EXPECT_EQ(sortMode, SortMode::UpperFirst);
    EXPECT_EQ(iconSize, IconSize::Normal);
    EXPECT_EQ(selectionMode, SelectionMode::System);
    EXPECT_EQ(primaryFontSize, 11);
    EXPECT_EQ(tabFontSizeInForce(), 9);
    EXPECT_EQ(dialogFontSizeInForce(), 10);
    EXPECT_EQ(terminalCommand, defaultTerminal());
    EXPECT_EQ(panelColours(), defaultPanelColours());
    for (int index = 0; index < panels().panelCount(); ++index) {
      const int slot = layoutSlots(panels().layout())[index];
      EXPECT_EQ(panels().panelAt(index)->identityColour(),
                toWxColour(defaultPanelColours()[slotColourIndex(slot)]));
    }
    EXPECT_EQ(toolbarEdge, ToolbarEdge::Top);
    EXPECT_EQ(toolbarPlacement, ToolbarPlacement::Right);
    EXPECT_EQ(savedSettings().value("theme", ""), "system");
  }
  EXPECT_EQ(messages.count, 0) << "the reset says nothing";
}

// The size fields as the user sees them: whether the field's text shows selected.
bool textShownSelected(wxSpinCtrl* spin) {
  return gtk_editable_get_selection_bounds(GTK_EDITABLE(spin->GetHandle()), nullptr, nullptr);
}

std::vector<wxSpinCtrl*> sizeFields(wxWindow* dialog) {
  std::vector<wxSpinCtrl*> fields;
  std::vector<wxWindow*> pending{dialog};
  while (!pending.empty()) {
    wxWindow* window = pending.back();
    pending.pop_back();
    for (wxWindow* child : window->GetChildren()) pending.push_back(child);
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(window)) fields.push_back(spin);
  }
  return fields;
}

// The dialog opens with no size field drawn as the one with the keyboard: none shows its text
// selected while the keyboard is elsewhere, and the field Tab brings the keyboard to shows its
// whole text selected, to be typed over.
TEST_F(ConfigDialogTest, OnlyTheFieldWithTheKeyboardShowsItsTextSelected) {
  open();
  wxSpinCtrl* reached = nullptr;
  std::vector<std::string> selectedWithoutKeys;
  withPreferences({
      {[] { return preferencesUp() != nullptr; },
       [&] {
         test::pumpEvents();
         for (wxSpinCtrl* spin : sizeFields(preferencesUp())) {
           if (spin != wxWindow::FindFocus() && textShownSelected(spin))
             selectedWithoutKeys.push_back(spin->GetTextValue().utf8_string());
         }
         for (int presses = 0; presses < 30; ++presses) {
           const wxWindow* before = wxWindow::FindFocus();
           test::pressKey(WXK_TAB);
           test::waitFor([&] { return wxWindow::FindFocus() != before; }, std::chrono::seconds(2));
           if ((reached = dynamic_cast<wxSpinCtrl*>(wxWindow::FindFocus()))) break;
         }
         if (reached) {
           test::pumpEvents();
           EXPECT_TRUE(textShownSelected(reached));
         }
         test::pressKey(WXK_ESCAPE);
       }},
  });
  EXPECT_EQ(selectedWithoutKeys, std::vector<std::string>{});
  EXPECT_NE(reached, nullptr) << "Tab never reached a size field";
}

// On a screen too small for the dialog its pages scroll; once Tab has moved into a page,
// Ctrl+PgDn and Ctrl+PgUp still turn the pages, with the keyboard in the new page, and the page
// left behind has not scrolled sideways.
TEST_F(ConfigDialogTest, CtrlPageKeysTurnScrolledPagesFromInsideThem) {
  if (test::rerunOnScreen("1024x600")) return;
  open();
  std::vector<int> turned;
  bool scrolledPages = false;
  int sideways = -1;
  const auto selection = [] { return preferencesNotebook(preferencesUp())->GetSelection(); };
  withPreferences({
      {[] { return preferencesUp() != nullptr; },
       [&] {
         wxNotebook* notebook = preferencesNotebook(preferencesUp());
         scrolledPages = dynamic_cast<wxScrolledWindow*>(notebook->GetPage(0)) != nullptr;
         // Into the page: Tab from the page's tab.
         notebook->SetFocus();
         test::pressKey(WXK_TAB);
       }},
      {[] {
         wxWindow* focus = wxWindow::FindFocus();
         return preferencesUp() && focus && focus != preferencesNotebook(preferencesUp());
       },
       [&] { test::pressKey(WXK_PAGEDOWN, wxMOD_CONTROL); }},
      {[&] { return preferencesUp() && selection() == 1; },
       [&] {
         turned.push_back(selection());
         auto* left =
             dynamic_cast<wxScrolledWindow*>(preferencesNotebook(preferencesUp())->GetPage(0));
         sideways = left ? left->GetViewStart().x : 0;
         test::pressKey(WXK_PAGEDOWN, wxMOD_CONTROL);
       }},
      {[&] { return preferencesUp() && selection() == 2; },
       [&] {
         turned.push_back(selection());
         test::pressKey(WXK_PAGEUP, wxMOD_CONTROL);
       }},
      {[&] { return preferencesUp() && selection() == 1; },
       [&] {
         turned.push_back(selection());
         wxWindow* focus = wxWindow::FindFocus();
         wxWindow* page = preferencesNotebook(preferencesUp())->GetPage(1);
         bool inPage = false;
         for (wxWindow* up = focus; up && !inPage; up = up->GetParent()) inPage = up == page;
         EXPECT_TRUE(inPage) << "the keyboard is not in the page turned to";
         test::pressKey(WXK_ESCAPE);
       }},
  });
  EXPECT_TRUE(scrolledPages) << "the dialog fits the screen: its pages do not scroll";
  EXPECT_EQ(turned, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(sideways, 0) << "the page scrolled sideways";
}

}  // namespace
}  // namespace tsl
