// The hex viewer window and a hex panel in the real program, driven with the keys and the
// mouse as a user would: Alt+F3 opens a file or an archive member as bytes, "/" or F7 finds a
// byte pattern and F3 the next, ":" and F4 go to an offset, a mark is copied to the clipboard,
// Esc stops a running search before it closes the window, a file cut short while shown is
// explained, F4 on an archive member says why it cannot be edited, and Alt+X shows the other
// panel's cursor entry as bytes, following its cursor. What the views show is read back the way
// a user would take it out: through the clipboard.
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Last: it brings Xlib, whose macros (None, Bool, Status, ...) would clash with the headers
// above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsl::test::pollFor;

// The smallest and largest size the window asks the window manager for; a side without a
// limit is 0 in max.
bool sizeLimits(Display* display, Window window, XSizeHints& hints) {
  long supplied = 0;
  hints = {};
  return XGetWMNormalHints(display, window, &hints, &supplied) != 0;
}

// What the program put on the clipboard, as xclip reads it. The owner may be this very process
// (an earlier case of the same program copied), which cannot answer while it waits here, so
// the read gives up after a while.
std::string clipboard() {
  FILE* pipe = ::popen("timeout 5 xclip -o -selection clipboard 2>/dev/null", "r");
  if (!pipe) return {};
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

bool haveXclip() { return std::system("command -v xclip >/dev/null 2>&1") == 0; }

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Letters A to Z over and over, so "MZPE" never occurs by chance, with the pattern placed at
// 0x200 and 0x1800 and one byte 0xab at 0x1000.
std::string sampleBytes() {
  std::string bytes(0x3000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 26);
  bytes.replace(0x200, 4, "MZPE");
  bytes.replace(0x1800, 4, "MZPE");
  bytes[0x1000] = static_cast<char>(0xab);
  return bytes;
}

std::string hexText(const std::string& bytes) {
  std::string text;
  char cell[4];
  for (unsigned char byte : bytes) {
    std::snprintf(cell, sizeof cell, "%02x", byte);
    if (!text.empty()) text += ' ';
    text += cell;
  }
  return text;
}

// The program, on a session whose two panels show the given folders.
class HexProgram : public tsl::test::ProgramOnFolders {
 public:
  using ProgramOnFolders::ProgramOnFolders;

  // A drag with the first button over the window, from and to points of it; the program
  // takes in each step before the next.
  bool drag(Window window, std::pair<int, int> from, std::pair<int, int> to) {
    Display* display = desktop.display();
    const auto [x0, y0] = desktop.onScreen(window, from.first, from.second);
    const auto [x1, y1] = desktop.onScreen(window, to.first, to.second);
    XTestFakeMotionEvent(display, -1, x0, y0, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    if (!desktop.ping(window)) return false;
    for (int step = 1; step <= 4; ++step) {
      XTestFakeMotionEvent(display, -1, x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4,
                           CurrentTime);
      XSync(display, False);
      if (!desktop.ping(window)) return false;
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    return desktop.ping(window);
  }

  // Ctrl+C in the view, then the copy question answered with its button's letter: the text
  // that reaches the clipboard, once it differs from what was there.
  std::string copy(Window view, KeySym button) {
    const std::string before = clipboard();
    const Window question = opens(view, {{XK_Control_L, XK_c}});
    if (question == 0) {
      const Window keyboard = desktop.keyboardWindow();
      return "(no copy question; the keyboard is on \"" + title(keyboard) + "\")";
    }
    if (!closes(question, {{button}})) return "(the copy question stays)";
    std::string now;
    pollFor([&] { return (now = clipboard()) != before; }, std::chrono::seconds(10));
    return now;
  }

  // Asks the go-to dialog with key for the offset.
  ::testing::AssertionResult goTo(Window view, std::initializer_list<KeySym> key,
                                  const std::string& offset) {
    const Window dialog = opens(view, {key});
    if (dialog == 0) return ::testing::AssertionFailure() << "no go-to dialog opens";
    if (!type(dialog, offset)) return ::testing::AssertionFailure() << "the offset is not typed";
    if (!closes(dialog, {{XK_Return}}))
      return ::testing::AssertionFailure() << "the go-to dialog does not close";
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult search(Window view, const std::string& pattern,
                                    KeySym key = XK_slash) {
    const Window dialog = opens(view, {{key}});
    if (dialog == 0) return ::testing::AssertionFailure() << "no search dialog opens";
    if (!type(dialog, pattern)) return ::testing::AssertionFailure() << "the pattern is not typed";
    if (!closes(dialog, {{XK_Return}}))
      return ::testing::AssertionFailure() << "the search dialog does not close";
    return ::testing::AssertionSuccess();
  }
};

const std::string kHexDash = "\u2014";

TEST(HexViewer, ShowsSearchesGoesToCopiesKeepsItsSizeAndSurvivesTheFileBeingCut) {
  if (!haveXclip()) GTEST_SKIP() << "xclip is not installed (scripts/install-deps --tests)";
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("bytes");
  const std::string bytes = sampleBytes();
  writeBytes(folder / "data.bin", bytes);
  HexProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  const Window hex = app.opens(app.main, {{XK_Down}, {XK_Alt_L, XK_F3}});
  ASSERT_NE(hex, 0u) << app.program->log();
  EXPECT_TRUE(pollFor([&] { return app.title(hex) == "Hex View " + kHexDash + " data.bin"; }))
      << app.title(hex);

  // The width is the view's own; only the height is the user's, down to 160 pixels.
  XSizeHints hints;
  ASSERT_TRUE(sizeLimits(app.desktop.display(), hex, hints));
  ASSERT_TRUE(hints.flags & PMinSize);
  ASSERT_TRUE(hints.flags & PMaxSize);
  const auto [width, height] = app.desktop.size(hex);
  EXPECT_EQ(hints.min_width, width);
  EXPECT_EQ(hints.max_width, width);
  EXPECT_EQ(hints.min_height, 160);
  EXPECT_GT(hints.max_height, 2000);
  // Without a remembered size the window shows 40 rows (the file has more) and 4 pixels.
  const int rowHeight = (height - 4) / 40;
  ASSERT_GE(rowHeight, 10) << height;
  // The user makes it lower, as a window manager would; the dialogs below give the program all
  // the time it needs to take the new size in.
  const int userHeight = height - 200;
  app.desktop.resize(hex, width, userHeight);
  ASSERT_TRUE(pollFor([&] { return app.desktop.size(hex).second == userHeight; }));

  // A mark dragged over the first two rows, from the address to the window's right edge, past
  // the last character (the view holds the mouse while the button is down): the view starts
  // at offset 0 and shows the file's first bytes.
  const auto row = [&](int index) { return rowHeight * index + rowHeight / 2; };
  ASSERT_TRUE(app.drag(hex, {2, row(0)}, {width - 2, row(1)}));
  EXPECT_EQ(app.copy(hex, XK_a), "0x00000000 - 0x0000001f");
  EXPECT_EQ(app.copy(hex, XK_h), hexText(bytes.substr(0, 32)));
  // A click leaves no mark and puts the cursor on the row's first byte.
  ASSERT_TRUE(app.drag(hex, {2, row(0)}, {2, row(0)}));
  EXPECT_EQ(app.copy(hex, XK_a), "0x00000000");

  // Go to: ":" typed with Shift, and F4; Ctrl+F4 is no go-to key.
  ASSERT_TRUE(app.goTo(hex, {XK_Shift_L, XK_semicolon}, "0x1000"));
  EXPECT_EQ(app.copy(hex, XK_h), "ab");
  ASSERT_TRUE(app.goTo(hex, {XK_F4}, "16"));
  EXPECT_EQ(app.copy(hex, XK_a), "0x00000010");
  const size_t open = app.windows().size();
  ASSERT_TRUE(app.keys(hex, {{XK_Control_L, XK_F4}}));
  EXPECT_EQ(app.windows().size(), open);

  // "/" finds the pattern ahead of the cursor and puts the cursor on it; F3 finds the next;
  // past the last it wraps, and says so. Without a mark a copy takes the cursor's first byte.
  ASSERT_TRUE(app.search(hex, "4d 5a \"PE\""));
  EXPECT_EQ(app.copy(hex, XK_a), "0x00000200");
  ASSERT_TRUE(app.keys(hex, {{XK_F3}}));
  EXPECT_EQ(app.copy(hex, XK_a), "0x00001800");
  EXPECT_EQ(app.copy(hex, XK_h), "4d");
  ASSERT_TRUE(app.keys(hex, {{XK_F3}}));
  EXPECT_EQ(app.copy(hex, XK_a), "0x00000200");
  EXPECT_EQ(app.title(hex), "Hex View " + kHexDash + " data.bin " + kHexDash + " Search wrapped");
  // Shift+F3 goes back, wrapping the other way.
  ASSERT_TRUE(app.keys(hex, {{XK_Shift_L, XK_F3}}));
  EXPECT_EQ(app.copy(hex, XK_a), "0x00001800");

  // The height the user gave it comes back at the next Alt+F3, and is saved with the session.
  ASSERT_TRUE(app.closes(hex, {{XK_Escape}})) << app.program->log();
  const Window again = app.opens(app.main, {{XK_Alt_L, XK_F3}});
  ASSERT_NE(again, 0u);
  EXPECT_TRUE(pollFor([&] {
    return app.desktop.size(again) == std::pair{width, userHeight};
  })) << app.desktop.size(again).first
      << "x" << app.desktop.size(again).second;

  // The file cut to nothing while shown: the next paint finds out, the view lets go of the
  // bytes, and the window says why.
  fs::resize_file(folder / "data.bin", 0);
  const Window notice = app.opens(again, {{XK_End}});
  ASSERT_NE(notice, 0u) << app.program->log();
  EXPECT_TRUE(app.program->waitForLog(
      "data.bin changed on disk while it was open.\n\nWhat was on screen came from the file as it "
      "used to be, so it is no longer shown. Close this window and open it again to see it as "
      "it is now."))
      << app.program->log();
  ASSERT_TRUE(app.closes(notice, {{XK_Return}}));
  ASSERT_TRUE(app.keys(again, {{XK_Page_Up}, {XK_Home}}));
  EXPECT_TRUE(app.program->poll());

  ASSERT_TRUE(app.endsCleanly());
  const json saved =
      json::parse(tsl::test::readFile((tsl::test::dataFolder() / "session.json").string()));
  EXPECT_EQ(saved["viewerHex"], json({{"w", width}, {"h", userHeight}}));
}

TEST(HexViewer, EscStopsARunningSearchAndTheNextEscCloses) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("bytes");
  // Holes only: far too many bytes to search before the Esc arrives, and no disk space taken.
  { std::ofstream(folder / "huge.bin"); }
  fs::resize_file(folder / "huge.bin", std::uintmax_t{64} << 30);
  HexProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  const Window hex = app.opens(app.main, {{XK_Down}, {XK_Alt_L, XK_F3}});
  ASSERT_NE(hex, 0u) << app.program->log();
  // The file is mapped in the background; a search given before its bytes are there only
  // beeps, as the user sees from the title that still says it is being read.
  ASSERT_TRUE(pollFor([&] { return app.title(hex) == "Hex View " + kHexDash + " huge.bin"; }))
      << app.title(hex);
  ASSERT_TRUE(app.search(hex, "01 02 03")) << app.program->log();
  ASSERT_TRUE(app.keys(hex, {{XK_Escape}})) << app.program->log();
  // The window is still there after the key was taken in; the next Esc closes it.
  std::vector<Window> shown = app.windows();
  EXPECT_NE(std::find(shown.begin(), shown.end(), hex), shown.end());
  ASSERT_TRUE(app.closes(hex, {{XK_Escape}}));
  ASSERT_TRUE(app.endsCleanly());
}

TEST(HexViewer, ShowsTheBytesOfAnArchiveMember) {
  if (!haveXclip()) GTEST_SKIP() << "xclip is not installed (scripts/install-deps --tests)";
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("bytes");
  const fs::path pack = files.makeDir("pack");
  writeBytes(pack / "inner.bin", "zip member bytes, not the archive's");
  const std::string zip =
      "cd '" + pack.string() + "' && zip -q '" + (folder / "pack.zip").string() + "' inner.bin";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  HexProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  // Enter opens the archive in the background: until its listing is there, the same keys
  // reach the archive file itself, whose window is closed again.
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Return}}));
  // The listing there, the first window is the member's, whose size is not known when it opens.
  ASSERT_TRUE(app.program->waitForLog("archive opened: pack.zip")) << app.program->log();
  Window hex = 0;
  const std::string wanted = "Hex View " + kHexDash + " inner.bin";
  // The window becomes active only once the member's bytes are shown, as with a window manager
  // slower than the reading: the keys must still reach the bytes.
  ASSERT_TRUE(pollFor([&] {
    hex = app.opens(app.main, {{XK_End}, {XK_Alt_L, XK_F3}}, std::chrono::seconds(2), false);
    if (hex == 0) return false;
    // While the member is read the title says so; its bytes are shown when it is the name alone.
    std::string title;
    pollFor([&] { return (title = app.title(hex)).rfind(wanted, 0) == 0; },
            std::chrono::seconds(2));
    const bool member =
        title.rfind(wanted, 0) == 0 && pollFor([&] { return app.title(hex) == wanted; });
    app.handOver(hex);
    if (member) return true;
    app.closes(hex, {{XK_Escape}});
    return false;
  }));
  // The member still opens the window tall enough for 40 rows of at least 10 pixels, the height
  // every later entry keeps: it once had room for 8.
  EXPECT_GE(app.desktop.size(hex).second, 404);
  // The keys go to the window the user sees, with no click into it: F4 goes to an offset, F7
  // searches, and Esc closes the window, giving the keyboard back to the panel.
  ASSERT_TRUE(app.goTo(hex, {XK_F4}, "0"));
  EXPECT_EQ(app.copy(hex, XK_h), "7a");
  ASSERT_TRUE(app.search(hex, "\"member\"", XK_F7));
  EXPECT_EQ(app.copy(hex, XK_a), "0x00000004");
  ASSERT_TRUE(app.closes(hex, {{XK_Escape}}));

  // F4 on the member cannot edit it where it is: it says so instead of doing nothing, and opens
  // no editor.
  const Window notice = app.opens(app.main, {{XK_F4}});
  ASSERT_NE(notice, 0u) << app.program->log();
  EXPECT_EQ(app.title(notice), "Tessaline");
  EXPECT_TRUE(app.program->waitForLog(
      "editor: an archive member is not opened: inner.bin is inside the archive pack.zip, and "
      "the editor edits files on disk only.\n\nUse F3 to view it, or copy it out of the archive "
      "and edit the copy."))
      << app.program->log();
  ASSERT_TRUE(app.closes(notice, {{XK_Return}}));
  EXPECT_EQ(app.windows(), std::vector<Window>{app.main});
  // The keyboard is the panel's again: Alt+F3 opens the member once more.
  const Window again = app.opens(app.main, {{XK_Alt_L, XK_F3}});
  ASSERT_NE(again, 0u);
  EXPECT_TRUE(pollFor([&] { return app.title(again) == wanted; })) << app.title(again);
  ASSERT_TRUE(app.endsCleanly());
}

TEST(HexPanel, ShowsTheOtherPanelsCursorEntryAndTakesTheHexKeys) {
  if (!haveXclip()) GTEST_SKIP() << "xclip is not installed (scripts/install-deps --tests)";
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("bytes");
  std::string first(0x100, 'A');
  first.replace(0x40, 3, "key");
  first.replace(0x80, 3, "key");
  writeBytes(folder / "a.bin", first);
  writeBytes(folder / "b.bin", std::string(0x100, 'B'));
  HexProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  // The cursor on a.bin in the left panel; the right one shows it as bytes.
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Tab}, {XK_Alt_L, XK_x}}));
  // The bytes are read in the background: a go-to before they are shown has nothing to go to.
  ASSERT_TRUE(app.program->waitForLog("hex view: a.bin opened")) << app.program->log();
  ASSERT_TRUE(app.goTo(app.main, {XK_Shift_L, XK_semicolon}, "0"));
  EXPECT_EQ(app.copy(app.main, XK_h), "41") << app.program->log();
  ASSERT_TRUE(app.search(app.main, "\"key\""));
  EXPECT_EQ(app.copy(app.main, XK_a), "0x00000040");
  ASSERT_TRUE(app.keys(app.main, {{XK_F3}}));
  EXPECT_EQ(app.copy(app.main, XK_a), "0x00000080");

  // The left panel's cursor moves on; the hex panel follows it.
  ASSERT_TRUE(app.keys(app.main, {{XK_Tab}, {XK_Down}, {XK_Tab}}));
  ASSERT_TRUE(app.program->waitForLog("hex view: b.bin opened")) << app.program->log();
  ASSERT_TRUE(app.goTo(app.main, {XK_Shift_L, XK_semicolon}, "0"));
  EXPECT_EQ(app.copy(app.main, XK_h), "42");
  ASSERT_TRUE(app.endsCleanly());
}

}  // namespace
