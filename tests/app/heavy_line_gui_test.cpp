// Texts of one very long line (a minified script, a data file written without line breaks, a
// JSON text nested too deep to lay out) in the real program, with the keys a user presses: the
// quick view follows the cursor onto them and F3 opens them; each shows its first screen, End
// its end, "/" finds the word that ends it, and Ctrl+A Ctrl+C copies the whole text as it is
// in the file. The GUI thread's CPU time from each key until it is idle again is bounded
// generously (the sanitized build is slow; the fault cost seconds of a release build at every
// landing); the benchmarks report the exact figures.
#include "app/gui_thread_meter.h"
#include "app/pasted_by_xclip.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::GuiThreadMeter;
using tsl::test::pollFor;

// The GUI thread's CPU for one step, in the sanitized build on a loaded machine: copying
// megabytes costs it seconds here, and a landing on such a line cost tens of seconds before the
// line was cut.
constexpr double kLongLineCpuBound = 10.0;
// Selecting and copying the whole text, and a paste of it: the text is shared as the program
// holds it, never converted on the GUI thread (that cost seconds of a release build).
constexpr double kCopyCpuBound = 2.0;
// The word every text ends with, found nowhere else in it.
constexpr const char* kLastWord = "zebraend";

struct LongLineText {
  std::string name;
  std::string bytes;
};

std::string oneLineOf(const std::string& part, std::size_t size) {
  std::string text;
  text.reserve(size + 16);
  while (text.size() + part.size() <= size) text += part;
  return text + kLastWord;
}

// 1,000,000 objects, each the only member of the one around it, then a last member.
std::string nestedJson() {
  constexpr int kDepth = 1000000;
  std::string text;
  text.reserve(kDepth * 6 + 32);
  for (int i = 0; i < kDepth; ++i) text += "{\"a\":";
  text += "1";
  text.append(kDepth - 1, '}');
  return text + ",\"last\":\"" + kLastWord + "\"}";
}

struct SourceLines {
  long long first = -1, last = -1, count = -1;
};
// What the source pane last said it shows, from the log after offset `from`.
std::optional<SourceLines> sourceLinesShown(const std::string& log, std::size_t from) {
  static const std::regex line(R"(source pane shows lines (\d+)\.\.(\d+) of (\d+))");
  std::optional<SourceLines> found;
  const auto begin = log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size()));
  for (std::sregex_iterator it(begin, log.end(), line), end; it != end; ++it) {
    const std::smatch& m = *it;
    found = SourceLines{std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3])};
  }
  return found;
}

class LongLineTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tsl::test::xclipInstalled())
      GTEST_SKIP() << "xclip reads the clipboard back; scripts/install-deps --tests installs it";
    folder_ = files_.makeDir("texts");
    texts_ = {{"a-1mb.txt", oneLineOf("ab ", 1000000)},
              {"b-4mb.min.js", oneLineOf("var a=b+c;", 4000000)},
              {"c-6mb.txt", oneLineOf("ab ", 6000000)},
              {"d-nested.json", nestedJson()}};
    for (const LongLineText& text : texts_)
      std::ofstream(folder_ / text.name, std::ios::binary) << text.bytes;
    app_.emplace(logs_, folder_, files_.makeDir("other"));
    ASSERT_TRUE(app_->start()) << app_->program->log();
  }

  // The step's keys were taken in; the GUI thread then settles within the bound.
  void measured(const GuiThreadMeter& meter, const std::string& step) {
    EXPECT_TRUE(tsl::test::guiThreadWithin(meter, step, kLongLineCpuBound));
  }

  // End shows the last line of the text shown in the window that has the keyboard (view).
  // measure: whether the GUI thread's work for it is measured too.
  void endShowsTheEnd(Window view, const std::string& where, bool measure) {
    tsl::test::ProgramOnFolders& app = *app_;
    const std::size_t from = app.logSize();
    GuiThreadMeter ending(*app.program);
    ASSERT_TRUE(app.keys(view, {{XK_End}}));
    EXPECT_TRUE(pollFor(
        [&] {
          const auto shown = sourceLinesShown(app.program->log(), from);
          return shown && shown->last >= shown->count - 1 && shown->first > 1;
        },
        std::chrono::seconds(60)))
        << app.program->log().substr(from);
    if (measure) measured(ending, where + ", End");
  }

  // "/" finds the last word of the text shown in the window that has the keyboard (view), and
  // Ctrl+C then copies it. measure: whether the GUI thread's work for it is measured too.
  void findTheLastWord(Window view, const std::string& where, bool measure) {
    tsl::test::ProgramOnFolders& app = *app_;
    GuiThreadMeter searching(*app.program);
    const Window dialog = app.opens(view, {{XK_slash}});
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(app.type(dialog, kLastWord));
    ASSERT_TRUE(app.keys(dialog, {{XK_Return}}));
    // Found: the dialog closes and the match is selected.
    ASSERT_TRUE(pollFor([&] { return app.closed(dialog); }, std::chrono::seconds(60)));
    if (measure) measured(searching, where + ", \"/\" " + kLastWord);
    ASSERT_TRUE(app.keys(view, {{XK_Control_L, XK_c}}));
    std::string copied;
    EXPECT_TRUE(
        pollFor([&] { return (copied = tsl::test::pastedByXclip("clipboard")) == kLastWord; },
                std::chrono::seconds(30)))
        << "the clipboard holds " << copied.size() << " bytes: " << copied.substr(0, 80);
  }

  // Ctrl+A Ctrl+C in the window that has the keyboard (view) copy the whole text, as the file
  // holds it, and another program pastes it from the clipboard and the primary selection alike.
  // Neither the keys nor the pastes keep the GUI thread converting megabytes: the text is handed
  // out from the bytes the program holds.
  void copyAll(const LongLineText& text, Window view, const std::string& where) {
    tsl::test::ProgramOnFolders& app = *app_;
    GuiThreadMeter copying(*app.program);
    ASSERT_TRUE(app.keys(view, {{XK_Control_L, XK_a}, {XK_Control_L, XK_c}}));
    EXPECT_TRUE(tsl::test::guiThreadWithin(copying, where + ", Ctrl+A Ctrl+C", kCopyCpuBound));
    tsl::test::expectPastedFromBothSelections(*app.program, text.bytes, where, kCopyCpuBound);
  }

  tsl::test::TempDir logs_;
  tsl::test::TempDir files_;
  fs::path folder_;
  std::vector<LongLineText> texts_;
  std::optional<tsl::test::ProgramOnFolders> app_;
};

TEST_F(LongLineTexts, F3ShowsTheirStartAndEndFindsTheLastWordAndCopiesThemWhole) {
  tsl::test::ProgramOnFolders& app = *app_;
  for (std::size_t index = 0; index < texts_.size(); ++index) {
    const LongLineText& text = texts_[index];
    SCOPED_TRACE(text.name);
    // The cursor from ".." down to the text.
    ASSERT_TRUE(app.keys(app.main, {{XK_Home}}));
    for (std::size_t down = 0; down <= index; ++down) ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
    ASSERT_TRUE(GuiThreadMeter(*app.program).untilIdle().has_value());

    const std::size_t from = app.logSize();
    GuiThreadMeter opening(*app.program);
    const Window viewer = app.opens(app.main, {{XK_F3}});
    ASSERT_NE(viewer, 0u) << app.program->log().substr(from);
    EXPECT_TRUE(pollFor(
        [&] {
          const auto shown = sourceLinesShown(app.program->log(), from);
          return shown && shown->first == 1 && shown->last >= 1;
        },
        std::chrono::seconds(60)))
        << app.program->log().substr(from);
    measured(opening, text.name + ", F3");
    endShowsTheEnd(viewer, text.name + " in F3", true);
    ASSERT_TRUE(app.keys(viewer, {{XK_Home}}));
    findTheLastWord(viewer, text.name + " in F3", true);
    copyAll(text, viewer, text.name + " in F3");
    ASSERT_TRUE(app.closes(viewer, {{XK_Escape}}));
  }
  EXPECT_TRUE(app.endsCleanly());
}

TEST_F(LongLineTexts, TheQuickViewFollowsTheCursorOntoThemShowsTheirEndFindsAndCopiesThemWhole) {
  tsl::test::ProgramOnFolders& app = *app_;
  // The other panel becomes the quick view; the keyboard goes back to the list.
  ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Tab}, {XK_Alt_L, XK_r}, {XK_Tab}}));
  for (const LongLineText& text : texts_) {
    SCOPED_TRACE("quick view of " + text.name);
    ASSERT_TRUE(GuiThreadMeter(*app.program).untilIdle().has_value());
    // What the pane shows is checked by the copy below: it holds the whole text.
    GuiThreadMeter landing(*app.program);
    const std::size_t from = app.logSize();
    ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
    // Read on a worker while the GUI thread idles: the copy below waits until it is shown.
    const std::string given = "source pane given a text of " + std::to_string(text.bytes.size());
    EXPECT_TRUE(pollFor([&] { return app.program->log().find(given, from) != std::string::npos; },
                        std::chrono::seconds(60)))
        << app.program->log().substr(from);
    measured(landing, "quick view landing on " + text.name);

    // Into the quick view, a pane narrower than the rows, and back to the list afterwards.
    ASSERT_TRUE(app.keys(app.main, {{XK_Tab}}));
    endShowsTheEnd(app.main, "quick view of " + text.name, true);
    ASSERT_TRUE(app.keys(app.main, {{XK_Home}}));
    findTheLastWord(app.main, "quick view of " + text.name, true);
    copyAll(text, app.main, "quick view of " + text.name);
    ASSERT_TRUE(app.keys(app.main, {{XK_Tab}}));
  }
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
