// A text view left alone costs its GUI thread nothing, whatever its size and its text, in the
// real program: a text wider than its pane scrolled to its end with End, at every height of the
// window showing it, in the quick view and in F3 (the horizontal bar that the wide lines bring
// takes the room of a row at some heights and not at others, and the view keeps its end in
// view when its room changes); and the quick view holding the keyboard on a line of one letter
// and thousands of combining marks, which takes tens of milliseconds to draw. CPU time, not
// wall time, is bounded: a sanitized build on a loaded machine is slow, but a view at rest
// takes no more than a timer's tick.
#include "app/gui_thread_meter.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace idle_text_view {

namespace fs = std::filesystem;
using tsl::test::GuiThreadMeter;
using tsl::test::pollFor;

// The wide text: lines of 200 characters, far wider than a pane, and not wrapped.
constexpr int kWideLines = 2000;
constexpr int kWideColumns = 200;
// The window heights tried, each a few pixels from the last: the bar's height and a row's
// height meet in every way over a row's height and more.
constexpr int kFirstHeight = 560;
constexpr int kLastHeight = 604;
constexpr int kHeightStep = 4;
// The windows' widths: a pane of half the main window, and a viewer too narrow for the minimap,
// so that both show both scroll bars.
constexpr int kMainWidth = 1470;
constexpr int kViewerWidth = 960;
// What a window at rest may take of its GUI thread over the time below: a timer's tick, nothing
// that lays out and paints a screen again and again (that took a second of it here).
constexpr auto kRestTime = std::chrono::seconds(2);
constexpr double kRestCpuBound = 0.12;

// Names sort in the order the cursor meets them below "..".
constexpr const char* kMarksName = "a-marks.txt";
constexpr const char* kWideName = "b-wide.txt";

std::string wideText() {
  std::string text;
  text.reserve(static_cast<std::size_t>(kWideLines) * (kWideColumns + 1));
  for (int line = 0; line < kWideLines; ++line) {
    std::string row = "line " + std::to_string(line + 1) + ":";
    while (row.size() < kWideColumns) row += " lorem ipsum dolor";
    row.resize(kWideColumns);
    text += row + '\n';
  }
  return text;
}

// One letter and 31,999 combining acute accents: one character on screen, 64,000 bytes with
// the line feed, short enough to be shown as one line.
std::string combiningMarksLine() {
  std::string text = "a";
  for (int mark = 0; mark < 31999; ++mark) text += "\xCC\x81";
  return text + '\n';
}

struct Shown {
  long long first = -1, last = -1, count = -1;
};
// What the source pane last said it shows, from the log after offset `from`.
std::optional<Shown> lastShown(const std::string& log, std::size_t from) {
  static const std::regex line(R"(source pane shows lines (\d+)\.\.(\d+) of (\d+))");
  std::optional<Shown> found;
  const auto begin = log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size()));
  for (std::sregex_iterator it(begin, log.end(), line), end; it != end; ++it)
    found = Shown{std::stoll((*it)[1]), std::stoll((*it)[2]), std::stoll((*it)[3])};
  return found;
}

class IdleTextViews : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = files_.makeDir("texts");
    std::ofstream(folder_ / kMarksName, std::ios::binary) << combiningMarksLine();
    std::ofstream(folder_ / kWideName, std::ios::binary) << wideText();
    app_.emplace(logs_, folder_, files_.makeDir("other"));
    ASSERT_TRUE(app_->start()) << app_->program->log();
  }

  // The source pane shows the first line of a text of `lines` lines (its last line feed ends
  // an empty one), as the log says after offset from.
  bool showsTheStart(std::size_t from, long long lines) {
    return pollFor(
        [&] {
          const auto shown = lastShown(app_->program->log(), from);
          return shown && shown->first == 1 && shown->count == lines;
        },
        std::chrono::seconds(30));
  }

  // The GUI thread comes to rest after what meter counts from, and then stays at rest.
  ::testing::AssertionResult rests(const GuiThreadMeter& meter, const std::string& step) {
    const double tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    const auto settled = meter.untilIdle(std::chrono::seconds(20));
    const double atRest = tsl::test::guiThreadCpuSeconds(app_->program->pid());
    std::this_thread::sleep_for(kRestTime);
    const double idle = tsl::test::guiThreadCpuSeconds(app_->program->pid()) - atRest;
    std::printf("[ measure  ] %s: %s, then %.0f ticks of CPU in %lld s at rest\n", step.c_str(),
                settled ? "settled" : "never settled", idle / tick,
                static_cast<long long>(kRestTime.count()));
    if (!settled || idle > kRestCpuBound)
      return ::testing::AssertionFailure()
             << step << ": the GUI thread " << (settled ? "settled" : "never settled")
             << ", then worked " << idle << " s with no input";
    return ::testing::AssertionSuccess();
  }

  // At each height of window, width pixels wide, End in view (which has the keyboard) shows the
  // wide text's last line, and then the GUI thread rests.
  void restsAtItsEndAtEveryHeight(Window window, Window view, int width, const std::string& where) {
    tsl::test::ProgramOnFolders& app = *app_;
    for (int height = kFirstHeight; height <= kLastHeight; height += kHeightStep) {
      const std::string step =
          where + " at " + std::to_string(width) + " x " + std::to_string(height) + ", End";
      SCOPED_TRACE(step);
      // From the top, where the view rests at any height, to the new height, and End once the
      // view has taken that in.
      ASSERT_TRUE(app.keys(view, {{XK_Home}}));
      app.desktop.resize(window, static_cast<unsigned>(width), static_cast<unsigned>(height));
      ASSERT_TRUE(pollFor([&] { return app.desktop.size(window).second == height; }));
      ASSERT_TRUE(GuiThreadMeter(*app.program).untilIdle(std::chrono::seconds(30)).has_value())
          << "the window never came to rest at the top of the text";
      const std::size_t from = app.logSize();
      GuiThreadMeter ending(*app.program);
      ASSERT_TRUE(app.keys(view, {{XK_End}}));
      EXPECT_TRUE(pollFor(
          [&] {
            const auto shown = lastShown(app.program->log(), from);
            // The last line is the empty one after the text's last line feed.
            return shown && shown->last == kWideLines + 1 && shown->count == kWideLines + 1;
          },
          std::chrono::seconds(30)))
          << app.program->log().substr(from);
      // One height that never rests is enough: the next ones would each wait out the time-out.
      ASSERT_TRUE(rests(ending, step));
    }
  }

  // The other panel becomes the quick view; the keyboard goes back to the list, whose cursor
  // then moves from ".." onto the downs-th entry.
  void quickViewOn(int downs, long long lines) {
    tsl::test::ProgramOnFolders& app = *app_;
    ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Tab}, {XK_Alt_L, XK_r}, {XK_Tab}}));
    const std::size_t from = app.logSize();
    for (int down = 0; down < downs; ++down) ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
    ASSERT_TRUE(showsTheStart(from, lines)) << app.program->log().substr(from);
  }

  tsl::test::TempDir logs_;
  tsl::test::TempDir files_;
  fs::path folder_;
  std::optional<tsl::test::ProgramOnFolders> app_;
};

TEST_F(IdleTextViews, TheQuickViewRestsAtTheEndOfAWideTextAtEveryHeightOfTheMainWindow) {
  tsl::test::ProgramOnFolders& app = *app_;
  ASSERT_NO_FATAL_FAILURE(quickViewOn(2, kWideLines + 1));
  ASSERT_TRUE(app.keys(app.main, {{XK_Tab}}));
  restsAtItsEndAtEveryHeight(app.main, app.main, kMainWidth, "quick view");
  EXPECT_TRUE(app.endsCleanly());
}

TEST_F(IdleTextViews, TheViewerWindowRestsAtTheEndOfAWideTextAtEveryHeight) {
  tsl::test::ProgramOnFolders& app = *app_;
  ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Down}, {XK_Down}}));
  const std::size_t from = app.logSize();
  const Window viewer = app.opens(app.main, {{XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log().substr(from);
  ASSERT_TRUE(showsTheStart(from, kWideLines + 1)) << app.program->log().substr(from);
  restsAtItsEndAtEveryHeight(viewer, viewer, kViewerWidth, "F3");
  ASSERT_TRUE(app.closes(viewer, {{XK_Escape}}));
  EXPECT_TRUE(app.endsCleanly());
}

TEST_F(IdleTextViews, TheQuickViewHoldingTheKeyboardRestsOnALineOfThousandsOfCombiningMarks) {
  tsl::test::ProgramOnFolders& app = *app_;
  ASSERT_NO_FATAL_FAILURE(quickViewOn(1, 2));
  GuiThreadMeter entering(*app.program);
  ASSERT_TRUE(app.keys(app.main, {{XK_Tab}}));
  EXPECT_TRUE(rests(entering, "quick view of one letter and 31,999 combining marks"));
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace idle_text_view
