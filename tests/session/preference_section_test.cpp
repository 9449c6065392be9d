/*
 * Checks how the preferences are read from the session file, limited to their ranges, and written
 * back. The preferences are mostly globals, so the fixture resets them around each test, and tests
 * that start several times also reset them in between. A start writes a file, opens a SessionStore
 * on it, reads the theme and then the rest; saved() goes the other way and returns what is on
 * disk. Because saving passes through the store, the tests can also see that unreadable values are
 * kept and that an unchanged document is not written.
 */
#include "session/preference_section.h"

#include "core/font_zoom.h"
#include "core/preferences.h"
#include "core/text.h"
#include "platform/launch.h"
#include "session/session_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace tsl {
namespace {

using nlohmann::json;

// Every preference back at its value before the settings are read.
void resetPreferences() {
  // The preferences outlive a test, so one that is missing from this function would carry its
  // value into the tests that follow.
  for (FontScope scope : {FontScope::Panels, FontScope::Viewers, FontScope::Hex})
    setFontOffset(scope, 0);
  primaryFontSize = kDefaultPrimaryFontSize;
  individualFontSizes = false;
  // With the default primary size of 11 this gives 9 for the tabs and, below, 10 for the dialogs.
  tabFontSize = kDefaultPrimaryFontSize - 2;
  dialogFontSize = kDefaultPrimaryFontSize - 1;
  compactListings = fixedWidthName = summaryLine = true;
  functionBarMode = FunctionBarMode::Classic;
  sizeDisplay = SizeDisplay::Human;
  sizeGroupSeparator = false;
  liveUpdate = richTextDefault = htmlFullRender = true;
  toolbarEdge = ToolbarEdge::Bottom;
  toolbarPlacement = ToolbarPlacement::Left;
  historyNewestTop = false;
  autoCollapseGit = true;
  autoAcceptCompletion = compareIncludePermissions = false;
  deleteToTrash = warnElevated = showNetworkInDriveList = appFolderEnterLaunches = true;
  enterOpensInternally = false;
  optimizeWorkload = true;
  iconSize = IconSize::Normal;
  iconThumbnails = true;
  listThumbnails = false;
  setAutoCollapseDirs(defaultAutoCollapseDirs());
  terminalCommand.clear();
  // Both at -1 means that the point has not been placed.
  imageInfoX = imageInfoY = -1;
  caseInsensitiveText = true;
  caseInsensitiveRegex = false;
  selectionMode = SelectionMode::System;
  sortMode = SortMode::UpperFirst;
  theme = Theme::Dark;
  resetPanelColours();
}

class PreferenceSectionTest : public ::testing::Test {
 protected:
  void SetUp() override { resetPreferences(); }
  void TearDown() override { resetPreferences(); }

  // Reads the preferences from a file holding the given text, as at start-up.
  void startWithText(const std::string& text) {
    dir.writeFile("session.json", text);
    // Each start makes a new store, so nothing it learned from an earlier file is carried over.
    store = std::make_unique<SessionStore>(fromFileName(dir / "session.json"));
    loadThemePreference(*store);
    readPreferenceSection(*store, store->document(), advised);
    // Comes last, because the reading above still uses the store's document.
    store->releaseDocument();
  }
  void startWith(const json& document) { startWithText(sessionText(document)); }

  json saved() {
    json document = {{"version", 1}};
    writePreferenceSection(document, advised);
    // Needs a store, so a test has to start before it can save. The result is read from disk and
    // not taken from document, since the store may put back values that the section could not
    // read.
    store->save(document);
    return readSessionFile(fromFileName(dir / "session.json"));
  }

  // Declared before store, so it is destroyed after it and the directory is still there while the
  // store goes away.
  test::TempDir dir;
  std::unique_ptr<SessionStore> store;
  // Kept here and not as a global, so resetPreferences does not touch it; a test that starts twice
  // has to reset it itself.
  bool advised = false;
};

TEST_F(PreferenceSectionTest, NoFileGivesDefaultsAndTheDetectedTerminal) {
  startWithText("");
  EXPECT_EQ(theme, Theme::Dark);
  // The reset cleared the command, so this value was filled in by the read, which found no
  // "terminalCommand".
  EXPECT_EQ(terminalCommand, defaultTerminal());
  EXPECT_FALSE(terminalCommand.empty());
  EXPECT_EQ(primaryFontSize, 11);
  EXPECT_EQ(tabFontSizeInForce(), 9);
  EXPECT_EQ(dialogFontSizeInForce(), 10);

  const json file = saved();
  EXPECT_EQ(file["panelColors"], json({"#1E5A8A", "#2E7D32", "#9A6400", "#6A1B9A"}));
  EXPECT_EQ(file["theme"], "dark");
  EXPECT_EQ(file["autoCollapseDirs"], json({".git", ".npm", ".cache", ".tmp", "/tmp", ".temp"}));
  EXPECT_FALSE(file.contains("imageInfoX"));
  EXPECT_FALSE(file.contains("imageInfoY"));
  // The 42 keys less the unplaced point, plus "version".
  EXPECT_EQ(file.size(), 41u);
}

TEST_F(PreferenceSectionTest, ValuesAreClampedAndMapped) {
  struct Case {
    json document;
    std::function<bool()> holds;
    const char* what;
  };
  // The checks take no arguments because they look at the globals after a start. An unknown text
  // and a wrong type are told apart: the theme "Dark" gives System, while 5 leaves the default
  // Dark. Fractions are cut off and not rounded, so 11.7 gives 11. Sizes that follow the primary
  // one keep their distance: 14 gives 14 - 2 = 12 for the tabs and 14 - 1 = 13 for the dialogs.
  const Case cases[] = {
      {{{"primaryFontSize", 3}}, [] { return primaryFontSize == 6; }, "3 gives 6"},
      {{{"primaryFontSize", 40}}, [] { return primaryFontSize == 32; }, "40 gives 32"},
      {{{"primaryFontSize", -1}}, [] { return primaryFontSize == 6; }, "-1 gives 6"},
      {{{"primaryFontSize", 11.7}}, [] { return primaryFontSize == 11; }, "11.7 gives 11"},
      {{{"fontDelta", 100}, {"hexFontDelta", -20}},
       [] { return fontOffset(FontScope::Panels) == 40 && fontOffset(FontScope::Hex) == -6; },
       "offsets kept in -6..40"},
      {{{"individualFontSizes", true}, {"primaryFontSize", 14}},
       [] { return tabFontSizeInForce() == 12 && dialogFontSizeInForce() == 13; },
       "individual sizes without their keys follow the primary size"},
      {{{"tabFontSize", 20}},
       [] { return tabFontSize == 20 && tabFontSizeInForce() == 9; },
       "a stored tab size is kept but not in force while individual sizes are off"},
      {{{"functionBarMode", "Modern"}},
       [] { return functionBarMode == FunctionBarMode::Classic; },
       "texts compare case-sensitively"},
      {{{"functionBarMode", "off"}},
       [] { return functionBarMode == FunctionBarMode::Off; },
       "off hides the bar"},
      {{{"theme", "system"}}, [] { return theme == Theme::System; }, "system"},
      {{{"theme", "Dark"}}, [] { return theme == Theme::System; }, "Dark follows the system"},
      {{{"theme", ""}}, [] { return theme == Theme::System; }, "empty follows the system"},
      {{{"theme", 5}}, [] { return theme == Theme::Dark; }, "a number counts as absent"},
      {{{"theme", "light"}}, [] { return theme == Theme::Light; }, "light"},
      {{{"panelColors", {"#FF0000"}}},
       [] {
         return panelColours()[0] == Rgb{255, 0, 0} &&
                panelColours()[1] == defaultPanelColours()[1];
       },
       "one colour replaces the first only"},
      {{{"panelColors", {5, "not a colour", "#00FF00", "#000001", "#000002", "#000003"}}},
       [] {
         // Elements count by position: the two bad ones leave colours 0 and 1 alone and do not
         // shift the others, so green lands at 2 and #000001 at 3. There are four colours, so the
         // last two texts have no place.
         return panelColours()[0] == defaultPanelColours()[0] &&
                panelColours()[1] == defaultPanelColours()[1] &&
                panelColours()[2] == Rgb{0, 255, 0} && panelColours()[3] == Rgb{0, 0, 1};
       },
       "bad elements keep their colour, extra ones are ignored"},
      {{{"imageInfoX", 10}}, [] { return !imageInfoPlaced(); }, "x without y stays unset"},
      {{{"imageInfoX", 10}, {"imageInfoY", 20}},
       [] { return imageInfoX == 10 && imageInfoY == 20; },
       "both give the point"},
      {{{"autoCollapseDirs", {".git", 5, ".npm"}}},
       [] {
         return autoCollapseDirs() == std::vector<wxString>{".git", ".npm"};
       },
       "non-strings are skipped"},
      {{{"autoCollapseDirs", ".git"}},
       [] { return autoCollapseDirs() == defaultAutoCollapseDirs(); },
       "a string in place of the list is passed over"},
      {{{"terminalCommand", 3}},
       [] { return terminalCommand.empty(); },
       "a terminal of another type leaves the system's terminal"},
      {{{"sortMode", "unsorted"}, {"selectionMode", "classic"}},
       [] { return sortMode == SortMode::Unsorted && selectionMode == SelectionMode::Classic; },
       "the second block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed for each case, since most of them name one or two keys and then rely on the rest
    // being at the defaults.
    resetPreferences();
    startWith(c.document);
    EXPECT_TRUE(c.holds());
  }
}

TEST_F(PreferenceSectionTest, ReadingTheListRaisesItsChangeCount) {
  // Taken after SetUp has already set the list, so only the change made by the start is counted.
  const int before = autoCollapseDirsChanges();
  startWith(json{{"autoCollapseDirs", {"build"}}});
  EXPECT_EQ(autoCollapseDirsChanges(), before + 1);
}

TEST_F(PreferenceSectionTest, OneBadValueCostsOnlyItself) {
  // Good values stand before, between and after the two bad ones, so a reader that gave up at the
  // first error would miss some of them.
  startWith(json{{"version", 1},
                 {"fontDelta", 3},
                 {"compactListings", 1},  // wrong type
                 {"summaryLine", false},
                 {"panelColors", {"#FF0000"}},
                 {"sortMode", "insensitive"},
                 {"primaryFontSize", "big"}});  // wrong type
  EXPECT_TRUE(compactListings);                 // its default
  EXPECT_EQ(primaryFontSize, 11);
  EXPECT_EQ(fontOffset(FontScope::Panels), 3);
  EXPECT_FALSE(summaryLine);
  EXPECT_EQ(panelColours()[0], (Rgb{255, 0, 0}));
  EXPECT_EQ(sortMode, SortMode::Insensitive);

  // Saving keeps what the file holds for the keys that could not be read.
  json file = saved();
  // In memory the preference is true, its default, but the file keeps the 1 it had. Writing the
  // default here would lose what the user's file says.
  EXPECT_EQ(file["compactListings"], 1);
  EXPECT_EQ(file["primaryFontSize"], "big");
  EXPECT_EQ(file["summaryLine"], false);

  // Until the user sets them.
  compactListings = false;
  // Both new values differ from the defaults, true and 11, that were in force after the failed
  // read.
  primaryFontSize = 14;
  file = saved();
  EXPECT_EQ(file["compactListings"], false);
  EXPECT_EQ(file["primaryFontSize"], 14);
}

TEST_F(PreferenceSectionTest, WhatIsWrittenReadsBackTheSame) {
  // Creates the store that saved() needs; the values set below are then the only difference from
  // the defaults.
  startWithText("");
  setFontOffset(FontScope::Viewers, 4);
  primaryFontSize = 15;
  individualFontSizes = true;
  tabFontSize = 7;
  dialogFontSize = 30;
  advised = true;
  compactListings = false;
  functionBarMode = FunctionBarMode::Modern;
  sizeDisplay = SizeDisplay::Machine;
  toolbarEdge = ToolbarEdge::Top;
  toolbarPlacement = ToolbarPlacement::Right;
  iconSize = IconSize::XLarge;
  setAutoCollapseDirs({"node_modules", wxString::FromUTF8("caf\u00e9")});
  terminalCommand = "xterm -e 'cd {}'";
  imageInfoX = 3;
  imageInfoY = -7;
  sortMode = SortMode::LocaleSensitive;
  theme = Theme::System;
  setPanelColour(2, Rgb{1, 2, 3});
  const json first = saved();

  // Without this reset the checks below would pass on the values still in memory, even if nothing
  // were read.
  resetPreferences();
  advised = false;
  startWithText(sessionText(first));
  EXPECT_EQ(fontOffset(FontScope::Viewers), 4);
  EXPECT_EQ(primaryFontSize, 15);
  EXPECT_TRUE(individualFontSizes);
  EXPECT_EQ(tabFontSize, 7);
  EXPECT_EQ(dialogFontSize, 30);
  EXPECT_TRUE(advised);
  EXPECT_FALSE(compactListings);
  EXPECT_EQ(functionBarMode, FunctionBarMode::Modern);
  EXPECT_EQ(sizeDisplay, SizeDisplay::Machine);
  EXPECT_EQ(toolbarEdge, ToolbarEdge::Top);
  EXPECT_EQ(toolbarPlacement, ToolbarPlacement::Right);
  EXPECT_EQ(iconSize, IconSize::XLarge);
  EXPECT_EQ(autoCollapseDirs(),
            (std::vector<wxString>{"node_modules", wxString::FromUTF8("caf\u00e9")}));
  EXPECT_EQ(terminalCommand, "xterm -e 'cd {}'");
  EXPECT_EQ(imageInfoX, 3);
  // A negative coordinate comes back as it is, so an unplaced point cannot be told by its sign
  // alone.
  EXPECT_EQ(imageInfoY, -7);
  EXPECT_EQ(sortMode, SortMode::LocaleSensitive);
  EXPECT_EQ(theme, Theme::System);
  EXPECT_EQ(panelColours()[2], (Rgb{1, 2, 3}));
  // The third colour, since the index starts at 0; small channels are padded to two digits each.
  EXPECT_EQ(first["panelColors"][2], "#010203");
  // Nothing changed since the start, so nothing is written.
  json document = {{"version", 1}};
  writePreferenceSection(document, advised);
  // The store compares with the document it opened, so the section has to write every value
  // exactly as it read it.
  EXPECT_EQ(store->save(document), SessionStore::SaveResult::Unchanged);
}

TEST(PanelColourParsingTest, StoredTextsReadBackAndOthersAreRefused) {
  // The default panel colours in their order; the loop compares them by index, so the two must
  // match in both order and number.
  const char* stored[] = {"#1E5A8A", "#2E7D32", "#9A6400", "#6A1B9A"};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(parsePanelColour(stored[i]), defaultPanelColours()[i]) << stored[i];
  EXPECT_EQ(parsePanelColour("#ff0000"), (Rgb{255, 0, 0}));
  // Empty, too short, right length but no hex digits, and no colour form at all.
  for (const char* bad : {"", "#12", "#GGGGGG", "not a colour"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parsePanelColour(bad).has_value());
  }
}

}  // namespace
}  // namespace tsl
