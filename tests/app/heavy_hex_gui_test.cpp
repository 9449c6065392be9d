// The hex viewer on inputs that once held the program, driven through the real program with
// the keys a user types, each to whatever window the program gave the keyboard: a sparse file
// above 4 GiB opens at once, End brings the scroll bar's thumb to the bottom and "/" answers,
// and a window opened on an archive member takes its keys before anything is clicked. The GUI
// thread's CPU from the keys until the program is idle stays within a generous bound.
#include "app/gui_thread_meter.h"
#include "app/real_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/x_desktop.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsl::test::Desktop;
using tsl::test::GuiThreadMeter;
using tsl::test::pollFor;
using tsl::test::Program;

// Generous for the sanitized build: the faults this guards against cost tens of seconds.
constexpr double kCpuBound = 5.0;

const std::string kDash = "\u2014";

class HeavyHexProgram {
 public:
  HeavyHexProgram(const tsl::test::TempDir& logs, const fs::path& left, const fs::path& right)
      : display_(XOpenDisplay(nullptr)) {
    fs::remove_all(tsl::test::dataFolder());
    fs::create_directories(tsl::test::dataFolder());
    // Tests run as root; the elevated-privileges warning would wait for an answer.
    const json session = {
        {"version", 1},
        {"warnElevated", false},
        {"active", 0},
        {"panels", json::array({{{"source", "local"}, {"path", left.string()}},
                                {{"source", "local"}, {"path", right.string()}}})}};
    std::ofstream(tsl::test::dataFolder() / "session.json") << session.dump();
    program.emplace(fs::path(logs.path()) / "program.log");
  }
  ~HeavyHexProgram() {
    if (display_) XCloseDisplay(display_);
  }
  HeavyHexProgram(const HeavyHexProgram&) = delete;
  HeavyHexProgram& operator=(const HeavyHexProgram&) = delete;

  // The user clicks into the program once; from then on the keys go wherever it puts the
  // keyboard.
  bool start() {
    if (!display_ || !desktop.usable() || !program->waitForLog(tsl::test::kFirstListingPainted))
      return false;
    main = desktop.windowOf(program->pid());
    if (main == 0) return false;
    desktop.focus(main);
    return true;
  }

  std::string title(Window window) {
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, window, name, 0, 1024, False, utf8, &type, &format, &items,
                           &after, &data) == Success &&
        data)
      text.assign(reinterpret_cast<const char*>(data), items);
    if (data) XFree(data);
    return text;
  }

  // The top-level window that has the keyboard; 0 for none.
  Window keyboardWindow() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus == None || focus == PointerRoot) return 0;
    const Window root = DefaultRootWindow(display_);
    for (Window at = focus; at != 0 && at != root;) {
      Window rootReturn = 0, parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display_, at, &rootReturn, &parent, &children, &count)) return 0;
      if (children) XFree(children);
      if (parent == root) return at;
      at = parent;
    }
    return 0;
  }

  // Keys typed into a window, which must have the keyboard by then; taken in before this
  // returns.
  ::testing::AssertionResult keys(Window window,
                                  std::initializer_list<std::initializer_list<KeySym>> chords) {
    if (!pollFor([&] { return keyboardWindow() == window; }, std::chrono::seconds(10)))
      return ::testing::AssertionFailure() << "the keyboard is on \"" << title(keyboardWindow())
                                           << "\", not on \"" << title(window) << "\"";
    for (const auto& chord : chords) {
      if (!desktop.press(chord)) return ::testing::AssertionFailure() << "no such key";
    }
    if (!desktop.ping(window)) return ::testing::AssertionFailure() << "no answer to a ping";
    return ::testing::AssertionSuccess();
  }

  // The window that opens after keys to `over`; 0 when none does within the time-out.
  Window opens(Window over, std::initializer_list<std::initializer_list<KeySym>> chords,
               std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const std::vector<Window> before = desktop.windowsOf(program->pid());
    if (!keys(over, chords)) return 0;
    Window found = 0;
    pollFor(
        [&] {
          for (Window window : desktop.windowsOf(program->pid())) {
            if (std::find(before.begin(), before.end(), window) == before.end()) found = window;
          }
          return found != 0;
        },
        timeout);
    if (found != 0) {
      // What a window manager does, which the test's server has none of: the new window gets
      // the keyboard, and gives it back to the one it opened over when it closes.
      openedOver_[found] = over;
      desktop.focus(found);
    }
    return found;
  }

  // Keys that close the window they are typed into: it cannot answer a ping once gone.
  ::testing::AssertionResult closes(Window window,
                                    std::initializer_list<std::initializer_list<KeySym>> chords) {
    if (!pollFor([&] { return keyboardWindow() == window; }, std::chrono::seconds(10)))
      return ::testing::AssertionFailure() << "the keyboard is not on the window to close";
    for (const auto& chord : chords) {
      if (!desktop.press(chord)) return ::testing::AssertionFailure() << "no such key";
    }
    if (!closed(window)) return ::testing::AssertionFailure() << "the window stays";
    return ::testing::AssertionSuccess();
  }

  // Once the window has closed, the keyboard goes back to the window it opened over, as a
  // window manager gives it.
  bool closed(Window window) {
    if (!desktop.gone(window)) return false;
    if (const auto it = openedOver_.find(window); it != openedOver_.end()) {
      desktop.focus(it->second);
      openedOver_.erase(it);
    }
    return true;
  }

  // Where the vertical scroll bar's thumb is, as a fraction of the window's height from the top:
  // in the columns at the window's right edge, the middle of the run of pixels that differ from
  // the trough (the column's commonest colour).
  std::optional<double> thumbAt(Window window) {
    int width = 0;
    const std::vector<std::uint32_t> pixels = desktop.pixels(window, &width);
    if (width <= 0 || pixels.empty()) return std::nullopt;
    const int height = static_cast<int>(pixels.size()) / width;
    std::optional<double> best;
    int bestLength = 0;
    for (int x = width - 1; x >= std::max(0, width - 16); --x) {
      const auto at = [&](int y) { return pixels[static_cast<std::size_t>(y) * width + x]; };
      std::map<std::uint32_t, int> counts;
      for (int y = 0; y < height; ++y) ++counts[at(y)];
      const std::uint32_t trough =
          std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
          })->first;
      // The thumb's columns hold one run, shorter than half the bar; the view's own columns
      // beside it hold many.
      int runs = 0;
      int runStart = -1;
      int first = 0;
      int length = 0;
      for (int y = 0; y <= height; ++y) {
        const bool other = y < height && at(y) != trough;
        if (other && runStart < 0) runStart = y;
        if (!other && runStart >= 0) {
          ++runs;
          first = runStart;
          length = y - runStart;
          runStart = -1;
        }
      }
      if (runs == 1 && length < height / 2 && length > bestLength) {
        bestLength = length;
        best = (first + length / 2.0) / height;
      }
    }
    return best;
  }

  ::testing::AssertionResult endsCleanly() {
    program->signal(SIGTERM);
    const int status = program->wait(std::chrono::seconds(20));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return ::testing::AssertionFailure() << "status " << status << "\n" << program->log();
    return ::testing::AssertionSuccess();
  }

  Desktop desktop;
  std::optional<Program> program;
  Window main = 0;

 private:
  Display* display_;
  std::map<Window, Window> openedOver_;
};

::testing::AssertionResult lightOnTheGuiThread(const GuiThreadMeter& meter, const char* step) {
  const std::optional<tsl::test::GuiThreadLoad> load = meter.untilIdle();
  if (!load) return ::testing::AssertionFailure() << step << ": the program never settled";
  if (load->cpuSeconds > kCpuBound)
    return ::testing::AssertionFailure()
           << step << ": the GUI thread used " << load->cpuSeconds << " s of CPU (longest stretch "
           << load->longestBusyMs << " ms)";
  return ::testing::AssertionSuccess();
}

TEST(HeavyHex, ASparseFileAboveFourGiBOpensAtOnceEndShowsItsEndAndSlashAnswers) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("bytes");
  // Holes only but for the last bytes: no disk space taken, 2^28 rows and more.
  const fs::path huge = folder / "huge.bin";
  { std::ofstream(huge, std::ios::binary); }
  fs::resize_file(huge, (std::uintmax_t{6} << 30) - 4);
  std::ofstream(huge, std::ios::binary | std::ios::app) << "TAIL";
  HeavyHexProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  GuiThreadMeter opening(*app.program);
  const Window hex = app.opens(app.main, {{XK_Down}, {XK_Alt_L, XK_F3}});
  ASSERT_NE(hex, 0u) << app.program->log();
  EXPECT_TRUE(pollFor([&] { return app.title(hex) == "Hex View " + kDash + " huge.bin"; }))
      << app.title(hex);
  EXPECT_TRUE(lightOnTheGuiThread(opening, "Alt+F3"));

  std::optional<double> thumb;
  EXPECT_TRUE(pollFor([&] { return (thumb = app.thumbAt(hex)) && *thumb < 0.25; }))
      << "the thumb is not at the top: " << thumb.value_or(-1);
  GuiThreadMeter end(*app.program);
  ASSERT_TRUE(app.keys(hex, {{XK_End}}));
  EXPECT_TRUE(pollFor([&] { return (thumb = app.thumbAt(hex)) && *thumb > 0.75; }))
      << "the thumb is not at the bottom: " << thumb.value_or(-1);
  EXPECT_TRUE(lightOnTheGuiThread(end, "End"));
  ASSERT_TRUE(app.keys(hex, {{XK_Home}}));
  EXPECT_TRUE(pollFor([&] { return (thumb = app.thumbAt(hex)) && *thumb < 0.25; }))
      << "the thumb is not back at the top: " << thumb.value_or(-1);

  // "/" opens the byte search at once; Esc closes it, and the next Esc the window.
  GuiThreadMeter slash(*app.program);
  const Window search = app.opens(hex, {{XK_slash}});
  ASSERT_NE(search, 0u) << app.program->log();
  EXPECT_TRUE(lightOnTheGuiThread(slash, "/"));
  ASSERT_TRUE(app.closes(search, {{XK_Escape}}));
  ASSERT_TRUE(app.closes(hex, {{XK_Escape}}));
  ASSERT_TRUE(app.endsCleanly());
}

TEST(HeavyHex, TheWindowOfAnArchiveMemberTakesItsKeysBeforeAnythingIsClicked) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("bytes");
  const fs::path pack = files.makeDir("pack");
  std::ofstream(pack / "inner.bin", std::ios::binary) << std::string(100000, 'm');
  const std::string zip =
      "cd '" + pack.string() + "' && zip -q '" + (folder / "pack.zip").string() + "' inner.bin";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  HeavyHexProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  // The archive's listing comes in the background; until then End and Alt+F3 reach the
  // archive file itself, whose window Esc closes again.
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Return}}));
  const std::string wanted = "Hex View " + kDash + " inner.bin";
  Window hex = 0;
  ASSERT_TRUE(pollFor([&] {
    hex = app.opens(app.main, {{XK_End}, {XK_Alt_L, XK_F3}}, std::chrono::seconds(2));
    if (hex == 0) return false;
    if (pollFor([&] { return app.title(hex).rfind(wanted, 0) == 0; }, std::chrono::seconds(2)))
      return true;
    app.closes(hex, {{XK_Escape}});
    return false;
  }));
  // No click: F7 opens the search over the window that was just shown, Esc closes it, and the
  // next Esc closes the window.
  GuiThreadMeter meter(*app.program);
  const Window search = app.opens(hex, {{XK_F7}});
  ASSERT_NE(search, 0u) << app.program->log();
  ASSERT_TRUE(app.closes(search, {{XK_Escape}}));
  ASSERT_TRUE(app.closes(hex, {{XK_Escape}}));
  EXPECT_TRUE(lightOnTheGuiThread(meter, "F7 and Esc"));
  ASSERT_TRUE(app.endsCleanly());
}

}  // namespace
