// The keys typed into the viewer window right after F3, in the real program: the window holds
// the keyboard from its first key however its content arrives (a card while the file is read,
// the web module still loading, a PDF page not yet drawn, an archive listing that replaces the
// card). Keys go to whatever has the keyboard after the step before, as a user's would, with no
// pause between F3 and the key.
#include "app/real_program.h"
#include "support/temp_dir.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::pollFor;

void firstKeysWrite(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct FirstKey {
  const char* name;
  KeySym key;
};
const FirstKey kClosingKeys[] = {{"Esc", XK_Escape}, {"F10", XK_F10}};

// A fresh start: the web module is not loaded yet, and the viewer's content is replaced
// several times before the page shows (the reading card, an empty card, the held page).
TEST(ViewerFirstKeys, EscOrF10RightAfterF3OnAPdfClosesTheViewer) {
  tsl::test::PdfDocument doc;
  for (int n = 1; n <= 2; ++n) {
    tsl::test::PdfPage page;
    page.lines.push_back("Page " + std::to_string(n));
    doc.pages.push_back(page);
  }
  for (const FirstKey& key : kClosingKeys) {
    SCOPED_TRACE(key.name);
    tsl::test::TempDir logs;
    tsl::test::TempDir files;
    const fs::path folder = files.makeDir("docs");
    firstKeysWrite(folder / "two.pdf", tsl::test::makePdf(doc));
    tsl::test::ProgramOnFolders app(logs, folder, files.makeDir("other"));
    ASSERT_TRUE(app.start()) << app.program->log();
    const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
    ASSERT_NE(viewer, 0u) << app.program->log();
    EXPECT_TRUE(app.closes(viewer, {{key.key}})) << app.program->log();
    EXPECT_TRUE(app.endsCleanly());
  }
}

// A first page that takes the page's process a while to draw: the page is on screen, held,
// for as long.
std::string firstKeysSlowPdf() {
  tsl::test::PdfDocument doc;
  tsl::test::PdfPage first;
  first.height = 240;
  for (int i = 0; i < 4000; ++i) first.lines.emplace_back(120, 'M');
  doc.pages.push_back(first);
  return tsl::test::makePdf(doc);
}

// Keys typed while the page is held, not yet drawn, reach the program at once: Esc and F10
// close the window without waiting for the page's process.
TEST(ViewerFirstKeys, EscOrF10WhileThePdfPageIsHeldClosesTheViewer) {
  const std::string held = "web page: its keys wait with the program until it is drawn";
  for (const FirstKey& key : kClosingKeys) {
    SCOPED_TRACE(key.name);
    tsl::test::TempDir logs;
    tsl::test::TempDir files;
    const fs::path folder = files.makeDir("docs");
    firstKeysWrite(folder / "slow.pdf", firstKeysSlowPdf());
    tsl::test::ProgramOnFolders app(logs, folder, files.makeDir("other"));
    ASSERT_TRUE(app.start()) << app.program->log();
    const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
    ASSERT_NE(viewer, 0u) << app.program->log();
    ASSERT_TRUE(app.program->waitForLog(held, std::chrono::seconds(90))) << app.program->log();
    // Only a key typed before the first picture tests the held page.
    const bool early = !app.program->logHas("PDF page 1 drawn");
    EXPECT_TRUE(app.closes(viewer, {{key.key}})) << app.program->log();
    EXPECT_TRUE(early) << "the first page was drawn before the key: the case tested nothing";
    EXPECT_TRUE(app.endsCleanly());
  }
}

// Two pages of one height, each taller than the viewer's window and less than twice its
// height, so that one Page Down from the top shows more of page 2 than of page 1. slow: a first
// page that takes the page's process a while to draw.
std::string firstKeysTwoPagePdf(bool slow) {
  tsl::test::PdfDocument doc;
  tsl::test::PdfPage first;
  first.height = 700;
  first.lines.push_back("Page 1");
  if (slow) {
    for (int i = 0; i < 4000; ++i) first.lines.emplace_back(120, 'M');
  }
  tsl::test::PdfPage second;
  second.height = first.height;
  second.lines.push_back("Page 2");
  doc.pages = {first, second};
  return tsl::test::makePdf(doc);
}

// Page Down typed before the page is there turns to page 2 once it is drawn, as if the page had
// been there: typed at once after F3 in a fresh start (the web module still loading), and
// typed while the page is on screen but held, not yet drawn.
TEST(ViewerFirstKeys, PageDownRightAfterF3OnAPdfTurnsToPageTwoOnceItIsDrawn) {
  const std::string held = "web page: its keys wait with the program until it is drawn";
  for (const bool whileHeld : {false, true}) {
    SCOPED_TRACE(whileHeld ? "while the page is held" : "at once");
    tsl::test::TempDir logs;
    tsl::test::TempDir files;
    const fs::path folder = files.makeDir("docs");
    firstKeysWrite(folder / "two.pdf", firstKeysTwoPagePdf(whileHeld));
    tsl::test::ProgramOnFolders app(logs, folder, files.makeDir("other"));
    ASSERT_TRUE(app.start()) << app.program->log();
    const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
    ASSERT_NE(viewer, 0u) << app.program->log();
    if (whileHeld) {
      ASSERT_TRUE(app.program->waitForLog(held, std::chrono::seconds(90))) << app.program->log();
    }
    const bool early = !app.program->logHas("PDF page 1 drawn");
    ASSERT_TRUE(app.keys(viewer, {{XK_Next}}));
    EXPECT_TRUE(early) << "the first page was drawn before the key: the case tested nothing";
    EXPECT_TRUE(app.program->waitForLog("PDF page 1 drawn", std::chrono::seconds(90)))
        << app.program->log();
    EXPECT_TRUE(app.program->waitForLog("PDF page 2 shown", std::chrono::seconds(30)))
        << "Page Down did not turn the page\n"
        << app.program->log();
    EXPECT_TRUE(app.closes(viewer, {{XK_Escape}})) << app.program->log();
    EXPECT_TRUE(app.endsCleanly());
  }
}

// How often the log says text.
std::size_t firstKeysCount(const std::string& log, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
    ++count;
  return count;
}
const std::string kListingStopped = "viewer: Esc stops the archive listing";

// A single-file compression is listed in the viewer as an archive of one member: the reading
// card, then the listing in its place. Esc and F10 close the window whether typed at once or
// once the listing is in, in a window reused from the F3 before; an Esc that comes while the
// listing runs stops it first.
TEST(ViewerFirstKeys, EscOrF10InTheViewerOfASingleFileCompressionClosesIt) {
  struct Kind {
    const char* suffix;
    const char* command;
  };
  const Kind kinds[] = {{"gz", "gzip -c"}, {"xz", "xz -c"}, {"zst", "zstd -q -c"}};
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " of the text\n";
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.suffix);
    tsl::test::TempDir logs;
    tsl::test::TempDir files;
    const fs::path folder = files.makeDir("docs");
    const std::string name = std::string("single.txt.") + kind.suffix;
    firstKeysWrite(fs::path(files.path()) / "single.txt", text);
    const std::string make =
        "cd '" + files.path() + "' && " + kind.command + " single.txt > 'docs/" + name + "'";
    ASSERT_EQ(std::system(make.c_str()), 0)
        << "gzip, xz and zstd come from scripts/install-deps --tests";
    tsl::test::ProgramOnFolders app(logs, folder, files.makeDir("other"));
    ASSERT_TRUE(app.start()) << app.program->log();
    ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
    for (const bool listed : {false, true}) {
      for (const FirstKey& key : kClosingKeys) {
        SCOPED_TRACE(std::string(key.name) + (listed ? " once listed" : " at once"));
        const Window viewer = app.opens(app.main, {{XK_F3}});
        ASSERT_NE(viewer, 0u) << app.program->log();
        if (listed) {
          EXPECT_TRUE(pollFor([&] { return app.title(viewer) == "View \u2014 " + name; }))
              << app.title(viewer);
        }
        const std::size_t stops = firstKeysCount(app.program->log(), kListingStopped);
        const auto stopped = [&] {
          return firstKeysCount(app.program->log(), kListingStopped) > stops;
        };
        ASSERT_TRUE(app.keys(viewer, {{key.key}})) << app.program->log();
        // The key either closes the window or, for an Esc while the listing still runs, stops
        // the listing and leaves the window open, by design; the next Esc closes it then.
        ASSERT_TRUE(pollFor([&] { return app.desktop.goneNow(viewer) || stopped(); }))
            << "the window stays: " << app.title(viewer) << "\n"
            << app.program->log();
        if (!stopped()) {
          EXPECT_TRUE(app.closed(viewer));
          continue;
        }
        ASSERT_TRUE(key.key == XK_Escape && !listed)
            << "the listing stopped on " << key.name << "\n"
            << app.program->log();
        ASSERT_TRUE(app.closes(viewer, {{XK_Escape}})) << app.program->log();
      }
    }
    EXPECT_TRUE(app.endsCleanly());
  }
}

}  // namespace
