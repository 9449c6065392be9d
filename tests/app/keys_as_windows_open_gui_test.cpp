// Keys typed as a window opens, in the real program: from the key that opens a window until the
// window holds the keyboard, the keys the user goes on typing belong to that window, never to
// the main window underneath. Each kind of window is opened with a key typed right after the
// opening key (at once, and a tenth of a second later, before the window can hold the keyboard)
// into whatever has the keyboard, and the key must act on the new window: Esc and F10 close a
// viewer, PgDn and F8 leave the panel alone, Ctrl+A and Ctrl+C copy the content. Boxes take the
// keys typed ahead only once their first text, selection and caret stand.
#include "app/real_program.h"
#include "support/flat_png.h"
#include "support/selection_bytes.h"
#include "support/temp_dir.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::pollFor;
using tsl::test::ProgramOnFolders;
using Chord = std::vector<KeySym>;
using Chords = std::vector<Chord>;

void typeAheadWrite(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Numbered lines up to about bytes long.
std::string typeAheadLines(std::size_t bytes, const char* tag) {
  std::string text;
  text.reserve(bytes + 64);
  char line[96];
  for (int n = 1; text.size() < bytes; ++n) {
    std::snprintf(line, sizeof line, "%s line %07d of a long text to page through\n", tag, n);
    text += line;
  }
  return text;
}

bool typeAheadPress(ProgramOnFolders& app, const Chord& chord) {
  switch (chord.size()) {
    case 1:
      return app.desktop.press({chord[0]});
    case 2:
      return app.desktop.press({chord[0], chord[1]});
    default:
      return app.desktop.press({chord[0], chord[1], chord[2]});
  }
}

// The window that opens after opening and then keys are typed into over back to back, keys
// after a pause of delay (the user's own pace, not a wait for the program); it is given the
// keyboard as a window manager gives it once it shows. 0 when none opens.
// A window that closes on the keys before the test sees it (one reused, given the keyboard by
// the program itself) shows as gone: 0, and *closedUnseen set once the program says the window
// held the keyboard.
Window typeAheadOpen(ProgramOnFolders& app, Window over, const Chords& opening,
                     std::chrono::milliseconds delay, const Chords& keys,
                     bool* closedUnseen = nullptr) {
  const std::vector<Window> before = app.windows();
  const std::size_t logFrom = app.logSize();
  if (closedUnseen) *closedUnseen = false;
  if (!app.hasKeyboard(over)) return 0;
  for (const Chord& chord : opening)
    if (!typeAheadPress(app, chord)) return 0;
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  for (const Chord& chord : keys)
    if (!typeAheadPress(app, chord)) return 0;
  Window found = 0;
  pollFor(
      [&] {
        for (Window window : app.windows())
          if (std::find(before.begin(), before.end(), window) == before.end()) found = window;
        if (found != 0) return true;
        // A window the program gave the keyboard to itself takes a closing key before the
        // test sees it: it counts as closed unseen once the program said it held the keyboard
        // and it is gone again.
        if (closedUnseen && app.windows().size() == before.size() &&
            app.program->log().find("typed as a window opened went to it", logFrom) !=
                std::string::npos)
          *closedUnseen = true;
        return closedUnseen && *closedUnseen;
      },
      std::chrono::seconds(90));
  if (found != 0) app.handOver(found);
  return found;
}

// Leaves only the main window, holding the keyboard: window closes on Esc, or on a second one
// once the program logs stopped (the first Esc stopped the window's work: a listing, a
// comparison). False when it stays, or another window stays behind.
::testing::AssertionResult typeAheadCloseAll(ProgramOnFolders& app, Window window,
                                             const std::string& stopped = "") {
  for (int tries = 0; tries < 3 && !app.desktop.goneNow(window); ++tries) {
    // A window that stopped its work may still go on an Esc that was on its way.
    if (auto has = app.hasKeyboard(window); !has) {
      if (app.desktop.goneNow(window)) break;
      return has;
    }
    const std::size_t logFrom = app.logSize();
    app.desktop.press({XK_Escape});
    Window asked = 0;
    pollFor(
        [&] {
          if (app.desktop.goneNow(window)) return true;
          for (Window other : app.windows())
            if (other != app.main && other != window) asked = other;
          return asked != 0 || (!stopped.empty() &&
                                app.program->log().find(stopped, logFrom) != std::string::npos);
        },
        std::chrono::seconds(15));
    // The editor asks about a change an F8 made to its text: Discard, its D, lets it go.
    if (!app.desktop.goneNow(window) && asked != 0 && app.title(asked) != "Delete") {
      app.handOver(asked);
      app.desktop.press({XK_d});
      pollFor([&] { return app.desktop.goneNow(window); }, std::chrono::seconds(15));
    }
  }
  if (!app.desktop.gone(window)) return ::testing::AssertionFailure() << "the window stays";
  app.handOver(app.main);
  if (!app.desktop.onlyWindowLeft(app.program->pid(), app.main)) {
    std::string titles;
    for (Window other : app.windows())
      if (other != app.main) titles += " \"" + app.title(other) + "\"";
    return ::testing::AssertionFailure() << "another window stays:" << titles;
  }
  return ::testing::AssertionSuccess();
}

struct TypedKey {
  const char* name;
  Chords chords;
};
const TypedKey kTypedKeys[] = {
    {"Esc", {{XK_Escape}}}, {"F10", {{XK_F10}}},
    {"PgDn", {{XK_Next}}},  {"Ctrl+A, Ctrl+C", {{XK_Control_L, XK_a}, {XK_Control_L, XK_c}}},
    {"F8", {{XK_F8}}},
};

// One kind of window and how it opens from the left panel.
struct WindowKindCase {
  const char* name;
  // Fills the left and right folders; the panel's cursor reaches the file through setup.
  std::function<void(const fs::path& left, const fs::path& right)> make;
  Chords setup;
  Chords opening;
  bool closesOnF10 = true;
  // What Ctrl+A, Ctrl+C puts on the clipboard begins so; empty: not checked here.
  std::string copied = {};
  // What the program logs when an Esc stopped the work the window does first (a listing, a
  // comparison), which the next Esc closes it after; empty: Esc closes it.
  std::string stoppedByEsc = {};
  // Opens a window whose title names the file under the panel's cursor; empty: the opening.
  Chords probe = {};
};

// Entries after the file, so that a Page Down the panel took would move its cursor.
void typeAheadFillers(const fs::path& folder) {
  for (int i = 0; i < 40; ++i) typeAheadWrite(folder / ("zz" + std::to_string(100 + i)), "x");
}

std::vector<WindowKindCase> typeAheadKinds() {
  std::vector<WindowKindCase> kinds;
  // The bytes are made only for the kind that runs.
  const auto one = [](const char* name, std::function<std::string()> bytes) {
    return [name, bytes](const fs::path& left, const fs::path&) {
      typeAheadWrite(left / name, bytes());
      typeAheadFillers(left);
    };
  };
  const auto pdf = [] {
    tsl::test::PdfDocument doc = tsl::test::pdfWithPages(3);
    for (tsl::test::PdfPage& page : doc.pages) page.height = 700;
    return tsl::test::makePdf(doc);
  };
  const auto html = [] {
    std::string page = "<html><body>";
    for (int i = 0; i < 400; ++i) page += "<p>Paragraph " + std::to_string(i) + " of the page</p>";
    return page + "</body></html>";
  };
  kinds.push_back(
      {.name = "PDF", .make = one("a.pdf", pdf), .setup = {{XK_Down}}, .opening = {{XK_F3}}});
  kinds.push_back({.name = "HTML page",
                   .make = one("a.html", html),
                   .setup = {{XK_Down}},
                   .opening = {{XK_F3}}});
  kinds.push_back({.name = "picture",
                   .make = one("a.png", [] { return tsl::test::flatPng(2000, 1500, 0x3366cc); }),
                   .setup = {{XK_Down}},
                   .opening = {{XK_F3}}});
  kinds.push_back({.name = "large text",
                   .make = one("a.txt", [] { return typeAheadLines(8 << 20, "viewed"); }),
                   .setup = {{XK_Down}},
                   .opening = {{XK_F3}}});
  kinds.push_back({.name = "archive",
                   .make =
                       [](const fs::path& left, const fs::path&) {
                         const fs::path inside = left.parent_path() / "inside";
                         fs::create_directories(inside);
                         for (int i = 0; i < 300; ++i)
                           typeAheadWrite(inside / ("m" + std::to_string(i) + ".txt"), "member");
                         const std::string make = "tar -czf '" + (left / "a.tar.gz").string() +
                                                  "' -C '" + inside.string() + "' .";
                         ASSERT_EQ(std::system(make.c_str()), 0);
                         typeAheadFillers(left);
                       },
                   .setup = {{XK_Down}},
                   .opening = {{XK_F3}},
                   .stoppedByEsc = "viewer: Esc stops the archive listing"});
  kinds.push_back({.name = "hex viewer",
                   .make = one("a.bin", [] { return typeAheadLines(1 << 20, "hex"); }),
                   .setup = {{XK_Down}},
                   .opening = {{XK_Alt_L, XK_F3}}});
  kinds.push_back({.name = "editor",
                   .make = one("a.txt", [] { return typeAheadLines(30 << 20, "edited"); }),
                   .setup = {{XK_Down}},
                   .opening = {{XK_F4}},
                   .copied = "edited line 0000001"});
  kinds.push_back({.name = "diff",
                   .make =
                       [](const fs::path& left, const fs::path& right) {
                         typeAheadWrite(left / "a.txt", typeAheadLines(15 << 20, "left"));
                         typeAheadWrite(right / "a.txt", typeAheadLines(15 << 20, "right"));
                         typeAheadFillers(left);
                       },
                   .setup = {{XK_Down}, {XK_Tab}, {XK_Down}, {XK_Tab}},
                   .opening = {{XK_Shift_L, XK_F12}},
                   .stoppedByEsc = "diff window: report painted"});
  // The box names the folder, not the file: the viewer shows where the cursor is.
  kinds.push_back({.name = "Find Files",
                   .make = [](const fs::path& left, const fs::path&) { typeAheadFillers(left); },
                   .setup = {{XK_Down}},
                   .opening = {{XK_Control_L, XK_Shift_L, XK_f}},
                   .closesOnF10 = false,
                   .probe = {{XK_F3}}});
  return kinds;
}

// How many times each case runs; TSL_TYPE_AHEAD_RUNS asks for more (by hand, on a loaded
// machine).
int typeAheadRuns() {
  const char* runs = std::getenv("TSL_TYPE_AHEAD_RUNS");
  return runs ? std::max(1, std::atoi(runs)) : 1;
}

const std::chrono::milliseconds kDelays[] = {std::chrono::milliseconds(0),
                                             std::chrono::milliseconds(100)};

// A window's title as it names the file: without the word it carries while the file is read, which
// the first opening may still show when it is looked at.
std::string fileTitle(std::string title) {
  const std::string reading = " \u2014 Reading\u2026";
  if (title.size() >= reading.size() &&
      title.compare(title.size() - reading.size(), reading.size(), reading) == 0)
    title.resize(title.size() - reading.size());
  return title;
}

// The title of the window the probe opens, which names the file under the panel's cursor (an
// archive's says it is read first), once it is expected (when given); empty when none opened or
// it did not close again.
std::string typeAheadCursorTitle(ProgramOnFolders& app, const WindowKindCase& kind,
                                 const std::string& expected = "") {
  const Window window =
      typeAheadOpen(app, app.main, kind.probe.empty() ? kind.opening : kind.probe, {}, {});
  if (window == 0) return "";
  std::string title;
  pollFor([&] {
    title = fileTitle(app.title(window));
    return expected.empty() ? !title.empty() && title.rfind("Reading", 0) != 0 : title == expected;
  });
  return typeAheadCloseAll(app, window, kind.stoppedByEsc) ? title : "";
}

// The kinds by name (as typeAheadKinds() names them), each its own case.
class KeysAsAWindowOfAKindOpens : public ::testing::TestWithParam<const char*> {};

TEST_P(KeysAsAWindowOfAKindOpens, EachKeyActsOnTheWindowItWasTypedFor) {
  const std::vector<WindowKindCase> kinds = typeAheadKinds();
  const auto found = std::find_if(kinds.begin(), kinds.end(), [](const WindowKindCase& kind) {
    return kind.name == std::string(GetParam());
  });
  ASSERT_NE(found, kinds.end());
  const WindowKindCase& kind = *found;
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path left = files.makeDir("left");
  const fs::path right = files.makeDir("right");
  kind.make(left, right);
  if (HasFatalFailure()) return;
  ProgramOnFolders app(logs, left, right);
  ASSERT_TRUE(app.start()) << app.program->log();
  for (const Chord& chord : kind.setup) ASSERT_TRUE(typeAheadPress(app, chord));
  const std::string cursorTitle = typeAheadCursorTitle(app, kind);
  ASSERT_FALSE(cursorTitle.empty()) << app.program->log();
  for (int run = 0; run < typeAheadRuns(); ++run) {
    for (const TypedKey& key : kTypedKeys) {
      for (const auto delay : kDelays) {
        SCOPED_TRACE(std::string(key.name) + " typed " + std::to_string(delay.count()) +
                     " ms after the opening key");
        const bool copying = key.chords.size() == 2;
        if (copying) std::system("printf before | timeout 30 xclip -selection clipboard");
        const bool closes =
            key.chords[0][0] == XK_Escape || (key.chords[0][0] == XK_F10 && kind.closesOnF10);
        bool closedUnseen = false;
        const std::size_t logFrom = app.logSize();
        const Window window = typeAheadOpen(app, app.main, kind.opening, delay, key.chords,
                                            closes ? &closedUnseen : nullptr);
        if (closedUnseen) {
          app.handOver(app.main);
          EXPECT_TRUE(app.desktop.onlyWindowLeft(app.program->pid(), app.main));
          continue;
        }
        ASSERT_NE(window, 0u) << "no window opened\n" << app.program->log();
        if (closes) {
          // The window goes by itself, or stays once an Esc stopped its work.
          const std::string stopped =
              key.chords[0][0] == XK_Escape ? kind.stoppedByEsc : std::string();
          EXPECT_TRUE(pollFor([&] {
            return app.desktop.goneNow(window) ||
                   (!stopped.empty() &&
                    app.program->log().find(stopped, logFrom) != std::string::npos);
          })) << "the window stays\n"
              << app.program->log();
        } else {
          EXPECT_TRUE(app.shown(window)) << "the key closed the window";
        }
        if (copying && !kind.copied.empty()) {
          std::string got;
          EXPECT_TRUE(pollFor(
              [&] {
                got = tsl::test::pastedByXclip("clipboard");
                return got.rfind(kind.copied, 0) == 0;
              },
              std::chrono::seconds(60)))
              << "the clipboard holds " << got.substr(0, 60);
        }
        ASSERT_TRUE(typeAheadCloseAll(app, window, kind.stoppedByEsc)) << app.program->log();
        if (key.chords[0][0] == XK_Next) {
          // The panel's cursor stayed on the file.
          EXPECT_EQ(typeAheadCursorTitle(app, kind, cursorTitle), cursorTitle)
              << app.program->log();
        }
      }
    }
  }
  EXPECT_TRUE(app.endsCleanly());
}

std::string typeAheadKindName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

// In two groups, which the suite's runner can run side by side.
INSTANTIATE_TEST_SUITE_P(Viewers, KeysAsAWindowOfAKindOpens,
                         ::testing::Values("PDF", "HTML page", "picture", "large text", "archive",
                                           "hex viewer"),
                         typeAheadKindName);
INSTANTIATE_TEST_SUITE_P(Others, KeysAsAWindowOfAKindOpens,
                         ::testing::Values("editor", "diff", "Find Files"), typeAheadKindName);

// Ctrl+A, Ctrl+C typed with the F3 that opens a viewer copy the whole of what it comes to show,
// for each kind of content that arrives well after its window: a web page still loading, a
// large text, and an archive member still being read.
TEST(KeysAsAWindowOpens, CtrlACtrlCTypedWithF3CopiesTheWholeContentOnceItIsThere) {
  std::string html = "<html><body>";
  for (int i = 0; i < 400; ++i) html += "<p>Paragraph " + std::to_string(i) + " of the page</p>";
  html += "</body></html>";
  const std::string large = typeAheadLines(30 << 20, "viewed");
  const std::string member = typeAheadLines(200 << 10, "member");
  struct Case {
    const char* name;
    const char* file;
    // Is the clipboard's text the whole content?
    std::function<bool(const std::string&)> whole;
  };
  const Case cases[] = {
      {"HTML page", "a.html",
       [](const std::string& got) {
         return got.rfind("Paragraph 0 of the page", 0) == 0 &&
                got.find("Paragraph 399 of the page") != std::string::npos;
       }},
      {"large text", "a.txt", [&](const std::string& got) { return got == large; }},
      {"zip member", "a.zip", [&](const std::string& got) { return got == member; }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    tsl::test::TempDir logs;
    tsl::test::TempDir files;
    const fs::path left = files.makeDir("left");
    const fs::path right = files.makeDir("right");
    const std::string name = each.name;
    if (name == "HTML page") typeAheadWrite(left / each.file, html);
    if (name == "large text") typeAheadWrite(left / each.file, large);
    if (name == "zip member") {
      // Only the member, so that F3 on the archive shows it.
      const fs::path inside = files.makeDir("inside");
      typeAheadWrite(inside / "m.txt", member);
      const std::string make =
          "cd '" + inside.string() + "' && zip -q '" + (left / each.file).string() + "' m.txt";
      ASSERT_EQ(std::system(make.c_str()), 0);
    }
    ProgramOnFolders app(logs, left, right);
    ASSERT_TRUE(app.start()) << app.program->log();
    ASSERT_TRUE(typeAheadPress(app, {XK_Down}));
    if (name == "zip member") {
      // Into the archive and onto its one member.
      const std::size_t entering = app.logSize();
      ASSERT_TRUE(typeAheadPress(app, {XK_Return}));
      ASSERT_TRUE(pollFor([&] {
        return app.program->log().find("archive opened: a.zip", entering) != std::string::npos;
      })) << app.program->log().substr(entering);
      ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Down}}));
    }
    std::system("printf before | timeout 30 xclip -selection clipboard");
    const Window window =
        typeAheadOpen(app, app.main, {{XK_F3}}, {}, {{XK_Control_L, XK_a}, {XK_Control_L, XK_c}});
    ASSERT_NE(window, 0u) << app.program->log();
    std::string got;
    EXPECT_TRUE(pollFor([&] { return each.whole(got = tsl::test::pastedByXclip("clipboard")); },
                        std::chrono::seconds(90)))
        << "the clipboard holds " << got.size() << " bytes: " << got.substr(0, 60);
    EXPECT_TRUE(typeAheadCloseAll(app, window)) << app.program->log();
  }
}

std::size_t typeAheadCount(const std::string& log, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
    ++count;
  return count;
}

// The keys typed after the Enter that starts a copy belong to its progress box, shown or not
// yet: Esc cancels the copy, the others leave it running and act on nothing else.
TEST(KeysAsAWindowOpens, KeysTypedAfterTheEnterThatStartsACopyGoToItsProgressBox) {
  // A copy of 5,000 small files can be over on a fast machine before its box shows, a fifth of a
  // second after the Enter; four times as many outlast it.
  constexpr int kFiles = 20000;
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path left = files.makeDir("left");
  const fs::path right = files.makeDir("right");
  const fs::path many = left / "many";
  fs::create_directories(many);
  for (int i = 0; i < kFiles; ++i) typeAheadWrite(many / ("f" + std::to_string(i)), "copied");
  ProgramOnFolders app(logs, left, right);
  ASSERT_TRUE(app.start()) << app.program->log();
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
  const std::string finished = "operation finished: Copying files";
  const std::string cancelled = "Cancelled before finishing.";
  for (int run = 0; run < typeAheadRuns(); ++run) {
    for (const TypedKey& key : kTypedKeys) {
      for (const auto delay : kDelays) {
        SCOPED_TRACE(std::string(key.name) + " typed " + std::to_string(delay.count()) +
                     " ms after the copy box went");
        fs::remove_all(right / "many");
        const Window box = app.opens(app.main, {{XK_F5}});
        ASSERT_NE(box, 0u) << app.program->log();
        const std::string before = app.program->log();
        // The Enter closes the box, and the keyboard goes back to the main window as a window
        // manager hands it over; with none on the test's server, keys typed before that would
        // reach no window at all.
        ASSERT_TRUE(app.hasKeyboard(box));
        app.desktop.press({XK_Return});
        ASSERT_TRUE(pollFor([&] { return app.desktop.goneNow(box); }));
        app.handOver(app.main);
        // An Esc cancels the copy at once, before its box shows: what opens then may be the
        // log of the cancelled copy.
        const bool escape = key.chords[0][0] == XK_Escape;
        const Window progress = typeAheadOpen(app, app.main, {}, delay, key.chords);
        ASSERT_NE(progress, 0u) << "the copy ended before its box showed\n" << app.program->log();
        ASSERT_TRUE(pollFor(
            [&] {
              return typeAheadCount(app.program->log(), finished) >
                     typeAheadCount(before, finished);
            },
            std::chrono::seconds(120)))
            << app.program->log();
        const bool wasCancelled =
            typeAheadCount(app.program->log(), cancelled) > typeAheadCount(before, cancelled);
        EXPECT_EQ(wasCancelled, escape) << app.program->log();
        if (!escape) {
          ASSERT_TRUE(app.desktop.gone(progress));
        }
        if (wasCancelled) {
          // The log of a copy that did not finish shows on its own; Esc closes it.
          const Window log = app.desktop.otherWindowOf(app.program->pid(), app.main);
          ASSERT_NE(log, 0u);
          app.handOver(log);
          ASSERT_TRUE(typeAheadCloseAll(app, log));
        }
        app.handOver(app.main);
        ASSERT_TRUE(app.desktop.onlyWindowLeft(app.program->pid(), app.main)) << [&] {
          std::string titles;
          for (Window window : app.windows()) titles += "\"" + app.title(window) + "\" ";
          return titles;
        }();
      }
    }
  }
  EXPECT_TRUE(app.endsCleanly());
}

// Keys typed ahead into a box act once its first text, selection and caret stand: the rename
// box selects the name without its extension, the copy box's destination is replaced whole.
TEST(KeysAsAWindowOpens, KeysTypedAheadIntoABoxActOnItsFirstState) {
  for (int run = 0; run < std::max(2, typeAheadRuns()); ++run) {
    for (const bool renaming : {true, false}) {
      SCOPED_TRACE(renaming ? "F2 Home Delete b Enter" : "F5 End BackSpaces path Enter");
      tsl::test::TempDir logs;
      tsl::test::TempDir files;
      const fs::path left = files.makeDir("left");
      const fs::path right = files.makeDir("right");
      const fs::path into = files.makeDir("into");
      typeAheadWrite(left / "a.txt", "abc");
      ProgramOnFolders app(logs, left, right);
      ASSERT_TRUE(app.start()) << app.program->log();
      ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
      const std::vector<Window> before = app.windows();
      ASSERT_TRUE(app.hasKeyboard(app.main));
      if (renaming) {
        for (KeySym key : {XK_F2, XK_Home, XK_Delete, XK_b}) app.desktop.press({key});
      } else {
        app.desktop.press({XK_F5});
        app.desktop.press({XK_End});
        for (std::size_t i = 0; i < right.string().size() + 8; ++i)
          app.desktop.press({XK_BackSpace});
        ASSERT_TRUE(app.desktop.type(into.string()));
      }
      app.desktop.press({XK_Return});
      const fs::path made = renaming ? left / "b.txt" : into / "a.txt";
      // The box takes the keyboard itself, with no window manager on the test's server, and
      // may be done with the keys before the test sees it.
      Window box = 0;
      ASSERT_TRUE(pollFor([&] {
        for (Window window : app.windows())
          if (std::find(before.begin(), before.end(), window) == before.end()) box = window;
        return box != 0 || fs::exists(made);
      })) << app.program->log();
      if (box != 0) app.handOver(box);
      EXPECT_TRUE(pollFor([&] { return fs::exists(made); })) << "in " << made.parent_path() << ": "
                                                             <<
          [&] {
            std::string names;
            for (const auto& entry : fs::directory_iterator(made.parent_path()))
              names += entry.path().filename().string() + " ";
            return names;
          }() << "\n" << app.program->log();
      // Whole once the copy is over.
      EXPECT_TRUE(pollFor([&] { return tsl::test::readFile(made.string()) == "abc"; }));
      EXPECT_NE(fs::exists(left / "a.txt"), renaming);
      EXPECT_TRUE(app.endsCleanly());
    }
  }
}

}  // namespace

namespace {

// The chord pressed once the X server has waited after from the keys sent before it: the
// user's own pace, kept by the server however slowly this process or the program runs. Back
// once the server has taken it.
bool typeAheadPressAfter(ProgramOnFolders& app, std::chrono::milliseconds after,
                         const Chord& chord) {
  Display* display = app.desktop.display();
  std::vector<KeyCode> codes;
  for (KeySym sym : chord) {
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0) return false;
    codes.push_back(code);
  }
  unsigned long delay = static_cast<unsigned long>(after.count());
  for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, std::exchange(delay, 0));
  for (auto it = codes.rbegin(); it != codes.rend(); ++it)
    XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XSync(display, False);
  return true;
}

// The new window of the program since before, once shown; 0 when none comes within timeout.
Window typeAheadNewWindow(ProgramOnFolders& app, const std::vector<Window>& before,
                          std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  Window found = 0;
  pollFor(
      [&] {
        for (Window window : app.windows())
          if (std::find(before.begin(), before.end(), window) == before.end()) found = window;
        return found != 0;
      },
      timeout);
  return found;
}

}  // namespace

// An Esc typed a moment after the Enter that starts an operation, while its box closes and
// before the progress box shows, cancels it: a copy and a move of 5,000 files and a delete of
// more, typed at a user's pace with no pause for the program, and nothing hands the keyboard on
// meanwhile. A permanent delete of 5,000 files can end within the 0.1 s before the last Esc on
// a fast disk, and an operation over before the key leaves nothing to cancel.
TEST(KeysAsAWindowOpens, EscTypedJustAfterTheEnterThatStartsAnOperationCancelsIt) {
  struct Operation {
    const char* name;
    char folder;  // the folders it works on are named so, then a number
    Chord opening;
    const char* finished;
    int files;
  };
  const Operation operations[] = {
      {"copy", 'c', {XK_F5}, "operation finished: Copying files", 5000},
      {"delete", 'd', {XK_Shift_L, XK_Delete}, "operation finished: Deleting files", 25000},
      {"move", 'm', {XK_F6}, "operation finished: Moving files", 5000},
  };
  const auto filesOf = [&](const std::string& folder) {
    return std::find_if(std::begin(operations), std::end(operations),
                        [&](const Operation& each) { return each.folder == folder[0]; })
        ->files;
  };
  const std::chrono::milliseconds delays[] = {
      std::chrono::milliseconds(0), std::chrono::milliseconds(30), std::chrono::milliseconds(50),
      std::chrono::milliseconds(100)};
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path left = files.makeDir("left");
  const fs::path right = files.makeDir("right");
  // A folder for each operation and pace, in the order the panel lists them; a move goes into a
  // folder of the same name on the right, one file at a time, as a rename of the folder would
  // be over at once. A cancelled operation leaves its folder listed, and the next run fills it
  // up again.
  std::vector<std::string> folders;
  for (const Operation& operation : operations)
    for (std::size_t i = 0; i < std::size(delays); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%c%zu", operation.folder, i);
      folders.emplace_back(name);
      fs::create_directories(left / name);
      if (operation.folder == 'm') fs::create_directories(right / name);
    }
  const auto refill = [&](const std::string& folder) {
    if (folder[0] == 'c') fs::remove_all(right / folder);
    if (folder[0] == 'm')
      for (const auto& entry : fs::directory_iterator(right / folder))
        fs::rename(entry.path(), left / folder / entry.path().filename());
    for (int n = 0; n < filesOf(folder); ++n) {
      const fs::path file = left / folder / ("f" + std::to_string(n));
      if (!fs::exists(file)) typeAheadWrite(file, "x");
    }
  };
  for (const std::string& folder : folders) refill(folder);
  ProgramOnFolders app(logs, left, right);
  ASSERT_TRUE(app.start()) << app.program->log();
  const std::string cancelled = "Cancelled before finishing.";
  for (int run = 0; run < typeAheadRuns(); ++run)
    for (const std::string& folder : folders) {
      const Operation& operation =
          *std::find_if(std::begin(operations), std::end(operations),
                        [&](const Operation& each) { return each.folder == folder[0]; });
      const auto delay = delays[std::stoi(folder.substr(1))];
      SCOPED_TRACE(std::string("Esc typed ") + std::to_string(delay.count()) +
                   " ms after the Enter of the " + operation.name + " of " + folder);
      if (run > 0) refill(folder);
      // The cursor onto the folder: the entries above it are gone or stay, the first ones on top.
      ASSERT_TRUE(app.keys(app.main, {{XK_Home}}));
      int downs = 1;
      for (const auto& entry : fs::directory_iterator(left))
        downs += entry.path().filename().string() < folder;
      for (int i = 0; i < downs; ++i) ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
      const std::string before = app.program->log();
      const std::vector<Window> shown = app.windows();
      ASSERT_TRUE(typeAheadPress(app, operation.opening));
      const Window opened = typeAheadNewWindow(app, shown);
      ASSERT_NE(opened, 0u) << app.program->log();
      app.handOver(opened);
      ASSERT_TRUE(app.hasKeyboard(opened));
      // A permanent delete's Enter deletes once the box has counted what it deletes.
      if (operation.folder == 'd') {
        ASSERT_TRUE(pollFor([&] {
          return app.program->log().find("delete box: counted", before.size()) != std::string::npos;
        })) << app.program->log().substr(before.size());
      }
      ASSERT_TRUE(app.desktop.press({XK_Return}));
      ASSERT_TRUE(typeAheadPressAfter(app, delay, {XK_Escape}));
      ASSERT_TRUE(pollFor(
          [&] {
            return typeAheadCount(app.program->log(), operation.finished) >
                   typeAheadCount(before, operation.finished);
          },
          std::chrono::seconds(120)))
          << app.program->log();
      EXPECT_GT(typeAheadCount(app.program->log(), cancelled), typeAheadCount(before, cancelled))
          << "the " << operation.name << " went on to its end\n"
          << app.program->log().substr(before.size());
      // The log of an operation that did not finish shows on its own; Esc closes it.
      if (const Window log = app.desktop.otherWindowOf(app.program->pid(), app.main); log != 0) {
        app.handOver(log);
        ASSERT_TRUE(typeAheadCloseAll(app, log));
      }
      app.handOver(app.main);
      ASSERT_TRUE(app.desktop.onlyWindowLeft(app.program->pid(), app.main));
    }
  EXPECT_TRUE(app.endsCleanly());
}

// With no window manager on the server, as on a bare X server, a box takes the keyboard itself
// once it shows, and gives it back to the main window as it closes: an Esc typed at once, a
// tenth of a second and 2.5 s after it opens closes it within half a second. Nothing here hands
// the keyboard on as a window manager would, after the first click on the main window.
TEST(KeysAsAWindowOpens, WithNoWindowManagerEachBoxTakesTheKeyboardItself) {
  struct Box {
    const char* name;
    Chord opening;
  };
  const Box boxes[] = {{"F7", {XK_F7}},
                       {"Ctrl+Shift+S", {XK_Control_L, XK_Shift_L, XK_s}},
                       {"F9", {XK_F9}},
                       {"Shift+F1", {XK_Shift_L, XK_F1}}};
  const std::chrono::milliseconds delays[] = {std::chrono::milliseconds(0),
                                              std::chrono::milliseconds(100),
                                              std::chrono::milliseconds(2500)};
  constexpr auto kAnswer = std::chrono::milliseconds(500);
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path left = files.makeDir("left");
  const fs::path right = files.makeDir("right");
  typeAheadFillers(left);
  ProgramOnFolders app(logs, left, right);
  ASSERT_TRUE(app.start()) << app.program->log();
  for (int run = 0; run < typeAheadRuns(); ++run) {
    for (const Box& box : boxes) {
      for (const auto delay : delays) {
        SCOPED_TRACE(std::string("Esc typed ") + std::to_string(delay.count()) + " ms after " +
                     box.name + " opened its box");
        ASSERT_TRUE(app.hasKeyboard(app.main)) << app.program->log();
        const std::vector<Window> before = app.windows();
        const std::size_t logFrom = app.logSize();
        ASSERT_TRUE(typeAheadPress(app, box.opening));
        const bool atOnce = delay.count() == 0;
        if (atOnce) {
          ASSERT_TRUE(typeAheadPress(app, {XK_Escape}));
        }
        // A box that took the keyboard and its Esc before the test saw it is gone already.
        Window opened = 0;
        ASSERT_TRUE(pollFor(
            [&] {
              opened = typeAheadNewWindow(app, before, {});
              return opened != 0 || (delay.count() == 0 &&
                                     app.program->log().find("typed as a window opened went to it",
                                                             logFrom) != std::string::npos &&
                                     app.windows().size() == before.size());
            },
            std::chrono::seconds(60)))
            << "no box opened\n"
            << app.program->log().substr(logFrom);
        if (opened == 0) continue;
        if (!atOnce) {
          ASSERT_TRUE(typeAheadPressAfter(app, delay, {XK_Escape}));
        }
        const auto typed = std::chrono::steady_clock::now();
        ASSERT_TRUE(pollFor([&] { return app.desktop.goneNow(opened); }, std::chrono::seconds(30)))
            << "the box stays\n"
            << app.program->log().substr(logFrom);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - typed);
        EXPECT_LE(took, kAnswer) << "the box closed " << took.count() << " ms after its Esc\n"
                                 << app.program->log().substr(logFrom);
      }
    }
  }
  EXPECT_TRUE(app.endsCleanly());
}

// A key typed together with the key that closes a window goes to the window under it, as if
// typed once it had gone: Down with the Esc that closes the viewer of a PDF (once it shows, and
// once its page is drawn) moves the panel's cursor, F5 with the F10 that closes the editor opens
// the Copy box, and Down with the Esc that cancels a copy moves the panel's cursor.
TEST(KeysAsAWindowOpens, AKeyTypedWithTheKeyThatClosesAWindowGoesToTheWindowUnderIt) {
  const auto pdf = [] {
    tsl::test::PdfDocument doc = tsl::test::pdfWithPages(10);
    return tsl::test::makePdf(doc);
  };
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path left = files.makeDir("left");
  const fs::path right = files.makeDir("right");
  // The rows, in order: "..", a-many, b.pdf, c.txt, then the fillers.
  const fs::path many = left / "a-many";
  fs::create_directories(many);
  for (int i = 0; i < 20000; ++i) typeAheadWrite(many / ("f" + std::to_string(i)), "copied");
  typeAheadWrite(left / "b.pdf", pdf());
  typeAheadWrite(left / "c.txt", typeAheadLines(1 << 20, "edited"));
  typeAheadFillers(left);
  ProgramOnFolders app(logs, left, right);
  ASSERT_TRUE(app.start()) << app.program->log();
  const WindowKindCase viewer{.name = "viewer", .make = {}, .setup = {}, .opening = {{XK_F3}}};
  // The row under the cursor, by the title of the viewer F3 opens on it.
  const auto cursorRow = [&] { return typeAheadCursorTitle(app, viewer); };
  // The cursor onto the row'th row below "..".
  const auto onto = [&](int row) {
    app.handOver(app.main);
    if (!app.keys(app.main, {{XK_Home}})) return false;
    for (int i = 0; i < row; ++i)
      if (!app.keys(app.main, {{XK_Down}})) return false;
    return true;
  };
  ASSERT_TRUE(onto(2));
  const std::string belowTheFolder = cursorRow();
  ASSERT_FALSE(belowTheFolder.empty()) << app.program->log();
  ASSERT_TRUE(onto(3));
  const std::string belowThePdf = cursorRow();
  ASSERT_FALSE(belowThePdf.empty()) << app.program->log();
  for (int run = 0; run < typeAheadRuns(); ++run) {
    for (const bool drawn : {false, true}) {
      SCOPED_TRACE(drawn ? "Esc and Down once the PDF page is drawn"
                         : "Esc and Down once the PDF viewer shows");
      ASSERT_TRUE(onto(2));
      const std::size_t logFrom = app.logSize();
      const Window window = app.opens(app.main, {{XK_F3}});
      ASSERT_NE(window, 0u) << app.program->log();
      if (drawn) {
        ASSERT_TRUE(pollFor(
            [&] {
              return app.program->log().find("PDF page 1 drawn", logFrom) != std::string::npos;
            },
            std::chrono::seconds(90)))
            << app.program->log().substr(logFrom);
      }
      ASSERT_TRUE(app.hasKeyboard(window));
      ASSERT_TRUE(app.desktop.press({XK_Escape}));
      ASSERT_TRUE(app.desktop.press({XK_Down}));
      EXPECT_TRUE(pollFor([&] { return app.desktop.goneNow(window); })) << "the viewer stays";
      ASSERT_TRUE(typeAheadCloseAll(app, window));
      EXPECT_EQ(cursorRow(), belowThePdf) << app.program->log().substr(logFrom);
    }
    {
      SCOPED_TRACE("F10 and F5 in the editor");
      ASSERT_TRUE(onto(3));
      const std::size_t logFrom = app.logSize();
      const Window editor = app.opens(app.main, {{XK_F4}});
      ASSERT_NE(editor, 0u) << app.program->log();
      const std::vector<Window> before = app.windows();
      ASSERT_TRUE(app.hasKeyboard(editor));
      ASSERT_TRUE(app.desktop.press({XK_F10}));
      ASSERT_TRUE(app.desktop.press({XK_F5}));
      EXPECT_TRUE(pollFor([&] { return app.desktop.goneNow(editor); })) << "the editor stays";
      const Window copy = app.cameUp(before, editor);
      EXPECT_NE(copy, 0u) << "no Copy box\n" << app.program->log().substr(logFrom);
      if (copy != 0) {
        EXPECT_EQ(app.title(copy), "Copy");
        app.handOver(copy);
        ASSERT_TRUE(typeAheadCloseAll(app, copy));
      }
      ASSERT_TRUE(typeAheadCloseAll(app, editor));
    }
    {
      SCOPED_TRACE("Esc and Down in the progress box of a copy");
      fs::remove_all(right / "a-many");
      ASSERT_TRUE(onto(1));
      const std::string before = app.program->log();
      const Window box = app.opens(app.main, {{XK_F5}});
      ASSERT_NE(box, 0u) << app.program->log();
      ASSERT_TRUE(app.closes(box, {{XK_Return}}));
      const Window progress = typeAheadNewWindow(app, {app.main});
      ASSERT_NE(progress, 0u) << "the copy ended before its box showed\n" << app.program->log();
      app.handOver(progress);
      ASSERT_TRUE(app.hasKeyboard(progress));
      ASSERT_TRUE(app.desktop.press({XK_Escape}));
      ASSERT_TRUE(app.desktop.press({XK_Down}));
      ASSERT_TRUE(pollFor(
          [&] {
            return typeAheadCount(app.program->log(), "operation finished: Copying files") >
                   typeAheadCount(before, "operation finished: Copying files");
          },
          std::chrono::seconds(120)))
          << app.program->log();
      EXPECT_NE(app.program->log().find("Cancelled before finishing.", before.size()),
                std::string::npos);
      ASSERT_TRUE(app.desktop.gone(progress));
      // The log of a copy that did not finish shows on its own; Esc closes it.
      if (const Window log = app.desktop.otherWindowOf(app.program->pid(), app.main); log != 0) {
        app.handOver(log);
        ASSERT_TRUE(typeAheadCloseAll(app, log));
      }
      EXPECT_EQ(cursorRow(), belowTheFolder) << app.program->log().substr(before.size());
    }
  }
  EXPECT_TRUE(app.endsCleanly());
}
