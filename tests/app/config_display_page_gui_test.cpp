// The Display page of the Preferences dialog driven in the real main window: each control
// changes its preference the moment it is used and the panels, the function-key bar and the
// saved settings follow.
#include "app/preferences_page_fixture.h"
#include "core/font_zoom.h"
#include "ui/function_bar.h"
#include "ui/presentation.h"
#include "views/icon_grid_view.h"

#include <nlohmann/json.hpp>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>

#include <fstream>
#include <string>

namespace tsl {
namespace {

// Runs three table-driven tests on the page: a table row pairs an action on a control with a
// condition that must come to hold, and onPage takes the table plus an optional check of the page
// as it first stands. The preferences are globals that a test assigns before open(), so dialog and
// panels begin from known values. Rows depend on their order, because a row starts from what the
// earlier ones left behind. The fixture adds files that make sorting and size formatting visible,
// and can plant a marker font in the tabs that reveals whether the panels were re-scaled.
constexpr int kDisplayPage = 0;

// The mixed-case names sort differently by mode: apple, Banana, Cherry when case is ignored, but
// Banana, Cherry, apple when capitals go first.
class DisplayPageTest : public PreferencesPageTest {
 protected:
  void SetUp() override {
    PreferencesPageTest::SetUp();
    const fs::path base(toFileName(home()));
    // Seven digits give two group separators, so the cell reads 1,234,567 with grouping and
    // 1234567 without it.
    std::ofstream(base / "Banana") << std::string(1234567, 'x');
    std::ofstream(base / "apple") << "a";
    std::ofstream(base / "Cherry") << "c";
  }
  void TearDown() override {
    PreferencesPageTest::TearDown();
    // Later cases of the program list the same home folder.
    const fs::path base(toFileName(home()));
    // fs::remove returns false for a file that is not there, so a test that lost one of them still
    // cleans up the others.
    for (const char* name : {"Banana", "apple", "Cherry"}) fs::remove(base / name);
  }

  // Row order of three names in every panel of the layout that lists.
  bool listedInOrder(const wxString& first, const wxString& second, const wxString& third) {
    for (int index = 0; index < panels().panelCount(); ++index) {
      Panel* panel = panels().panelAt(index);
      // A panel without a list, such as the one switched to icons, is skipped instead of failing
      // the check.
      if (!pageList(panel)) continue;
      const int a = panel->rowOfName(first), b = panel->rowOfName(second),
                c = panel->rowOfName(third);
      // A negative row means the name is not listed. Testing a is enough, because a < b < c then
      // rules out negative values for b and c.
      if (a < 0 || !(a < b && b < c)) return false;
    }
    return true;
  }

  // The font sizes are re-applied to the panels exactly when their selected tab loses a size
  // no font change would give it.
  static constexpr int kOddTabPoints = 27;
  // Plants the marker size in the selected tab of each panel. Call it before the action under
  // test, so that the font found afterwards tells whether that action re-applied the sizes.
  void oddTabFonts() {
    for (int index = 0; index < panels().panelCount(); ++index) {
      wxWindow* tab = panels().panelAt(index)->tabBar().tabStrip()->buttonAt(-1);
      // GetFont hands back a copy, so the changed font must be set on the tab again to have an
      // effect.
      wxFont font = tab->GetFont();
      font.SetPointSize(kOddTabPoints);
      tab->SetFont(font);
    }
  }
  bool tabFontsAre(int points) {
    for (int index = 0; index < panels().panelCount(); ++index) {
      if (panels().panelAt(index)->tabBar().tabStrip()->buttonAt(-1)->GetFont().GetPointSize() !=
          points)
        return false;
    }
    return true;
  }
  // This is not the negation of notRescaled(): if some panels were re-scaled and others kept the
  // marker, both return false.
  bool rescaled() { return tabFontsAre(PanelTabBar::tabPointSize()); }
  bool notRescaled() { return tabFontsAre(kOddTabPoints); }
};

wxSpinCtrl* spinBeside(ConfigDialog& dialog, const char* label) {
  return pageControlBeside<wxSpinCtrl>(&dialog, label);
}

// Every switch, radio button and check box of the page sets its preference at once, and what
// the panels show follows: sizes, order, icons, the summary line, the name font, the bar.
TEST_F(DisplayPageTest, EachControlSetsItsPreferenceAndThePanelsFollow) {
  // The starting values differ from what the first click on each control should produce; a row
  // would otherwise pass without its control doing anything.
  summaryLine = true, sizeDisplay = SizeDisplay::Human, sizeGroupSeparator = true;
  sortMode = SortMode::UpperFirst, iconSize = IconSize::Normal;
  functionBarMode = FunctionBarMode::Classic, fixedWidthName = true;
  richTextDefault = true, htmlFullRender = true;
  toolbarEdge = ToolbarEdge::Bottom, toolbarPlacement = ToolbarPlacement::Left;
  iconThumbnails = true, listThumbnails = false;
  // Fixes the separators so that the expected "1,234,567" does not depend on the locale of the
  // machine.
  setLocaleSeparators(',', '.');
  open();
  Panel* icons = panels().panelAt(0);
  Panel* list = panels().panelAt(1);
  // One panel shows icons while the other keeps its list, so a single run of the dialog can check
  // icon sizes as well as size cells, columns and the status row.
  ASSERT_TRUE(icons->setPresentation(Presentation::Icons));
  // Looks the view up at each use and gives null while the panel shows something other than an
  // icon grid, which the wait below relies on.
  const auto grid = [icons] { return dynamic_cast<IconGridView*>(icons->listingView()); };
  ASSERT_TRUE(test::waitFor([&] { return grid() && grid()->count() > 0; }));
  // Baseline taken at IconSize::Normal; Extra Large must come out above it and Small below it.
  const int normalIcons = grid()->iconPixels();
  ASSERT_TRUE(test::waitFor([&] { return list->rowOfName("Banana") >= 0; }));
  ASSERT_NE(pageSizeCell(list, "Banana"), "1234567");
  // The bar rows further down call instance() without a null check, so the test stops here if
  // there is no bar.
  ASSERT_TRUE(FunctionBar::instance() && FunctionBar::instance()->IsShown());

  const auto check = [](const char* label) {
    return [label](ConfigDialog& d) { test::clickOnly(pageControl<wxCheckBox>(&d, label)); };
  };
  const auto radio = [](const char* label) {
    return [label](ConfigDialog& d) { test::clickOnly(pageControl<wxRadioButton>(&d, label)); };
  };
  // The second argument picks the side of the switch: for "File Size Display:", true is Machine
  // Readable and false is Human Readable.
  const auto flip = [](const char* label, bool on) {
    return [label, on](ConfigDialog& d) {
      clickSwitchSide(pageControlBeside<ToggleSwitch>(&d, label), on);
    };
  };
  const auto separatorBox = [] {
    return pageControl<wxCheckBox>(pageDialogOpen(), "Use Group Separator");
  };
  // Starts false and is set in the callback given to onPage, so the expectation after the run also
  // fails if that callback was never called.
  bool separatorShownDisabledButChecked = false;
  const std::vector<PageCase> cases = {
      {"Plain", flip("Text Display Mode:", true), [] { return !richTextDefault; }},
      {"Simple (Legacy)", flip("HTML Display Mode:", true), [] { return !htmlFullRender; }},
      {"Middle while Bottom", radio("Middle"),
       [] {
         // Edge and placement are separate preferences: Middle must leave the edge at Bottom, and
         // the next row moves the edge to Top and must leave the placement at Middle.
         return toolbarEdge == ToolbarEdge::Bottom && toolbarPlacement == ToolbarPlacement::Middle;
       }},
      {"Top", radio("Top"),
       [] {
         return toolbarEdge == ToolbarEdge::Top && toolbarPlacement == ToolbarPlacement::Middle;
       }},
      {"Right", radio("Right"), [] { return toolbarPlacement == ToolbarPlacement::Right; }},
      {"proportional names", check("Filename Font is Fixed Width"),
       [list] { return !fixedWidthName && !pageList(list)->columns()[0].fixedWidth; }},
      {"bar Off", radio("Off"),
       [] {
         // Off hides the bar but instance() stays usable, and the Modern row expects it to be
         // shown again.
         return functionBarMode == FunctionBarMode::Off && !FunctionBar::instance()->IsShown();
       }},
      {"bar Modern", radio("Modern"),
       [] {
         return functionBarMode == FunctionBarMode::Modern && FunctionBar::instance()->IsShown();
       }},
      {"no summary line", check("File Panel Includes Summary Line"),
       [list] { return !summaryLine && !pageStatusRow(list)->IsShown(); }},
      {"summary line", check("File Panel Includes Summary Line"),
       [list] { return summaryLine && pageStatusRow(list)->IsShown(); }},
      {"Machine Readable", flip("File Size Display:", true),
       [&] {
         // The separator box is enabled in machine mode, and as grouping was on from the start,
         // 1234567 appears at once as 1,234,567.
         return sizeDisplay == SizeDisplay::Machine && separatorBox()->IsEnabled() &&
                pageSizeCell(list, "Banana") == "1,234,567";
       }},
      {"no group separator", check("Use Group Separator"),
       [list] { return !sizeGroupSeparator && pageSizeCell(list, "Banana") == "1234567"; }},
      {"Human Readable", flip("File Size Display:", false),
       [&] {
         return sizeDisplay == SizeDisplay::Human && !separatorBox()->IsEnabled() &&
                pageSizeCell(list, "Banana") != "1234567";
       }},
      {"Case Insensitive", radio("Case Insensitive"),
       [&] {
         return sortMode == SortMode::Insensitive && listedInOrder("apple", "Banana", "Cherry");
       }},
      {"Upper First", radio("Case Sensitive (Upper First)"),
       [&] {
         // The test began in this mode, but the row before switched to Insensitive, so the list
         // really has to be sorted again.
         return sortMode == SortMode::UpperFirst && listedInOrder("Banana", "Cherry", "apple");
       }},
      {"Extra Large icons", radio("Extra Large"),
       [&] { return iconSize == IconSize::XLarge && grid()->iconPixels() > normalIcons; }},
      {"Small icons", radio("Small"),
       [&] { return iconSize == IconSize::Small && grid()->iconPixels() < normalIcons; }},
      {"no icon thumbnails", check("Use Content Thumbnails in Icon View"),
       [] { return !iconThumbnails; }},
      {"list thumbnails", check("Use Content Thumbnails in File List"),
       [] { return listThumbnails; }},
  };
  onPage(kDisplayPage, cases, [&](ConfigDialog& dialog) {
    EXPECT_FALSE(pageControlBeside<ToggleSwitch>(&dialog, "Text Display Mode:")->getValue())
        << "Rich";
    EXPECT_FALSE(pageControlBeside<ToggleSwitch>(&dialog, "HTML Display Mode:")->getValue())
        << "Full (Modern)";
    EXPECT_TRUE(pageControl<wxRadioButton>(&dialog, "Bottom")->GetValue());
    EXPECT_TRUE(pageControl<wxRadioButton>(&dialog, "Classic")->GetValue());
    // While sizes are human readable the box cannot be used, yet it still shows the stored
    // preference, which is on.
    separatorShownDisabledButChecked = !separatorBox()->IsEnabled() && separatorBox()->GetValue();
  });
  EXPECT_TRUE(separatorShownDisabledButChecked);

  std::ifstream in(sessionFile());
  // With exceptions turned off, a missing or malformed file gives a discarded value, which fails
  // the is_object() assertion instead of throwing.
  const nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(saved.is_object());
  // The saved values are those of the last row to touch each preference: Modern after Off, Right
  // after Middle, Small after Extra Large.
  EXPECT_EQ(saved.value("functionBarMode", ""), preferenceText(FunctionBarMode::Modern));
  EXPECT_EQ(saved.value("toolbarPlacement", ""), preferenceText(ToolbarPlacement::Right));
  EXPECT_EQ(saved.value("iconSize", ""), preferenceText(IconSize::Small));
}

// The size spins: a typed size applies once it is a whole size within 6 to 32, the tab and
// dialog spins show the sizes in force, and the panels are re-scaled only when the primary or
// the tab size in force changed.
TEST_F(DisplayPageTest, FontSizeSpinsClampAndRescaleOnlyWhenTheShownSizesChange) {
  // The stored 20s differ from the sizes derived from 11, which are 9 for tabs and 10 for dialogs,
  // so a spin showing 20 would mean that the stored value was used while individual sizes are off.
  primaryFontSize = 11, individualFontSizes = false, tabFontSize = 20, dialogFontSize = 20;
  open();
  Panel* panel = panels().panelAt(0);
  const auto primary = [] { return spinBeside(*pageDialogUp(), "Primary Font Size:"); };
  const auto tabSpin = [] { return spinBeside(*pageDialogUp(), "Tab Font Size:"); };
  const auto dialogSpin = [] { return spinBeside(*pageDialogUp(), "Dialog Font Size:"); };
  const auto individualBox = [] {
    return pageControl<wxCheckBox>(pageDialogUp(), "Individual Font Sizes");
  };
  // Compares the preference for the primary size but just the spins for the other two, since
  // tabFontSize and dialogFontSize need not match the derived sizes while individual sizes are
  // off.
  const auto shownSizes = [&](int p, int t, int d) {
    return primaryFontSize == p && primary()->GetValue() == p && tabSpin()->GetValue() == t &&
           dialogSpin()->GetValue() == d;
  };
  const auto headerAt = [panel](int points) {
    return pageHeaderLabel(panel)->GetFont().GetPointSize() ==
           scaledPointSize(FontScope::Panels, points);
  };
  // Takes a function instead of a pointer, so the spin is looked up when the action runs and not
  // while the table is being built.
  const auto type = [](std::function<wxSpinCtrl*()> spin, const char* text) {
    return [spin, text](ConfigDialog&) { typeIntoField(spin(), text); };
  };
  // No control is named here, so the arrow rows rely on the "32" row before them having left the
  // focus in the primary spin.
  const auto key = [](int code) { return [code](ConfigDialog&) { test::pressKey(code); }; };
  // Plants the marker font just before the action. Rows without this wrapper can still use a
  // marker left earlier: "40 waits" relies on the one planted for "4 waits", and "7" then proves
  // that it is replaced.
  const auto oddThen = [this](std::function<void(ConfigDialog&)> act) {
    return [this, act](ConfigDialog& d) {
      oddTabFonts();
      act(d);
    };
  };
  const auto clickIndividual = [&](ConfigDialog&) { test::clickOnly(individualBox()); };

  bool perAreaDisabled = false;
  // The derived tab size is the primary size minus 2 and the dialog size minus 1, neither going
  // below 6: 14 gives 12 and 13, while 7 gives 6 and 6 because 5 is raised to the minimum.
  const std::vector<PageCase> cases = {
      {"14", type(primary, "14"), [&] { return shownSizes(14, 12, 13) && headerAt(14); }},
      {"4 waits", oddThen(type(primary, "4")),
       [&] { return primary()->GetTextValue() == "4" && primaryFontSize == 14 && notRescaled(); }},
      {"40 waits", type(primary, "40"),
       [&] { return primary()->GetTextValue() == "40" && primaryFontSize == 14 && notRescaled(); }},
      {"7", type(primary, "7"), [&] { return shownSizes(7, 6, 6) && headerAt(7) && rescaled(); }},
      {"32", type(primary, "32"), [&] { return shownSizes(32, 30, 31) && headerAt(32); }},
      {"Down", key(WXK_DOWN), [&] { return shownSizes(31, 29, 30); }},
      {"Up", key(WXK_UP), [&] { return shownSizes(32, 30, 31); }},
      {"Up at the top", key(WXK_UP), [&] { return shownSizes(32, 30, 31); }},
      {"11", type(primary, "11"), [&] { return shownSizes(11, 9, 10) && headerAt(11); }},
      {"individual sizes seeded", oddThen(clickIndividual),
       [&] {
         // Switching to individual sizes copies the derived 9 and 10 over the stored 20s. The
         // sizes in force stay the same, so the marker font must survive.
         return individualFontSizes && tabFontSize == 9 && dialogFontSize == 10 &&
                tabSpin()->IsEnabled() && dialogSpin()->IsEnabled() && notRescaled();
       }},
      {"dialog size alone", type(dialogSpin, "12"),
       [&] { return dialogFontSize == 12 && dialogSpin()->GetValue() == 12 && notRescaled(); }},
      {"tab size", type(tabSpin, "14"),
       [&] { return tabFontSize == 14 && PanelTabBar::tabPointSize() == 14 && rescaled(); }},
      {"off after a tab size of its own", oddThen(clickIndividual),
       [&] {
         // The tab size in force falls from its own 14 back to the derived 9, so the panels are
         // re-scaled although the primary size is still 11. In the last row it is 9 before and
         // after, and the marker stays.
         return !individualFontSizes && shownSizes(11, 9, 10) && !tabSpin()->IsEnabled() &&
                rescaled();
       }},
      {"on again", clickIndividual, [&] { return individualFontSizes && tabFontSize == 9; }},
      {"off with the derived tab size", oddThen(clickIndividual),
       [&] { return !individualFontSizes && notRescaled(); }},
  };
  onPage(kDisplayPage, cases, [&](ConfigDialog& dialog) {
    // Set to true here and narrowed in the loop, so the flag declared false outside also shows
    // that this check ran.
    perAreaDisabled = true;
    for (const char* label : {"Tab Font Size:", "Dialog Font Size:"}) {
      perAreaDisabled = perAreaDisabled &&
                        !pageControl<wxStaticText>(&dialog, label)->IsEnabled() &&
                        !spinBeside(dialog, label)->IsEnabled();
    }
    EXPECT_EQ(tabSpin()->GetValue(), 9);
    EXPECT_EQ(dialogSpin()->GetValue(), 10);
  });
  EXPECT_TRUE(perAreaDisabled) << "the per-area sizes wait for individual sizes";
  // The tab size 14 and dialog size 12 set during the run are gone, because switching individual
  // sizes on again seeded both from the primary size.
  EXPECT_EQ(tabFontSize, 9);
  EXPECT_EQ(dialogFontSize, 10);
}

// A size typed from the keyboard into a field clicked with the mouse, anywhere inside its frame:
// it takes effect as it is typed once it is a size, Enter and leaving the field take a size out
// of range brought into it, and text that is no number gives back the size in force. The
// dialog stays open on Enter.
TEST_F(DisplayPageTest, FontSizeTypedAfterAClickTakesEffect) {
  primaryFontSize = 11, individualFontSizes = false;
  open();
  Panel* panel = panels().panelAt(0);
  const auto primary = [] { return spinBeside(*pageDialogOpen(), "Primary Font Size:"); };
  const auto headerAt = [panel](int points) {
    return pageHeaderLabel(panel)->GetFont().GetPointSize() ==
           scaledPointSize(FontScope::Panels, points);
  };
  // Compares the raw text and not just the number, so a field still holding "40" or "x" does not
  // count as showing the size in force.
  const auto shows = [&](int points, const char* text) {
    return pageDialogUp() && primaryFontSize == points && primary()->GetTextValue() == text &&
           headerAt(points);
  };
  // A click in the field, on its digits or on the frame's inner edge left of them.
  const auto clickField = [primary](int fromLeft) {
    // The simulator moves the pointer in screen coordinates, so the field's rectangle is taken on
    // the screen, not within its parent.
    const wxRect field = primary()->GetScreenRect();
    const wxPoint target = field.GetPosition() + wxPoint(fromLeft, field.height / 2);
    wxUIActionSimulator sim;
    sim.MouseMove(target);
    // Gives the pointer up to two seconds to arrive. The result is not checked, so the click is
    // sent either way and a miss shows up as a failing row.
    test::waitFor([&] { return wxGetMousePosition() == target; }, std::chrono::seconds(2));
    test::pumpEvents();
    sim.MouseClick();
    test::pumpEvents();
  };
  const auto typed = [clickField](int fromLeft, const char* text, int last) {
    return [clickField, fromLeft, text, last](ConfigDialog&) {
      clickField(fromLeft);
      // Selects the old text so that the typed characters replace it instead of being added to it.
      test::typeKey('A', wxMOD_CONTROL);
      // Sent key by key, so the field passes through partial values: for "14" it first holds "1",
      // which is below 6 and must wait.
      for (const char* c = text; *c; ++c) test::typeKey(*c);
      // Zero means no closing key, so the size has to take effect through typing alone.
      if (last) test::typeKey(last);
    };
  };
  const int edge = 3;
  const int digits = 16;
  // Enter brings 40 down to 32, "x" then gives back that 32, and Tab raises 3 to 6. The 14 and the
  // 9 are in range and apply with no closing key.
  const std::vector<PageCase> cases = {
      {"14 after a click on the edge", typed(edge, "14", 0), [&] { return shows(14, "14"); }},
      {"40 and Enter", typed(digits, "40", WXK_RETURN), [&] { return shows(32, "32"); }},
      {"no number and Tab", typed(digits, "x", WXK_TAB), [&] { return shows(32, "32"); }},
      {"3 and Tab", typed(digits, "3", WXK_TAB), [&] { return shows(6, "6"); }},
      {"9 after a click on the edge", typed(edge, "9", 0), [&] { return shows(9, "9"); }},
  };
  onPage(kDisplayPage, cases);
  // Checked once more after onPage returns: the last typed size, which no Enter or Tab confirmed,
  // must still be in force.
  EXPECT_EQ(primaryFontSize, 9);
}

}  // namespace
}  // namespace tsl
