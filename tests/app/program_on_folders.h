// The real program on a fresh session whose two panels show the given folders, driven the way
// a user drives it: the test gives the main window the keyboard once, as the user's first click
// does, and from then on every key goes to whatever has the keyboard. A key step first checks
// that the window the test expects to hold the keyboard holds it, so a key the program would
// send nowhere fails the test instead of being typed into the right window by the test.
#pragma once

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/x_desktop.h"

namespace tsl::test {

using KeyChords = std::initializer_list<std::initializer_list<KeySym>>;

// Whether a shell command run in folder succeeds, as the tests make their fixtures with the
// formats' own tools; what it prints is dropped.
inline bool succeedsIn(const std::filesystem::path& folder, const std::string& command) {
  return std::system(
             ("cd '" + folder.string() + "' && (" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

class ProgramOnFolders {
 public:
  // The left panel, active, shows left; the right one shows right. The program's log goes to
  // program.log in logs. sessionKeys: more of the session's keys ("theme", "layout"), over the
  // ones this sets.
  ProgramOnFolders(const TempDir& logs, const std::filesystem::path& left,
                   const std::filesystem::path& right,
                   const nlohmann::json& sessionKeys = nlohmann::json::object()) {
    std::filesystem::remove_all(dataFolder());
    std::filesystem::create_directories(dataFolder());
    // Tests run as root; the elevated-privileges warning would wait for an answer.
    nlohmann::json session = {
        {"version", 1},
        {"warnElevated", false},
        {"active", 0},
        {"panels", nlohmann::json::array({{{"source", "local"}, {"path", left.string()}},
                                          {{"source", "local"}, {"path", right.string()}}})}};
    session.update(sessionKeys);
    std::ofstream(dataFolder() / "session.json") << session.dump();
    program.emplace(std::filesystem::path(logs.path()) / "program.log");
  }
  ProgramOnFolders(const ProgramOnFolders&) = delete;
  ProgramOnFolders& operator=(const ProgramOnFolders&) = delete;

  // The first listing painted and the main window given the keyboard, once.
  bool start() {
    if (!desktop.usable() || !program->waitForLog(kFirstListingPainted)) return false;
    main = desktop.windowOf(program->pid());
    if (main == 0) return false;
    desktop.focus(main);
    return desktop.ping(main);
  }

  std::vector<Window> windows() { return desktop.windowsOf(program->pid()); }
  bool shown(Window window) {
    const std::vector<Window> now = windows();
    return std::find(now.begin(), now.end(), window) != now.end();
  }
  std::string title(Window window) { return desktop.title(window); }
  std::size_t logSize() const { return program->log().size(); }

  // The window holds the keyboard, as it must for the next keys the user types into it.
  ::testing::AssertionResult hasKeyboard(Window window) {
    if (pollFor([&] { return desktop.keyboardWindow() == window; }, std::chrono::seconds(10)))
      return ::testing::AssertionSuccess();
    const Window keyboard = desktop.keyboardWindow();
    return ::testing::AssertionFailure()
           << "the keyboard is on window " << keyboard << " (\"" << title(keyboard)
           << "\"), not on " << window << " (\"" << title(window) << "\")";
  }

  // Keys typed into a window that holds the keyboard; taken in before this returns.
  ::testing::AssertionResult keys(Window window, KeyChords chords) {
    if (auto has = hasKeyboard(window); !has) return has;
    for (const auto& chord : chords) {
      if (!desktop.press(chord)) return ::testing::AssertionFailure() << "no such key";
    }
    return takenIn(window);
  }
  ::testing::AssertionResult type(Window window, const std::string& text) {
    if (auto has = hasKeyboard(window); !has) return has;
    if (!desktop.type(text)) return ::testing::AssertionFailure() << "a character has no key";
    return takenIn(window);
  }

  // The window that opens after keys typed into over; 0 when none does within the time-out.
  // The new window gets the keyboard as a window manager gives it (the test's server has
  // none), and gives it back to over when it closes. With handOver false the keyboard stays
  // on over until handOver(): a window manager slower than the program.
  Window opens(Window over, KeyChords chords,
               std::chrono::milliseconds timeout = std::chrono::seconds(60),
               bool handOverAtOnce = true) {
    const std::vector<Window> before = windows();
    if (!keys(over, chords)) return 0;
    Window found = 0;
    pollFor(
        [&] {
          for (Window window : windows())
            if (std::find(before.begin(), before.end(), window) == before.end()) found = window;
          return found != 0;
        },
        timeout);
    if (found != 0) {
      openedOver_[found] = over;
      desktop.focus(handOverAtOnce ? found : over);
    }
    return found;
  }
  void handOver(Window window) { desktop.focus(window); }

  // The window of the program shown now and not in before (what windows() gave earlier), other
  // than the main window and besides, once it has a title; 0 when none comes within the
  // time-out.
  Window cameUp(const std::vector<Window>& before, Window besides = 0,
                std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    Window found = 0;
    pollFor(
        [&] {
          for (Window window : windows())
            if (std::find(before.begin(), before.end(), window) == before.end() && window != main &&
                window != besides && !title(window).empty())
              found = window;
          return found != 0;
        },
        timeout);
    return found;
  }

  // Down typed downs times into the main window, then Enter on the archive reached: listed
  // once the log says so ("archive opened: name").
  ::testing::AssertionResult entersArchive(const std::string& name, int downs = 1) {
    for (int i = 0; i < downs; ++i)
      if (auto typed = keys(main, {{XK_Down}}); !typed) return typed;
    if (auto typed = keys(main, {{XK_Return}}); !typed) return typed;
    if (!program->waitForLog("archive opened: " + name, std::chrono::seconds(120)))
      return ::testing::AssertionFailure() << name << " was not listed\n" << program->log();
    return ::testing::AssertionSuccess();
  }

  // F5 typed into the main window and its dialog answered with Enter: done once the log says
  // the copy finished (finished: how that line starts). The windows shown meanwhile, the main
  // one among them, go to shown, to tell from them the ones the copy brings up.
  ::testing::AssertionResult copiesWithF5(const std::string& finished, std::vector<Window>& shown) {
    const Window dialog = opens(main, {{XK_F5}});
    if (dialog == 0)
      return ::testing::AssertionFailure() << "F5 showed no dialog\n" << program->log();
    shown = windows();
    if (auto closing = closes(dialog, {{XK_Return}}); !closing)
      return closing << " (the copy dialog)\n" << program->log();
    if (!program->waitForLog(finished, std::chrono::seconds(120)))
      return ::testing::AssertionFailure() << "the copy never finished\n" << program->log();
    return ::testing::AssertionSuccess();
  }

  // The operation log a failed copy brings up, a window not in shown, given the keyboard and
  // closed with Esc.
  ::testing::AssertionResult closesTheLogShownSince(const std::vector<Window>& shown) {
    const Window log = cameUp(shown);
    if (log == 0) return ::testing::AssertionFailure() << "no log came up\n" << program->log();
    handOver(log);
    if (auto closing = closes(log, {{XK_Escape}}); !closing)
      return closing << " (the log)\n" << program->log();
    return ::testing::AssertionSuccess();
  }

  // Keys that close the window they are typed into: it cannot answer a ping once gone.
  ::testing::AssertionResult closes(Window window, KeyChords chords) {
    if (auto has = hasKeyboard(window); !has) return has;
    for (const auto& chord : chords) {
      if (!desktop.press(chord)) return ::testing::AssertionFailure() << "no such key";
    }
    if (!closed(window)) return ::testing::AssertionFailure() << "the window stays";
    return ::testing::AssertionSuccess();
  }

  // Once the window has closed, the keyboard goes back to the window it opened over.
  bool closed(Window window) {
    if (!desktop.gone(window)) return false;
    if (const auto it = openedOver_.find(window); it != openedOver_.end()) {
      desktop.focus(it->second);
      openedOver_.erase(it);
    }
    return true;
  }

  // SIGTERM, as a session's end sends it: the program closes and exits with 0.
  ::testing::AssertionResult endsCleanly() {
    program->signal(SIGTERM);
    const int status = program->wait(std::chrono::seconds(30));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return ::testing::AssertionFailure() << "status " << status << "\n" << program->log();
    return ::testing::AssertionSuccess();
  }

  Desktop desktop;
  std::optional<Program> program;
  Window main = 0;

 private:
  // The program reads the events of all its windows in one queue, so a ping answered by the
  // main window shows that keys sent to any of them were taken in. A key that closes its own
  // window (Esc in a viewer) could otherwise have the window gone before the ping reaches it.
  ::testing::AssertionResult takenIn(Window window) {
    if (!desktop.ping(main != 0 ? main : window))
      return ::testing::AssertionFailure() << "no answer to a ping";
    return ::testing::AssertionSuccess();
  }

  std::map<Window, Window> openedOver_;
};

}  // namespace tsl::test
