// The real program decodes pictures in a decoder process of its own, started at the first
// picture, not before. The decoder killed from outside while it works on a picture leaves the
// program answering its keys, and the next picture shows in the quick view.
#include "app/real_program.h"
#include "support/flat_png.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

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

// Whether the process has a descriptor of the file open.
bool holds(int pid, const fs::path& file) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    if (fs::read_symlink(entry.path(), unreadable) == file) return true;
  }
  return false;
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
        const std::vector<int> running = decodersOf(program);
        if (running.size() != 1) return false;
        decoder = running[0];
        return holds(decoder, folder / "a-large.png");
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
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after[0], decoder);
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
