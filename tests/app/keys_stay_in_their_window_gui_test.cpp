// A key typed into a window acts on that window or on nothing: no key of the main window's key
// table reaches the main window from another window, whatever holds the keyboard inside it (a
// web page, a PDF page, a picture, a text, a listing, a box's field). Each kind of window is
// opened in the real program and every table key that the window has no meaning for itself is
// typed into it, once its content is there and again at once with the key that opens it; the
// program logs every key that reaches the main window's table, and none may.
#include "app/command_table.h"
#include "app/pasted_by_xclip.h"
#include "app/real_program.h"
#include "support/flat_png.h"
#include "support/temp_dir.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <algorithm>
#include <chrono>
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
using StayChord = std::vector<KeySym>;

constexpr const char* kMainWindowCommand = "main window: key command";

void stayWrite(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string stayLines(std::size_t bytes, const char* tag) {
  std::string text;
  for (int n = 1; text.size() < bytes; ++n)
    text += std::string(tag) + " line " + std::to_string(n) + " of a text to page through\n";
  return text;
}

// The key the table's code stands for; 0 for the keys this test leaves out (Enter, Esc,
// Backspace, characters and digits typed into panels).
KeySym stayKeySym(int code) {
  if (code >= WXK_F1 && code <= WXK_F12) return XK_F1 + (code - WXK_F1);
  if (code >= 'A' && code <= 'Z') return XK_a + (code - 'A');
  switch (code) {
    case WXK_TAB:
      return XK_Tab;
    case WXK_INSERT:
      return XK_Insert;
    case WXK_DELETE:
      return XK_Delete;
    default:
      return 0;
  }
}

// Every chord of the main window's table among the function keys with their modifiers, the
// letters with Ctrl, Tab, Insert and Delete, without Meta.
std::vector<StayChord> mainWindowChords() {
  std::vector<StayChord> chords;
  for (const tsl::CommandRow& row : tsl::commandTable()) {
    if (row.typed != 0) continue;
    const KeySym key = stayKeySym(row.code);
    if (key == 0) continue;
    const bool letter = row.code >= 'A' && row.code <= 'Z';
    for (unsigned combination = 0; combination < tsl::kModifierMeta; ++combination) {
      if (!((row.modifiers >> combination) & 1)) continue;
      if (letter && !(combination & tsl::kModifierCtrl)) continue;
      StayChord chord;
      if (combination & tsl::kModifierCtrl) chord.push_back(XK_Control_L);
      if (combination & tsl::kModifierShift) chord.push_back(XK_Shift_L);
      if (combination & tsl::kModifierAlt) chord.push_back(XK_Alt_L);
      chord.push_back(key);
      if (std::find(chords.begin(), chords.end(), chord) == chords.end()) chords.push_back(chord);
    }
  }
  return chords;
}

bool stayPress(ProgramOnFolders& app, const StayChord& chord) {
  switch (chord.size()) {
    case 1:
      return app.desktop.press({chord[0]});
    case 2:
      return app.desktop.press({chord[0], chord[1]});
    case 3:
      return app.desktop.press({chord[0], chord[1], chord[2]});
    default:
      return app.desktop.press({chord[0], chord[1], chord[2], chord[3]});
  }
}

// One kind of window: its files, how the left panel's cursor reaches them, the key that opens
// it, what the program logs once its content is there, and the keys it has a meaning of its own
// for (those may act, in it, and are not typed here).
struct StayKind {
  const char* name;
  std::function<void(const fs::path& left, const fs::path& right)> make;
  std::vector<StayChord> setup;
  StayChord opening;
  std::string contentThere;
  std::vector<StayChord> own;
};

// The keys every separate window takes itself: help, closing, the search box.
const std::vector<StayChord> kWindowOwnKeys = {{XK_F1}, {XK_F10}, {XK_F7}, {XK_Shift_L, XK_F7}};

std::vector<StayChord> withOwn(std::vector<StayChord> own) {
  own.insert(own.end(), kWindowOwnKeys.begin(), kWindowOwnKeys.end());
  return own;
}

std::vector<StayKind> stayKinds() {
  const auto one = [](const char* name, std::function<std::string()> bytes) {
    return
        [name, bytes](const fs::path& left, const fs::path&) { stayWrite(left / name, bytes()); };
  };
  const auto pdf = [] {
    tsl::test::PdfDocument doc;
    for (int n = 1; n <= 10; ++n) {
      tsl::test::PdfPage page;
      page.height = 700;
      page.lines.push_back("Page " + std::to_string(n));
      doc.pages.push_back(page);
    }
    return tsl::test::makePdf(doc);
  };
  const auto html = [] {
    std::string page = "<html><body>";
    for (int i = 0; i < 200; ++i) page += "<p>Paragraph " + std::to_string(i) + "</p>";
    return page + "</body></html>";
  };
  const auto csv = [] {
    std::string table = "name,size,kind\n";
    for (int i = 0; i < 300; ++i) table += "row" + std::to_string(i) + ",12,plain\n";
    return table;
  };
  std::vector<StayKind> kinds;
  kinds.push_back(
      {"PDF", one("a.pdf", pdf), {{XK_Down}}, {XK_F3}, "PDF page 1 drawn", kWindowOwnKeys});
  kinds.push_back({"HTML page", one("a.html", html), {{XK_Down}}, {XK_F3}, "", kWindowOwnKeys});
  kinds.push_back({"picture",
                   one("a.png", [] { return tsl::test::flatPng(800, 600, 0x3366cc); }),
                   {{XK_Down}},
                   {XK_F3},
                   "file view shows a.png: a picture",
                   kWindowOwnKeys});
  kinds.push_back({"text",
                   one("a.txt", [] { return stayLines(200 << 10, "viewed"); }),
                   {{XK_Down}},
                   {XK_F3},
                   "",
                   kWindowOwnKeys});
  kinds.push_back({"CSV", one("a.csv", csv), {{XK_Down}}, {XK_F3}, "", kWindowOwnKeys});
  kinds.push_back({"hex",
                   one("a.bin", [] { return stayLines(64 << 10, "hex"); }),
                   {{XK_Down}},
                   {XK_Alt_L, XK_F3},
                   "",
                   withOwn({{XK_F4}})});
  kinds.push_back({"archive listing",
                   [](const fs::path& left, const fs::path&) {
                     const fs::path inside = left.parent_path() / "inside";
                     fs::create_directories(inside);
                     for (int i = 0; i < 200; ++i)
                       stayWrite(inside / ("m" + std::to_string(i) + ".txt"), "member");
                     ASSERT_TRUE(tsl::test::succeedsIn(
                         inside, "tar -czf '" + (left / "a.tar.gz").string() + "' ."));
                   },
                   {{XK_Down}},
                   {XK_F3},
                   "",
                   kWindowOwnKeys});
  kinds.push_back({"editor",
                   one("a.txt", [] { return stayLines(64 << 10, "edited"); }),
                   {{XK_Down}},
                   {XK_F4},
                   "editor: a.txt painted",
                   withOwn({{XK_F2}, {XK_F4}})});
  kinds.push_back({"diff",
                   [](const fs::path& left, const fs::path& right) {
                     stayWrite(left / "a.txt", stayLines(1 << 20, "left"));
                     stayWrite(right / "a.txt", stayLines(1 << 20, "right"));
                   },
                   {{XK_Down}, {XK_Tab}, {XK_Down}, {XK_Tab}},
                   {XK_Shift_L, XK_F12},
                   "diff window: report painted",
                   withOwn({{XK_F2}, {XK_Control_L, XK_s}})});
  // Boxes: modal, each with fields of its own.
  kinds.push_back({"Find Files box",
                   one("a.txt", [] { return std::string("x"); }),
                   {{XK_Down}},
                   {XK_Control_L, XK_Shift_L, XK_f},
                   "",
                   {}});
  kinds.push_back(
      {"copy box", one("a.txt", [] { return std::string("x"); }), {{XK_Down}}, {XK_F5}, "", {}});
  return kinds;
}

// The windows of the program other than the main one, by title, for a failure's message.
std::string stayTitles(ProgramOnFolders& app) {
  std::string titles;
  for (Window window : app.windows())
    if (window != app.main) titles += " \"" + app.title(window) + "\"";
  return titles;
}

// Esc until the window is gone: the first may close what a key opened inside it (a find bar of
// the page), and an editor whose text the keys changed asks, which Discard (its D) answers.
::testing::AssertionResult stayCloses(ProgramOnFolders& app, Window window) {
  for (int tries = 0; tries < 4 && !app.desktop.goneNow(window); ++tries) {
    Window asked = 0;
    for (Window other : app.windows())
      if (other != app.main && other != window) asked = other;
    app.handOver(asked != 0 ? asked : window);
    if (auto has = app.hasKeyboard(asked != 0 ? asked : window); !has) return has;
    app.desktop.press({static_cast<KeySym>(asked != 0 ? XK_d : XK_Escape)});
    if (!app.desktop.ping(app.main)) break;
    pollFor([&] { return app.desktop.goneNow(window); }, std::chrono::seconds(3));
  }
  if (!app.desktop.gone(window)) return ::testing::AssertionFailure() << "the window stays";
  app.handOver(app.main);
  if (!app.desktop.onlyWindowLeft(app.program->pid(), app.main))
    return ::testing::AssertionFailure() << "windows stay:" << stayTitles(app);
  return app.hasKeyboard(app.main);
}

// The window that the opening chord opens, typed into the main window; then, at once or once
// its content is there, every chord given; then Esc. Meanwhile no other window may have come
// up, and once the window is gone (a page hands back the keys it leaves only after its own
// process has looked at them, in order, the Esc last) no key but the opening one may have
// reached the main window's table.
::testing::AssertionResult typedAllInto(ProgramOnFolders& app, const StayKind& kind,
                                        const std::vector<StayChord>& chords, bool atOnce) {
  const std::vector<Window> before = app.windows();
  const std::size_t logFrom = app.logSize();
  if (auto has = app.hasKeyboard(app.main); !has) return has;
  if (!stayPress(app, kind.opening)) return ::testing::AssertionFailure() << "no such key";
  if (atOnce)
    for (const StayChord& chord : chords) stayPress(app, chord);
  Window opened = 0;
  pollFor([&] {
    for (Window window : app.windows())
      if (std::find(before.begin(), before.end(), window) == before.end()) opened = window;
    return opened != 0;
  });
  if (opened == 0) return ::testing::AssertionFailure() << "no window opened";
  app.handOver(opened);
  if (!atOnce) {
    if (!kind.contentThere.empty() &&
        !pollFor(
            [&] {
              return app.program->log().find(kind.contentThere, logFrom) != std::string::npos;
            },
            std::chrono::seconds(60)))
      return ::testing::AssertionFailure() << "its content never came";
    if (auto has = app.hasKeyboard(opened); !has) return has;
    for (const StayChord& chord : chords) stayPress(app, chord);
  }
  if (!app.desktop.ping(app.main)) return ::testing::AssertionFailure() << "no answer to a ping";
  for (Window window : app.windows())
    if (window != opened && std::find(before.begin(), before.end(), window) == before.end())
      return ::testing::AssertionFailure() << "another window came up:" << stayTitles(app);
  if (!app.shown(opened)) return ::testing::AssertionFailure() << "the window closed";
  if (auto closed = stayCloses(app, opened); !closed) return closed;
  // The opening key's own command comes first.
  const std::string log = app.program->log().substr(logFrom);
  const std::size_t opening = log.find(kMainWindowCommand);
  if (opening == std::string::npos)
    return ::testing::AssertionFailure() << "the opening key never reached the main window";
  if (const std::size_t at = log.find(kMainWindowCommand, opening + 1); at != std::string::npos)
    return ::testing::AssertionFailure()
           << "a key reached the main window: " << log.substr(at, log.find('\n', at) - at);
  return ::testing::AssertionSuccess();
}

// How many times each case runs; TSL_TYPE_AHEAD_RUNS asks for more (by hand, on a loaded
// machine).
int stayRuns() {
  const char* runs = std::getenv("TSL_TYPE_AHEAD_RUNS");
  return runs ? std::max(1, std::atoi(runs)) : 1;
}

class KeysOfAWindowKind : public ::testing::TestWithParam<const char*> {};

TEST_P(KeysOfAWindowKind, NeverReachTheMainWindow) {
  const std::vector<StayKind> kinds = stayKinds();
  const auto found = std::find_if(kinds.begin(), kinds.end(), [](const StayKind& kind) {
    return kind.name == std::string(GetParam());
  });
  ASSERT_NE(found, kinds.end());
  const StayKind& kind = *found;
  std::vector<StayChord> chords;
  for (const StayChord& chord : mainWindowChords())
    if (std::find(kind.own.begin(), kind.own.end(), chord) == kind.own.end())
      chords.push_back(chord);
  ASSERT_GT(chords.size(), 40u) << "the main window's table lost its keys";
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path left = files.makeDir("left");
  const fs::path right = files.makeDir("right");
  kind.make(left, right);
  if (HasFatalFailure()) return;
  ProgramOnFolders app(logs, left, right);
  ASSERT_TRUE(app.start()) << app.program->log();
  for (const StayChord& chord : kind.setup) ASSERT_TRUE(stayPress(app, chord));
  ASSERT_TRUE(app.desktop.ping(app.main));
  for (int run = 0; run < stayRuns(); ++run) {
    for (const bool atOnce : {false, true}) {
      SCOPED_TRACE(atOnce ? "typed with the opening key" : "typed once the content is there");
      ASSERT_TRUE(typedAllInto(app, kind, chords, atOnce)) << app.program->log();
    }
  }
  EXPECT_TRUE(app.endsCleanly());
}

std::string stayKindName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

// In two groups, which the suite's runner can run side by side.
INSTANTIATE_TEST_SUITE_P(Viewers, KeysOfAWindowKind,
                         ::testing::Values("PDF", "HTML page", "picture", "text", "CSV", "hex",
                                           "archive listing"),
                         stayKindName);
INSTANTIATE_TEST_SUITE_P(Others, KeysOfAWindowKind,
                         ::testing::Values("editor", "diff", "Find Files box", "copy box"),
                         stayKindName);

// The window that keys typed into over open: the opening chords, a pause of delay (the user's
// own pace), then the keys, all into whatever has the keyboard. 0 when none opens; one that
// opened and closed again on the keys before it was seen counts as 1 once the program said it
// took the keyboard.
Window stayOpenWith(ProgramOnFolders& app, const std::vector<StayChord>& opening,
                    std::chrono::milliseconds delay, const std::vector<StayChord>& keys) {
  const std::vector<Window> before = app.windows();
  const std::size_t logFrom = app.logSize();
  if (!app.hasKeyboard(app.main)) return 0;
  for (const StayChord& chord : opening) stayPress(app, chord);
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  for (const StayChord& chord : keys) stayPress(app, chord);
  Window found = 0;
  pollFor(
      [&] {
        for (Window window : app.windows())
          if (std::find(before.begin(), before.end(), window) == before.end()) found = window;
        if (found == 0 && app.windows().size() == before.size() &&
            app.program->log().find("typed as a window opened went to it", logFrom) !=
                std::string::npos)
          found = 1;
        return found != 0;
      },
      std::chrono::seconds(60));
  if (found > 1) app.handOver(found);
  return found;
}

void stayTwoTexts(const fs::path& left, const fs::path& right) {
  stayWrite(left / "a.txt", stayLines(15 << 20, "left"));
  stayWrite(right / "a.txt", stayLines(15 << 20, "right"));
}

// The diff window of two large texts that differ, opened with Shift+F12: an Esc typed at once or
// a tenth of a second later closes it, as F10 does, and Ctrl+A, Ctrl+C typed as early copy the
// whole report once it is in.
TEST(KeysAsTheDiffWindowOpens, EscClosesItAndCtrlACtrlCCopyTheWholeReport) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path left = files.makeDir("left");
  const fs::path right = files.makeDir("right");
  stayTwoTexts(left, right);
  ProgramOnFolders app(logs, left, right);
  ASSERT_TRUE(app.start()) << app.program->log();
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Tab}, {XK_Down}, {XK_Tab}}));
  const std::vector<StayChord> opening = {{XK_Shift_L, XK_F12}};
  const std::vector<StayChord> copying = {{XK_Control_L, XK_a}, {XK_Control_L, XK_c}};
  const std::string painted = "diff window: report painted";
  const auto closesOnce = [&](Window window, std::size_t logFrom) {
    // Once the report is whole an Esc closes the window.
    return app.program->waitForLog(painted, std::chrono::seconds(120)) &&
           pollFor([&] { return app.program->log().find(painted, logFrom) != std::string::npos; },
                   std::chrono::seconds(120)) &&
           stayCloses(app, window);
  };
  // The whole report, as copied once it is on screen.
  std::string whole;
  {
    const std::size_t logFrom = app.logSize();
    const Window window = stayOpenWith(app, opening, {}, {});
    ASSERT_GT(window, 1u) << app.program->log();
    ASSERT_TRUE(
        pollFor([&] { return app.program->log().find(painted, logFrom) != std::string::npos; },
                std::chrono::seconds(120)));
    std::system("printf before | timeout 30 xclip -selection clipboard");
    ASSERT_TRUE(app.keys(window, {{XK_Control_L, XK_a}, {XK_Control_L, XK_c}}));
    ASSERT_TRUE(pollFor([&] { return (whole = tsl::test::pastedByXclip("clipboard")) != "before"; },
                        std::chrono::seconds(60)));
    ASSERT_EQ(whole.rfind("diff ", 0), 0u) << whole.substr(0, 80);
    ASSERT_TRUE(stayCloses(app, window)) << app.program->log();
  }
  for (int run = 0; run < stayRuns(); ++run) {
    for (const auto delay : {std::chrono::milliseconds(0), std::chrono::milliseconds(100)}) {
      SCOPED_TRACE("typed " + std::to_string(delay.count()) + " ms after Shift+F12");
      const Window closed = stayOpenWith(app, opening, delay, {{XK_Escape}});
      ASSERT_NE(closed, 0u) << app.program->log();
      app.handOver(app.main);
      EXPECT_TRUE(pollFor([&] { return app.desktop.onlyWindowLeft(app.program->pid(), app.main); }))
          << "the Esc left the window open\n"
          << app.program->log();
      if (closed > 1 && !app.desktop.goneNow(closed)) {
        ASSERT_TRUE(stayCloses(app, closed));
      }

      std::system("printf before | timeout 30 xclip -selection clipboard");
      const std::size_t logFrom = app.logSize();
      const Window window = stayOpenWith(app, opening, delay, copying);
      ASSERT_GT(window, 1u) << app.program->log();
      std::string got;
      EXPECT_TRUE(pollFor([&] { return (got = tsl::test::pastedByXclip("clipboard")) == whole; },
                          std::chrono::seconds(90)))
          << "the clipboard holds " << got.size() << " bytes of " << whole.size() << ": "
          << got.substr(0, 40);
      ASSERT_TRUE(closesOnce(window, logFrom)) << app.program->log();
    }
  }
  EXPECT_TRUE(app.endsCleanly());
}

// A window's contents as the screen shows them once they stay the same from one look to the
// next, the program having taken in everything sent to it in between.
std::vector<std::uint32_t> staySettledPixels(ProgramOnFolders& app, Window window) {
  std::vector<std::uint32_t> last;
  std::vector<std::uint32_t> now;
  pollFor([&] {
    last = std::move(now);
    app.desktop.ping(app.main);
    now = app.desktop.pixels(window);
    return !now.empty() && now == last;
  });
  return now;
}

// A Page Down typed with the F3 that opens a compressed tar's listing moves the listing once its
// rows are there, as one typed then does.
TEST(KeysAsContentArrives, PgDnTypedWithF3MovesAnArchiveListing) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path left = files.makeDir("left");
  const fs::path right = files.makeDir("right");
  const fs::path inside = files.makeDir("inside");
  for (int i = 0; i < 3000; ++i) stayWrite(inside / ("m" + std::to_string(10000 + i)), "member");
  ASSERT_TRUE(tsl::test::succeedsIn(inside, "tar -czf '" + (left / "a.tar.gz").string() + "' ."));
  ProgramOnFolders app(logs, left, right);
  ASSERT_TRUE(app.start()) << app.program->log();
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
  const std::string listed = "View \u2014 a.tar.gz";
  const auto listedIn = [&](Window window) {
    return pollFor([&] { return app.title(window) == listed; }, std::chrono::seconds(60));
  };
  const std::vector<StayChord> opening = {{XK_F3}};
  // The listing as a Page Down typed once it is there leaves it.
  std::vector<std::uint32_t> paged;
  std::vector<std::uint32_t> first;
  {
    const Window window = stayOpenWith(app, opening, {}, {});
    ASSERT_GT(window, 1u) << app.program->log();
    ASSERT_TRUE(listedIn(window)) << app.title(window);
    first = staySettledPixels(app, window);
    ASSERT_TRUE(app.keys(window, {{XK_Next}}));
    paged = staySettledPixels(app, window);
    ASSERT_NE(paged, first) << "Page Down did not move the listing";
    ASSERT_TRUE(stayCloses(app, window)) << app.program->log();
  }
  for (int run = 0; run < stayRuns(); ++run) {
    const Window window = stayOpenWith(app, opening, {}, {{XK_Next}});
    ASSERT_GT(window, 1u) << app.program->log();
    ASSERT_TRUE(listedIn(window)) << app.title(window);
    const std::vector<std::uint32_t> shown = staySettledPixels(app, window);
    EXPECT_TRUE(shown != first) << "the listing did not move" << app.program->log();
    EXPECT_TRUE(shown == paged) << "the listing moved elsewhere";
    ASSERT_TRUE(stayCloses(app, window)) << app.program->log();
  }
  EXPECT_TRUE(app.endsCleanly());
}

// Down or Page Down typed as the Enter that starts Find Files closes its box moves the results
// once the hits are there, as one typed then does: the viewer the next F3 opens names a hit, not
// the folder above.
TEST(KeysAsContentArrives, KeysTypedWithTheEnterOfFindFilesMoveItsResults) {
  tsl::test::TempDir files;
  const fs::path left = files.makeDir("left");
  const fs::path right = files.makeDir("right");
  for (int i = 0; i < 300; ++i) stayWrite(left / ("f" + std::to_string(1000 + i) + ".txt"), "x");
  const std::string finished = "search finished:";
  // In a program of its own, the search from the Find Files box as it opens (every name), with
  // the key typed as the box goes or once the hits are in; then the title of the viewer F3
  // opens on the results' cursor.
  const auto searchedThenViewed = [&](const StayChord& key, bool atOnce) -> std::string {
    tsl::test::TempDir logs;
    ProgramOnFolders app(logs, left, right);
    if (!app.start()) return "no start";
    const Window box = app.opens(app.main, {{XK_Control_L, XK_Shift_L, XK_f}});
    if (box == 0) return "no box";
    if (!app.hasKeyboard(box)) return "the box had no keyboard";
    app.desktop.press({XK_Return});
    if (!pollFor([&] { return app.desktop.goneNow(box); })) return "the box stayed";
    app.handOver(app.main);
    // At once after the box went, before the first hits are shown.
    if (atOnce) stayPress(app, key);
    if (!app.program->waitForLog(finished, std::chrono::seconds(60)))
      return "the search never finished";
    if (!atOnce && (!app.hasKeyboard(app.main) || !stayPress(app, key)))
      return "no keyboard for the results";
    const Window viewer = stayOpenWith(app, {{XK_F3}}, {}, {});
    if (viewer <= 1) return "no viewer\n" + app.program->log();
    std::string title;
    pollFor([&] { return (title = app.title(viewer)).rfind("View", 0) == 0; });
    if (!stayCloses(app, viewer) || !app.endsCleanly()) return "no clean end";
    return title;
  };
  // The cursor leaves the parent row for a hit. Which hit: the one a key typed once all are in
  // reaches, unless later batches of a search slowed down came in above it.
  const std::string hit = "View \u2014 f1";
  for (const StayChord& key : std::vector<StayChord>{{XK_Down}, {XK_Next}}) {
    SCOPED_TRACE(key[0] == XK_Down ? "Down" : "Page Down");
    const std::string expected = searchedThenViewed(key, false);
    ASSERT_EQ(expected.rfind(hit, 0), 0u) << expected;
    for (int run = 0; run < stayRuns(); ++run) {
      const std::string got = searchedThenViewed(key, true);
      ASSERT_EQ(got.rfind(hit, 0), 0u) << got;
    }
  }
}

}  // namespace
