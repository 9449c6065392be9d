// The real program decodes pictures in a decoder process of its own, started at the first
// picture, not before. The decoder killed from outside while it works on a picture leaves the
// program answering its keys, and the next picture shows in the quick view. A slow picture the
// user moves away from, and a row's icon being decoded, hold no picture after them.
#include "app/real_program.h"
#include "imageio/picture_bombs.h"
#include "support/flat_png.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::pollFor;

struct ProcessStat {
  std::string name;
  int parent = 0;
};

ProcessStat processStat(int pid) {
  ProcessStat stat;
  const std::string text = tsl::test::readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return stat;
  stat.name = text.substr(open + 1, close - open - 1);
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 4 && fields >> field; ++i) {
    if (i == 3 && field == "Z") return {};
    if (i == 4) stat.parent = std::stoi(field);
  }
  return stat;
}

// The program's living decoder processes.
std::vector<int> decodersOf(int program) {
  std::vector<int> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const int pid = std::atoi(entry->d_name);
    const ProcessStat stat = processStat(pid);
    if (stat.parent == program && stat.name.rfind("tessaline-dec", 0) == 0) found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

// The processor time the process has used, in clock ticks (0 when it is gone).
long cpuTicks(int pid) {
  const std::string text = tsl::test::readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stol(field);
  return ticks;
}

// Whether the process has a descriptor of the file open.
bool holds(int pid, const fs::path& file) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    if (fs::read_symlink(entry.path(), unreadable) == file) return true;
  }
  return false;
}

// The program's decoder that has a descriptor of the file open (at work on it); 0 for none.
int holderOf(int program, const fs::path& file) {
  for (const int pid : decodersOf(program))
    if (holds(pid, file)) return pid;
  return 0;
}

// The pixels of the window that have the colour.
int pixelsOf(tsl::test::Desktop& desktop, Window window, std::uint32_t colour) {
  int count = 0;
  for (const std::uint32_t pixel : desktop.pixels(window))
    if ((pixel & 0xFFFFFF) == colour) ++count;
  return count;
}

constexpr std::uint32_t kGreen = 0x20C040;

TEST(PictureDecoderProgram,
     DecoderKilledWhileItWorksLeavesTheProgramAnsweringAndTheNextPictureShows) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("pictures");
  // 64 million pixels: the decoder is at it for a while before the picture is reduced.
  std::ofstream(folder / "a-large.png", std::ios::binary)
      << tsl::test::flatPng(8000, 8000, 0x808080);
  std::ofstream(folder / "b-green.png", std::ios::binary) << tsl::test::flatPng(240, 160, kGreen);
  tsl::test::ProgramOnFolders app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();
  ASSERT_TRUE(app.program->waitForLog(tsl::test::kStartupFinished)) << app.program->log();
  const int program = app.program->pid();
  // The start decodes no picture, so it starts no decoder.
  EXPECT_TRUE(decodersOf(program).empty());

  // The right panel becomes the quick view of the left one's cursor, which goes to the large
  // picture.
  ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Tab}, {XK_Alt_L, XK_r}, {XK_Tab}}));
  EXPECT_TRUE(decodersOf(program).empty()) << "a decoder started before any picture";
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
  // It is at work on the picture once it holds the file the program handed it.
  int decoder = 0;
  ASSERT_TRUE(pollFor(
      [&] {
        decoder = holderOf(program, folder / "a-large.png");
        return decoder != 0;
      },
      std::chrono::seconds(60)))
      << app.program->log();
  ::kill(decoder, SIGKILL);

  // The program answers at once, and the next picture shows in a decoder of its own.
  ASSERT_TRUE(app.desktop.ping(app.main));
  EXPECT_TRUE(app.program->poll());
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
  EXPECT_TRUE(pollFor([&] { return pixelsOf(app.desktop, app.main, kGreen) > 20000; },
                      std::chrono::seconds(60)))
      << "the green picture never showed\n"
      << app.program->log();
  const std::vector<int> after = decodersOf(program);
  EXPECT_FALSE(after.empty());
  EXPECT_EQ(std::count(after.begin(), after.end(), decoder), 0);
  EXPECT_TRUE(app.endsCleanly());
}

// The rest of the view's "file view shows" line for name after the log offset; empty while
// there is none.
std::string shownAfter(const std::string& log, std::size_t from, const std::string& name) {
  const std::string mark = "file view shows " + name + ": ";
  const std::size_t at = log.find(mark, from);
  if (at == std::string::npos) return {};
  const std::size_t start = at + mark.size();
  return log.substr(start, log.find('\n', start) - start);
}

// The quick view of the left panel's cursor in the right panel, on the folder's pictures.
struct QuickViewOfFolder {
  QuickViewOfFolder(const tsl::test::TempDir& scratch, const fs::path& folder)
      : app(scratch, folder, scratch.makeDir("right"),
            {{"panels",
              nlohmann::json::array({{{"source", "local"}, {"path", folder.string()}},
                                     {{"source", "local"},
                                      {"path", (fs::path(scratch.path()) / "right").string()},
                                      {"presentation", "view"}}})}}) {}

  // Down onto name; the seconds until the view showed it, or -1 when it did not within a minute.
  double stepOnto(const std::string& name, std::string& shown) {
    const std::size_t from = app.logSize();
    const auto pressed = std::chrono::steady_clock::now();
    if (!app.keys(app.main, {{XK_Down}})) return -1;
    if (!pollFor(
            [&] {
              shown = shownAfter(app.program->log(), from, name);
              return !shown.empty() && shown.find("Reading") == std::string::npos;
            },
            std::chrono::seconds(60)))
      return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
  }

  tsl::test::ProgramOnFolders app;
};

// A legal but slow picture (a run-length bitmap that codes every one of its 134 million pixels
// in 1 MB) stopped when the user moves on: the next picture shows without waiting for it, and
// the decoder that was at work on it is ended. A row's icon being decoded (an icon file holding
// the largest PNG within the bounds) holds no picture the user lands on either.
TEST(PictureDecoderProgram, ASlowPictureOrARowsIconHoldsNoPictureAfterIt) {
  tsl::test::TempDir scratch;
  const fs::path folder = scratch.makeDir("pictures");
  const std::string green = tsl::test::flatPng(64, 64, kGreen);
  std::ofstream(folder / "1-grey.png", std::ios::binary) << tsl::test::flatPng(64, 64, 0x808080);
  std::ofstream(folder / "2-green.png", std::ios::binary) << green;
  std::ofstream(folder / "3-slow.bmp", std::ios::binary) << tsl::test::runLengthBmp(11585, 11585);
  std::ofstream(folder / "4-green.png", std::ios::binary) << green;
  QuickViewOfFolder quick(scratch, folder);
  tsl::test::ProgramOnFolders& app = quick.app;
  ASSERT_TRUE(app.start()) << app.program->log();
  ASSERT_TRUE(app.program->waitForLog(tsl::test::kStartupFinished)) << app.program->log();
  const int program = app.program->pid();
  std::string shown;
  // The cursor starts on "..": the first picture warms the view up.
  ASSERT_GE(quick.stepOnto("1-grey.png", shown), 0) << app.program->log();
  const double alone = quick.stepOnto("2-green.png", shown);
  ASSERT_GE(alone, 0) << app.program->log();
  EXPECT_EQ(shown, "a picture of 64x64");

  ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
  int slow = 0;
  ASSERT_TRUE(pollFor(
      [&] {
        slow = holderOf(program, folder / "3-slow.bmp");
        return slow != 0;
      },
      std::chrono::seconds(60)))
      << app.program->log();
  // Well into its work: its spare decoder has been started beside it and waits, its start done
  // (it uses no processor time for a while).
  long spareTicks = -1;
  int quiet = 0;
  ASSERT_TRUE(pollFor([&] {
    for (const int pid : decodersOf(program)) {
      if (pid == slow) continue;
      const long ticks = cpuTicks(pid);
      quiet = ticks == spareTicks ? quiet + 1 : 0;
      spareTicks = ticks;
      return quiet >= 20;
    }
    return false;
  })) << app.program->log();
  const double after = quick.stepOnto("4-green.png", shown);
  ASSERT_GE(after, 0) << app.program->log();
  EXPECT_EQ(shown, "a picture of 64x64");
  EXPECT_TRUE(pollFor([&] { return processStat(slow).name.empty(); }, std::chrono::seconds(5)))
      << "the decoder of the picture left was not ended";
  EXPECT_EQ(app.program->log().find("file view shows 3-slow.bmp: a picture"), std::string::npos);
  std::printf(
      "[ measure  ] a 64x64 PNG: %.0f ms alone, %.0f ms after a slow picture left (%.2fx)\n",
      alone * 1000, after * 1000, after / alone);
  EXPECT_TRUE(app.endsCleanly());
}

TEST(PictureDecoderProgram, ARowsIconHoldsNoPictureTheUserLandsOn) {
  tsl::test::TempDir scratch;
  const fs::path folder = scratch.makeDir("pictures");
  const std::string green = tsl::test::flatPng(64, 64, kGreen);
  // Listed after the pictures: its row's icon is asked for as the listing shows, and the cursor
  // never comes to it.
  std::ofstream(folder / "3-large.ico", std::ios::binary)
      << tsl::test::iconOf({tsl::test::blackPng(11585, 11585, 11585)}, {0});
  std::ofstream(folder / "1-grey.png", std::ios::binary) << tsl::test::flatPng(64, 64, 0x808080);
  std::ofstream(folder / "2-green.png", std::ios::binary) << green;
  QuickViewOfFolder quick(scratch, folder);
  tsl::test::ProgramOnFolders& app = quick.app;
  ASSERT_TRUE(app.start()) << app.program->log();
  const int program = app.program->pid();
  // The row's icon is at work in a decoder of its own.
  int icon = 0;
  ASSERT_TRUE(pollFor(
      [&] {
        icon = holderOf(program, folder / "3-large.ico");
        return icon != 0;
      },
      std::chrono::seconds(60)))
      << app.program->log();
  std::string shown;
  ASSERT_GE(quick.stepOnto("1-grey.png", shown), 0) << app.program->log();
  const bool iconAtWork = holds(icon, folder / "3-large.ico");
  const double beside = quick.stepOnto("2-green.png", shown);
  ASSERT_GE(beside, 0) << app.program->log();
  EXPECT_EQ(shown, "a picture of 64x64");
  std::printf("[ measure  ] a 64x64 PNG beside a row's icon at work (%s): %.0f ms\n",
              iconAtWork ? "still at work" : "done", beside * 1000);
  EXPECT_TRUE(app.endsCleanly());
}

// An SVG whose drawing fails is shown as its source, with a line above it that says why.
TEST(PictureDecoderProgram, AnSvgThatCannotBeDrawnShowsItsSourceAndSaysWhy) {
  tsl::test::TempDir scratch;
  const fs::path folder = scratch.makeDir("pictures");
  std::string nested = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>";
  for (int i = 0; i < 100000; ++i) nested += "<g>";
  nested += "<rect width='10' height='10'/>";
  for (int i = 0; i < 100000; ++i) nested += "</g>";
  nested += "</svg>";
  std::ofstream(folder / "nested.svg", std::ios::binary) << nested;
  QuickViewOfFolder quick(scratch, folder);
  tsl::test::ProgramOnFolders& app = quick.app;
  ASSERT_TRUE(app.start()) << app.program->log();
  std::string shown;
  // The text view logs nothing of its own: the notice is what the view says of the file.
  ASSERT_GE(quick.stepOnto("nested.svg", shown), 0) << app.program->log();
  EXPECT_EQ(shown.rfind("the notice \"The drawing could not be ", 0), 0u) << shown;
  EXPECT_EQ(app.program->log().find("file view shows nested.svg: a picture"), std::string::npos);
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
