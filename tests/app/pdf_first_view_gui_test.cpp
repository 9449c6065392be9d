// F3 pressed on a PDF as soon as the cursor reaches it, the first keys of a fresh start: the web
// module loads and WebKit starts while the viewer window is already open. The window took the
// keys at once but its GUI thread waited, a second at a time, for a thread start the module's
// loading held up and for WebKit's drawing of a page whose process was still busy with the
// document; and the cursor's rest on the document readied a second page for it whose process
// competed with the viewer's. The viewer's page is the only one made, it shows page 1, and Esc
// closes the window. CPU time only: a loaded machine stretches every wall time.
#include "app/gui_thread_meter.h"
#include "app/real_program.h"
#include "support/temp_dir.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/page_ink.h"

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::pollFor;

std::size_t firstViewCount(const std::string& log, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
    ++count;
  return count;
}

// As the first PDF's bound in the heavy pages' tests: WebKit's start is in it.
constexpr double kFirstViewGuiCpuSeconds = 6.0;

TEST(PdfFirstView, DownAndF3AtOnceShowPageOneInTheViewersOnlyPageAndEscCloses) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  tsl::test::PdfDocument doc;
  for (int n = 1; n <= 100; ++n) {
    tsl::test::PdfPage page;
    page.lines.push_back("Page " + std::to_string(n));
    for (int i = 0; i < 12; ++i) page.lines.emplace_back(60, 'M');
    doc.pages.push_back(std::move(page));
  }
  std::ofstream(folder / "hundred.pdf", std::ios::binary) << tsl::test::makePdf(doc);
  tsl::test::ProgramOnFolders app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  tsl::test::GuiThreadMeter meter(*app.program);
  const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  EXPECT_TRUE(pollFor(
      [&] {
        int width = 0;
        const std::vector<std::uint32_t> pixels = app.desktop.pixels(viewer, &width);
        return tsl::test::pageInk(pixels, width) > 2000;
      },
      std::chrono::seconds(120)))
      << "page 1 never showed\n"
      << app.program->log();
  ASSERT_TRUE(app.program->waitForLog("PDF page 1 drawn"));
  EXPECT_TRUE(tsl::test::guiThreadWithin(meter, "Down and F3 at once", kFirstViewGuiCpuSeconds))
      << app.program->log();
  EXPECT_EQ(firstViewCount(app.program->log(), "web engine: page made"), 1u)
      << "a second page was made for the document the viewer shows\n"
      << app.program->log();

  // The page has the keyboard now: Esc reaches the program through it and closes the window.
  EXPECT_TRUE(app.closes(viewer, {{XK_Escape}})) << app.program->log();
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
