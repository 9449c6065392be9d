// The real program opens its dialogs and windows without a toolkit warning: a widget given a
// size before it has one (a label or a button allocated no height) prints "Negative content
// height" and is drawn wrongly for a moment. Each window is opened a few times, as the warnings
// came in some runs only.
#include "app/gui_thread_meter.h"
#include "support/own_mounts.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Last: it brings Xlib, whose macros (None, Bool, Status, ...) would clash with the headers
// above.
#include "app/program_on_folders.h"
#include "support/build_tree.h"

namespace toolkit_warnings_test {
namespace {

namespace fs = std::filesystem;

// The toolkit's warnings and criticals in the program's output, one a line.
std::string toolkitWarnings(const std::string& log) {
  std::string found;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (line.find("-WARNING **") != std::string::npos ||
        line.find("-CRITICAL **") != std::string::npos)
      found += line + "\n";
    start = end + 1;
  }
  return found;
}

// An X server of the case's own with a window manager on it; the program started while this
// lives, and the case's desktop, use it. The suite's servers have no manager, and a window there
// is shown at once at the size the program asks for; under a manager it is framed and placed
// first, and the toolkit lays it out again from what the manager says its frame takes.
class ManagedDisplay {
 public:
  // screen: WIDTHxHEIGHT, or the suite's size when empty.
  explicit ManagedDisplay(const std::string& screen = "") {
    if (const char* old = std::getenv("DISPLAY")) oldDisplay_ = old;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string withXvfb =
        (tsl::test::sourceDir() / "tests" / "support" / "with-xvfb").string();
    // The shell says which display the server took and which process becomes the manager.
    const char* argv[] = {withXvfb.c_str(), "sh", "-c",
                          "echo \"$DISPLAY $$\" >&3; exec openbox --sm-disable 3>&-", nullptr};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    if (!screen.empty()) env.push_back("TSL_XVFB_SCREEN=" + screen);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    started_ = posix_spawn(&server_, withXvfb.c_str(), &actions, nullptr, const_cast<char**>(argv),
                           envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    std::string said;
    pollfd ready{ends[0], POLLIN, 0};
    char buffer[128];
    while (said.find('\n') == std::string::npos && ::poll(&ready, 1, 30000) > 0) {
      const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
      if (got <= 0) break;
      said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    std::istringstream(said) >> display_ >> manager_;
    if (display_.empty() || manager_ <= 0) return;
    ::setenv("DISPLAY", display_.c_str(), 1);
    // The manager says it runs by a property on the root window.
    Display* x = XOpenDisplay(display_.c_str());
    if (!x) return;
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    managed_ = tsl::test::pollFor([&] {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      const bool there = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                            &type, &format, &items, &after, &data) == Success &&
                         items == 1;
      if (data) XFree(data);
      return there;
    });
    XCloseDisplay(x);
  }
  ~ManagedDisplay() {
    if (oldDisplay_) ::setenv("DISPLAY", oldDisplay_->c_str(), 1);
    // The server goes once the manager ends.
    if (manager_ > 0) ::kill(manager_, SIGTERM);
    if (started_) {
      if (manager_ <= 0) ::kill(server_, SIGTERM);
      int status = 0;
      ::waitpid(server_, &status, 0);
    }
  }
  ManagedDisplay(const ManagedDisplay&) = delete;
  ManagedDisplay& operator=(const ManagedDisplay&) = delete;

  bool managed() const { return managed_; }

 private:
  std::optional<std::string> oldDisplay_;
  pid_t server_ = -1;
  bool started_ = false;
  std::string display_;
  pid_t manager_ = -1;
  bool managed_ = false;
};

int occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(ToolkitWarnings, NoneAsTheSearchDiffAndSpecialFileWindowsOpen) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path left = files.makeDir("left");
  const fs::path right = files.makeDir("right");
  std::ofstream(left / "a.txt") << "one\n";
  std::ofstream(right / "b.txt") << "two\n";
  ASSERT_EQ(::mkfifo((left / "b-pipe").c_str(), 0600), 0);
  tsl::test::ProgramOnFolders app(logs, left, right);
  ASSERT_TRUE(app.start()) << app.program->log();

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    for (KeySym key : {XK_f, XK_s}) {
      const Window dialog = app.opens(app.main, {{XK_Control_L, XK_Shift_L, key}});
      ASSERT_NE(dialog, 0u) << app.program->log();
      ASSERT_TRUE(app.closes(dialog, {{XK_Escape}}));
    }
    // The cursor on the pipe: F3 says what it is instead of reading it.
    const Window viewer = app.opens(app.main, {{XK_End}, {XK_F3}});
    ASSERT_NE(viewer, 0u) << app.program->log();
    ASSERT_TRUE(app.closes(viewer, {{XK_Escape}}));
    // Two names that differ: the two folders are compared.
    const Window diff = app.opens(app.main, {{XK_Shift_L, XK_F12}});
    ASSERT_NE(diff, 0u) << app.program->log();
    ASSERT_TRUE(tsl::test::pollFor([&] { return app.title(diff) == "Compare Directories"; }));
    // Esc while the comparison runs only stops it: the report is awaited first.
    ASSERT_TRUE(tsl::test::pollFor([&] {
      return occurrences(app.program->log(), "diff window: report painted") > round;
    })) << app.program->log();
    ASSERT_TRUE(app.closes(diff, {{XK_Escape}}));
  }
  ASSERT_TRUE(app.endsCleanly());
  EXPECT_EQ(toolkitWarnings(app.program->log()), "");
}

// The two search dialogs one after the other from a fresh start, in either order, under a
// window manager: the second one was shown shorter than it was fitted to, by its title bar,
// and its buttons were squashed ("Negative content height").
TEST(ToolkitWarnings, NoneAsTheTwoSearchDialogsOpenOneAfterTheOtherUnderAWindowManager) {
  for (const auto& order : {std::pair{XK_f, XK_s}, std::pair{XK_s, XK_f}}) {
    SCOPED_TRACE(order.first == XK_f ? "find first" : "search first");
    ManagedDisplay display;
    ASSERT_TRUE(display.managed()) << "no window manager (scripts/install-deps --tests)";
    tsl::test::TempDir logs;
    tsl::test::TempDir files;
    const fs::path left = files.makeDir("left");
    const fs::path right = files.makeDir("right");
    std::ofstream(left / "a.txt") << "one\n";
    tsl::test::ProgramOnFolders app(logs, left, right);
    ASSERT_TRUE(app.start()) << app.program->log();
    for (KeySym key : {order.first, order.second}) {
      const Window dialog = app.opens(app.main, {{XK_Control_L, XK_Shift_L, key}});
      ASSERT_NE(dialog, 0u) << app.program->log();
      // Where the program put it, over the middle of its window, not where the manager found
      // room for a window that had not said where it goes.
      const auto middle = [&](Window window) {
        const auto [x, y] = app.desktop.onScreen(window, 0, 0);
        const auto [width, height] = app.desktop.size(window);
        return std::pair{x + width / 2, y + height / 2};
      };
      EXPECT_TRUE(tsl::test::pollFor([&] {
        const auto [x, y] = middle(dialog);
        const auto [mainX, mainY] = middle(app.main);
        return std::abs(x - mainX) < 40 && std::abs(y - mainY) < 40;
      })) << "dialog around "
          << middle(dialog).first << "," << middle(dialog).second << ", main window around "
          << middle(app.main).first << "," << middle(app.main).second;
      ASSERT_TRUE(app.closes(dialog, {{XK_Escape}}));
    }
    ASSERT_TRUE(app.endsCleanly());
    EXPECT_EQ(toolkitWarnings(app.program->log()), "");
  }
}

// Every box, question and window the program opens, after each of the two search dialogs was
// opened and closed, under a window manager: whole (as large as when it opened before any
// search dialog, so that no button is squashed), over the middle of its parent, titled, and
// without a toolkit warning. A search dialog is kept hidden for the next search; the toolkit
// took the frame the manager leaves a hidden window for the frame of every window of its kind.
// Enough mounts wrap the Change Directory box's drive buttons into more rows, which is where
// its buttons were squashed.
struct OpenedBox {
  const char* name;
  // Its window's title, as the window list shows it.
  std::string title;
  // Opens the box from the main window; the window it opened over (its parent) and the box.
  std::function<std::pair<Window, Window>(tsl::test::ProgramOnFolders&)> open;
  // Closes it and whatever it opened over, back to the main window.
  std::function<::testing::AssertionResult(tsl::test::ProgramOnFolders&, Window parent, Window box)>
      close;
  // A window of its own (a viewer), placed as the user left it, not over its parent, and
  // sized to what it shows.
  bool placedByItself = false;
  // Fitted once while hidden, it comes up at the size it keeps: a box measured short of what
  // the toolkit finds once it is shown grows through the manager, which the user sees as a jump.
  bool shownAtItsSize = false;
};

// A step of opening a box that did not come about: said, so that the failure names it, and no box.
std::pair<Window, Window> failedStep(
    tsl::test::ProgramOnFolders& app, const char* step,
    const ::testing::AssertionResult& why = ::testing::AssertionFailure()) {
  ADD_FAILURE() << step << ": " << why.message();
  return {app.main, 0};
}

// The window besides the main one that comes up with the title; 0 when none does. A copy
// that fails at once shows its progress box for a moment before the log, which a window taken
// as the first to come up could be.
Window windowTitled(tsl::test::ProgramOnFolders& app, const std::string& title) {
  Window found = 0;
  tsl::test::pollFor([&] {
    for (Window window : app.windows())
      if (window != app.main && app.title(window) == title) found = window;
    return found != 0;
  });
  return found;
}

std::pair<Window, Window> overMain(tsl::test::ProgramOnFolders& app, tsl::test::KeyChords keys) {
  return {app.main, app.opens(app.main, keys)};
}

::testing::AssertionResult escapes(tsl::test::ProgramOnFolders& app, Window, Window box) {
  return app.closes(box, {{XK_Escape}});
}

// A window of its own takes the keyboard once what it shows is loaded.
::testing::AssertionResult escapesOnceLoaded(tsl::test::ProgramOnFolders& app, Window, Window box) {
  if (!tsl::test::GuiThreadMeter(*app.program).untilIdle())
    return ::testing::AssertionFailure() << "the program never settled";
  return app.closes(box, {{XK_Escape}});
}

// The folder the active panel shows.
std::string shownFolder;
// The comparison reports the program has painted so far.
int comparisonReports = 0;

const std::vector<OpenedBox>& openedBoxes() {
  static const std::vector<OpenedBox> boxes = {
      {"Change Directory", "Change Directory",
       [](auto& app) {
         return overMain(app, {{XK_Control_L, XK_l}});
       },
       escapes, false, true},
      {"Make Directory", "Make Directory", [](auto& app) { return overMain(app, {{XK_F7}}); },
       escapes, false, true},
      {"Copy", "Copy", [](auto& app) { return overMain(app, {{XK_F5}}); }, escapes, false, true},
      {"Move", "Move", [](auto& app) { return overMain(app, {{XK_F6}}); }, escapes, false, true},
      {"Delete", "Delete", [](auto& app) { return overMain(app, {{XK_F8}}); }, escapes},
      {"Rename", "Rename", [](auto& app) { return overMain(app, {{XK_F2}}); }, escapes, false,
       true},
      {"New File", "New File",
       [](auto& app) {
         return overMain(app, {{XK_Shift_L, XK_F2}});
       },
       escapes, false, true},
      {"Link", "Link",
       [](auto& app) {
         return overMain(app, {{XK_Shift_L, XK_F5}});
       },
       escapes, false, true},
      {"Attributes", "Attributes", [](auto& app) { return overMain(app, {{XK_F11}}); }, escapes,
       false, true},
      {"Preferences", "Preferences", [](auto& app) { return overMain(app, {{XK_F9}}); }, escapes},
      {"About", "About Tessaline",
       [](auto& app) {
         return overMain(app, {{XK_Shift_L, XK_F1}});
       },
       escapes},
      {"a question over Rename", "Tessaline",
       [](auto& app) -> std::pair<Window, Window> {
         const Window rename = app.opens(app.main, {{XK_F2}});
         if (rename == 0 || !app.keys(rename, {{XK_Control_L, XK_a}})) return {rename, 0};
         if (!app.type(rename, "b.txt")) return {rename, 0};
         return {rename, app.opens(rename, {{XK_Return}})};
       },
       [](auto& app, Window parent, Window box) {
         if (auto closed = app.closes(box, {{XK_Escape}}); !closed) return closed;
         return app.closes(parent, {{XK_Escape}});
       }},
      {"Panel-local filters (Commands menu)", "Panel-local filters",
       [](auto& app) {
         return overMain(app, {{XK_Alt_L, XK_p},
                               {XK_Left},
                               {XK_Left},
                               {XK_Up},
                               {XK_Up},
                               {XK_Up},
                               {XK_Up},
                               {XK_Return}});
       },
       escapes},
      {"the notice that a.txt is not copied onto itself", "Tessaline",
       [](auto& app) -> std::pair<Window, Window> {
         const Window copy = app.opens(app.main, {{XK_F5}});
         if (copy == 0) return failedStep(app, "F5 opened no copy dialog");
         if (auto keyed = app.keys(copy, {{XK_Control_L, XK_a}}); !keyed)
           return failedStep(app, "Ctrl+A in the copy dialog", keyed);
         if (auto typed = app.type(copy, shownFolder); !typed)
           return failedStep(app, "typing the target", typed);
         if (auto keyed = app.keys(copy, {{XK_Return}}); !keyed)
           return failedStep(app, "Enter in the copy dialog", keyed);
         if (!app.closed(copy)) return failedStep(app, "the copy dialog stays after Enter");
         const Window log = windowTitled(app, "Tessaline");
         if (log != 0) app.handOver(log);
         return {app.main, log};
       },
       [](auto& app, Window, Window box) {
         if (auto closed = app.closes(box, {{XK_Escape}}); !closed) return closed;
         app.handOver(app.main);
         return ::testing::AssertionSuccess();
       }},
      {"the operation log (a.txt copied into /proc, which takes no file)", "Copying files",
       [](auto& app) -> std::pair<Window, Window> {
         const Window copy = app.opens(app.main, {{XK_F5}});
         if (copy == 0) return failedStep(app, "F5 opened no copy dialog");
         if (auto keyed = app.keys(copy, {{XK_Control_L, XK_a}}); !keyed)
           return failedStep(app, "Ctrl+A in the copy dialog", keyed);
         if (auto typed = app.type(copy, "/proc"); !typed)
           return failedStep(app, "typing the target", typed);
         if (auto keyed = app.keys(copy, {{XK_Return}}); !keyed)
           return failedStep(app, "Enter in the copy dialog", keyed);
         if (!app.closed(copy)) return failedStep(app, "the copy dialog stays after Enter");
         const Window log = windowTitled(app, "Copying files");
         if (log != 0) app.handOver(log);
         return {app.main, log};
       },
       [](auto& app, Window, Window box) {
         if (auto closed = app.closes(box, {{XK_Escape}}); !closed) return closed;
         app.handOver(app.main);
         return ::testing::AssertionSuccess();
       }},
      {"the viewer", "View \u2014 a.txt",
       [](auto& app) -> std::pair<Window, Window> {
         // The viewer shows that it is reading at a reading size and fits itself to the text
         // once its worker has read it, which on a loaded machine comes well after the window
         // shows: its place is the one it takes for the text.
         const int shown = occurrences(app.program->log(), "source pane given a text");
         const auto opened = overMain(app, {{XK_F3}});
         if (opened.second == 0) return opened;
         if (!tsl::test::pollFor([&] {
               return occurrences(app.program->log(), "source pane given a text") > shown;
             }))
           return failedStep(app, "the viewer never showed the text");
         if (!tsl::test::GuiThreadMeter(*app.program).untilIdle())
           return failedStep(app, "the program never settled after the viewer showed the text");
         return opened;
       },
       escapesOnceLoaded, true},
      {"the hex viewer", "Hex View \u2014 a.txt",
       [](auto& app) {
         return overMain(app, {{XK_Alt_L, XK_F3}});
       },
       escapesOnceLoaded, true},
      {"the editor", "Edit \u2014 a.txt", [](auto& app) { return overMain(app, {{XK_F4}}); },
       escapesOnceLoaded, true},
      {"the comparison", "Compare Directories",
       [](auto& app) {
         return overMain(app, {{XK_Shift_L, XK_F12}});
       },
       [](auto& app, Window, Window box) {
         // Esc while the comparison runs only stops it: the report is awaited first.
         ++comparisonReports;
         if (!tsl::test::pollFor([&] {
               return occurrences(app.program->log(), "diff window: report painted") >=
                      comparisonReports;
             }))
           return ::testing::AssertionFailure() << "no report";
         return app.closes(box, {{XK_Escape}});
       },
       true},
  };
  return boxes;
}

struct Placed {
  int x = 0, y = 0, width = 0, height = 0;
};

// The size each new top-level window has at the moment it is mapped: what the user sees
// first. Watched from a connection and a thread of its own, so that the size is taken while
// the window is being shown, before the toolkit had the manager's answer and laid it out again.
class FirstSizes {
 public:
  FirstSizes() : x_(XOpenDisplay(nullptr)) {
    if (!x_) return;
    // A window may be gone before it is asked about; that is no failure of the test.
    oldHandler_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, False);
    watcher_ = std::thread([this] { watch(); });
  }
  ~FirstSizes() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
    if (x_) {
      XCloseDisplay(x_);
      XSetErrorHandler(oldHandler_);
    }
  }
  FirstSizes(const FirstSizes&) = delete;
  FirstSizes& operator=(const FirstSizes&) = delete;

  std::optional<Placed> of(Window window) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sizes_.find(window);
    if (found == sizes_.end()) return std::nullopt;
    return found->second;
  }

 private:
  void watch() {
    while (!stop_) {
      pollfd ready{ConnectionNumber(x_), POLLIN, 0};
      ::poll(&ready, 1, 20);
      while (XPending(x_) > 0) {
        XEvent event;
        XNextEvent(x_, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(x_)) {
          XSelectInput(x_, event.xcreatewindow.window, StructureNotifyMask);
          // Mapped already before it was watched: its size now is the nearest to the first.
          XWindowAttributes shown{};
          if (XGetWindowAttributes(x_, event.xcreatewindow.window, &shown) &&
              shown.map_state == IsViewable)
            take(event.xcreatewindow.window, shown);
        } else if (event.type == MapNotify) {
          XWindowAttributes shown{};
          if (XGetWindowAttributes(x_, event.xmap.window, &shown)) take(event.xmap.window, shown);
        }
      }
    }
  }
  void take(Window window, const XWindowAttributes& shown) {
    std::lock_guard<std::mutex> lock(mutex_);
    sizes_.emplace(window, Placed{0, 0, shown.width, shown.height});
  }

  Display* x_;
  XErrorHandler oldHandler_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread watcher_;
  std::mutex mutex_;
  std::map<Window, Placed> sizes_;
};

Placed placeOf(tsl::test::ProgramOnFolders& app, Window window) {
  const auto [x, y] = app.desktop.onScreen(window, 0, 0);
  const auto [width, height] = app.desktop.size(window);
  return {x, y, width, height};
}

// Opens the box, checks it, and closes it again; whole is the place it had when first opened,
// which this sets on a first opening. alsoCheck looks at the open box as well.
void checkBox(tsl::test::ProgramOnFolders& app, FirstSizes& firstSizes, const OpenedBox& box,
              std::optional<Placed>& whole, const std::function<void(Window)>& alsoCheck = {}) {
  const auto [parent, opened] = box.open(app);
  ASSERT_NE(opened, 0u) << app.program->log();
  // A window says what it shows in its title once it has read it ("Reading…" before).
  EXPECT_TRUE(tsl::test::pollFor([&] { return app.title(opened) == box.title; }))
      << app.title(opened);
  // Settled: the program has taken in everything before it.
  ASSERT_TRUE(app.desktop.ping(app.main));
  Placed now = placeOf(app, opened);
  if (!whole) {
    // A box fitted while it was hidden is measured again by the toolkit once shown (a path
    // field with its theme's padding, the header in its own font) and grows through the
    // manager a moment later, which under load comes after the ping: the size it is judged by
    // later is the one it keeps.
    auto since = std::chrono::steady_clock::now();
    EXPECT_TRUE(tsl::test::pollFor([&] {
      const Placed later = placeOf(app, opened);
      if (later.width != now.width || later.height != now.height) {
        now = later;
        since = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(500);
    })) << "the box kept changing its size";
    whole = now;
  } else if (!box.placedByItself) {
    // A window of its own takes the size of what it shows, which it may learn before or after
    // it first shows; a box is as large as its controls.
    EXPECT_TRUE(tsl::test::pollFor(
        [&] {
          now = placeOf(app, opened);
          return now.width == whole->width && now.height == whole->height;
        },
        std::chrono::seconds(5)))
        << now.width << "x" << now.height << ", first " << whole->width << "x" << whole->height;
  }
  if (box.shownAtItsSize) {
    const std::optional<Placed> first = firstSizes.of(opened);
    ASSERT_TRUE(first) << "the box was never seen mapped";
    EXPECT_TRUE(first->width == whole->width && first->height == whole->height)
        << "first shown " << first->width << "x" << first->height << ", then " << whole->width
        << "x" << whole->height;
  }
  if (box.placedByItself) {
    // Where it was first, or a frame line from there (a window opened again comes up where
    // the last one was left, which the manager's frame can round by a pixel or two).
    EXPECT_TRUE(tsl::test::pollFor(
        [&] {
          now = placeOf(app, opened);
          return std::abs(now.x - whole->x) <= 4 && std::abs(now.y - whole->y) <= 4;
        },
        std::chrono::seconds(5)))
        << "at " << now.x << "," << now.y << " " << now.width << "x" << now.height << ", first at "
        << whole->x << "," << whole->y << " " << whole->width << "x" << whole->height;
  } else {
    const Placed over = placeOf(app, parent);
    EXPECT_TRUE(tsl::test::pollFor(
        [&] {
          now = placeOf(app, opened);
          return std::abs(now.x + now.width / 2 - (over.x + over.width / 2)) < 40 &&
                 std::abs(now.y + now.height / 2 - (over.y + over.height / 2)) < 40;
        },
        std::chrono::seconds(5)))
        << "at " << now.x << "," << now.y << " " << now.width << "x" << now.height << ", over "
        << over.x << "," << over.y << " " << over.width << "x" << over.height;
  }
  if (alsoCheck) alsoCheck(opened);
  ASSERT_TRUE(box.close(app, parent, opened));
}

TEST(ToolkitWarnings, NoneAndEveryBoxWholeAndCentredAfterEitherSearchDialogUnderAWindowManager) {
  comparisonReports = 0;
  ManagedDisplay display;
  ASSERT_TRUE(display.managed()) << "no window manager (scripts/install-deps --tests)";
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path left = files.makeDir("left");
  const fs::path right = files.makeDir("right");
  std::ofstream(left / "a.txt") << "one\n";
  std::ofstream(left / "b.txt") << "two\n";
  std::vector<std::unique_ptr<tsl::test::TestMount>> mounts;
  for (int i = 0; i < 6; ++i) {
    const fs::path point = files.makeDir("mount-" + std::to_string(i));
    mounts.push_back(tsl::test::shownMount(point.string(), right.string()));
  }
  if (!tsl::test::kOwnMounts || !mounts.back()->mounted())
    std::cerr << "The drive buttons stay in one row: this " << tsl::test::kNeedsAShownMount
              << ".\n";
  shownFolder = left.string();
  FirstSizes firstSizes;
  tsl::test::ProgramOnFolders app(logs, left, right);
  ASSERT_TRUE(app.start()) << app.program->log();
  // The cursor on a.txt.
  ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Down}}));

  // Each box once before any search dialog: as large as it is when whole, and where it goes.
  std::vector<std::optional<Placed>> whole(openedBoxes().size());
  for (std::size_t i = 0; i < openedBoxes().size(); ++i) {
    SCOPED_TRACE(openedBoxes()[i].name);
    ASSERT_NO_FATAL_FAILURE(checkBox(app, firstSizes, openedBoxes()[i], whole[i]));
  }
  // Then each right after a search dialog was closed: the first window shown after it was the
  // one that came up wrong.
  for (std::size_t i = 0; i < openedBoxes().size(); ++i) {
    SCOPED_TRACE(openedBoxes()[i].name);
    for (KeySym key : {XK_f, XK_s}) {
      SCOPED_TRACE(key == XK_f ? "after Find Files" : "after Search in Files");
      const Window dialog = app.opens(app.main, {{XK_Control_L, XK_Shift_L, key}});
      ASSERT_NE(dialog, 0u) << app.program->log();
      ASSERT_TRUE(app.closes(dialog, {{XK_Escape}}));
      ASSERT_NO_FATAL_FAILURE(checkBox(app, firstSizes, openedBoxes()[i], whole[i]));
    }
  }
  ASSERT_TRUE(app.endsCleanly());
  EXPECT_EQ(toolkitWarnings(app.program->log()), "");
}

// What the window manager says on the test's screen: the part of it windows may take, the frame
// it draws around a window, and maximizing, as a user's double click on the title bar asks.
class Manager {
 public:
  Manager() : x_(XOpenDisplay(nullptr)) {}
  ~Manager() {
    if (x_) XCloseDisplay(x_);
  }
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // The first desktop's work area; the whole screen where the manager names none.
  Placed workArea() {
    const std::vector<long> area = longs(DefaultRootWindow(x_), "_NET_WORKAREA");
    if (area.size() >= 4)
      return {static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
              static_cast<int>(area[3])};
    return {0, 0, DisplayWidth(x_, DefaultScreen(x_)), DisplayHeight(x_, DefaultScreen(x_))};
  }

  // The window with the frame the manager drew around it.
  Placed framed(tsl::test::ProgramOnFolders& app, Window window) {
    Placed place = placeOf(app, window);
    const std::vector<long> frame = longs(window, "_NET_FRAME_EXTENTS");
    if (frame.size() == 4) {
      place.x -= static_cast<int>(frame[0]);
      place.y -= static_cast<int>(frame[2]);
      place.width += static_cast<int>(frame[0] + frame[1]);
      place.height += static_cast<int>(frame[2] + frame[3]);
    }
    return place;
  }
  bool framedYet(Window window) { return longs(window, "_NET_FRAME_EXTENTS").size() == 4; }

  void maximize(Window window, bool on) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x_, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? 1 : 0;
    event.xclient.data.l[1] =
        static_cast<long>(XInternAtom(x_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] =
        static_cast<long>(XInternAtom(x_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1;
    XSendEvent(x_, DefaultRootWindow(x_), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(x_);
  }
  bool maximized(Window window) {
    const std::vector<long> state = longs(window, "_NET_WM_STATE");
    const auto has = [&](const char* name) {
      const long atom = static_cast<long>(XInternAtom(x_, name, False));
      return std::find(state.begin(), state.end(), atom) != state.end();
    };
    return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
  }

 private:
  std::vector<long> longs(Window window, const char* name) {
    std::vector<long> values;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x_, window, XInternAtom(x_, name, False), 0, 64, False, AnyPropertyType,
                           &type, &format, &items, &after, &data) == Success &&
        data && format == 32) {
      const auto* read = reinterpret_cast<const long*>(data);
      values.assign(read, read + items);
    }
    if (data) XFree(data);
    return values;
  }

  Display* x_;
};

std::string described(const Placed& place) {
  return std::to_string(place.width) + "x" + std::to_string(place.height) + " at " +
         std::to_string(place.x) + "," + std::to_string(place.y);
}

bool inside(const Placed& place, const Placed& area) {
  return place.x >= area.x && place.y >= area.y && place.x + place.width <= area.x + area.width &&
         place.y + place.height <= area.y + area.height;
}

// The window, its frame with it, lies within the work area, once the manager has placed it.
::testing::AssertionResult withinWorkArea(tsl::test::ProgramOnFolders& app, Manager& manager,
                                          Window window) {
  const Placed area = manager.workArea();
  Placed now;
  if (tsl::test::pollFor(
          [&] {
            now = manager.framed(app, window);
            return manager.framedYet(window) && inside(now, area);
          },
          std::chrono::seconds(5)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << app.title(window) << "\" lies " << described(now)
                                       << ", the work area " << described(area);
}

// The function-key bar runs along the bottom of the main window: a click on its F2 chip, at the
// left end of the window's bottom row, opens the Rename box for the entry under the cursor. A
// bar off the screen or hidden takes no click there.
::testing::AssertionResult keyBarRenames(tsl::test::ProgramOnFolders& app) {
  // A resize by the manager reaches the program before its layout at the new size, which comes
  // with its next frame: a click in between lands where the bar is not yet, and is lost.
  if (!tsl::test::GuiThreadMeter(*app.program).untilIdle())
    return ::testing::AssertionFailure() << "the program never settled";
  const auto [width, height] = app.desktop.size(app.main);
  // Within the F2 chip of either ten or twelve chips.
  const auto at = app.desktop.onScreen(app.main, width * 13 / 100, height - 6);
  app.desktop.click(at);
  const Window box = app.desktop.newWindowOf(app.program->pid(), {app.main});
  if (box == 0)
    return ::testing::AssertionFailure()
           << "a click at " << at.first << "," << at.second << " on the bar's F2 opened nothing";
  app.handOver(box);
  const std::string title = app.title(box);
  auto closed = app.closes(box, {{XK_Escape}});
  app.handOver(app.main);
  if (!closed) return closed;
  if (title != "Rename") return ::testing::AssertionFailure() << "the click opened " << title;
  return ::testing::AssertionSuccess();
}

// The real program on screens from a netbook's to a large one, under a window manager: the main
// window starts inside the work area with every row and its function-key bar on the screen,
// maximized too; the viewer and the editor open on a text too large to measure at one size
// that fits; every box of the chain above fits the screen; and nothing prints a toolkit
// message. One program start for each screen.
class SmallScreens : public ::testing::TestWithParam<const char*> {};

TEST_P(SmallScreens, TheMainWindowItsKeyBarAndEveryBoxFitTheScreenUnderAWindowManager) {
  comparisonReports = 0;
  ManagedDisplay display(GetParam());
  ASSERT_TRUE(display.managed()) << "no window manager (scripts/install-deps --tests)";
  Manager manager;
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path left = files.makeDir("left");
  const fs::path right = files.makeDir("right");
  std::ofstream(left / "a.txt") << "one\n";
  std::ofstream(left / "b.txt") << "two\n";
  {
    // Past the size a text is measured at: 17 MB.
    std::ofstream large(left / "large.txt", std::ios::binary);
    const std::string line = std::string(99, 'x') + "\n";
    for (int i = 0; i < 170000; ++i) large << line;
  }
  std::vector<std::unique_ptr<tsl::test::TestMount>> mounts;
  for (int i = 0; i < 6; ++i) {
    const fs::path point = files.makeDir("mount-" + std::to_string(i));
    mounts.push_back(tsl::test::shownMount(point.string(), right.string()));
  }
  shownFolder = left.string();
  FirstSizes firstSizes;
  tsl::test::ProgramOnFolders app(logs, left, right);
  ASSERT_TRUE(app.start()) << app.program->log();
  {
    SCOPED_TRACE("as the window starts");
    EXPECT_TRUE(withinWorkArea(app, manager, app.main));
    ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Down}}));
    EXPECT_TRUE(keyBarRenames(app));
  }
  {
    SCOPED_TRACE("maximized");
    const auto before = app.desktop.size(app.main);
    manager.maximize(app.main, true);
    ASSERT_TRUE(tsl::test::pollFor(
        [&] { return manager.maximized(app.main) && app.desktop.size(app.main) != before; }));
    ASSERT_TRUE(app.desktop.ping(app.main));
    EXPECT_TRUE(withinWorkArea(app, manager, app.main));
    EXPECT_TRUE(keyBarRenames(app));
    const auto whole = app.desktop.size(app.main);
    manager.maximize(app.main, false);
    ASSERT_TRUE(tsl::test::pollFor([&] {
      return !manager.maximized(app.main) && app.desktop.size(app.main) != whole;
    })) << "before "
        << before.first << "x" << before.second << ", maximized " << whole.first << "x"
        << whole.second << ", now " << app.desktop.size(app.main).first << "x"
        << app.desktop.size(app.main).second;
    ASSERT_TRUE(app.desktop.ping(app.main));
    EXPECT_TRUE(withinWorkArea(app, manager, app.main));
  }
  for (const OpenedBox& box : openedBoxes()) {
    SCOPED_TRACE(box.name);
    std::optional<Placed> whole;
    ASSERT_NO_FATAL_FAILURE(checkBox(app, firstSizes, box, whole, [&](Window opened) {
      EXPECT_TRUE(withinWorkArea(app, manager, opened)) << "on a " << GetParam() << " screen";
    }));
  }
  {
    // Last: reading the new file marks its access time once, which relists the folder.
    SCOPED_TRACE("the viewer and the editor on a large text");
    const auto sizeOnceLoaded = [&](KeySym key) -> std::optional<std::pair<int, int>> {
      const Window window = app.opens(app.main, {{XK_End}, {key}});
      if (window == 0) return std::nullopt;
      EXPECT_TRUE(tsl::test::GuiThreadMeter(*app.program).untilIdle());
      EXPECT_TRUE(withinWorkArea(app, manager, window));
      const auto size = app.desktop.size(window);
      EXPECT_TRUE(app.closes(window, {{XK_Escape}}));
      return size;
    };
    const auto viewer = sizeOnceLoaded(XK_F3);
    ASSERT_TRUE(viewer) << app.program->log();
    const auto editor = sizeOnceLoaded(XK_F4);
    ASSERT_TRUE(editor) << app.program->log();
    EXPECT_EQ(editor->first, viewer->first);
    EXPECT_EQ(editor->second, viewer->second);
  }
  ASSERT_TRUE(app.endsCleanly());
  EXPECT_EQ(toolkitWarnings(app.program->log()), "");
}

INSTANTIATE_TEST_SUITE_P(ToolkitWarnings, SmallScreens,
                         ::testing::Values("800x600", "1024x600", "1280x720", "1920x1080"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string("Screen") + info.param;
                         });

}  // namespace
}  // namespace toolkit_warnings_test
