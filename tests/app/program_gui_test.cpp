// The real program as a child process on the test's X server, with the test's private data
// folder: it starts in the home directory, ends cleanly on SIGTERM (saving the session and
// removing its running marker), and after being killed the next start tells the user once.
#include "app/real_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tsl::test::dataFolder;
using tsl::test::hasMarker;
using tsl::test::Program;

constexpr const char* kPainted = tsl::test::kFirstListingPainted;
constexpr const char* kNotice = tsl::test::kUncleanExitNotice;
constexpr const char* kStarted = tsl::test::kStartupFinished;

TEST(Program, StartsCleanlyEndsOnSigtermAndWarnsOnceAfterBeingKilled) {
  tsl::test::TempDir logs;
  const fs::path session = dataFolder() / "session.json";
  fs::create_directories(dataFolder());
  // Tests run as root; the elevated-privileges warning would wait for an answer.
  std::ofstream(session) << R"({"version": 1, "warnElevated": false})";

  {
    Program first(fs::path(logs.path()) / "first.log");
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(first.waitForLog(kPainted)) << first.log();
    EXPECT_TRUE(hasMarker());
    first.signal(SIGTERM);
    const int status = first.wait(std::chrono::seconds(20));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(first.logHas(kNotice)) << first.log();
    EXPECT_FALSE(hasMarker());
    // It opened in the home directory, and saved so on the way out.
    const auto saved = nlohmann::json::parse(tsl::test::readFile(session.string()));
    ASSERT_TRUE(saved["panels"].is_array());
    ASSERT_FALSE(saved["panels"].empty());
    EXPECT_EQ(saved["panels"][0]["path"], std::getenv("HOME"));
    EXPECT_EQ(saved["warnElevated"], false);
  }
  {
    Program killed(fs::path(logs.path()) / "killed.log");
    ASSERT_TRUE(killed.waitForLog(kPainted)) << killed.log();
    killed.signal(SIGKILL);
    killed.wait(std::chrono::seconds(20));
    EXPECT_TRUE(hasMarker());
  }
  {
    Program after(fs::path(logs.path()) / "after.log");
    ASSERT_TRUE(after.waitForLog(kNotice)) << after.log();
    after.signal(SIGTERM);
    const int status = after.wait(std::chrono::seconds(20));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(hasMarker());
  }
  {
    Program again(fs::path(logs.path()) / "again.log");
    // The notices are queued before the line that ends the start-up.
    ASSERT_TRUE(again.waitForLog(kStarted)) << again.log();
    EXPECT_FALSE(again.logHas(kNotice)) << again.log();
    again.signal(SIGTERM);
    EXPECT_EQ(again.wait(std::chrono::seconds(20)), 0);
  }
}

// A settings file nested 100,000 levels deep: its document once exhausted the stack while it
// was written back, at every start. Now the program starts with its defaults, keeps the file's
// bytes beside it, says so once, and writes a fresh file on the way out. As root the
// elevated-privileges warning that the defaults bring opens over the notice: SIGTERM then
// answers both message boxes before the window closes, and the program ends cleanly.
TEST(Program, StartsWithDefaultsFromAnUnreadableSettingsFileAndKeepsItsCopy) {
  tsl::test::TempDir logs;
  const fs::path session = dataFolder() / "session.json";
  fs::create_directories(dataFolder());
  const std::string deep = R"({"warnElevated": false, "a": )" + std::string(100000, '[') +
                           std::string(100000, ']') + "}";
  std::ofstream(session) << deep;
  const auto copies = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dataFolder())) {
      if (entry.path().filename().string().rfind("session.json.broken-", 0) == 0) {
        found.push_back(entry.path());
      }
    }
    return found;
  };

  Program program(fs::path(logs.path()) / "deep.log");
  ASSERT_TRUE(program.waitForLog("unreadable settings: the notice is shown")) << program.log();
  if (::geteuid() == 0) {
    ASSERT_TRUE(program.waitForLog("elevated privileges: the warning is shown")) << program.log();
  }
  const std::vector<fs::path> kept = copies();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(tsl::test::readFile(kept[0].string()), deep);
  EXPECT_TRUE(program.logHas("was kept as " + kept[0].string())) << program.log();
  program.signal(SIGTERM);
  const int status = program.wait(std::chrono::seconds(60));
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << program.log();
  EXPECT_EQ(WEXITSTATUS(status), 0) << program.log();
  EXPECT_FALSE(hasMarker());
  const auto saved = nlohmann::json::parse(tsl::test::readFile(session.string()));
  EXPECT_TRUE(saved["panels"].is_array());
  EXPECT_EQ(copies().size(), 1u);
  for (const fs::path& copy : copies()) fs::remove(copy);
  fs::remove(session);
}

// The start loads what the first window needs and no more: neither the web view with WebKit
// (linked only by what shows web pages) nor the OpenGL driver, which the toolkit would load
// only to pick a visual nothing here draws with.
TEST(Program, StartsWithoutTheWebViewOrTheOpenGlDriver) {
  tsl::test::TempDir logs;
  fs::create_directories(dataFolder());
  std::ofstream(dataFolder() / "session.json") << R"({"version": 1, "warnElevated": false})";

  Program program(fs::path(logs.path()) / "maps.log");
  ASSERT_TRUE(program.waitForLog(kPainted)) << program.log();
  const std::string maps = tsl::test::readFile("/proc/" + std::to_string(program.pid()) + "/maps");
  ASSERT_FALSE(maps.empty());
  for (const char* library :
       {"libwx_gtk3u_webview", "libwebkit2gtk", "libjavascriptcoregtk", "libGL.so", "libGLX"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded at start";
  }
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(std::chrono::seconds(20)), 0);
}

}  // namespace
