// Two real program processes share one data folder: each changes something else through its
// own window's keys, both end on SIGTERM one after the other or at once, and session.json keeps
// both instances' changes (the later one deciding a value both changed); the next start
// restores what they left.
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/x_desktop.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsl::test::Program;

json readJson(const fs::path& path) {
  return json::parse(tsl::test::readFile(path.string()), nullptr, /*allow_exceptions=*/false);
}

::testing::AssertionResult endsCleanlyOnSigterm(Program& program) {
  program.signal(SIGTERM);
  const int status = program.wait(std::chrono::seconds(20));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return ::testing::AssertionFailure() << "status " << status << "\n" << program.log();
  return ::testing::AssertionSuccess();
}

// Each case starts from an empty data folder: the folder is the process's, not the case's.
void clearDataFolder() {
  fs::remove_all(tsl::test::dataFolder());
  fs::create_directories(tsl::test::dataFolder());
}

// The file a previous run leaves: a save changes only what its instance changed since it read
// the file, so starting from a bare file would let the later writer decide every key. Made
// once by the program itself and shared by the cases; empty when that run failed.
const std::string& completeSession(const fs::path& logs) {
  static const std::string text = [&logs]() -> std::string {
    clearDataFolder();
    const fs::path session = tsl::test::dataFolder() / "session.json";
    // Tests run as root; the elevated-privileges warning would wait for an answer. A key this
    // version never writes must survive every save.
    std::ofstream(session)
        << R"({"version": 1, "warnElevated": false, "laterVersionKey": [1, "a"]})";
    Program seed(logs / "seed.log");
    if (!seed.waitForLog(tsl::test::kFirstListingPainted) || !endsCleanlyOnSigterm(seed)) {
      ADD_FAILURE() << seed.log();
      return {};
    }
    return tsl::test::readFile(session.string());
  }();
  return text;
}

// The instance that shows icons and zooms in is "icons"; the one that moves to the next panel
// and zooms out is "next". They end one after the other, or together as a desktop logout ends
// them.
enum class Closing { IconsFirst, NextFirst, BothAtOnce };

class TwoInstances : public ::testing::TestWithParam<Closing> {};

TEST_P(TwoInstances, ShareOneSessionFileWithoutLosingEachOthersChanges) {
  const Closing closing = GetParam();
  tsl::test::TempDir logs;
  const std::string& complete = completeSession(logs.path());
  const json seeded = json::parse(complete, nullptr, /*allow_exceptions=*/false);
  ASSERT_TRUE(seeded.is_object());
  ASSERT_EQ(seeded.value("fontDelta", 99), 0);
  ASSERT_EQ(seeded.value("active", 99), 0);
  ASSERT_EQ(seeded["panels"][0].value("presentation", ""), "list");
  clearDataFolder();
  const fs::path session = tsl::test::dataFolder() / "session.json";
  std::ofstream(session) << complete;

  tsl::test::XDesktop desktop;
  ASSERT_TRUE(desktop.usable()) << "no X server with the XTEST extension";
  Program icons(fs::path(logs.path()) / "icons.log");
  Program next(fs::path(logs.path()) / "next.log");
  ASSERT_TRUE(icons.waitForLog(tsl::test::kFirstListingPainted)) << icons.log();
  ASSERT_TRUE(next.waitForLog(tsl::test::kFirstListingPainted)) << next.log();
  EXPECT_EQ(tsl::test::markerCount(), 2);
  const Window iconsWindow = desktop.newWindowOf(icons.pid());
  const Window nextWindow = desktop.newWindowOf(next.pid());
  ASSERT_NE(iconsWindow, 0u);
  ASSERT_NE(nextWindow, 0u);

  desktop.focus(iconsWindow);
  // A presentation change gives the focus back to the panel through a queued call, and a key
  // that arrives before it has no control to go to: the presentation key comes last.
  ASSERT_TRUE(desktop.press({XK_Control_L, XK_equal}));  // zoom in
  ASSERT_TRUE(desktop.press({XK_Alt_L, XK_i}));          // the active panel shows icons
  ASSERT_TRUE(desktop.ping(iconsWindow));
  desktop.focus(nextWindow);
  ASSERT_TRUE(desktop.press({XK_Control_L, XK_minus}));  // zoom out
  ASSERT_TRUE(desktop.press({XK_Tab}));  // the second panel becomes active, likewise last
  ASSERT_TRUE(desktop.ping(nextWindow));

  if (closing == Closing::BothAtOnce) {
    icons.signal(SIGTERM);
    ASSERT_TRUE(endsCleanlyOnSigterm(next));
    ASSERT_TRUE(endsCleanlyOnSigterm(icons));
  } else {
    const bool iconsFirst = closing == Closing::IconsFirst;
    ASSERT_TRUE(endsCleanlyOnSigterm(iconsFirst ? icons : next));
    const json afterFirst = readJson(session);
    ASSERT_TRUE(afterFirst.is_object());
    EXPECT_EQ(afterFirst["panels"][0]["presentation"], iconsFirst ? "icons" : "list");
    EXPECT_EQ(afterFirst["fontDelta"], iconsFirst ? 1 : -1);
    EXPECT_EQ(afterFirst["active"], iconsFirst ? 0 : 1);
    ASSERT_TRUE(endsCleanlyOnSigterm(iconsFirst ? next : icons));
  }
  const json merged = readJson(session);
  ASSERT_TRUE(merged.is_object()) << tsl::test::readFile(session.string());
  // Each instance's own change is kept; the value both changed is the later writer's.
  EXPECT_EQ(merged["panels"][0]["presentation"], "icons");
  EXPECT_EQ(merged["active"], 1);
  switch (closing) {
    case Closing::IconsFirst:
      EXPECT_EQ(merged["fontDelta"], -1);
      break;
    case Closing::NextFirst:
      EXPECT_EQ(merged["fontDelta"], 1);
      break;
    case Closing::BothAtOnce:
      EXPECT_TRUE(merged["fontDelta"] == 1 || merged["fontDelta"] == -1) << merged["fontDelta"];
      break;
  }
  // Nothing else moved: every other key is still what the complete file held.
  json othersSeeded = seeded;
  json othersMerged = merged;
  for (const char* key : {"panels", "panelSlots", "active", "activeByLayout", "fontDelta"}) {
    othersSeeded.erase(key);
    othersMerged.erase(key);
  }
  EXPECT_EQ(othersMerged, othersSeeded);
  EXPECT_EQ(merged["laterVersionKey"], json::parse(R"([1, "a"])"));
  EXPECT_EQ(merged["warnElevated"], false);
  struct stat st {};
  ASSERT_EQ(::stat(session.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(tsl::test::markerCount(), 0);
  // Neither start took the other's live marker for a crashed run.
  EXPECT_FALSE(icons.logHas(tsl::test::kUncleanExitNotice)) << icons.log();
  EXPECT_FALSE(next.logHas(tsl::test::kUncleanExitNotice)) << next.log();

  // The next start restores the merged state: closing it unchanged leaves every value as it
  // was, where a value it failed to restore would be written back as its default.
  {
    Program again(fs::path(logs.path()) / "again.log");
    ASSERT_TRUE(again.waitForLog(tsl::test::kFirstListingPainted)) << again.log();
    EXPECT_FALSE(again.logHas(tsl::test::kUncleanExitNotice)) << again.log();
    ASSERT_TRUE(endsCleanlyOnSigterm(again));
  }
  const json restored = readJson(session);
  ASSERT_TRUE(restored.is_object());
  EXPECT_EQ(restored, merged);
}

INSTANTIATE_TEST_SUITE_P(Closing, TwoInstances,
                         ::testing::Values(Closing::IconsFirst, Closing::NextFirst,
                                           Closing::BothAtOnce),
                         [](const ::testing::TestParamInfo<Closing>& info) {
                           switch (info.param) {
                             case Closing::IconsFirst:
                               return "IconsInstanceFirst";
                             case Closing::NextFirst:
                               return "IconsInstanceLast";
                             case Closing::BothAtOnce:
                               return "BothAtOnce";
                           }
                           return "";
                         });

}  // namespace
