// An address dragged out of another program and dropped on a page the program shows: a data:
// address replaced the document in the quick view and in the viewer window (the title still
// naming the file) and had WebKit write a record for its origin among the program's files. A
// drop on a page is refused: the other program is told so, the document stays on screen, and
// nothing is written. The pointer and the button are moved with XTest, the drag comes from a
// small GTK program (tests/support/xdnd_source.c) that says what it sees of the drag.
#include "support/temp_dir.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/page_ink.h"

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"
#include "support/build_tree.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tsl::test::pollFor;

// The other program, offering the given URIs from its window at a place of the screen; its
// lines say what it saw.
class DragSource {
 public:
  DragSource(std::pair<int, int> at, const std::vector<std::string>& uris) : at_(at) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv{(tsl::test::buildDir() / "tests" / "tsl_xdnd_source").string(),
                                  std::to_string(at.first), std::to_string(at.second)};
    argv.insert(argv.end(), uris.begin(), uris.end());
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    output_ = ends[0];
    ::fcntl(output_, F_SETFL, O_NONBLOCK);
  }
  ~DragSource() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;

  bool running() const { return pid_ > 0; }
  // How often it has said the line so far.
  int said(const std::string& line) {
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(output_, buffer, sizeof buffer)) > 0) text_.append(buffer, got);
    int count = 0;
    for (std::size_t at = text_.find(line + "\n"); at != std::string::npos;
         at = text_.find(line + "\n", at + 1))
      count += at == 0 || text_[at - 1] == '\n';
    return count;
  }
  // The middle of its window, where a drag starts.
  std::pair<int, int> grip() const { return {at_.first + 80, at_.second + 60}; }
  const std::string& lines() const { return text_; }

 private:
  std::pair<int, int> at_;
  pid_t pid_ = -1;
  int output_ = -1;
  std::string text_;
};

// The records of origins WebKit keeps under the test's own folders for data and caches, one
// file named "origin" for each origin whose page has run: the program's own pages leave none,
// though other tests of the same run may have.
std::vector<std::string> originRecords() {
  std::vector<std::string> records;
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const char* folder = std::getenv(variable);
    std::error_code error;
    if (folder == nullptr || !fs::is_directory(folder, error)) continue;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().filename() == "origin") records.push_back(it->path().string());
    }
  }
  std::sort(records.begin(), records.end());
  return records;
}

// Pixels of a pure red, which neither a theme nor a page of the test has: the dropped page's.
int redPixels(const std::vector<std::uint32_t>& pixels) {
  return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) {
    return ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 80 && (p & 0xff) < 80;
  }));
}

constexpr const char* kRefused = "web page: a drop from another window refused";

std::size_t logCount(const std::string& log, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
    ++count;
  return count;
}

// A whole page of red.
const std::string kRedPage =
    "data:text/html,%3Cbody%20style%3D%22background%3A%23f00%22%3E%3C%2Fbody%3E";

class WebPageDrop : public ::testing::Test {
 protected:
  void moveTo(std::pair<int, int> at) {
    XTestFakeMotionEvent(display(), -1, at.first, at.second, CurrentTime);
    XSync(display(), False);
  }
  void button(bool down) {
    XTestFakeButtonEvent(display(), 1, down ? True : False, CurrentTime);
    XSync(display(), False);
  }
  Display* display() { return app->desktop.display(); }

  // Drags from the other program's window to a point of the screen and lets go there once the
  // page has answered: refused the drop (the program's log says so) or offered to take it;
  // true once the drag is over.
  bool dragAndDrop(DragSource& source, std::pair<int, int> to) {
    const auto [x, y] = source.grip();
    moveTo({x, y});
    button(true);
    moveTo({x + 12, y + 12});
    moveTo({x + 24, y + 24});
    if (!pollFor([&] { return source.said("begin") > 0; })) return false;
    const auto refusals = [&] { return logCount(app->program->log(), kRefused); };
    const std::size_t before = refusals();
    moveTo(to);
    // A source sends the next position only for a motion after the answer to the last one: a
    // hand is never that still, so the pointer moves on a pixel now and then.
    int polls = 0;
    const bool answered = pollFor(
        [&] {
          if (++polls % 50 == 0) moveTo({to.first + polls / 50 % 2, to.second});
          return refusals() > before || source.said("action 2") > 0 || source.said("action 4") > 0;
        },
        std::chrono::seconds(60));
    button(false);
    return answered && pollFor([&] { return source.said("end") > 0; });
  }

  std::optional<tsl::test::ProgramOnFolders> app;
};

TEST_F(WebPageDrop, ADataAddressDroppedOnAPageOrAPdfIsRefusedAndChangesNothing) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    bool viewer;  // F3; else the quick view of the right panel
  };
  tsl::test::PdfDocument pdf = tsl::test::pdfWithPages(2);
  for (tsl::test::PdfPage& page : pdf.pages)
    for (int i = 0; i < 30; ++i) page.lines.emplace_back(60, 'M');
  std::string html = "<html><body style=\"background:#fff;color:#000\">";
  for (int i = 0; i < 30; ++i) html += "<p>" + std::string(60, 'M') + "</p>";
  const Case cases[] = {
      {"a page in the quick view", "page.html", html + "</body></html>", false},
      {"a PDF in the viewer", "doc.pdf", tsl::test::makePdf(pdf), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tsl::test::TempDir logs;
    tsl::test::TempDir files;
    const fs::path folder = files.makeDir("docs");
    std::ofstream(folder / c.file, std::ios::binary) << c.bytes;
    const std::vector<std::string> records = originRecords();
    app.emplace(logs, folder, files.makeDir("other"));
    ASSERT_TRUE(app->start()) << app->program->log();

    Window shown = app->main;
    int left = 0;
    if (c.viewer) {
      shown = app->opens(app->main, {{XK_Down}, {XK_F3}});
      ASSERT_NE(shown, 0u) << app->program->log();
    } else {
      ASSERT_TRUE(app->keys(app->main, {{XK_Down}, {XK_Tab}, {XK_Alt_L, XK_r}}));
      left = app->desktop.size(app->main).first / 2;
    }
    const auto [width, height] = app->desktop.size(shown);
    // Letters and red on the page's part of the window: its right half for the quick view.
    const auto letters = [&] {
      int w = 0;
      const std::vector<std::uint32_t> pixels = app->desktop.pixels(shown, &w);
      return tsl::test::pageInk(pixels, w, left);
    };
    const auto red = [&] { return redPixels(app->desktop.pixels(shown)); };
    ASSERT_TRUE(pollFor([&] { return letters() > 2000; }, std::chrono::seconds(90)))
        << "the document never showed\n"
        << app->program->log();
    const int ink = letters();

    {
      // The other program's window in the screen's lower right corner, clear of the drop point.
      const int screenWidth = DisplayWidth(display(), DefaultScreen(display()));
      const int screenHeight = DisplayHeight(display(), DefaultScreen(display()));
      DragSource source({screenWidth - 200, screenHeight - 160}, {kRedPage});
      ASSERT_TRUE(source.running());
      ASSERT_TRUE(pollFor([&] { return source.said("mapped") > 0; }));
      const std::pair<int, int> target =
          app->desktop.onScreen(shown, left + (width - left) / 3, height / 3);
      ASSERT_TRUE(dragAndDrop(source, target)) << source.lines();
      EXPECT_EQ(source.said("action 2") + source.said("action 4"), 0)
          << "the page offered to take the drop\n"
          << source.lines();
      EXPECT_EQ(source.said("sent"), 0) << "the page read the address\n" << source.lines();
    }
    // The other program's window is gone, and what it covered is painted again.
    ASSERT_TRUE(app->desktop.ping(app->main));
    EXPECT_TRUE(pollFor([&] { return red() == 0 && letters() > ink / 2; }))
        << "the document is no longer shown: " << red() << " red pixels, letters " << letters()
        << " of " << ink;
    if (c.viewer) {
      EXPECT_TRUE(app->closes(shown, {{XK_Escape}}));
    }
    EXPECT_TRUE(app->endsCleanly());
    // Everything WebKit keeps is written by now.
    // WebKit may clear records of other tests' pages, but writes none for this one.
    // The program's own pages (its "tslweb" origin) may keep what WebKit keeps for an origin,
    // which a slow machine gets to write before the program ends: only other origins count.
    std::vector<std::string> added;
    std::string contents;
    for (const std::string& record : originRecords()) {
      if (std::binary_search(records.begin(), records.end(), record)) continue;
      std::ifstream in(record, std::ios::binary);
      const std::string origin{std::istreambuf_iterator<char>(in), {}};
      if (origin.find("tslweb") != std::string::npos) continue;
      added.push_back(record);
      contents += origin + "\n";
    }
    EXPECT_EQ(added, std::vector<std::string>{}) << "the dropped page left a record: " << contents;
    app.reset();
  }
}

}  // namespace
