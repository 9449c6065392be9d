// The hex viewer on inputs that once held the program, driven through the real program with
// the keys a user types, each to whatever window the program gave the keyboard: a sparse file
// above 4 GiB opens at once, End brings the scroll bar's thumb to the bottom and "/" answers,
// and a window opened on an archive member takes its keys before anything is clicked. The GUI
// thread's CPU from the keys until the program is idle stays within a generous bound.
#include "app/gui_thread_meter.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Last: it brings Xlib, whose macros (None, Bool, Status, ...) would clash with the headers
// above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::GuiThreadMeter;
using tsl::test::pollFor;

// Generous for the sanitized build: the faults this guards against cost tens of seconds.
constexpr double kCpuBound = 5.0;

const std::string kDash = "\u2014";

class HeavyHexProgram : public tsl::test::ProgramOnFolders {
 public:
  using ProgramOnFolders::ProgramOnFolders;

  // Where the vertical scroll bar's thumb is, as a fraction of the window's height from the top:
  // in the columns at the window's right edge, the middle of the run of pixels that differ from
  // the trough (the column's commonest colour).
  std::optional<double> thumbAt(Window window) {
    int width = 0;
    const std::vector<std::uint32_t> pixels = desktop.pixels(window, &width);
    if (width <= 0 || pixels.empty()) return std::nullopt;
    const int height = static_cast<int>(pixels.size()) / width;
    std::optional<double> best;
    int bestLength = 0;
    for (int x = width - 1; x >= std::max(0, width - 16); --x) {
      const auto at = [&](int y) { return pixels[static_cast<std::size_t>(y) * width + x]; };
      std::map<std::uint32_t, int> counts;
      for (int y = 0; y < height; ++y) ++counts[at(y)];
      const std::uint32_t trough =
          std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
          })->first;
      // The thumb's columns hold one run, shorter than half the bar; the view's own columns
      // beside it hold many.
      int runs = 0;
      int runStart = -1;
      int first = 0;
      int length = 0;
      for (int y = 0; y <= height; ++y) {
        const bool other = y < height && at(y) != trough;
        if (other && runStart < 0) runStart = y;
        if (!other && runStart >= 0) {
          ++runs;
          first = runStart;
          length = y - runStart;
          runStart = -1;
        }
      }
      if (runs == 1 && length < height / 2 && length > bestLength) {
        bestLength = length;
        best = (first + length / 2.0) / height;
      }
    }
    return best;
  }
};

TEST(HeavyHex, ASparseFileAboveFourGiBOpensAtOnceEndShowsItsEndAndSlashAnswers) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("bytes");
  // Holes only but for the last bytes: no disk space taken, 2^28 rows and more.
  const fs::path huge = folder / "huge.bin";
  { std::ofstream(huge, std::ios::binary); }
  fs::resize_file(huge, (std::uintmax_t{6} << 30) - 4);
  std::ofstream(huge, std::ios::binary | std::ios::app) << "TAIL";
  HeavyHexProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  GuiThreadMeter opening(*app.program);
  const Window hex = app.opens(app.main, {{XK_Down}, {XK_Alt_L, XK_F3}});
  ASSERT_NE(hex, 0u) << app.program->log();
  EXPECT_TRUE(pollFor([&] { return app.title(hex) == "Hex View " + kDash + " huge.bin"; }))
      << app.title(hex);
  EXPECT_TRUE(tsl::test::guiThreadWithin(opening, "Alt+F3", kCpuBound));

  std::optional<double> thumb;
  EXPECT_TRUE(pollFor([&] { return (thumb = app.thumbAt(hex)) && *thumb < 0.25; }))
      << "the thumb is not at the top: " << thumb.value_or(-1);
  GuiThreadMeter end(*app.program);
  ASSERT_TRUE(app.keys(hex, {{XK_End}}));
  EXPECT_TRUE(pollFor([&] { return (thumb = app.thumbAt(hex)) && *thumb > 0.75; }))
      << "the thumb is not at the bottom: " << thumb.value_or(-1);
  EXPECT_TRUE(tsl::test::guiThreadWithin(end, "End", kCpuBound));
  ASSERT_TRUE(app.keys(hex, {{XK_Home}}));
  EXPECT_TRUE(pollFor([&] { return (thumb = app.thumbAt(hex)) && *thumb < 0.25; }))
      << "the thumb is not back at the top: " << thumb.value_or(-1);

  // "/" opens the byte search at once; Esc closes it, and the next Esc the window.
  GuiThreadMeter slash(*app.program);
  const Window search = app.opens(hex, {{XK_slash}});
  ASSERT_NE(search, 0u) << app.program->log();
  EXPECT_TRUE(tsl::test::guiThreadWithin(slash, "/", kCpuBound));
  ASSERT_TRUE(app.closes(search, {{XK_Escape}}));
  ASSERT_TRUE(app.closes(hex, {{XK_Escape}}));
  ASSERT_TRUE(app.endsCleanly());
}

TEST(HeavyHex, TheWindowOfAnArchiveMemberTakesItsKeysBeforeAnythingIsClicked) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("bytes");
  const fs::path pack = files.makeDir("pack");
  std::ofstream(pack / "inner.bin", std::ios::binary) << std::string(100000, 'm');
  const std::string zip =
      "cd '" + pack.string() + "' && zip -q '" + (folder / "pack.zip").string() + "' inner.bin";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  HeavyHexProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  // The archive's listing comes in the background; until then End and Alt+F3 reach the
  // archive file itself, whose window Esc closes again.
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Return}}));
  const std::string wanted = "Hex View " + kDash + " inner.bin";
  Window hex = 0;
  ASSERT_TRUE(pollFor([&] {
    hex = app.opens(app.main, {{XK_End}, {XK_Alt_L, XK_F3}}, std::chrono::seconds(2));
    if (hex == 0) return false;
    if (pollFor([&] { return app.title(hex).rfind(wanted, 0) == 0; }, std::chrono::seconds(2)))
      return true;
    app.closes(hex, {{XK_Escape}});
    return false;
  }));
  // No click: F7 opens the search over the window that was just shown, Esc closes it, and the
  // next Esc closes the window.
  GuiThreadMeter meter(*app.program);
  const Window search = app.opens(hex, {{XK_F7}});
  ASSERT_NE(search, 0u) << app.program->log();
  ASSERT_TRUE(app.closes(search, {{XK_Escape}}));
  ASSERT_TRUE(app.closes(hex, {{XK_Escape}}));
  EXPECT_TRUE(tsl::test::guiThreadWithin(meter, "F7 and Esc", kCpuBound));
  ASSERT_TRUE(app.endsCleanly());
}

}  // namespace
