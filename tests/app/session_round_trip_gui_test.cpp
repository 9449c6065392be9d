// The whole session through real restarts of the real program: state set the way a user sets
// it (keys, a drag, a window manager's resize), the program ended, started again and ended
// again. The file after the first end holds what was set, section by section; the restarted
// program writes back exactly that, section by section, and a third start changes nothing.
#include "app/real_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/x_desktop.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsl::test::Desktop;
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
    if (actual.contains(key)) EXPECT_EQ(actual[key], value) << key;
  }
  for (const auto& [key, value] : actual.items()) EXPECT_TRUE(expected.contains(key)) << key;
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
  // Tests run as root; the elevated-privileges warning would wait for an answer. What has no
  // key of its own (a saved filter and a colour rule made in their dialogs, tabs, a sort order
  // chosen on a column header, the Find Files fields, a sash dragged in another layout) comes
  // from a file as an earlier run left it, and must survive the restarts as it is.
  const json seeded = json::parse(R"({
    "version": 1, "warnElevated": false,
    "filters": [{"id": 4, "name": "Texts", "rules": [{"name": "texts", "enabled": true,
      "action": "include", "rules": [{"kind": "name", "mask": "*.txt"}]}]}],
    "colours": [{"name": "logs", "enabled": true, "action": "recolour", "colour": "#C04000",
      "rules": [{"kind": "name", "mask": "*.log"}]}],
    "findFiles": {"nameMatch": "*.cpp", "textInclude": "restore", "typeDir": false},
    "splittersByLayout": {"4Q": [0.3, 0.6, 0.5]},
    "layout": "2LR", "active": 0,
    "panels": [
      {"source": "local", "path": "HOME/alpha", "presentation": "list", "sort": "size",
       "ascending": false, "activeTab": -1,
       "tabs": [{"name": "Texts", "path": "HOME/alpha", "filter": 4},
                {"name": "Gamma", "path": "HOME/gamma"}]},
      {"source": "local", "path": "HOME", "presentation": "list"}]
  })");
  std::string seedText = seeded.dump();
  for (std::size_t at; (at = seedText.find("HOME")) != std::string::npos;) {
    seedText.replace(at, 4, home.string());
  }
  std::ofstream(session) << seedText;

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
    ASSERT_TRUE(desktop.ping(window));

    // In two panels side by side: the second panel active, a wider left panel (the sash
    // dragged to a third of the width), the first panel in beta through Change Directory.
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
    ASSERT_TRUE(desktop.ping(window));
    ASSERT_TRUE(desktop.ping(window));
    ASSERT_TRUE(desktop.press({XK_Alt_L, XK_t}));
    ASSERT_TRUE(desktop.ping(window));

    // Three panels, the left one wide, with the third active and showing icons.
    ASSERT_TRUE(desktop.press({XK_Control_L, XK_Shift_L, XK_3}));
    // The switch gives the focus back to the active panel through a queued call, which runs
    // once the program has gone idle after the key: a second answer comes only after that.
    ASSERT_TRUE(desktop.ping(window));
    ASSERT_TRUE(desktop.ping(window));
    ASSERT_TRUE(desktop.press({XK_Alt_L, XK_3}));
    ASSERT_TRUE(desktop.ping(window));
    ASSERT_TRUE(desktop.ping(window));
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
  ASSERT_EQ(afterFirst["panels"].size(), 3u);
  EXPECT_EQ(afterFirst["panels"][0]["path"], (home / "beta").string());
  // The tree was set on the second panel of the two-panel layout, which the three-panel
  // layout does not show: it is kept with its slot.
  int trees = 0;
  for (const auto& [slot, snapshot] : afterFirst["panelSlots"].items()) {
    trees += snapshot["presentation"] == "tree" ? 1 : 0;
  }
  EXPECT_EQ(trees, 1) << afterFirst["panelSlots"];
  EXPECT_EQ(afterFirst["panels"][2]["presentation"], "icons");
  EXPECT_EQ(afterFirst["fontDelta"], 1);
  ASSERT_FALSE(afterFirst["changeDirHistory"].empty());
  // The history keeps the text as the field showed it, the home directory as "~".
  EXPECT_EQ(afterFirst["changeDirHistory"].back(), "~/beta");
  ASSERT_FALSE(afterFirst["makeDirHistory"].empty());
  EXPECT_EQ(afterFirst["warnElevated"], false);
  // What came from the file is still there.
  EXPECT_EQ(afterFirst["splittersByLayout"]["4Q"], seeded["splittersByLayout"]["4Q"]);
  ASSERT_EQ(afterFirst["filters"].size(), 1u);
  EXPECT_EQ(afterFirst["filters"][0]["name"], "Texts");
  EXPECT_EQ(afterFirst["filters"][0]["id"], 4);
  ASSERT_EQ(afterFirst["colours"].size(), 1u);
  EXPECT_EQ(afterFirst["colours"][0]["colour"], "#C04000");
  EXPECT_EQ(afterFirst["findFiles"]["nameMatch"], "*.cpp");
  EXPECT_EQ(afterFirst["findFiles"]["typeDir"], false);
  EXPECT_EQ(afterFirst["panels"][0]["sort"], "size");
  EXPECT_EQ(afterFirst["panels"][0]["ascending"], false);
  ASSERT_EQ(afterFirst["panels"][0]["tabs"].size(), 2u);
  EXPECT_EQ(afterFirst["panels"][0]["tabs"][0]["filter"], 4);

  // The restarted program shows it all again: with the file gone while it runs, its end
  // writes everything it holds, not only what it changed.
  {
    Program second(fs::path(logs.path()) / "second.log");
    ASSERT_TRUE(second.waitForLog(tsl::test::kFirstListingPainted)) << second.log();
    const Window window = desktop.windowOf(second.pid());
    ASSERT_NE(window, 0u);
    EXPECT_EQ(desktop.size(window).first, 1100);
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
