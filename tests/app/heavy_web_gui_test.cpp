// Pages in the real program that once kept its GUI thread busy for seconds: the first PDF of a
// run (the web module and WebKit's libraries are loaded then), a document of ten thousand
// pages and a Markdown file of many megabytes. A click into a page shown beside the listing
// makes its panel the active one, and the keys after it go where they should. Keys go to
// whatever has the keyboard after the step before, as a user's would; the program's GUI thread
// is measured in CPU seconds from the key until the program is idle again, so the bounds hold
// on a loaded machine.
#include "app/gui_thread_meter.h"
#include "app/real_program.h"
#include "support/temp_dir.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/page_ink.h"

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::pollFor;

// The program with the left panel, active, on folder and the right one on other, and what a page
// shows of letters.
class HeavyWebApp : public tsl::test::ProgramOnFolders {
 public:
  // settings: more of the session's keys ("theme").
  HeavyWebApp(const tsl::test::TempDir& logs, const fs::path& folder, const fs::path& other,
              const nlohmann::json& settings = nlohmann::json::object())
      : ProgramOnFolders(logs, folder, other, settings) {}

  // Letters on the window, or on its right part from left on.
  int ink(Window window, int left = 0) {
    int width = 0;
    const std::vector<std::uint32_t> pixels = desktop.pixels(window, &width);
    return tsl::test::pageInk(pixels, width, left);
  }
  int width(Window window) { return desktop.size(window).first; }
};

void heavyWebWrite(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Pages of a few long lines: enough ink to tell a drawn page from an empty one. emptyNodesAt:
// places among the pages where an empty page node stands in the page tree.
std::string heavyWebPdf(int pages, std::vector<int> emptyNodesAt = {}) {
  tsl::test::PdfDocument doc;
  doc.emptyNodesAt = std::move(emptyNodesAt);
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
constexpr double kFirstPdfInSharedRunGuiCpuSeconds = 6.0;

TEST(HeavyWeb, TheFirstPdfShowsItsFirstPageWhileTheGuiThreadKeepsAnswering) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  heavyWebWrite(folder / "first.pdf", heavyWebPdf(3));
  HeavyWebApp app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  tsl::test::GuiThreadMeter meter(*app.program);
  const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  EXPECT_TRUE(pollFor([&] { return app.ink(viewer) > 2000; }, std::chrono::seconds(90)))
      << "the first page never showed\n"
      << app.program->log();
  // CPU time only: WebKit makes its first view on the GUI thread in one stretch, about 1.5 s in
  // this build on a quiet machine, and a loaded machine stretches that wall time past any bound.
  // The CPU a run of the whole suite adds to it is why the bound is wider than the other pages'.
  EXPECT_TRUE(tsl::test::guiThreadWithin(meter, "first PDF", kFirstPdfInSharedRunGuiCpuSeconds))
      << app.program->log();

  // The viewer has the keyboard: Esc closes it.
  EXPECT_TRUE(app.closes(viewer, {{XK_Escape}}));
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
  const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  EXPECT_TRUE(app.closes(viewer, {{XK_Escape}})) << "Esc was lost while the web module loaded";
  ASSERT_TRUE(app.desktop.ping(app.main));

  // The module is in by now or soon: F3 again shows the page.
  const Window again = app.opens(app.main, {{XK_F3}});
  ASSERT_NE(again, 0u) << app.program->log();
  EXPECT_TRUE(pollFor([&] { return app.ink(again) > 2000; }, std::chrono::seconds(90)))
      << "the page did not show after the first viewer closed early\n"
      << app.program->log();
  EXPECT_TRUE(app.closes(again, {{XK_Escape}}));
  EXPECT_TRUE(app.endsCleanly());
}

// How often the log says text.
std::size_t heavyWebLogCount(const std::string& log, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
    ++count;
  return count;
}

// The cursor resting on a file the web page shows gets a page made ready behind the window:
// F3 then takes it instead of starting WebKit's page from nothing, the page shows in the
// viewer with the keyboard there, and the viewer opened next, the ready page used up, makes a
// page of its own. Cases of one PDF and one HTML page.
TEST(HeavyWeb, TheCursorRestingOnAWebFileReadiesAPageThatF3Takes) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"ready.pdf", heavyWebPdf(3)},
      {"ready.html",
       "<!DOCTYPE html><html><body style=\"background:#fff;color:#000;font-size:40px\">" +
           std::string(40, 'M') + "<br>" + std::string(40, 'M') + "</body></html>"}};
  const std::string made = "web engine: page made";
  for (const Case& file : cases) {
    SCOPED_TRACE(file.name);
    tsl::test::TempDir logs;
    tsl::test::TempDir files;
    const fs::path folder = files.makeDir("docs");
    heavyWebWrite(folder / file.name, file.bytes);
    HeavyWebApp app(logs, folder, files.makeDir("other"));
    ASSERT_TRUE(app.start()) << app.program->log();

    {
      tsl::test::GuiThreadMeter meter(*app.program);
      ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
      ASSERT_TRUE(app.program->waitForLog(made, std::chrono::seconds(90)))
          << "no page was made ready\n"
          << app.program->log();
      EXPECT_TRUE(tsl::test::guiThreadWithin(meter, std::string(file.name) + " readied",
                                             kFirstPdfInSharedRunGuiCpuSeconds))
          << app.program->log();
    }

    // F3 in the main window: the viewer it opens, which takes the keyboard itself, once it shows
    // a page (a failure saying blank when it shows none); 0 when none opens.
    const auto viewerOnF3 = [&](const char* blank) -> Window {
      if (!app.keys(app.main, {{XK_F3}})) return 0;
      const Window viewer = app.desktop.newWindowOf(app.program->pid(), {app.main});
      if (viewer != 0) {
        EXPECT_TRUE(pollFor([&] { return app.ink(viewer) > 1000; }, std::chrono::seconds(90)))
            << blank << "\n"
            << app.program->log();
      }
      return viewer;
    };
    const Window viewer = viewerOnF3("the ready page never showed in the viewer");
    ASSERT_NE(viewer, 0u) << app.program->log();
    EXPECT_EQ(heavyWebLogCount(app.program->log(), made), 1u)
        << "the viewer made a page of its own\n"
        << app.program->log();
    ASSERT_TRUE(app.keys(viewer, {{XK_Escape}}));
    EXPECT_TRUE(app.desktop.gone(viewer)) << app.program->log();

    ASSERT_TRUE(app.desktop.ping(app.main));
    app.desktop.focus(app.main);
    const Window again = viewerOnF3("the next viewer showed nothing");
    ASSERT_NE(again, 0u) << app.program->log();
    ASSERT_TRUE(app.keys(again, {{XK_Escape}}));
    EXPECT_TRUE(app.desktop.gone(again));
    EXPECT_TRUE(app.endsCleanly());
  }
}

// Its pages took seconds to lay out before the first was drawn: in the quick view and, three
// times longer, in the viewer window, and the GUI thread spent seconds of CPU on it as well.
// The page now lays out only the page shown. CPU time only: wall-time stretches lengthen on a
// loaded machine.
TEST(HeavyWeb, ATenThousandPagePdfShowsItsFirstPageInTheQuickViewAndTheViewer) {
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
    EXPECT_TRUE(pollFor([&] { return app.ink(app.main, half) > 1000; }, std::chrono::seconds(90)))
        << "the quick view never showed the first page\n"
        << app.program->log();
    // The run's first web view: WebKit's start is in it, as in the first PDF's test.
    EXPECT_TRUE(tsl::test::guiThreadWithin(meter, "10,000 pages, quick view",
                                           kFirstPdfInSharedRunGuiCpuSeconds))
        << app.program->log();
  }

  // Back to the left panel, whose cursor is on the document: F3.
  {
    tsl::test::GuiThreadMeter meter(*app.program);
    const Window viewer = app.opens(app.main, {{XK_Tab}, {XK_F3}});
    ASSERT_NE(viewer, 0u) << app.program->log();
    EXPECT_TRUE(pollFor([&] { return app.ink(viewer) > 2000; }, std::chrono::seconds(90)))
        << "the viewer never showed the first page\n"
        << app.program->log();
    EXPECT_TRUE(tsl::test::guiThreadWithin(meter, "10,000 pages, viewer", kFirstPdfGuiCpuSeconds))
        << app.program->log();
    EXPECT_TRUE(app.closes(viewer, {{XK_Escape}}));
  }
  EXPECT_TRUE(app.endsCleanly());
}

// What the process has read from files (and pipes) since it started, in bytes; -1 when unknown.
long long heavyWebBytesRead(pid_t pid) {
  std::ifstream io(fmt::format("/proc/{}/io", pid));
  std::string key;
  long long value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// One empty page node among the fifty thousand pages that hang from one node had the viewer
// read the whole document, 56 MB, before the first page, seconds later. The program serves the
// page every byte it reads of the document, so what the program reads bounds what was read.
TEST(HeavyWeb, FiftyThousandPagesWithAnEmptyPageNodeShowTheFirstPageHavingReadLittle) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  heavyWebWrite(folder / "empty node.pdf", heavyWebPdf(50000, {25000}));
  const auto size = static_cast<double>(fs::file_size(folder / "empty node.pdf"));
  HeavyWebApp app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  const long long before = heavyWebBytesRead(app.program->pid());
  ASSERT_GE(before, 0) << "the program's reads cannot be counted";
  const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  EXPECT_TRUE(pollFor([&] { return app.ink(viewer) > 2000; }, std::chrono::seconds(90)))
      << "the viewer never showed the first page\n"
      << app.program->log();
  const auto read = static_cast<double>(heavyWebBytesRead(app.program->pid()) - before);
  std::printf("[ measure  ] first page of 50,000 with an empty node: %.1f MB read of %.1f MB\n",
              read / 1e6, size / 1e6);
  EXPECT_LT(read, size / 4) << "the first page read " << read << " of " << size << " bytes";
  EXPECT_TRUE(app.closes(viewer, {{XK_Escape}}));
  EXPECT_TRUE(app.endsCleanly());
}

// Markdown of the given size: paragraphs of words with some emphasis and code, the dense markup
// that costs a page's layout the most per byte.
std::string heavyWebMarkdown(std::size_t size) {
  const std::string paragraph =
      "Lorem ipsum *dolor* sit amet, `consectetur` adipiscing elit, sed do **eiusmod** tempor "
      "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud.\n\n";
  std::string text = "# Heavy page\n\n";
  text.reserve(size + paragraph.size());
  while (text.size() < size) text += paragraph;
  text.resize(size);
  return text;
}

// A rendered Markdown page of 16 MiB was laid out on the GUI thread for a minute and more in
// the sanitized build, in the quick view and in the viewer window alike; the window stood
// still meanwhile.
constexpr double kLongPageGuiCpuSeconds = 2.0;

TEST(HeavyWeb, ASixteenMegabyteMarkdownPageShowsInTheQuickViewAndTheViewerAndAnswersKeys) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  heavyWebWrite(folder / "long.md", heavyWebMarkdown(16u << 20));
  HeavyWebApp app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  // Alt+R in the right panel shows the left panel's cursor entry there.
  {
    tsl::test::GuiThreadMeter meter(*app.program);
    ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Tab}, {XK_Alt_L, XK_r}}));
    const int half = app.width(app.main) / 2;
    EXPECT_TRUE(pollFor([&] { return app.ink(app.main, half) > 2000; }, std::chrono::seconds(60)))
        << "the quick view never showed the page\n"
        << app.program->log();
    // CPU time only: the standstill is wall time, which a loaded machine stretches. The page is
    // the run's first web page, WebKit's start is in it.
    EXPECT_TRUE(tsl::test::guiThreadWithin(meter, "16 MiB Markdown, quick view",
                                           kFirstPdfInSharedRunGuiCpuSeconds))
        << app.program->log();
  }

  // Back to the left panel, whose cursor is on the file: F3.
  tsl::test::GuiThreadMeter meter(*app.program);
  const Window viewer = app.opens(app.main, {{XK_Tab}, {XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  EXPECT_TRUE(pollFor([&] { return app.ink(viewer) > 2000; }, std::chrono::seconds(60)))
      << "the viewer never showed the page\n"
      << app.program->log();
  EXPECT_TRUE(tsl::test::guiThreadWithin(meter, "16 MiB Markdown, viewer", kLongPageGuiCpuSeconds))
      << app.program->log();

  // The viewer has the keyboard: End shows the page's last lines, Esc closes it.
  int width = 0;
  const std::vector<std::uint32_t> top = app.desktop.pixels(viewer, &width);
  ASSERT_TRUE(app.keys(viewer, {{XK_End}}));
  EXPECT_TRUE(
      pollFor([&] { return app.desktop.pixels(viewer, &width) != top; }, std::chrono::seconds(30)))
      << "End did not move the page";
  EXPECT_TRUE(app.closes(viewer, {{XK_Escape}}));
  EXPECT_TRUE(app.endsCleanly());
}

// Pixels of a pure red, which no theme and no letter has: the picture a test page ends with.
int heavyWebRed(const std::vector<std::uint32_t>& pixels) {
  return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) {
    return ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 80 && (p & 0xff) < 80;
  }));
}

// Pixels of the main window's function-key bar. With no window manager and no compositor, a
// window just mapped shows what lay under it until it paints: the main window's panels, whose
// names read as letters on the dark theme's ground.
int heavyWebKeyBar(const std::vector<std::uint32_t>& pixels) {
  return static_cast<int>(std::count(pixels.begin(), pixels.end(), 0x00aaaau));
}

// The mean brightness (0 to 255) of the pixels: a page's ground, which most of them show.
double heavyWebBrightness(const std::vector<std::uint32_t>& pixels) {
  double sum = 0;
  for (const std::uint32_t p : pixels)
    sum += 0.299 * ((p >> 16) & 0xff) + 0.587 * ((p >> 8) & 0xff) + 0.114 * (p & 0xff);
  return pixels.empty() ? 0 : sum / static_cast<double>(pixels.size());
}

// A Markdown page longer than the light pane takes was shown cut to its first 16 KiB there:
// its end could never be reached. The web page lays out the whole in its own process, in the
// theme's colours as the light pane does; Ctrl+End brings the last heading, with the red
// picture the cut page never had, on screen.
TEST(HeavyWeb, ALongMarkdownPageShowsWholeInTheThemesColoursAndCtrlEndReachesItsEnd) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark theme" : "light theme");
    tsl::test::TempDir logs;
    tsl::test::TempDir files;
    const fs::path folder = files.makeDir("docs");
    // A red square of 160 by 80 pixels, drawn from one pixel: the page's policy lets pictures
    // come from data: addresses.
    heavyWebWrite(folder / "long.md",
                  heavyWebMarkdown(200u << 10) +
                      "\n\n# Last heading\n\n<img width=\"160\" height=\"80\" src=\"data:image/"
                      "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AA"
                      "AAMBAQDJ/pLvAAAAAElFTkSuQmCC\">\n");
    HeavyWebApp app(logs, folder, files.makeDir("other"), {{"theme", dark ? "dark" : "light"}});
    ASSERT_TRUE(app.start()) << app.program->log();

    tsl::test::GuiThreadMeter meter(*app.program);
    const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
    ASSERT_NE(viewer, 0u) << app.program->log();
    int width = 0;
    // Letters, light on dark in the dark theme: there the light pixels become the ink and the
    // rest the white ground the count looks for.
    const auto letters = [&] {
      std::vector<std::uint32_t> pixels = app.desktop.pixels(viewer, &width);
      if (dark)
        for (std::uint32_t& p : pixels) {
          const int sum = static_cast<int>((p >> 16) & 0xff) + static_cast<int>((p >> 8) & 0xff) +
                          static_cast<int>(p & 0xff);
          p = sum >= 3 * 128 ? 0x000000u : 0xffffffu;
        }
      return tsl::test::pageInk(pixels, width);
    };
    ASSERT_TRUE(pollFor(
        [&] { return heavyWebKeyBar(app.desktop.pixels(viewer, &width)) == 0 && letters() > 2000; },
        std::chrono::seconds(90)))
        << "the viewer never showed the page\n"
        << app.program->log();
    // The run's first web page: WebKit's start is in it.
    EXPECT_TRUE(
        tsl::test::guiThreadWithin(meter, "200 KiB Markdown, viewer", kFirstPdfGuiCpuSeconds))
        << app.program->log();
    const std::vector<std::uint32_t> top = app.desktop.pixels(viewer, &width);
    if (dark)
      EXPECT_LT(heavyWebBrightness(top), 100) << "a white page in the dark theme";
    else
      EXPECT_GT(heavyWebBrightness(top), 155) << "a dark page in the light theme";
    EXPECT_EQ(heavyWebRed(top), 0);

    ASSERT_TRUE(app.keys(viewer, {{XK_Control_L, XK_End}}));
    EXPECT_TRUE(pollFor([&] { return heavyWebRed(app.desktop.pixels(viewer, &width)) > 5000; },
                        std::chrono::seconds(30)))
        << "Ctrl+End did not show the page's last heading\n"
        << app.program->log();
    EXPECT_TRUE(app.closes(viewer, {{XK_Escape}}));
    EXPECT_TRUE(app.endsCleanly());
  }
}

// A click into a page shown in the quick view of the panel beside the active listing makes
// that panel the active one, and the keys after it go where they would after any other way
// there: Tab goes back to the listing, whose next entry the quick view shows on Down. Tab once
// reached the program only through the page's own process, and Down, typed right after it,
// scrolled the page before the program had given the listing the keyboard.
TEST(WebPageClick, AClickInAQuickViewPageMakesItsPanelActive) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  std::string page = "<html><body>";
  for (int i = 0; i < 30; ++i) page += "<p>" + std::string(60, 'M') + "</p>";
  heavyWebWrite(folder / "a.html", page + "</body></html>");
  heavyWebWrite(folder / "b.txt", "x\n");
  HeavyWebApp app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  // The right panel shows the page; Tab gives the keyboard back to the listing.
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Tab}, {XK_Alt_L, XK_r}, {XK_Tab}}));
  const auto [width, height] = app.desktop.size(app.main);
  const int half = width / 2;
  ASSERT_TRUE(pollFor([&] { return app.ink(app.main, half) > 3000; }, std::chrono::seconds(60)))
      << "the quick view never showed the page\n"
      << app.program->log();
  const int pageInk = app.ink(app.main, half);

  app.desktop.click(app.desktop.onScreen(app.main, half + width / 4, height / 2));
  ASSERT_TRUE(app.desktop.ping(app.main));
  // Tab from the quick view's panel reaches the listing; from the listing it would reach the
  // page again, and Down would scroll the page instead of moving the listing's cursor.
  ASSERT_TRUE(app.keys(app.main, {{XK_Tab}, {XK_Down}}));
  EXPECT_TRUE(
      pollFor([&] { return app.ink(app.main, half) < pageInk / 2; }, std::chrono::seconds(30)))
      << "the quick view still shows the page: the click left its panel inactive (ink "
      << app.ink(app.main, half) << " of the page's " << pageInk << ")\n"
      << app.program->log();
  // Up again brings the page back, and Tab goes over to it and back: the listing keeps the
  // keyboard it was given.
  ASSERT_TRUE(app.keys(app.main, {{XK_Up}}));
  EXPECT_TRUE(
      pollFor([&] { return app.ink(app.main, half) > pageInk / 2; }, std::chrono::seconds(30)))
      << "Up did not reach the listing\n"
      << app.program->log();
  ASSERT_TRUE(app.keys(app.main, {{XK_Tab}, {XK_Tab}, {XK_Down}}));
  EXPECT_TRUE(
      pollFor([&] { return app.ink(app.main, half) < pageInk / 2; }, std::chrono::seconds(30)))
      << "Tab there and back did not end in the listing\n"
      << app.program->log();
  EXPECT_TRUE(app.endsCleanly());
}

// The right half of the main window's pixels once they differ from before by more than a
// caret's blink and have stopped changing; empty at the time-out.
std::vector<std::uint32_t> changedRightHalf(HeavyWebApp& app,
                                            const std::vector<std::uint32_t>& before) {
  const auto rightHalf = [&] {
    int width = 0;
    std::vector<std::uint32_t> pixels = app.desktop.pixels(app.main, &width);
    for (std::size_t i = 0; width > 0 && i < pixels.size(); ++i)
      if (static_cast<int>(i % width) < width / 2) pixels[i] = 0;
    return pixels;
  };
  const auto differing = [](const std::vector<std::uint32_t>& a,
                            const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()));
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
    return count;
  };
  std::vector<std::uint32_t> last = rightHalf();
  int stillFor = 0;
  const bool settled = pollFor(
      [&] {
        std::vector<std::uint32_t> now = rightHalf();
        const bool same = differing(now, last) < 100;
        last = std::move(now);
        stillFor = same && differing(last, before) >= 400 ? stillFor + 1 : 0;
        return stillFor >= 4;
      },
      std::chrono::seconds(30));
  return settled ? last : std::vector<std::uint32_t>{};
}

// After a click into a PDF in the quick view the page's own keys still work there: "/" opens
// its find row, a word and Enter find it, Esc closes the row. Tab then leaves for the listing.
TEST(WebPageClick, KeysAfterAClickIntoAQuickViewPdfFindInItAndTabLeavesIt) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  heavyWebWrite(folder / "a.pdf", heavyWebPdf(3));
  heavyWebWrite(folder / "b.txt", "x\n");
  HeavyWebApp app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Tab}, {XK_Alt_L, XK_r}, {XK_Tab}}));
  const auto [width, height] = app.desktop.size(app.main);
  const int half = width / 2;
  ASSERT_TRUE(pollFor([&] { return app.ink(app.main, half) > 1000; }, std::chrono::seconds(90)))
      << "the quick view never showed the document\n"
      << app.program->log();
  std::vector<std::uint32_t> shown = changedRightHalf(app, {});
  ASSERT_FALSE(shown.empty()) << "the document never settled";
  const int pageInk = app.ink(app.main, half);

  app.desktop.click(app.desktop.onScreen(app.main, half + width / 4, height / 2));
  ASSERT_TRUE(app.desktop.ping(app.main));
  ASSERT_TRUE(app.keys(app.main, {{XK_slash}}));
  std::vector<std::uint32_t> findRow = changedRightHalf(app, shown);
  ASSERT_FALSE(findRow.empty()) << "the find row did not open\n" << app.program->log();
  ASSERT_TRUE(app.type(app.main, "Page 3"));
  ASSERT_TRUE(app.keys(app.main, {{XK_Return}}));
  std::vector<std::uint32_t> found = changedRightHalf(app, findRow);
  ASSERT_FALSE(found.empty()) << "the match was not shown";
  ASSERT_TRUE(app.keys(app.main, {{XK_Escape}}));
  EXPECT_FALSE(changedRightHalf(app, found).empty()) << "Esc left the find row open";

  ASSERT_TRUE(app.keys(app.main, {{XK_Tab}, {XK_Down}}));
  EXPECT_TRUE(
      pollFor([&] { return app.ink(app.main, half) < pageInk / 2; }, std::chrono::seconds(30)))
      << "Tab did not leave the document for the listing\n"
      << app.program->log();
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
