// The whole session through real restarts of the real program: state set the way a user sets
// it (keys, clicks, a sash dragged, dialogs filled in, a window manager's resize), the program
// ended, started again and ended again. The file after the first end holds what was set,
// section by section; the restarted program writes back exactly that, section by section, and a
// third start changes nothing. Every click aims where the program says the control lies, so the
// case holds whatever fonts lay the windows out.
#include "app/program_places.h"
#include "app/real_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/x_desktop.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsl::test::Desktop;
using tsl::test::Place;
using tsl::test::Program;

json roundTripJson(const fs::path& path) {
  return json::parse(tsl::test::readFile(path.string()), nullptr, /*allow_exceptions=*/false);
}

::testing::AssertionResult roundTripEnds(Program& program) {
  program.signal(SIGTERM);
  const int status = program.wait(std::chrono::seconds(20));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return ::testing::AssertionFailure() << "status " << status << "\n" << program.log();
  return ::testing::AssertionSuccess();
}

// Opens a dialog with a key, types text into it and confirms it with Enter; the main window
// has the keyboard again afterwards.
::testing::AssertionResult answerDialog(Desktop& desktop, Program& program, Window window,
                                        std::initializer_list<KeySym> key,
                                        const std::string& text) {
  if (!desktop.press(key)) return ::testing::AssertionFailure() << "no such key";
  const Window dialog = desktop.otherWindowOf(program.pid(), window);
  if (dialog == 0) return ::testing::AssertionFailure() << "no dialog\n" << program.log();
  desktop.focus(dialog);
  if (!desktop.type(text) || !desktop.press({XK_Return}))
    return ::testing::AssertionFailure() << "could not type " << text;
  if (!desktop.onlyWindowLeft(program.pid(), window))
    return ::testing::AssertionFailure() << "the dialog stayed after " << text;
  desktop.focus(window);
  if (!desktop.ping(window)) return ::testing::AssertionFailure() << "no answer";
  return ::testing::AssertionSuccess();
}

// Compares two session documents key by key, so a failure names the section that drifted.
void expectSameSections(const json& expected, const json& actual) {
  ASSERT_TRUE(expected.is_object());
  ASSERT_TRUE(actual.is_object());
  for (const auto& [key, value] : expected.items()) {
    EXPECT_TRUE(actual.contains(key)) << key;
    if (actual.contains(key)) {
      EXPECT_EQ(actual[key], value) << key;
    }
  }
  for (const auto& [key, value] : actual.items()) EXPECT_TRUE(expected.contains(key)) << key;
}

// Clicks the middle of the named control of a window, where the program says it lies.
::testing::AssertionResult clickOn(Desktop& desktop, Program& program, Window window,
                                   const std::string& control) {
  const std::optional<Place> place = tsl::test::placeIn(program, window, control);
  if (!place) return ::testing::AssertionFailure() << "no place for " << control;
  const auto [x, y] = place->centre();
  desktop.click(desktop.onScreen(window, x, y));
  return ::testing::AssertionSuccess();
}

// The number of text fields the program last said the window shows.
int fieldCount(Program& program, Window window) {
  int count = 0;
  while (tsl::test::placesIn(program, window).contains("field" + std::to_string(count + 1)))
    ++count;
  return count;
}

// Waits until the program has handled what was sent to the window and then what that queued
// for idle time.
::testing::AssertionResult settled(Desktop& desktop, Window window) {
  for (int i = 0; i < 2; ++i) {
    if (!desktop.ping(window)) return ::testing::AssertionFailure() << "no answer";
  }
  return ::testing::AssertionSuccess();
}

// Waits until the window shows the same picture before and after the program has handled
// everything sent to it: its layout and painting are done.
::testing::AssertionResult still(Desktop& desktop, Window window) {
  std::vector<std::uint32_t> before = desktop.pixels(window);
  const bool stable = tsl::test::pollFor([&] {
    if (!settled(desktop, window)) return false;
    std::vector<std::uint32_t> now = desktop.pixels(window);
    const bool same = now == before;
    before = std::move(now);
    return same;
  });
  return stable ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << "the window kept changing";
}

// In an open filter editor: "Add Rule" (pressed by the caller) asks for the rule's name, then
// the rule gets one name condition with mask, and the editor is confirmed.
::testing::AssertionResult fillFilterEditor(Desktop& desktop, Program& program,
                                            std::initializer_list<Window> below, Window editor,
                                            const std::string& rule, const std::string& mask) {
  const Window prompt = desktop.newWindowOf(program.pid(), below);
  if (prompt == 0) return ::testing::AssertionFailure() << "no rule prompt\n" << program.log();
  desktop.focus(prompt);
  if (!desktop.type(rule) || !desktop.press({XK_Return}) || !desktop.gone(prompt))
    return ::testing::AssertionFailure() << "the rule prompt stayed";
  desktop.focus(editor);
  if (!settled(desktop, editor)) return ::testing::AssertionFailure() << "no answer";
  // The condition's row is built once the program has gone idle after the click: its mask
  // field is the text field that comes with it, the last of the editor's.
  const int fields = fieldCount(program, editor);
  if (auto clicked = clickOn(desktop, program, editor, "Add Condition"); !clicked) return clicked;
  if (!tsl::test::pollFor([&] { return fieldCount(program, editor) > fields; }) ||
      !settled(desktop, editor))
    return ::testing::AssertionFailure() << "no condition row\n" << program.log();
  const std::string maskField = "field" + std::to_string(fieldCount(program, editor));
  if (auto clicked = clickOn(desktop, program, editor, maskField); !clicked) return clicked;
  if (!desktop.type(mask) || !settled(desktop, editor))
    return ::testing::AssertionFailure() << "could not type " << mask;
  if (auto clicked = clickOn(desktop, program, editor, "OK"); !clicked) return clicked;
  if (!desktop.gone(editor)) return ::testing::AssertionFailure() << "the editor stayed";
  return ::testing::AssertionSuccess();
}

// Every snapshot the document holds, shown or kept with its slot.
std::vector<json> allSnapshots(const json& document) {
  std::vector<json> snapshots;
  for (const json& snapshot : document["panels"]) snapshots.push_back(snapshot);
  for (const auto& [slot, snapshot] : document["panelSlots"].items()) snapshots.push_back(snapshot);
  return snapshots;
}

TEST(SessionRoundTrip, EverythingSetComesBackAndNothingDrifts) {
  tsl::test::TempDir logs;
  const fs::path home(std::getenv("HOME"));
  fs::create_directories(home / "alpha" / "inner");
  fs::create_directories(home / "beta");
  fs::create_directories(home / "gamma");
  fs::remove_all(tsl::test::dataFolder());
  fs::create_directories(tsl::test::dataFolder());
  const fs::path session = tsl::test::dataFolder() / "session.json";
  // Tests run as root; the elevated-privileges warning would wait for an answer. No window
  // sets the Find Files fields yet: they come from a file as an earlier run left them, and
  // must survive the restarts as they are.
  const json seeded = json::parse(R"({
    "version": 1, "warnElevated": false,
    "findFiles": {"nameMatch": "*.cpp", "nameExclude": "", "textInclude": "restore",
      "textExclude": "", "archInclude": "", "archExclude": "", "dateFrom": "2024-01-01",
      "dateTo": "", "sizeMin": "", "sizeMax": "10M", "perms": "", "typeFile": true,
      "typeDir": false, "typeArchive": true, "advanced": true, "archiveContent": false}
  })");
  std::ofstream(session) << seeded.dump();

  Desktop desktop;
  ASSERT_TRUE(desktop.usable()) << "no X server with the XTEST extension";
  {
    Program first(fs::path(logs.path()) / "first.log");
    ASSERT_TRUE(first.waitForLog(tsl::test::kFirstListingPainted)) << first.log();
    const Window window = desktop.windowOf(first.pid());
    ASSERT_NE(window, 0u);
    desktop.focus(window);

    // The window manager gives the window the size the user dragged it to.
    desktop.resize(window, 1100, 720);
    ASSERT_TRUE(tsl::test::pollFor([&] { return desktop.size(window).first == 1100; }));
    // The places pointed at below are where they are only once the window is laid out anew.
    ASSERT_TRUE(still(desktop, window));
    const auto [width, height] = desktop.size(window);

    // A tab on the right panel for its folder with a new saved filter, made in the filter
    // editor that the tab dialog's "New…" opens.
    ASSERT_TRUE(clickOn(desktop, first, window, "panel1.add-tab"));
    {
      const Window tabDialog = desktop.newWindowOf(first.pid(), {window});
      ASSERT_NE(tabDialog, 0u) << first.log();
      desktop.focus(tabDialog);
      ASSERT_TRUE(desktop.press({XK_Control_L, XK_a}));
      ASSERT_TRUE(desktop.type("Home texts"));
      // Name, folder, filter, "New…".
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(desktop.press({XK_Tab}));
      ASSERT_TRUE(desktop.press({XK_space}));
      const Window editor = desktop.newWindowOf(first.pid(), {window, tabDialog});
      ASSERT_NE(editor, 0u) << first.log();
      desktop.focus(editor);
      // The proposed name is selected: typing replaces it. Then "Add Rule".
      ASSERT_TRUE(desktop.type("Texts"));
      ASSERT_TRUE(desktop.press({XK_Tab}));
      ASSERT_TRUE(desktop.press({XK_space}));
      ASSERT_TRUE(
          fillFilterEditor(desktop, first, {window, tabDialog, editor}, editor, "texts", "*.txt"));
      desktop.focus(tabDialog);
      ASSERT_TRUE(settled(desktop, tabDialog));
      ASSERT_TRUE(clickOn(desktop, first, tabDialog, "OK"));
      ASSERT_TRUE(desktop.gone(tabDialog));
    }
    desktop.focus(window);
    ASSERT_TRUE(still(desktop, window));

    // The left panel sorted by size, largest first: two clicks on the column's header, apart
    // in place so that they are no double click.
    const std::optional<Place> sizeTitle = tsl::test::placeIn(first, window, "panel0.Size");
    ASSERT_TRUE(sizeTitle) << first.log();
    const int titleY = sizeTitle->y + sizeTitle->height / 2;
    desktop.click(desktop.onScreen(window, sizeTitle->x + sizeTitle->width / 4, titleY));
    ASSERT_TRUE(still(desktop, window));
    desktop.click(desktop.onScreen(window, sizeTitle->x + sizeTitle->width * 3 / 4, titleY));
    ASSERT_TRUE(still(desktop, window));

    // A tab on the left panel for the folder it shows, gamma, without a filter.
    ASSERT_TRUE(desktop.press({XK_Alt_L, XK_1}));
    ASSERT_TRUE(
        answerDialog(desktop, first, window, {XK_Control_L, XK_l}, (home / "gamma").string()));
    ASSERT_TRUE(still(desktop, window));
    ASSERT_TRUE(clickOn(desktop, first, window, "panel0.add-tab"));
    {
      const Window tabDialog = desktop.newWindowOf(first.pid(), {window});
      ASSERT_NE(tabDialog, 0u) << first.log();
      desktop.focus(tabDialog);
      ASSERT_TRUE(desktop.press({XK_Control_L, XK_a}));
      ASSERT_TRUE(desktop.type("Gamma"));
      ASSERT_TRUE(settled(desktop, tabDialog));
      // Enter in the name field confirms the dialog.
      ASSERT_TRUE(desktop.press({XK_Return}));
      ASSERT_TRUE(desktop.gone(tabDialog));
    }
    desktop.focus(window);
    ASSERT_TRUE(settled(desktop, window));

    // A colour rule, from "Global Filters…" in the "Commands" menu, opened with the keys: F10
    // opens the menu bar's first menu (the left panel's), Right twice the third, "Commands".
    // Up from no item goes to its last: "Preferences…", then "Open Terminal Here" (the active
    // panel shows a local folder), then "Global Filters…".
    ASSERT_TRUE(still(desktop, window));
    for (KeySym key : {XK_F10, XK_Right, XK_Right, XK_Up, XK_Up, XK_Up, XK_Return})
      ASSERT_TRUE(desktop.press({key}));
    {
      const Window editor = desktop.newWindowOf(first.pid(), {window});
      ASSERT_NE(editor, 0u) << first.log();
      desktop.focus(editor);
      ASSERT_TRUE(settled(desktop, editor));
      ASSERT_TRUE(clickOn(desktop, first, editor, "Add Rule"));
      ASSERT_TRUE(fillFilterEditor(desktop, first, {window, editor}, editor, "logs", "*.log"));
    }
    desktop.focus(window);
    ASSERT_TRUE(settled(desktop, window));

    // The left panel a third of the width: the sash dragged from the middle of the window,
    // where two panels side by side have it.
    ASSERT_TRUE(still(desktop, window));
    desktop.drag(desktop.onScreen(window, width / 2, height / 2),
                 desktop.onScreen(window, width / 3, height / 2));
    ASSERT_TRUE(settled(desktop, window));

    // In two panels side by side: the second panel active, the first panel in beta through
    // Change Directory.
    ASSERT_TRUE(desktop.press({XK_Alt_L, XK_1}));
    ASSERT_TRUE(
        answerDialog(desktop, first, window, {XK_Control_L, XK_l}, (home / "beta").string()));
    // A new folder in beta, through Make Directory.
    ASSERT_TRUE(answerDialog(desktop, first, window, {XK_F7}, "made"));
    ASSERT_TRUE(tsl::test::pollFor([&] { return fs::is_directory(home / "beta" / "made"); }));
    // Larger text in the panels.
    ASSERT_TRUE(desktop.press({XK_Control_L, XK_equal}));
    // The second panel shows the tree and is the active one.
    ASSERT_TRUE(desktop.press({XK_Alt_L, XK_2}));
    ASSERT_TRUE(settled(desktop, window));
    ASSERT_TRUE(desktop.press({XK_Alt_L, XK_t}));
    ASSERT_TRUE(desktop.ping(window));

    // Three panels, the left one wide, with the third active and showing icons.
    ASSERT_TRUE(desktop.press({XK_Control_L, XK_Shift_L, XK_3}));
    // The switch gives the focus back to the active panel through a queued call, which runs
    // once the program has gone idle after the key: a second answer comes only after that.
    // The new panels are laid out and fed in further rounds of idle time.
    for (int round = 0; round < 3; ++round) ASSERT_TRUE(settled(desktop, window));
    ASSERT_TRUE(desktop.press({XK_Alt_L, XK_3}));
    ASSERT_TRUE(settled(desktop, window));
    ASSERT_TRUE(desktop.press({XK_Alt_L, XK_i}));
    ASSERT_TRUE(desktop.ping(window));
    ASSERT_TRUE(roundTripEnds(first));
  }

  const json afterFirst = roundTripJson(session);
  ASSERT_TRUE(afterFirst.is_object()) << tsl::test::readFile(session.string());
  // Section by section, what was set.
  EXPECT_EQ(afterFirst["window"]["w"], 1100);
  EXPECT_EQ(afterFirst["window"]["h"], 720);
  EXPECT_EQ(afterFirst["layout"], "3LW");
  EXPECT_EQ(afterFirst["active"], 2);
  EXPECT_EQ(afterFirst["activeByLayout"]["2LR"], 1);
  // The sash was dragged to a third of the width.
  ASSERT_EQ(afterFirst["splittersByLayout"]["2LR"].size(), 1u) << afterFirst["splittersByLayout"];
  EXPECT_NEAR(afterFirst["splittersByLayout"]["2LR"][0].get<double>(), 1.0 / 3, 0.05);
  ASSERT_EQ(afterFirst["panels"].size(), 3u);
  const json& left = afterFirst["panels"][0];
  EXPECT_EQ(left["path"], (home / "beta").string());
  EXPECT_EQ(left["sort"], "size");
  EXPECT_EQ(left["ascending"], false);
  EXPECT_EQ(left["tabs"], (json{{{"name", "Gamma"}, {"path", (home / "gamma").string()}}}));
  // The tree was set on the second panel of the two-panel layout, which the three-panel
  // layout does not show: it is kept with its slot, and so is its tab.
  int trees = 0;
  for (const auto& [slot, snapshot] : afterFirst["panelSlots"].items()) {
    trees += snapshot["presentation"] == "tree" ? 1 : 0;
  }
  EXPECT_EQ(trees, 1) << afterFirst["panelSlots"];
  EXPECT_EQ(afterFirst["panels"][2]["presentation"], "icons");
  // The saved filter as built in its editor, and the tab that uses it.
  ASSERT_EQ(afterFirst["filters"].size(), 1u) << afterFirst["filters"];
  const json& filter = afterFirst["filters"][0];
  EXPECT_EQ(filter["name"], "Texts");
  EXPECT_EQ(filter["rules"], json::parse(R"([{"name": "texts", "enabled": true,
      "action": "include", "rules": [{"kind": "name", "mask": "*.txt"}]}])"));
  int filteredTabs = 0;
  for (const json& snapshot : allSnapshots(afterFirst)) {
    for (const json& tab : snapshot["tabs"]) {
      if (tab.value("filter", json()) != filter["id"]) continue;
      ++filteredTabs;
      EXPECT_EQ(tab["name"], "Home texts");
      EXPECT_EQ(tab["path"], home.string());
    }
  }
  EXPECT_EQ(filteredTabs, 1) << afterFirst["panelSlots"];
  // The colour rule as built in its editor.
  ASSERT_EQ(afterFirst["colours"].size(), 1u) << afterFirst["colours"];
  EXPECT_EQ(afterFirst["colours"][0]["name"], "logs");
  EXPECT_EQ(afterFirst["colours"][0]["action"], "recolour");
  EXPECT_TRUE(afterFirst["colours"][0].contains("colour"));
  EXPECT_EQ(afterFirst["colours"][0]["rules"],
            json::parse(R"([{"kind": "name", "mask": "*.log"}])"));
  EXPECT_EQ(afterFirst["fontDelta"], 1);
  // The histories keep the texts as the fields showed them, the home directory as "~".
  ASSERT_FALSE(afterFirst["changeDirHistory"].empty());
  EXPECT_EQ(afterFirst["changeDirHistory"].back(), "~/beta");
  ASSERT_FALSE(afterFirst["makeDirHistory"].empty());
  EXPECT_EQ(afterFirst["makeDirHistory"].back(), "~/beta/made");
  EXPECT_EQ(afterFirst["warnElevated"], false);
  // What came from the file is still there.
  EXPECT_EQ(afterFirst["findFiles"], seeded["findFiles"]);

  // The restarted program shows it all again: with the file gone while it runs, its end
  // writes everything it holds, not only what it changed.
  {
    Program second(fs::path(logs.path()) / "second.log");
    ASSERT_TRUE(second.waitForLog(tsl::test::kFirstListingPainted)) << second.log();
    const Window window = desktop.windowOf(second.pid());
    ASSERT_NE(window, 0u);
    EXPECT_EQ(desktop.size(window).first, 1100);
    ASSERT_TRUE(settled(desktop, window));
    EXPECT_FALSE(second.logHas("session ignored")) << second.log();
    EXPECT_FALSE(second.logHas("session not restored")) << second.log();
    fs::remove(session);
    ASSERT_TRUE(roundTripEnds(second));
  }
  const json afterSecond = roundTripJson(session);
  expectSameSections(afterFirst, afterSecond);

  // And once more, through the usual merge: nothing moves.
  {
    Program third(fs::path(logs.path()) / "third.log");
    ASSERT_TRUE(third.waitForLog(tsl::test::kFirstListingPainted)) << third.log();
    ASSERT_TRUE(roundTripEnds(third));
  }
  EXPECT_EQ(tsl::test::readFile(session.string()), afterSecond.dump(2));
}

}  // namespace
