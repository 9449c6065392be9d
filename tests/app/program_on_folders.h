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
#include <sys/wait.h>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/x_desktop.h"

namespace tsl::test {

using KeyChords = std::initializer_list<std::initializer_list<KeySym>>;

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
