// Find Files in the real program, driven through the X server as a user does it: Ctrl+Shift+F,
// a name pattern typed, Enter; the hits shown in the panel are marked and copied with F5 into
// the folder the other panel shows, where they can be counted against what find names; the
// dialog then comes back for the other panel's folder.
#include "app/real_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The last components of what `find root -name pattern` prints.
std::set<std::string> namesFindPrints(const fs::path& root, const std::string& pattern) {
  std::set<std::string> names;
  const std::string command =
      "find '" + root.string() + "' -mindepth 1 -name '" + pattern + "' -printf '%f\\n'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return names;
  std::string line;
  for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
    if (c == '\n') {
      names.insert(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  ::pclose(pipe);
  return names;
}

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

TEST(FindFilesProgram, CtrlShiftFTypedPatternEnterThenMarkAllAndF5) {
  tsl::test::TempDir logs;
  const fs::path base = fs::path(std::getenv("HOME")) / "find-files-program";
  fs::remove_all(base);
  const fs::path src = base / "src";
  const fs::path dst = base / "dst";
  writeFile(src / "top.txt", "top");
  writeFile(src / "readme.md", "not this one");
  writeFile(src / "alpha/one.txt", "one");
  writeFile(src / "alpha/deeper/two.txt", "two");
  writeFile(src / "beta/three.txt", "three");
  writeFile(src / "beta/four.log", "not this one");
  fs::create_directories(dst);
  const std::set<std::string> expected = namesFindPrints(src, "*.txt");
  ASSERT_EQ(expected.size(), 4u);

  // Both panels in the list presentation, which a fresh session's panels have.
  tsl::test::ProgramOnFolders app(logs, src, dst, {{"layout", "2LR"}});
  ASSERT_TRUE(app.start()) << "no X server with the XTEST extension, or no main window\n"
                           << app.program->log();

  const Window dialog = app.opens(app.main, {{XK_Control_L, XK_Shift_L, XK_f}});
  ASSERT_NE(dialog, 0u) << app.program->log();
  ASSERT_TRUE(app.type(dialog, "*.txt"));
  ASSERT_TRUE(app.closes(dialog, {{XK_Return}})) << app.program->log();
  ASSERT_TRUE(app.desktop.onlyWindowLeft(app.program->pid(), app.main));
  ASSERT_TRUE(app.program->waitForLog("search finished: 4 matches")) << app.program->log();

  // Every hit marked (nothing was, so inverting marks them all), then copied to the other side.
  const Window copyDialog = app.opens(app.main, {{XK_KP_Multiply}, {XK_F5}});
  ASSERT_NE(copyDialog, 0u) << app.program->log();
  ASSERT_TRUE(app.closes(copyDialog, {{XK_Return}})) << app.program->log();
  ASSERT_TRUE(tsl::test::pollFor([&] { return namesIn(dst).size() >= expected.size(); }))
      << app.program->log();
  EXPECT_EQ(namesIn(dst), expected);
  EXPECT_EQ(tsl::test::readFile((dst / "two.txt").string()), "two");

  // The dialog the search was started from comes back for the other panel's folder.
  const Window again = app.opens(app.main, {{XK_Tab}, {XK_Control_L, XK_Shift_L, XK_f}});
  ASSERT_NE(again, 0u) << app.program->log();
  EXPECT_NE(app.title(again).find("find-files-program/dst"), std::string::npos) << app.title(again);
  ASSERT_TRUE(app.closes(again, {{XK_Escape}})) << app.program->log();
  ASSERT_TRUE(app.desktop.onlyWindowLeft(app.program->pid(), app.main));

  EXPECT_TRUE(app.endsCleanly());
  fs::remove_all(base);
}

}  // namespace
