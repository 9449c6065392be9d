// PDFs in the real program that once kept its GUI thread busy for seconds: the first PDF of a
// run (the web module and WebKit's libraries are loaded then), and a document of ten thousand
// pages. Keys go to whatever has the keyboard after the step before, as a user's would; the
// program's GUI thread is measured in CPU seconds from the key until the program is idle again,
// so the bounds hold on a loaded machine.
#include "app/gui_thread_meter.h"
#include "app/real_program.h"
#include "support/temp_dir.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/x_desktop.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::pollFor;

// Dark pixels with white close by on both sides: the strokes of letters on a page. The
// viewer's dark surroundings, its tool bar and a page's edge never have white on both sides.
int heavyWebInk(const std::vector<std::uint32_t>& pixels, int width, int left = 0) {
  if (width <= 8) return 0;
  const int height = static_cast<int>(pixels.size()) / width;
  const auto sum = [&](int x, int y) {
    const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
    return static_cast<int>((p >> 16) & 0xff) + static_cast<int>((p >> 8) & 0xff) +
           static_cast<int>(p & 0xff);
  };
  int count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = std::max(left, 4); x < width - 4; ++x) {
      if (sum(x, y) >= 3 * 128) continue;
      bool before = false;
      bool after = false;
      for (int d = 1; d <= 4; ++d) {
        before = before || sum(x - d, y) >= 3 * 250;
        after = after || sum(x + d, y) >= 3 * 250;
      }
      count += before && after;
    }
  }
  return count;
}

// The program on a session whose left panel shows folder, with the keyboard in it.
class HeavyWebApp {
 public:
  HeavyWebApp(const tsl::test::TempDir& logs, const fs::path& folder, const fs::path& other) {
    fs::remove_all(tsl::test::dataFolder());
    fs::create_directories(tsl::test::dataFolder());
    // Tests run as root; the elevated-privileges warning would wait for an answer.
    const nlohmann::json session = {
        {"version", 1},
        {"warnElevated", false},
        {"active", 0},
        {"panels", nlohmann::json::array({{{"source", "local"}, {"path", folder.string()}},
                                          {{"source", "local"}, {"path", other.string()}}})}};
    std::ofstream(tsl::test::dataFolder() / "session.json") << session.dump();
    program.emplace(fs::path(logs.path()) / "program.log");
  }

  // The main window shown and given the keyboard once, as a user's click would.
  bool start() {
    if (!desktop.usable() || !program->waitForLog(tsl::test::kFirstListingPainted)) return false;
    main = desktop.windowOf(program->pid());
    if (main == 0) return false;
    desktop.focus(main);
    return desktop.ping(main);
  }

  // Keys to whatever has the keyboard; taken in by window before this returns.
  bool keys(Window window, std::initializer_list<std::initializer_list<KeySym>> chords) {
    for (const auto& chord : chords) {
      if (!desktop.press(chord)) return false;
    }
    return desktop.ping(window);
  }

  // Letters on the window, or on its right part from left on.
  int ink(Window window, int left = 0) {
    int width = 0;
    const std::vector<std::uint32_t> pixels = desktop.pixels(window, &width);
    return heavyWebInk(pixels, width, left);
  }
  int width(Window window) { return desktop.size(window).first; }

  ::testing::AssertionResult endsCleanly() {
    program->signal(SIGTERM);
    const int status = program->wait(std::chrono::seconds(30));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return ::testing::AssertionFailure() << "status " << status << "\n" << program->log();
    return ::testing::AssertionSuccess();
  }

  tsl::test::Desktop desktop;
  std::optional<tsl::test::Program> program;
  Window main = 0;
};

void heavyWebWrite(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Pages of a few long lines: enough ink to tell a drawn page from an empty one.
std::string heavyWebPdf(int pages) {
  tsl::test::PdfDocument doc;
  for (int n = 1; n <= pages; ++n) {
    tsl::test::PdfPage page;
    page.lines.push_back(fmt::format("Page {}", n));
    for (int i = 0; i < 12; ++i) page.lines.emplace_back(60, 'M');
    doc.pages.push_back(std::move(page));
  }
  return tsl::test::makePdf(doc);
}

// The sanitized build's GUI thread took several seconds of CPU for the first page when it
// loaded the web module itself, and its event loop stood still for as long; a page drawn by
// WebKit's own processes costs the GUI thread a fraction of this.
constexpr double kFirstPdfGuiCpuSeconds = 4.0;
constexpr double kLongestStandstillMs = 1500;

TEST(HeavyWeb, TheFirstPdfShowsItsFirstPageWhileTheGuiThreadKeepsAnswering) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  heavyWebWrite(folder / "first.pdf", heavyWebPdf(3));
  HeavyWebApp app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  tsl::test::GuiThreadMeter meter(*app.program);
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_F3}}));
  const Window viewer = app.desktop.newWindowOf(app.program->pid(), {app.main});
  ASSERT_NE(viewer, 0u) << app.program->log();
  EXPECT_TRUE(pollFor([&] { return app.ink(viewer) > 2000; }, std::chrono::seconds(90)))
      << "the first page never showed\n"
      << app.program->log();
  const std::optional<tsl::test::GuiThreadLoad> load = meter.untilIdle();
  ASSERT_TRUE(load) << "the GUI thread never settled";
  std::printf("first PDF: GUI thread %.2f s of CPU, longest standstill %.0f ms\n", load->cpuSeconds,
              load->longestBusyMs);
  EXPECT_LT(load->cpuSeconds, kFirstPdfGuiCpuSeconds);
  EXPECT_LT(load->longestBusyMs, kLongestStandstillMs) << app.program->log();

  // The viewer has the keyboard: Esc closes it.
  ASSERT_TRUE(app.keys(viewer, {{XK_Escape}}));
  EXPECT_TRUE(app.desktop.gone(viewer));
  EXPECT_TRUE(app.endsCleanly());
}

TEST(HeavyWeb, EscPressedWhileTheWebModuleLoadsClosesTheViewerAndTheNextPdfShows) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  heavyWebWrite(folder / "a.pdf", heavyWebPdf(2));
  HeavyWebApp app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  // Esc follows F3 before the module can have loaded; the window it opened closes, and the
  // module arriving after the window is gone changes nothing.
  ASSERT_TRUE(app.desktop.press({XK_Down}));
  ASSERT_TRUE(app.desktop.press({XK_F3}));
  const Window viewer = app.desktop.newWindowOf(app.program->pid(), {app.main});
  ASSERT_NE(viewer, 0u) << app.program->log();
  // The server has no window manager to give the new window the keyboard, as one would.
  app.desktop.focus(viewer);
  ASSERT_TRUE(app.keys(viewer, {{XK_Escape}}));
  EXPECT_TRUE(app.desktop.gone(viewer)) << "Esc was lost while the web module loaded";
  ASSERT_TRUE(app.desktop.ping(app.main));

  // The module is in by now or soon: F3 again shows the page.
  app.desktop.focus(app.main);
  ASSERT_TRUE(app.keys(app.main, {{XK_F3}}));
  const Window again = app.desktop.newWindowOf(app.program->pid(), {app.main});
  ASSERT_NE(again, 0u) << app.program->log();
  EXPECT_TRUE(pollFor([&] { return app.ink(again) > 2000; }, std::chrono::seconds(90)))
      << "the page did not show after the first viewer closed early\n"
      << app.program->log();
  ASSERT_TRUE(app.keys(again, {{XK_Escape}}));
  EXPECT_TRUE(app.desktop.gone(again));
  EXPECT_TRUE(app.endsCleanly());
}

// Its pages took seconds to lay out before the first was drawn: in the quick view and, three
// times longer, in the viewer window, with the GUI thread waiting on none of it.
TEST(HeavyWeb, DISABLED_ATenThousandPagePdfShowsItsFirstPageInTheQuickViewAndTheViewer) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  heavyWebWrite(folder / "large.pdf", heavyWebPdf(10000));
  HeavyWebApp app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  // Alt+R in the right panel shows the left panel's cursor entry there.
  {
    tsl::test::GuiThreadMeter meter(*app.program);
    ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Tab}, {XK_Alt_L, XK_r}}));
    const int half = app.width(app.main) / 2;
    EXPECT_TRUE(pollFor([&] { return app.ink(app.main, half) > 1000; }, std::chrono::seconds(60)))
        << "the quick view never showed the first page\n"
        << app.program->log();
    const std::optional<tsl::test::GuiThreadLoad> load = meter.untilIdle();
    ASSERT_TRUE(load) << "the GUI thread never settled";
    std::printf("10,000 pages: GUI thread %.2f s of CPU, longest standstill %.0f ms\n",
                load->cpuSeconds, load->longestBusyMs);
    EXPECT_LT(load->cpuSeconds, kFirstPdfGuiCpuSeconds);
    EXPECT_LT(load->longestBusyMs, kLongestStandstillMs) << app.program->log();
  }

  // Back to the left panel, whose cursor is on the document: F3.
  {
    tsl::test::GuiThreadMeter meter(*app.program);
    ASSERT_TRUE(app.keys(app.main, {{XK_Tab}, {XK_F3}}));
    const Window viewer = app.desktop.newWindowOf(app.program->pid(), {app.main});
    ASSERT_NE(viewer, 0u) << app.program->log();
    EXPECT_TRUE(pollFor([&] { return app.ink(viewer) > 2000; }, std::chrono::seconds(60)))
        << "the viewer never showed the first page\n"
        << app.program->log();
    const std::optional<tsl::test::GuiThreadLoad> load = meter.untilIdle();
    ASSERT_TRUE(load) << "the GUI thread never settled";
    std::printf("10,000 pages: GUI thread %.2f s of CPU, longest standstill %.0f ms\n",
                load->cpuSeconds, load->longestBusyMs);
    EXPECT_LT(load->cpuSeconds, kFirstPdfGuiCpuSeconds);
    EXPECT_LT(load->longestBusyMs, kLongestStandstillMs) << app.program->log();
    ASSERT_TRUE(app.keys(viewer, {{XK_Escape}}));
    EXPECT_TRUE(app.desktop.gone(viewer));
  }
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
