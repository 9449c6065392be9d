// F3 pressed on a PDF as soon as the cursor reaches it, the first keys of a fresh start: the web
// module loads and WebKit starts while the viewer window is already open. The window took the
// keys at once but its GUI thread waited, a second at a time, for a thread start the module's
// loading held up and for WebKit's drawing of a page whose process was still busy with the
// document; and the cursor's rest on the document readied a second page for it whose process
// competed with the viewer's. The viewer's page is the only one made, it shows page 1, and Esc
// closes the window. CPU time only: a loaded machine stretches every wall time.
//
// A document of ten thousand pages does the same; and none of the program's threads, nor its
// web processes', runs in a real-time class: WebKit put its message threads there whenever the
// process had the right, and one of them, busy, held the GUI thread for most of a second.
#include "app/gui_thread_meter.h"
#include "app/real_program.h"
#include "support/process_tree.h"
#include "support/temp_dir.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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

void writeFirstViewPdf(const fs::path& path, int pages) {
  tsl::test::PdfDocument doc;
  for (int n = 1; n <= pages; ++n) {
    tsl::test::PdfPage page;
    page.lines.push_back("Page " + std::to_string(n));
    for (int i = 0; i < 12; ++i) page.lines.emplace_back(60, 'M');
    doc.pages.push_back(std::move(page));
  }
  std::ofstream(path, std::ios::binary) << tsl::test::makePdf(doc);
}

// "process/thread name" of every thread of the processes in a real-time scheduling class.
std::vector<std::string> firstViewRealTimeThreads(const std::vector<pid_t>& processes) {
  std::vector<std::string> found;
  for (const pid_t pid : processes) {
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
      const std::vector<std::string> fields =
          tsl::test::procStatFields((task.path() / "stat").string());
      // The policy is the stat file's 41st field, the 39th after the name.
      if (fields.size() < 39) continue;
      const int policy = std::stoi(fields[38]);
      if (policy == SCHED_FIFO || policy == SCHED_RR || policy == SCHED_DEADLINE)
        found.push_back(std::to_string(pid) + "/" +
                        tsl::test::readFile((task.path() / "comm").string()));
    }
  }
  return found;
}

// Whether a process started by this one may put itself in a real-time class: chrt runs true
// in it.
bool firstViewMayRunInRealTime() { return std::system("chrt -r 1 true 2>/dev/null") == 0; }

// Down then F3 at once on the document, the first keys of a fresh start: the viewer opens,
// page 1 shows with ink on the screen and in the log, and the GUI thread stayed within bound.
// The viewer's window, or 0 when it never opened.
Window firstViewDownAndF3(tsl::test::ProgramOnFolders& app, const char* what) {
  tsl::test::GuiThreadMeter meter(*app.program);
  const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
  EXPECT_NE(viewer, 0u) << app.program->log();
  if (viewer == 0) return 0;
  EXPECT_TRUE(pollFor(
      [&] {
        int width = 0;
        const std::vector<std::uint32_t> pixels = app.desktop.pixels(viewer, &width);
        return tsl::test::pageInk(pixels, width) > 2000;
      },
      std::chrono::seconds(120)))
      << what << ": page 1 never showed\n"
      << app.program->log();
  EXPECT_TRUE(app.program->waitForLog("PDF page 1 drawn")) << app.program->log();
  EXPECT_TRUE(tsl::test::guiThreadWithin(meter, what, kFirstViewGuiCpuSeconds))
      << app.program->log();
  return viewer;
}

TEST(PdfFirstView, DownAndF3AtOnceShowPageOneInTheViewersOnlyPageAndEscCloses) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  writeFirstViewPdf(folder / "hundred.pdf", 100);
  tsl::test::ProgramOnFolders app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  const Window viewer = firstViewDownAndF3(app, "Down and F3 at once");
  ASSERT_NE(viewer, 0u);
  EXPECT_EQ(firstViewCount(app.program->log(), "web engine: page made"), 1u)
      << "a second page was made for the document the viewer shows\n"
      << app.program->log();

  // The page has the keyboard now: Esc reaches the program through it and closes the window.
  EXPECT_TRUE(app.closes(viewer, {{XK_Escape}})) << app.program->log();
  EXPECT_TRUE(app.endsCleanly());
}

TEST(PdfFirstView, DownAndF3AtOnceOnTenThousandPagesShowPageOneWithNoThreadInRealTime) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  writeFirstViewPdf(folder / "large.pdf", 10000);
  tsl::test::ProgramOnFolders app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  const Window viewer = firstViewDownAndF3(app, "Down and F3 at once, 10,000 pages");
  ASSERT_NE(viewer, 0u);

  // WebKit has started its processes and threads by now, each in the class it asks for.
  const std::vector<pid_t> processes = tsl::test::processTree(app.program->pid());
  EXPECT_GE(processes.size(), 2u) << "no web process was found below the program";
  const std::vector<std::string> realTime = firstViewRealTimeThreads(processes);
  EXPECT_TRUE(realTime.empty()) << "threads in a real-time class: "
                                << ::testing::PrintToString(realTime);
  if (!firstViewMayRunInRealTime())
    std::cout << "[ note ] this test has no right to raise priority (run it as root to check "
                 "that the program gives it up): the threads were in no real-time class anyway\n";

  EXPECT_TRUE(app.closes(viewer, {{XK_Escape}})) << app.program->log();
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
