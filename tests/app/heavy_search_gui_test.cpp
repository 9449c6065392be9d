// Find Files over a tree large enough that the results panel takes many batches of hits, driven
// in the real program with keys as a user sends them: the hits must all arrive, the window must
// answer, and the GUI thread must not pay for the search's work.
#include "app/gui_thread_meter.h"
#include "app/real_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::GuiThreadMeter;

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

  // Both panels in the list presentation, which a fresh session's panels have.
  tsl::test::ProgramOnFolders app(scratch, tree, other, {{"layout", "2LR"}});
  ASSERT_TRUE(app.start()) << "no X server with the XTEST extension, or no main window\n"
                           << app.program->log();

  const Window dialog = app.opens(app.main, {{XK_Control_L, XK_Shift_L, XK_f}});
  ASSERT_NE(dialog, 0u) << app.program->log();
  ASSERT_TRUE(app.type(dialog, "*.txt"));
  GuiThreadMeter meter(*app.program);
  ASSERT_TRUE(app.closes(dialog, {{XK_Return}})) << app.program->log();
  ASSERT_TRUE(app.program->waitForLog("search finished: " + std::to_string(expected) + " matches",
                                      std::chrono::seconds(120)))
      << app.program->log();
  // Generous: the sanitized build takes about 1.3 s here, most of it closing the dialog and
  // drawing; a GUI thread that takes the search's own work on itself goes far past it.
  EXPECT_TRUE(tsl::test::guiThreadWithin(meter, "Find Files, 10,000 hits", 3.0));

  ASSERT_TRUE(app.desktop.ping(app.main));
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
