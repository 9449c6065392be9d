// Picture files made to cost far more than their size, landed on by the quick view of the real
// program with the keys a user presses: for each, the program stays alive, its own memory grows
// by at most 100 MB, its GUI thread is never busy over 100 ms at a stretch, the view says what
// it could not show (or shows the picture reduced), and the ordinary picture after it shows.
#include "app/gui_thread_meter.h"
#include "app/memory_cgroup.h"
#include "app/real_program.h"
#include "imageio/picture_bombs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::GuiThreadMeter;

// A field of /proc/PID/status in KiB; -1 when it cannot be read.
std::int64_t processStatusKiB(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size() + 1));
  return -1;
}

// Sets the process's peak resident size back to what it holds now.
bool resetPeak(pid_t pid) {
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// The texts the view gives a picture it could not show.
bool isPictureFailureText(const std::string& text) {
  return text == "Cannot load image" ||
         text == "The picture could not be shown within the limits" ||
         text == "The picture could not be shown: it may be damaged";
}

struct Bomb {
  const char* name;
  std::string bytes;
  // Within the bounds: shown reduced (or refused) rather than refused outright.
  bool mayShow = false;
  // Beyond the bounds at its own size, but decoded reduced within them: shown.
  bool shows = false;
};

std::vector<Bomb> bombs() {
  using namespace tsl::test;
  const std::vector<std::uint8_t> full = {0x11, 0x11, 0x11};
  std::vector<Bomb> list;
  // 64 bytes behind a bitmap header claiming 8000 x 8000 (256 MB of pixels), 256 entries on it.
  list.push_back({"sheet-of-256.ico", iconOf({iconDib(8000, 8000, 64)}, std::vector<int>(256, 0))});
  list.push_back({"one-bitmap-without-pixels.ico", iconOf({iconDib(8000, 8000, 64)}, {0})});
  // Three entries on one whole 11,585 x 11,585 PNG, the largest picture within the bounds.
  list.push_back(
      {"three-on-one-png.ico", iconOf({blackPng(11585, 11585, 11585)}, {0, 0, 0}), true});
  list.push_back({"scan-per-component-11585.jpg", jpegFile(0xC0, 11585, 11585, full, true, true)});
  list.push_back({"scan-per-component-24000.jpg", jpegFile(0xC0, 24000, 24000, full, true, true)});
  list.push_back({"progressive-11585.jpg", progressiveJpeg(11585, 11585)});
  list.push_back({"progressive-24000.jpg", progressiveJpeg(24000, 24000)});
  list.push_back({"lossless-11585.webp", losslessWebp(11585, 11585)});
  list.push_back({"header-only-11585.bmp", bmpOf(11585, 11585, 24, 0, 96)});
  // An 18-byte TGA header, plain and run-length encoded, and four bytes of runs behind a bitmap
  // header and its colours, which stop long before the bitmap's end.
  list.push_back({"header-only-11585.tga", tgaOf(11585, 11585, 2, 0)});
  list.push_back({"run-length-header-11585.tga", tgaOf(11585, 11585, 10, 0)});
  {
    std::string bmp = bmpOf(11585, 11585, 8, 1, 1024);
    bmp[10] = static_cast<char>(0x36);  // the pixels behind the 256 colours
    bmp[11] = static_cast<char>(0x04);
    list.push_back({"four-run-bytes-11585.bmp", bmp + std::string("\x04\x11\x04\x11", 4)});
  }
  // Sheets of 256 entries on one picture and on 256 small ones: the sheet shows what fits its
  // budget of pixels, and makes its tiles without holding the GUI thread.
  list.push_back({"sheet-of-256-on-one-png.ico",
                  iconOf({blackPng(256, 256, 256)}, std::vector<int>(256, 0)), true});
  {
    std::vector<std::string> small;
    std::vector<int> entries;
    for (int i = 0; i < 256; ++i) {
      small.push_back(blackPng(16, 16 - i % 8, 16 - i % 8));
      entries.push_back(i);
    }
    list.push_back({"sheet-of-256-small-pngs.ico", iconOf(small, entries), true});
  }
  // The earlier ones: PNG headers over deflated rows of zeros, a JPEG header of four billion
  // pixels, a GIF frame of 65,535 x 65,535, and a QOI and an SVG at the bounds.
  list.push_back({"rows-of-50000.png", blackPng(50000, 50000, 4000)});
  list.push_back({"rows-of-20000.png", blackPng(20000, 20000, 10000)});
  list.push_back({"header-65500.jpg", jpegFile(0xC0, 65500, 65500, full, false) + "\xFF\xD9"});
  list.push_back(
      {"frame-65535.gif", std::string("GIF89a\x10\x00\x10\x00\x00\x00\x00", 13) +
                              std::string("\x2C\0\0\0\0\xFF\xFF\xFF\xFF\x00\x02\x00\x3B", 13)});
  {
    std::string qoi = "qoif";
    putBe(qoi, 11585, 4);
    putBe(qoi, 11585, 4);
    qoi += std::string("\x04\x00", 2);
    qoi.append(static_cast<std::size_t>((std::uint64_t{11585} * 11585 + 61) / 62), '\xFD');
    qoi += std::string(7, '\0') + '\x01';
    list.push_back({"runs-11585.qoi", qoi, true});
  }
  // Baseline JPEGs beyond the bounds, decoded at 1/8: a panorama of 1.7 MB, and 16384² in
  // three components and in four (CMYK).
  list.push_back(
      {"panorama-24000x6000.jpg", jpegFile(0xC0, 24000, 6000, full, false, true), true, true});
  list.push_back(
      {"baseline-16384.jpg", jpegFile(0xC0, 16384, 16384, full, false, true), true, true});
  list.push_back({"cmyk-16384.jpg",
                  jpegFile(0xC0, 16384, 16384, {0x11, 0x11, 0x11, 0x11}, false, true), true, true});
  // A legal but slow one: a run-length bitmap that codes each of its 134 million pixels.
  list.push_back({"runs-11585.bmp", runLengthBmp(11585, 11585), true});
  list.push_back({"rect-11585.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"11585\" height=\"11585\">"
                  "<rect width=\"100%\" height=\"100%\" fill=\"#3070c0\"/></svg>",
                  true});
  return list;
}

// What the view shows for name after the log offset: the rest of its "file view shows" line,
// skipping the reading notice; empty while there is none.
std::string shownFor(const std::string& log, std::size_t from, const std::string& name) {
  const std::string mark = "file view shows " + name + ": ";
  for (std::size_t at = log.find(mark, from); at != std::string::npos;
       at = log.find(mark, at + 1)) {
    const std::size_t start = at + mark.size();
    const std::string line = log.substr(start, log.find('\n', start) - start);
    if (line.find("Reading") == std::string::npos) return line;
  }
  return {};
}

// Whether the decoder process is installed beside the program, as the bounds need it.
bool decoderBeside() {
  return fs::exists(tsl::test::programPath().parent_path() / "tessaline-decoder");
}
std::string noDecoder() {
  return "no tessaline-decoder beside " + tsl::test::programPath().string() +
         ": pictures are decoded in the program itself";
}

// The two panels' folders in scratch, made.
std::pair<fs::path, fs::path> panelFolders(const tsl::test::TempDir& scratch) {
  const fs::path left = fs::path(scratch.path()) / "left";
  const fs::path right = fs::path(scratch.path()) / "right";
  fs::create_directories(left);
  fs::create_directories(right);
  return {left, right};
}

// Runs a program found on the path (no shell), its output thrown away; true when it exits with 0.
bool runQuietly(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return rc == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST(PictureBombsProgram, TheQuickViewSurvivesEveryBombAndShowsTheNextPicture) {
  // The guards refuse most of these on their headers; the pictures they let through are held
  // to the bounds only by the decoder process, which the program starts from beside itself.
  if (!decoderBeside()) GTEST_SKIP() << noDecoder();
  tsl::test::TempDir scratch;
  const auto [left, right] = panelFolders(scratch);
  const std::vector<Bomb> table = bombs();
  const std::string ordinary = tsl::test::blackPng(64, 48, 48);
  auto write = [](const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  // Each bomb followed by an ordinary picture, in the listing's order of names.
  write(left / "00-ordinary.png", ordinary);
  std::vector<std::string> bombNames, nextNames;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string number = (i < 9 ? "0" : "") + std::to_string(i + 1);
    bombNames.push_back(number + "a-" + table[i].name);
    nextNames.push_back(number + "b-ordinary.png");
    write(left / bombNames.back(), table[i].bytes);
    write(left / nextNames.back(), ordinary);
  }

  // The right panel is the quick view of the left panel's cursor.
  const nlohmann::json panels = nlohmann::json::array(
      {{{"source", "local"}, {"path", left.string()}},
       {{"source", "local"}, {"path", right.string()}, {"presentation", "view"}}});
  // As the files were first tried: the program, and the decoder it starts, held by the kernel
  // to 3 GiB of their own; going past it would get the program killed.
  tsl::test::MemoryCgroup limit(3ULL << 30);
  tsl::test::ProgramOnFolders app(scratch, left, right, {{"panels", panels}});
  ASSERT_TRUE(app.start()) << "no X server with the XTEST extension, or no main window\n"
                           << app.program->log();
  const pid_t pid = app.program->pid();
  if (limit.usable()) {
    ASSERT_TRUE(limit.take(pid));
  } else {
    std::printf("[ measure  ] without a memory limit of its own: %s\n", limit.why().c_str());
  }

  // Waits for what the view shows for name; false when the program is gone or nothing came.
  auto waitShown = [&](const std::string& name, std::size_t from, std::string& shown) {
    tsl::test::pollFor(
        [&] {
          shown = shownFor(app.program->log(), from, name);
          return !shown.empty() || !app.program->poll();
        },
        std::chrono::seconds(120));
    return !shown.empty();
  };

  // The cursor starts on "..": the first picture warms the picture view up.
  std::string shown;
  std::size_t from = app.logSize();
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
  ASSERT_TRUE(waitShown("00-ordinary.png", from, shown)) << app.program->log();
  ASSERT_TRUE(GuiThreadMeter(*app.program).untilIdle()) << app.program->log();

  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(bombNames[i]);
    ASSERT_TRUE(resetPeak(pid));
    const std::int64_t before = processStatusKiB(pid, "VmRSS:");
    ASSERT_GT(before, 0);
    const GuiThreadMeter meter(*app.program);
    from = app.logSize();
    ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
    ASSERT_TRUE(waitShown(bombNames[i], from, shown)) << app.program->log();
    const std::optional<tsl::test::GuiThreadLoad> load = meter.untilIdle();
    ASSERT_TRUE(load) << "the program is gone or never settled\n" << app.program->log();
    const std::int64_t peak = processStatusKiB(pid, "VmHWM:");
    std::printf("[ measure  ] %s: %s; +%lld MB, GUI thread %.2f s, longest busy %.0f ms\n",
                bombNames[i].c_str(), shown.c_str(), static_cast<long long>((peak - before) / 1024),
                load->cpuSeconds, load->longestBusyMs);

    const std::string message = "the message \"";
    if (shown.rfind(message, 0) == 0) {
      EXPECT_TRUE(
          isPictureFailureText(shown.substr(message.size(), shown.size() - message.size() - 1)))
          << shown;
      EXPECT_FALSE(table[i].shows) << shown;
    } else {
      EXPECT_TRUE(table[i].mayShow) << "shown: " << shown;
    }
    EXPECT_LE(peak - before, 100 * 1024) << "peak " << peak << " KiB, before " << before << " KiB";
    EXPECT_LE(load->longestBusyMs, 100.0);

    from = app.logSize();
    ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
    ASSERT_TRUE(waitShown(nextNames[i], from, shown)) << app.program->log();
    EXPECT_EQ(shown, "a picture of 64x48");
  }
  if (limit.usable())
    std::printf("[ measure  ] processes the kernel killed at the memory limit: %ld\n",
                limit.oomKills());
  EXPECT_TRUE(app.endsCleanly());
}

// F3 on the largest PNG within the bounds: the viewer window holds a copy reduced to what the
// screen can show, not the whole picture, so the program grows by a small part of its 400 MB.
TEST(PictureBombsProgram, TheViewerHoldsALargePictureReducedWhileItShowsItFitted) {
  if (!decoderBeside()) GTEST_SKIP() << noDecoder();
  tsl::test::TempDir scratch;
  const auto [left, right] = panelFolders(scratch);
  std::ofstream(left / "large.png", std::ios::binary) << tsl::test::blackPng(11585, 11585, 11585);
  tsl::test::ProgramOnFolders app(scratch, left, right);
  ASSERT_TRUE(app.start()) << "no X server with the XTEST extension, or no main window\n"
                           << app.program->log();
  const pid_t pid = app.program->pid();
  // The cursor starts on "..".
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
  ASSERT_TRUE(GuiThreadMeter(*app.program).untilIdle()) << app.program->log();

  ASSERT_TRUE(resetPeak(pid));
  const std::int64_t before = processStatusKiB(pid, "VmRSS:");
  ASSERT_GT(before, 0);
  const std::size_t from = app.logSize();
  const GuiThreadMeter meter(*app.program);
  const Window viewer = app.opens(app.main, {{XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  std::string shown;
  tsl::test::pollFor(
      [&] {
        shown = shownFor(app.program->log(), from, "large.png");
        return !shown.empty() || !app.program->poll();
      },
      std::chrono::seconds(120));
  const std::optional<tsl::test::GuiThreadLoad> load = meter.untilIdle();
  ASSERT_TRUE(load) << "the program is gone or never settled\n" << app.program->log();
  const std::int64_t peak = processStatusKiB(pid, "VmHWM:");
  const std::int64_t now = processStatusKiB(pid, "VmRSS:");
  std::printf(
      "[ measure  ] F3 on an 11585x11585 PNG: %s; peak +%lld MB, held +%lld MB, GUI thread %.2f "
      "s, longest busy %.0f ms\n",
      shown.c_str(), static_cast<long long>((peak - before) / 1024),
      static_cast<long long>((now - before) / 1024), load->cpuSeconds, load->longestBusyMs);
  EXPECT_EQ(shown.rfind("a picture of ", 0), 0u) << shown;
  EXPECT_LE(peak - before, 100 * 1024) << "peak " << peak << " KiB, before " << before << " KiB";
  // The copy held is reduced to the window on a thread of its own.
  EXPECT_LE(load->longestBusyMs, 100.0);
  EXPECT_TRUE(app.closes(viewer, {{XK_Escape}}));
  EXPECT_TRUE(app.endsCleanly());
}

// An RGB PNG of one-pixel columns, white and black by turns: any reduction or enlargement of
// them on screen shows grey. Every row after the first is filtered as the row above it, so the
// file deflates to almost nothing.
std::string stripedPng(std::uint32_t width, std::uint32_t height) {
  auto chunk = [](std::string& png, const char* type, const std::string& data) {
    tsl::test::putBe(png, static_cast<std::uint32_t>(data.size()), 4);
    const std::string typed = type + data;
    png += typed;
    tsl::test::putBe(png, tsl::test::pngCrc(typed), 4);
  };
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  tsl::test::putBe(header, width, 4);
  tsl::test::putBe(header, height, 4);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
  chunk(png, "IHDR", header);
  wxMemoryOutputStream deflated;
  {
    wxZlibOutputStream zlib(deflated, 9, wxZLIB_ZLIB);
    std::string first(1, '\0');
    for (std::uint32_t x = 0; x < width; ++x) first += std::string(3, x % 2 ? '\0' : '\xff');
    zlib.Write(first.data(), first.size());
    const std::string same = '\x02' + std::string(std::size_t{width} * 3, '\0');
    for (std::uint32_t y = 1; y < height; ++y) zlib.Write(same.data(), same.size());
  }
  std::string data(static_cast<std::size_t>(deflated.GetLength()), '\0');
  deflated.CopyTo(data.data(), data.size());
  chunk(png, "IDAT", data);
  chunk(png, "IEND", "");
  return png;
}

// "0" in the viewer of a picture larger than the screen brings the whole of it, which the
// program must hold (3 bytes a pixel), and shows it one to one: only the part in sight becomes a
// bitmap, so the program grows by little more than the picture and the GUI thread is never long
// busy. The file is in left, named name, of side × side pixels of one-pixel stripes.
void actualSizeShowsTheFilesPixels(const tsl::test::TempDir& scratch, const fs::path& left,
                                   const fs::path& right, const std::string& name,
                                   std::uint32_t side) {
  tsl::test::ProgramOnFolders app(scratch, left, right);
  ASSERT_TRUE(app.start()) << "no X server with the XTEST extension, or no main window\n"
                           << app.program->log();
  const pid_t pid = app.program->pid();
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
  ASSERT_TRUE(GuiThreadMeter(*app.program).untilIdle()) << app.program->log();
  std::size_t from = app.logSize();
  const Window viewer = app.opens(app.main, {{XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  std::string shown;
  ASSERT_TRUE(tsl::test::pollFor(
      [&] {
        shown = shownFor(app.program->log(), from, name);
        return !shown.empty() || !app.program->poll();
      },
      std::chrono::seconds(120)));
  ASSERT_EQ(shown.rfind("a picture of ", 0), 0u) << shown;
  ASSERT_TRUE(GuiThreadMeter(*app.program).untilIdle()) << app.program->log();

  ASSERT_TRUE(resetPeak(pid));
  const std::int64_t before = processStatusKiB(pid, "VmRSS:");
  ASSERT_GT(before, 0);
  from = app.logSize();
  const GuiThreadMeter meter(*app.program);
  ASSERT_TRUE(app.keys(viewer, {{XK_0}}));
  const std::string whole =
      "a sharper picture of " + std::to_string(side) + "x" + std::to_string(side);
  ASSERT_TRUE(tsl::test::pollFor(
      [&] {
        shown = shownFor(app.program->log(), from, name);
        return !shown.empty() || !app.program->poll();
      },
      std::chrono::seconds(120)));
  ASSERT_EQ(shown, whole) << app.program->log();
  const std::optional<tsl::test::GuiThreadLoad> load = meter.untilIdle();
  ASSERT_TRUE(load) << "the program is gone or never settled\n" << app.program->log();
  const std::int64_t peak = processStatusKiB(pid, "VmHWM:");
  const std::int64_t now = processStatusKiB(pid, "VmRSS:");
  std::printf(
      "[ measure  ] \"0\" on %s of %ux%u: peak +%lld MB, held +%lld MB, GUI thread %.2f s, "
      "longest busy %.0f ms\n",
      name.c_str(), side, side, static_cast<long long>((peak - before) / 1024),
      static_cast<long long>((now - before) / 1024), load->cpuSeconds, load->longestBusyMs);
  // The picture's own pixels, and a bitmap of a few screens at most.
  const std::int64_t pictureKiB = std::int64_t{side} * side * 3 / 1024;
  EXPECT_LE(peak - before, pictureKiB + 100 * 1024)
      << "peak " << peak << " KiB, before " << before << " KiB";
  EXPECT_LE(load->longestBusyMs, 100.0);

  // Black and white columns side by side in the middle of the window, no grey between them.
  int width = 0;
  std::vector<std::uint32_t> pixels;
  const auto countNear = [&](std::uint32_t level) {
    int count = 0;
    const int height = width > 0 ? static_cast<int>(pixels.size()) / width : 0;
    for (int y = height / 2 - 100; y < height / 2 + 100; ++y) {
      for (int x = width / 2 - 100; x < width / 2 + 100; ++x) {
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
        const auto near = [&](int shift) {
          return std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>(level)) <= 30;
        };
        if (near(16) && near(8) && near(0)) ++count;
      }
    }
    return count;
  };
  EXPECT_TRUE(tsl::test::pollFor([&] {
    pixels = app.desktop.pixels(viewer, &width);
    return countNear(0) > 200 * 200 * 2 / 5 && countNear(255) > 200 * 200 * 2 / 5;
  })) << "black "
      << countNear(0) << ", white " << countNear(255) << " of 200x200";
  EXPECT_TRUE(app.closes(viewer, {{XK_Escape}}));
  EXPECT_TRUE(app.endsCleanly());
}

TEST(PictureBombsProgram, ActualSizeOfALargePictureShowsItsPixelsAndHoldsOnlyThePicture) {
  if (!decoderBeside()) GTEST_SKIP() << noDecoder();
  tsl::test::TempDir scratch;
  const auto [left, right] = panelFolders(scratch);
  std::ofstream(left / "stripes.png", std::ios::binary) << stripedPng(11585, 11585);
  actualSizeShowsTheFilesPixels(scratch, left, right, "stripes.png", 11585);
}

// The same for a WebP, which its own handler decodes reduced for the first copy.
TEST(PictureBombsProgram, ActualSizeOfAWebpShowsItsPixels) {
  if (!decoderBeside()) GTEST_SKIP() << noDecoder();
  tsl::test::TempDir scratch;
  const auto [left, right] = panelFolders(scratch);
  const fs::path png = fs::path(scratch.path()) / "stripes.png";
  std::ofstream(png, std::ios::binary) << stripedPng(4000, 4000);
  if (!runQuietly({"cwebp", "-lossless", png.string(), "-o", (left / "stripes.webp").string()}))
    GTEST_SKIP() << "cwebp is not installed (scripts/install-deps --tests)";
  actualSizeShowsTheFilesPixels(scratch, left, right, "stripes.webp", 4000);
}

}  // namespace
