// Find Files in the real program, driven through the X server as a user does it: Ctrl+Shift+F,
// a name pattern typed, Enter; the hits shown in the panel are marked and copied with F5 into
// the folder the other panel shows, where they can be counted against what find names.
#include "app/real_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/x_desktop.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsl::test::Desktop;
using tsl::test::Program;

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

  fs::remove_all(tsl::test::dataFolder());
  fs::create_directories(tsl::test::dataFolder());
  const auto place = [](const fs::path& path) {
    return json{{"source", "local"}, {"path", path.string()}, {"presentation", "list"}};
  };
  const json session = {{"version", 1},
                        {"warnElevated", false},
                        {"layout", "2LR"},
                        {"active", 0},
                        {"panels", {place(src), place(dst)}}};
  std::ofstream(tsl::test::dataFolder() / "session.json") << session.dump();

  Desktop desktop;
  ASSERT_TRUE(desktop.usable()) << "no X server with the XTEST extension";
  Program program(fs::path(logs.path()) / "program.log");
  ASSERT_TRUE(program.waitForLog(tsl::test::kFirstListingPainted)) << program.log();
  const Window main = desktop.windowOf(program.pid());
  ASSERT_NE(main, 0u);
  desktop.focus(main);

  ASSERT_TRUE(desktop.press({XK_Control_L, XK_Shift_L, XK_f}));
  const Window dialog = desktop.otherWindowOf(program.pid(), main);
  ASSERT_NE(dialog, 0u) << program.log();
  desktop.focus(dialog);
  ASSERT_TRUE(desktop.ping(dialog));
  ASSERT_TRUE(desktop.type("*.txt"));
  ASSERT_TRUE(desktop.press({XK_Return}));
  ASSERT_TRUE(desktop.onlyWindowLeft(program.pid(), main));
  ASSERT_TRUE(program.waitForLog("search finished: 4 matches")) << program.log();

  // Every hit marked (nothing was, so inverting marks them all), then copied to the other side.
  desktop.focus(main);
  ASSERT_TRUE(desktop.press({XK_KP_Multiply}));
  ASSERT_TRUE(desktop.press({XK_F5}));
  const Window copyDialog = desktop.otherWindowOf(program.pid(), main);
  ASSERT_NE(copyDialog, 0u) << program.log();
  desktop.focus(copyDialog);
  ASSERT_TRUE(desktop.ping(copyDialog));
  ASSERT_TRUE(desktop.press({XK_Return}));
  ASSERT_TRUE(tsl::test::pollFor([&] { return namesIn(dst).size() >= expected.size(); }))
      << program.log();
  EXPECT_EQ(namesIn(dst), expected);
  EXPECT_EQ(tsl::test::readFile((dst / "two.txt").string()), "two");

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(std::chrono::seconds(20)), 0) << program.log();
  fs::remove_all(base);
}

}  // namespace
