// F1 in the real program opens the help page that comes with it through the desktop's default
// handler for web pages, and says so when no program can open it. The desktop is the test's
// own: a private XDG data tree whose only program for text/html is a small script that writes
// down the arguments it was started with.
#include "app/real_program.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/x_desktop.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::Desktop;
using tsl::test::Program;

class HelpPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only what the test lays out is the desktop: a glob that names .html files text/html (the
    // system's MIME database is in the data folders the test leaves out), and no other folder
    // where a program for web pages could be registered.
    root.writeFile("dirs/mime/globs2", "50:text/html:*.html\n");
    root.makeDir("dirs/applications");
    root.makeDir("data/applications");
    root.makeDir("config-dirs");
    ::setenv("XDG_DATA_DIRS", (root / "dirs").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "config-dirs").c_str(), 1);
    // A run as root would first ask about elevated privileges.
    fs::remove_all(tsl::test::dataFolder());
    fs::create_directories(tsl::test::dataFolder());
    std::ofstream(tsl::test::dataFolder() / "session.json")
        << R"({"version": 1, "warnElevated": false})";
  }

  // Registers the recording script as the program for web pages. It writes one argument a line,
  // into a file that appears whole.
  void registerRecordingBrowser() {
    const std::string script =
        root.writeFile("record-arguments",
                       "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >\"" +
                           recordPart() + "\"\nmv \"" + recordPart() + "\" \"" + record() + "\"\n");
    ::chmod(script.c_str(), 0755);
    root.writeFile("data/applications/tsl-recording-browser.desktop",
                   "[Desktop Entry]\nType=Application\nName=Recording browser\nExec=" + script +
                       " %f\nMimeType=text/html;\n");
    // The desktop finds programs by type through the cache update-desktop-database writes.
    root.writeFile("data/applications/mimeinfo.cache",
                   "[MIME Cache]\ntext/html=tsl-recording-browser.desktop;\n");
  }

  std::string record() const { return root / "arguments"; }
  std::string recordPart() const { return root / "arguments.part"; }

  // Starts the program and presses F1 in its main window; the window, or 0.
  Window pressF1(Program& program) {
    if (!desktop.usable()) return 0;
    if (!program.waitForLog(tsl::test::kFirstListingPainted)) return 0;
    const Window window = desktop.windowOf(program.pid());
    if (window == 0) return 0;
    desktop.focus(window);
    if (!desktop.press({XK_F1}) || !desktop.ping(window)) return 0;
    return window;
  }

  tsl::test::SavedEnv saved{"XDG_DATA_DIRS", "XDG_DATA_HOME", "XDG_CONFIG_DIRS"};
  tsl::test::TempDir root;
  tsl::test::TempDir logs;
  Desktop desktop;
};

TEST_F(HelpPageTest, F1OpensTheInstalledPageWithTheDefaultHandler) {
  registerRecordingBrowser();
  Program program(fs::path(logs.path()) / "program.log");
  ASSERT_TRUE(desktop.usable()) << "no X server with the XTEST extension";
  ASSERT_NE(pressF1(program), 0u) << program.log();

  ASSERT_TRUE(tsl::test::pollFor([&] { return fs::exists(record()); })) << program.log();
  const std::string arguments = tsl::test::readFile(record());
  const fs::path page = arguments.substr(0, arguments.find('\n'));
  EXPECT_EQ(arguments, page.string() + "\n") << "one argument, the page";
  EXPECT_EQ(fs::weakly_canonical(page),
            fs::canonical(tsl::test::programPath().parent_path().parent_path() / "share" /
                          "tessaline" / "help.html"));
  const std::string text = tsl::test::readFile(page.string());
  for (const char* named : {"<title>Tessaline Help</title>", "F5", "Ctrl+Shift+7", "Backspace"})
    EXPECT_NE(text.find(named), std::string::npos) << named;
  // Nothing stands between the user and the page.
  EXPECT_FALSE(program.logHas("the help page was not opened")) << program.log();
}

TEST_F(HelpPageTest, WithoutAProgramForWebPagesAMessageSaysSo) {
  Program program(fs::path(logs.path()) / "program.log");
  ASSERT_TRUE(desktop.usable()) << "no X server with the XTEST extension";
  const Window window = pressF1(program);
  ASSERT_NE(window, 0u) << program.log();

  const Window message = desktop.otherWindowOf(program.pid(), window);
  ASSERT_NE(message, 0u) << "no message over the window\n" << program.log();
  // The message's text, as the debug log repeats it: the page and what stopped it.
  EXPECT_TRUE(program.logHas("the help page was not opened: The help page ")) << program.log();
  EXPECT_TRUE(program.logHas("share/tessaline/help.html could not be opened")) << program.log();
  desktop.focus(message);
  ASSERT_TRUE(desktop.press({XK_Return}));
  EXPECT_TRUE(desktop.onlyWindowLeft(program.pid(), window));
  EXPECT_FALSE(fs::exists(record()));
}

}  // namespace
