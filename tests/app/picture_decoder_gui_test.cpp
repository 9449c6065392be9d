// The real program decodes pictures in a decoder process of its own, started at the first
// picture, not before. The decoder killed from outside while it works on a picture leaves the
// program answering its keys, and the next picture shows in the quick view. The text of an SVG
// shows in the viewer (F3) as librsvg's own renderer draws it.
#include "app/real_program.h"
#include "support/flat_png.h"
#include "support/rsvg_reference.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <wx/wfstream.h>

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

// The part of the window's pixels that is white, as a box: the picture's white ground.
struct WhiteBox {
  int left = 0, top = 0, width = 0, height = 0;
};

// The largest box of the window's pixels whose rows and columns start and end white: the rows
// and columns with the most white pixels, which only the picture's ground gives in a line.
WhiteBox whiteBoxOf(const std::vector<std::uint32_t>& pixels, int width) {
  WhiteBox box;
  if (width <= 0) return box;
  const int height = static_cast<int>(pixels.size()) / width;
  std::vector<int> rows(static_cast<std::size_t>(height)), columns(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixels[static_cast<std::size_t>(y) * width + x] == 0xFFFFFF) {
        ++rows[y];
        ++columns[x];
      }
  const int widest = *std::max_element(rows.begin(), rows.end());
  const int tallest = *std::max_element(columns.begin(), columns.end());
  if (widest == 0) return box;
  // The ground's rows are white for most of its width, beside its text.
  int top = -1, bottom = -1, left = -1, right = -1;
  for (int y = 0; y < height; ++y)
    if (rows[y] >= widest / 2) {
      if (top < 0) top = y;
      bottom = y;
    }
  for (int x = 0; x < width; ++x)
    if (columns[x] >= tallest / 2) {
      if (left < 0) left = x;
      right = x;
    }
  box = {left, top, right - left + 1, bottom - top + 1};
  return box;
}

TEST(PictureDecoderProgram, TheViewerShowsTheTextOfAnSvgAsLibrsvgDrawsIt) {
  if (!tsl::test::haveRsvgConvert()) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("pictures");
  const fs::path svg = folder / "agnes.svg";
  std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='200'>"
                        "<rect width='600' height='200' fill='white'/>"
                        "<text x='20' y='140' font-size='120' font-family='sans-serif'>Agnes"
                        "</text></svg>";
  tsl::test::ProgramOnFolders app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();
  // The cursor starts on "..".
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
  const Window viewer = app.opens(app.main, {{XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  // The picture has shown once its ground has stayed as it is for a moment.
  WhiteBox box;
  std::vector<std::uint32_t> shown;
  int width = 0;
  int steady = 0;
  ASSERT_TRUE(pollFor(
      [&] {
        shown = app.desktop.pixels(viewer, &width);
        const WhiteBox now = whiteBoxOf(shown, width);
        steady = now.width > 100 && now.width == box.width && now.height == box.height &&
                         now.left == box.left && now.top == box.top
                     ? steady + 1
                     : 0;
        box = now;
        return steady >= 5;
      },
      std::chrono::seconds(60)))
      << "no picture showed\n"
      << app.program->log();
  if (const char* keep = std::getenv("TSL_TEST_SCREENSHOTS")) {
    wxImage screen(width, static_cast<int>(shown.size()) / width);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      screen.GetData()[i * 3] = static_cast<unsigned char>(shown[i] >> 16);
      screen.GetData()[i * 3 + 1] = static_cast<unsigned char>(shown[i] >> 8);
      screen.GetData()[i * 3 + 2] = static_cast<unsigned char>(shown[i]);
    }
    wxPNGHandler png;
    wxFileOutputStream out(wxString::FromUTF8(std::string(keep) + "/svg-text-viewer.png"));
    png.SaveFile(&screen, out, false);
  }
  // The viewer shows the picture one to one at its drawing size, 1024 x 341 (the longer side
  // brought to 1,024): the drawing zoomed 1.705 times, 1023 pixels wide, in the middle. Its
  // first and last columns are half white over the view's ground; the white box lies between.
  ASSERT_EQ(box.width, 1022) << "at " << box.left << "," << box.top;
  ASSERT_EQ(box.height, 341) << "at " << box.left << "," << box.top;
  const std::vector<std::uint8_t> reference =
      tsl::test::rsvgRgb(svg.string(), 1024, 341, files / "reference.png", 341.0 / 200, 0.5, 0);
  ASSERT_FALSE(reference.empty());
  // Compared above the view's tool bar, which lies over the picture's foot.
  const int rows = 290;
  std::vector<std::uint8_t> picture, expected;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < box.width; ++x) {
      const std::uint32_t pixel =
          shown[static_cast<std::size_t>(box.top + y) * width + box.left + x];
      picture.push_back(static_cast<std::uint8_t>(pixel >> 16));
      picture.push_back(static_cast<std::uint8_t>(pixel >> 8));
      picture.push_back(static_cast<std::uint8_t>(pixel));
      const std::size_t at = (static_cast<std::size_t>(y) * 1024 + 1 + x) * 3;
      expected.insert(expected.end(), &reference[at], &reference[at + 3]);
    }
  const tsl::test::DrawingDifference d =
      tsl::test::compareDrawings(picture.data(), expected.data(), expected.size() / 3, 2);
  EXPECT_EQ(d.beyond, 0u) << d.beyond << " of " << d.pixels << " pixels differ by more than 2 "
                          << "(at most " << d.largest << ", mean " << d.mean << "); ink " << d.inkA
                          << " shown, " << d.inkB << " in the reference";
  EXPECT_GT(d.inkB, 20000u);
  EXPECT_TRUE(app.closes(viewer, {{XK_Escape}}));
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
