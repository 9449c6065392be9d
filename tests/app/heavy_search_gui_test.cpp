// Find Files over a tree large enough that the results panel takes many batches of hits, driven
// in the real program with keys as a user sends them: the hits must all arrive, the window must
// answer, and the GUI thread must not pay for the search's work.
#include "app/gui_thread_meter.h"
#include "app/real_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/x_desktop.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsl::test::Desktop;
using tsl::test::GuiThreadMeter;
using tsl::test::Program;

// 100 folders of 200 files, one in two named *.txt: 20,100 entries and 10,000 hits, their
// folders in reverse order of creation so that the walk does not meet them sorted.
int makeTree(const fs::path& root) {
  static const char* const kExtensions[] = {"c", "h", "dat", "C", "H"};
  int hits = 0;
  for (int d = 99; d >= 0; --d) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "%s%02d", d % 2 ? "Sub" : "sub", d);
    fs::create_directories(root / folder);
    for (int f = 0; f < 200; ++f) {
      char name[48];
      const bool hit = (f + d) % 2 == 0;
      std::snprintf(name, sizeof name, "%s%03d.%s", f % 3 ? "file" : "File", 199 - f,
                    hit ? "txt" : kExtensions[f % 5]);
      std::ofstream(root / folder / name) << f;
      hits += hit;
    }
  }
  return hits;
}

TEST(HeavySearchProgram, FindFilesByNameWithTenThousandHitsKeepsTheGuiThreadLight) {
  tsl::test::TempDir scratch;
  const fs::path tree = fs::path(scratch.path()) / "tree";
  const fs::path other = fs::path(scratch.path()) / "other";
  fs::create_directories(other);
  const int expected = makeTree(tree);
  ASSERT_EQ(expected, 10000);

  fs::remove_all(tsl::test::dataFolder());
  fs::create_directories(tsl::test::dataFolder());
  const auto place = [](const fs::path& path) {
    return json{{"source", "local"}, {"path", path.string()}, {"presentation", "list"}};
  };
  const json session = {{"version", 1},
                        {"warnElevated", false},
                        {"layout", "2LR"},
                        {"active", 0},
                        {"panels", {place(tree), place(other)}}};
  std::ofstream(tsl::test::dataFolder() / "session.json") << session.dump();

  Desktop desktop;
  ASSERT_TRUE(desktop.usable()) << "no X server with the XTEST extension";
  Program program(fs::path(scratch.path()) / "program.log");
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
  GuiThreadMeter meter(program);
  ASSERT_TRUE(desktop.press({XK_Return}));
  ASSERT_TRUE(program.waitForLog("search finished: " + std::to_string(expected) + " matches",
                                 std::chrono::seconds(120)))
      << program.log();
  const auto load = meter.untilIdle();
  ASSERT_TRUE(load) << "the GUI thread did not settle";
  std::printf("GUI thread: %.2f s of CPU, longest busy stretch %.0f ms\n", load->cpuSeconds,
              load->longestBusyMs);
  // Generous: the sanitized build takes about 1.3 s here, most of it closing the dialog and
  // drawing; a GUI thread that takes the search's own work on itself goes far past it.
  EXPECT_LT(load->cpuSeconds, 3.0);

  ASSERT_TRUE(desktop.ping(main));
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(std::chrono::seconds(20)), 0) << program.log();
}

}  // namespace
