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

#include <unistd.h>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/x_desktop.h"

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

// After a crash an elevated start has two things to say: the unclean-exit notice first and
// alone, the elevated-privileges warning only once the notice is answered. As a plain user the
// program runs as root of a user namespace of its own, which is what elevation means to it.
TEST(Program, AfterACrashTheNoticeComesAloneAndTheElevatedWarningAfterIt) {
  tsl::test::TempDir logs;
  fs::path program = tsl::test::programPath();
  if (::geteuid() != 0) {
    if (std::system("unshare --user --map-root-user true >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "not root, and no user namespace can be made to run the program as its root";
    program = fs::path(logs.path()) / "as-root.sh";
    // Without the accessibility bus of a desktop session, whose absence costs a leak report.
    std::ofstream(program) << "#!/bin/sh\nNO_AT_BRIDGE=1 exec unshare --user --map-root-user '"
                           << tsl::test::programPath().string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  fs::remove_all(dataFolder());
  fs::create_directories(dataFolder());
  std::ofstream(dataFolder() / "session.json") << R"({"version": 1, "warnElevated": true})";
  tsl::test::Desktop desktop;
  ASSERT_TRUE(desktop.usable()) << "no X server with the XTEST extension";
  {
    Program killed(fs::path(logs.path()) / "killed.log", program);
    ASSERT_TRUE(killed.waitForLog(kPainted)) << killed.log();
    killed.signal(SIGKILL);
    killed.wait(std::chrono::seconds(20));
    ASSERT_TRUE(hasMarker());
  }
  constexpr const char* kWarning = "elevated privileges: the warning is shown";
  Program after(fs::path(logs.path()) / "after.log", program);
  ASSERT_TRUE(after.waitForLog("Tessaline did not exit cleanly: the notice is shown"))
      << after.log();
  const Window main = desktop.windowOf(after.pid());
  ASSERT_NE(main, 0u);
  const Window notice = desktop.otherWindowOf(after.pid(), main);
  ASSERT_NE(notice, 0u) << after.log();
  // Once the box answers, every call queued with it has had its turn.
  ASSERT_TRUE(desktop.ping(notice));
  EXPECT_FALSE(after.logHas(kWarning)) << "the warning opened over the notice\n" << after.log();
  desktop.focus(notice);
  ASSERT_TRUE(desktop.press({XK_Return}));
  ASSERT_TRUE(desktop.gone(notice)) << after.log();
  ASSERT_TRUE(after.waitForLog(kWarning)) << after.log();
  const Window warning = desktop.otherWindowOf(after.pid(), main);
  ASSERT_NE(warning, 0u) << after.log();
  EXPECT_NE(warning, notice);
  desktop.focus(warning);
  ASSERT_TRUE(desktop.press({XK_Return}));
  ASSERT_TRUE(desktop.gone(warning)) << after.log();
  EXPECT_TRUE(after.waitForLog(kStarted)) << after.log();
  after.signal(SIGTERM);
  EXPECT_EQ(after.wait(std::chrono::seconds(20)), 0) << after.log();
  const std::string log = after.log();
  EXPECT_EQ(log.find("did not exit cleanly: the notice is shown", log.find(kWarning)),
            std::string::npos)
      << "exactly one notice\n"
      << log;
  fs::remove_all(dataFolder());
}

// A settings file nested 100,000 levels deep: its document once exhausted the stack while it
// was written back, at every start. Now the program starts with its defaults, keeps the file's
// bytes beside it, says so once, and writes a fresh file on the way out. SIGTERM answers the
// notice (and, as root, keeps the elevated-privileges warning that the defaults bring from
// opening after it) before the window closes, and the program ends cleanly.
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
