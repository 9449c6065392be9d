// The real program, keys only: once the overwrite question of a copy is answered, the keyboard is
// the progress box's again, so Esc there cancels the copy instead of reaching the main window
// behind it (where it would clear the marks while the copy went on).
#include "app/real_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 20000;

class ProgressKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(left);
    fs::create_directories(right);
    // "a.txt" sorts first, so the copy asks about it before it has the rest to do.
    std::ofstream(left / "a.txt") << "new";
    std::ofstream(right / "a.txt") << "old";
    for (int i = 0; i < kFiles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "b%05d", i);
      std::ofstream(left / name) << name;
    }
  }

  // The windows of the program that were not there before.
  std::vector<Window> newWindows(tsl::test::ProgramOnFolders& app,
                                 const std::vector<Window>& before) {
    std::vector<Window> found;
    for (Window window : app.windows())
      if (std::find(before.begin(), before.end(), window) == before.end()) found.push_back(window);
    return found;
  }

  tsl::test::TempDir scratch;
  const fs::path left = fs::path(scratch.path()) / "left";
  const fs::path right = fs::path(scratch.path()) / "right";
};

TEST_F(ProgressKeys, AfterTheOverwriteQuestionEscInTheProgressBoxCancelsTheCopy) {
  tsl::test::ProgramOnFolders app(scratch, left, right, {{"layout", "2LR"}});
  ASSERT_TRUE(app.start()) << "no X server with the XTEST extension, or no main window\n"
                           << app.program->log();
  // "*" marks every entry; F5 and Enter copy them all to the right.
  ASSERT_TRUE(app.type(app.main, "*"));
  const Window copy = app.opens(app.main, {{XK_F5}});
  ASSERT_NE(copy, 0u) << app.program->log();
  const std::vector<Window> before = app.windows();
  ASSERT_TRUE(app.closes(copy, {{XK_Return}})) << app.program->log();

  // The question comes up in a box titled with the program's name, as every message box is.
  Window question = 0;
  ASSERT_TRUE(tsl::test::pollFor([&] {
    for (Window window : newWindows(app, before))
      if (app.title(window) == "Tessaline") question = window;
    return question != 0;
  })) << app.program->log();
  // A window manager gives a new box the keyboard.
  app.handOver(question);
  ASSERT_TRUE(app.closes(question, {{XK_Return}})) << app.program->log();
  // And back to the window it belongs to once it closes: the main window.
  app.handOver(app.main);

  Window progress = 0;
  ASSERT_TRUE(tsl::test::pollFor([&] {
    for (Window window : newWindows(app, before))
      if (window != question) progress = window;
    return progress != 0;
  })) << app.program->log();
  ASSERT_TRUE(app.hasKeyboard(progress)) << app.program->log();
  ASSERT_TRUE(app.keys(progress, {{XK_Escape}})) << app.program->log();
  ASSERT_TRUE(
      app.program->waitForLog("operation finished: Copying files", std::chrono::seconds(120)))
      << app.program->log();
  const std::string log = app.program->log();
  EXPECT_NE(log.find("Cancelled before finishing."), std::string::npos) << log;
  int copied = 0;
  for (const auto& entry : fs::directory_iterator(right))
    copied += entry.path().filename() != "a.txt";
  EXPECT_LT(copied, kFiles) << "the copy went on to the end";
  EXPECT_EQ(tsl::test::readFile((right / "a.txt").string()), "new");
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
