// PDF documents and full HTML pages in the real program, driven with the keys and the mouse as
// a user would: F3 opens a PDF in the viewer window on its first page, "/" finds a word and F3
// the next match, "+" zooms, "r" rotates, the tool bar opens the outline and the thumbnails, a
// locked document asks for its password until the right one is given, and Esc steps back one
// layer at a time; the quick view follows the cursor across documents. A hostile HTML page
// shown in full can neither reach the program, nor the network, nor files outside its folder.
//
// What the page shows is read back from the screen: the program is a separate process and the
// page lives in WebKit's own, so its pixels are the one thing a test can see the way a user
// does. The checks ask for large changes (a page of text appearing, a page turning, a panel
// opening) so that a blinking caret or a font's hinting never decides them.
#include "app/gui_thread_meter.h"
#include "support/loopback_listener.h"
#include "support/selection_bytes.h"
#include "support/temp_dir.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsl::test::pollFor;

const std::string kTitleDash = "\u2014";

// A window's pixels at one moment, 0xRRGGBB row by row.
struct Shot {
  std::vector<std::uint32_t> pixels;
  int width = 0;

  int height() const { return width > 0 ? static_cast<int>(pixels.size()) / width : 0; }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

  // Text on paper: dark pixels with white close by on both sides, as in the strokes of
  // letters on a page. The viewer's dark surroundings, its tool bar and a page's edge never
  // have white on both sides.
  int text(int left = 0, int top = 0, int right = -1, int bottom = -1) const {
    if (right < 0) right = width;
    if (bottom < 0) bottom = height();
    const auto sum = [](std::uint32_t p) {
      return static_cast<int>((p >> 16) & 0xff) + static_cast<int>((p >> 8) & 0xff) +
             static_cast<int>(p & 0xff);
    };
    const auto white = [&](int x, int y) { return sum(at(x, y)) >= 3 * 250; };
    int count = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, height()); ++y) {
      for (int x = std::max(left, 4); x < std::min(right, width - 4); ++x) {
        if (sum(at(x, y)) >= 3 * 128) continue;
        bool before = false;
        bool after = false;
        for (int d = 1; d <= 4; ++d) {
          before = before || white(x - d, y);
          after = after || white(x + d, y);
        }
        count += before && after;
      }
    }
    return count;
  }
  // Pixels near a colour, each channel within 24, in the whole shot or in a part of it.
  int near(std::uint32_t colour, int left = 0, int top = 0, int right = -1, int bottom = -1) const {
    if (right < 0) right = width;
    if (bottom < 0) bottom = height();
    int count = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, height()); ++y) {
      for (int x = std::max(left, 0); x < std::min(right, width); ++x) {
        const std::uint32_t p = at(x, y);
        bool close = true;
        for (int shift : {16, 8, 0}) {
          const int a = static_cast<int>((p >> shift) & 0xff);
          const int b = static_cast<int>((colour >> shift) & 0xff);
          close = close && std::abs(a - b) <= 24;
        }
        count += close;
      }
    }
    return count;
  }
};

// How many pixels two shots of the same window differ in; everything when their sizes differ.
int differing(const Shot& a, const Shot& b) {
  if (a.width != b.width || a.pixels.size() != b.pixels.size())
    return static_cast<int>(std::max(a.pixels.size(), b.pixels.size()));
  int count = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
  return count;
}

// More than a caret, a hover or a font's hinting can change.
constexpr int kVisibleChange = 400;

// The program on a session whose two panels show the given folders, with the keyboard in the
// left one.
class WebProgram : public tsl::test::ProgramOnFolders {
 public:
  using ProgramOnFolders::ProgramOnFolders;

  Shot shot(Window window) {
    Shot s;
    s.pixels = desktop.pixels(window, &s.width);
    return s;
  }

  // The window's picture once it holds what `holds` asks for and has stopped changing (two
  // pictures a short while apart agree but for a caret); nullopt at the time-out.
  std::optional<Shot> settled(Window window, const std::function<bool(const Shot&)>& holds,
                              std::chrono::seconds timeout = std::chrono::seconds(30)) {
    Shot last = shot(window);
    auto sameSince = std::chrono::steady_clock::now();
    const bool ok = pollFor(
        [&] {
          Shot now = shot(window);
          const bool same = differing(now, last) < kVisibleChange / 4;
          last = std::move(now);
          if (!same || !holds(last)) {
            sameSince = std::chrono::steady_clock::now();
            return false;
          }
          return std::chrono::steady_clock::now() - sameSince > std::chrono::milliseconds(400);
        },
        timeout);
    if (!ok) return std::nullopt;
    return last;
  }
  // The picture once it differs visibly from before and has settled.
  std::optional<Shot> changedFrom(Window window, const Shot& before) {
    return settled(window,
                   [&](const Shot& now) { return differing(now, before) >= kVisibleChange; });
  }

  // A click at a point of the window, taken in before this returns.
  bool click(Window window, int x, int y) {
    desktop.click(desktop.onScreen(window, x, y));
    return desktop.ping(window);
  }
};

void writeDocument(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A page of dense text: a lot of ink wherever it shows.
tsl::test::PdfPage densePage(const std::string& heading, const std::string& word = {}) {
  tsl::test::PdfPage page;
  page.lines.push_back(heading);
  if (!word.empty()) page.lines.push_back("The " + word + " is on this page.");
  for (int i = 0; i < 36; ++i) page.lines.emplace_back(70, 'M');
  return page;
}

// Twenty pages, the word "needle" on the first three, an outline of two chapters.
std::string twentyPages() {
  tsl::test::PdfDocument doc;
  for (int n = 1; n <= 20; ++n)
    doc.pages.push_back(densePage(fmt::format("Page {}", n), n <= 3 ? "needle" : ""));
  const auto entry = [](const char* title, int page) {
    tsl::test::PdfOutlineEntry made;
    made.title = title;
    made.page = page;
    return made;
  };
  tsl::test::PdfOutlineEntry one = entry("Chapter one", 1);
  one.children.push_back(entry("Section", 2));
  doc.outline = {one, entry("Chapter two", 10)};
  doc.info = {{"Title", "Twenty pages"}, {"Author", "Tessaline tests"}};
  return tsl::test::makePdf(doc);
}

// The tool bar's buttons, centres in page pixels from the bar's own corner at the window's
// lower left: the bar sits 12 pixels in from the edges, with a border of 1 and a padding of 3,
// a grip of 13 and 26-pixel buttons 2 apart with 7-pixel separators between groups.
constexpr int kBarMargin = 12;
constexpr int kButtonCentreFromBottom = kBarMargin + 1 + 3 + 13;
int buttonCentreX(int index, int separatorsBefore) {
  return kBarMargin + 1 + 3 + 13 + 2 + index * 28 + separatorsBefore * 9 + 13;
}
constexpr int kOutlineButton = 7;  // out, in, fit, actual | left, right | hand | outline
constexpr int kThumbsButton = 8;

TEST(PdfViewer, OpensOnTheFirstPageFindsZoomsRotatesShowsItsPanelsAndStepsBackWithEsc) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  writeDocument(folder / "twenty.pdf", twentyPages());
  WebProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  // From here on every key goes wherever the program has put the keyboard.
  EXPECT_TRUE(pollFor([&] { return app.title(viewer) == "View " + kTitleDash + " twenty.pdf"; }))
      << app.title(viewer);

  // The first page: a sheet of text fills much of the window.
  std::optional<Shot> page = app.settled(viewer, [](const Shot& s) { return s.text() > 3000; });
  ASSERT_TRUE(page) << "the first page never showed\n" << app.program->log();
  const int height = page->height();
  // A page needs height: the window opens as tall as the screen allows, not a few lines high.
  EXPECT_GT(height, app.shot(app.main).height() / 2) << "the viewer is " << page->width << " wide";

  // The page has the keyboard without a click: Page Down and End move through the document.
  ASSERT_TRUE(app.keys(viewer, {{XK_Next}}));
  std::optional<Shot> down = app.changedFrom(viewer, *page);
  ASSERT_TRUE(down) << "Page Down did not move the document";
  ASSERT_TRUE(app.keys(viewer, {{XK_End}}));
  std::optional<Shot> end = app.changedFrom(viewer, *down);
  ASSERT_TRUE(end) << "End did not move the document";

  // "/" opens the find row with the keyboard in it; a word and Enter find its first match, F3
  // the next one on the next page.
  ASSERT_TRUE(app.keys(viewer, {{XK_slash}}));
  std::optional<Shot> findRow = app.changedFrom(viewer, *end);
  ASSERT_TRUE(findRow) << "the find row did not open";
  ASSERT_TRUE(app.type(viewer, "needle"));
  ASSERT_TRUE(app.keys(viewer, {{XK_Return}}));
  std::optional<Shot> first = app.changedFrom(viewer, *findRow);
  ASSERT_TRUE(first) << "the first match was not shown";
  ASSERT_TRUE(app.keys(viewer, {{XK_F3}}));
  std::optional<Shot> second = app.changedFrom(viewer, *first);
  ASSERT_TRUE(second) << "F3 did not go to the next match";
  EXPECT_EQ(app.title(viewer), "View " + kTitleDash + " twenty.pdf");
  ASSERT_TRUE(app.keys(viewer, {{XK_Escape}}));
  std::optional<Shot> found = app.changedFrom(viewer, *second);
  ASSERT_TRUE(found) << "Esc left the find row open";
  EXPECT_TRUE(app.shown(viewer));

  // "+" makes it larger and "r" turns it: each shows something else.
  ASSERT_TRUE(app.keys(viewer, {{XK_KP_Add}}));
  std::optional<Shot> zoomed = app.changedFrom(viewer, *found);
  ASSERT_TRUE(zoomed) << "zoom changed nothing";
  ASSERT_TRUE(app.keys(viewer, {{XK_r}}));
  std::optional<Shot> turned = app.changedFrom(viewer, *zoomed);
  ASSERT_TRUE(turned) << "rotation changed nothing";

  // The tool bar's outline and thumbnail buttons each open the side panel with their list.
  const int buttonY = height - kButtonCentreFromBottom;
  ASSERT_TRUE(app.click(viewer, buttonCentreX(kOutlineButton, 3), buttonY));
  std::optional<Shot> outline = app.changedFrom(viewer, *turned);
  ASSERT_TRUE(outline) << "the outline did not show";
  ASSERT_TRUE(app.click(viewer, buttonCentreX(kThumbsButton, 3), buttonY));
  std::optional<Shot> thumbs = app.changedFrom(viewer, *outline);
  ASSERT_TRUE(thumbs) << "the thumbnails did not show";

  // "i" shows the properties box and "/" the find row over it.
  ASSERT_TRUE(app.keys(viewer, {{XK_i}}));
  std::optional<Shot> properties = app.changedFrom(viewer, *thumbs);
  ASSERT_TRUE(properties) << "the properties box did not show";
  ASSERT_TRUE(app.keys(viewer, {{XK_slash}}));
  std::optional<Shot> findAgain = app.changedFrom(viewer, *properties);
  ASSERT_TRUE(findAgain) << "the find row did not open";

  // Esc closes the find row, then the properties box, then the window.
  ASSERT_TRUE(app.keys(viewer, {{XK_Escape}}));
  std::optional<Shot> noFind = app.changedFrom(viewer, *findAgain);
  ASSERT_TRUE(noFind) << "Esc left the find row open";
  EXPECT_TRUE(app.shown(viewer));
  ASSERT_TRUE(app.keys(viewer, {{XK_Escape}}));
  EXPECT_TRUE(app.changedFrom(viewer, *noFind)) << "Esc left the properties box open";
  EXPECT_TRUE(app.shown(viewer));
  ASSERT_TRUE(app.keys(viewer, {{XK_Escape}}));
  EXPECT_TRUE(app.desktop.gone(viewer));
  EXPECT_TRUE(app.endsCleanly());
}

// A page far taller than any window: a green band at its top, a blue one at its bottom.
std::string tallPage() {
  return "<!doctype html><html><body style=\"margin:0\">"
         "<div style=\"height:600px;background:#00c000\"></div>"
         "<div style=\"height:6000px\"></div>"
         "<div style=\"height:600px;background:#0000c0\"></div></body></html>";
}

// The words of a text, in order, whatever spaces and line ends stand between them.
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Ctrl+A, Ctrl+C typed at once after F3 copy the text of every page, not only of the pages
// drawn so far: another program pastes the words pdftotext reads from the document, from the
// clipboard and the primary selection alike.
TEST(PdfViewer, CtrlACtrlCCopiesTheTextOfTheWholeDocument) {
  if (!tsl::test::xclipInstalled())
    GTEST_SKIP() << "xclip reads the clipboard back; scripts/install-deps --tests installs it";
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftotext reads the reference text; scripts/install-deps --tests installs it";
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  tsl::test::PdfDocument doc;
  for (int n = 1; n <= 5; ++n) {
    tsl::test::PdfPage page;
    page.lines.push_back(fmt::format("Page {} of five", n));
    for (int line = 1; line <= 40; ++line)
      page.lines.push_back(fmt::format("page{} line{} carries words copied from it", n, line));
    doc.pages.push_back(std::move(page));
  }
  writeDocument(folder / "five.pdf", tsl::test::makePdf(doc));
  const fs::path reference = files.path() + "/five.txt";
  ASSERT_EQ(std::system(
                ("pdftotext '" + (folder / "five.pdf").string() + "' '" + reference.string() + "'")
                    .c_str()),
            0);
  std::ifstream in(reference);
  const std::vector<std::string> expected =
      wordsOf(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  ASSERT_EQ(expected.size(), 5u * (4 + 40 * 7));

  WebProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();
  const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  ASSERT_TRUE(app.keys(viewer, {{XK_Control_L, XK_a}, {XK_Control_L, XK_c}}));
  for (const char* which : {"clipboard", "primary"}) {
    std::vector<std::string> got;
    EXPECT_TRUE(
        pollFor([&] { return (got = wordsOf(tsl::test::pastedByXclip(which))) == expected; },
                std::chrono::seconds(60)))
        << "the " << which << " holds " << got.size() << " words of " << expected.size()
        << (got.empty() ? "" : ", the last " + got.back()) << "\n"
        << app.program->log();
  }
  EXPECT_EQ(app.title(viewer), "View " + kTitleDash + " five.pdf");
  ASSERT_TRUE(app.closes(viewer, {{XK_Escape}}));
}

TEST(PdfViewer, AnHtmlPageInTheViewerTakesTheKeyboardWithoutAClick) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("pages");
  writeDocument(folder / "tall.html", tallPage());
  WebProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  const auto green = [](const Shot& s) { return s.near(0x00c000) > s.width * 100; };
  std::optional<Shot> top = app.settled(viewer, green);
  ASSERT_TRUE(top) << "the page never showed\n" << app.program->log();
  ASSERT_TRUE(app.keys(viewer, {{XK_Next}}));
  std::optional<Shot> down = app.changedFrom(viewer, *top);
  ASSERT_TRUE(down) << "Page Down did not scroll the page";
  ASSERT_TRUE(app.keys(viewer, {{XK_End}}));
  EXPECT_TRUE(app.settled(viewer, [](const Shot& s) {
    return s.near(0x0000c0) > s.width * 100 && s.near(0x00c000) == 0;
  })) << "End did not go to the bottom of the page";
  // The program's keys still work from inside the page.
  ASSERT_TRUE(app.keys(viewer, {{XK_Escape}}));
  EXPECT_TRUE(app.desktop.gone(viewer));
  EXPECT_TRUE(app.endsCleanly());
}

// In a quick view the page has the keyboard once the user moves it there with Tab, and Tab in
// the page gives it back.
TEST(PdfViewer, TheQuickViewsPageTakesTheKeyboardFromTab) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  writeDocument(folder / "a.html", tallPage());
  writeDocument(folder / "b.pdf", twentyPages());
  WebProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  // Alt+R in the right panel shows the left panel's cursor entry there; Tab goes back left.
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Tab}, {XK_Alt_L, XK_r}, {XK_Tab}}));
  const int half = app.shot(app.main).width / 2;
  const auto rightHalf = [half](const Shot& s, std::uint32_t colour) {
    int count = 0;
    for (int y = 0; y < s.height(); ++y) {
      for (int x = half; x < s.width; ++x) {
        const std::uint32_t p = s.at(x, y);
        bool close = true;
        for (int shift : {16, 8, 0}) {
          const int a = static_cast<int>((p >> shift) & 0xff);
          const int b = static_cast<int>((colour >> shift) & 0xff);
          close = close && std::abs(a - b) <= 24;
        }
        count += close;
      }
    }
    return count;
  };
  std::optional<Shot> html = app.settled(
      app.main, [&](const Shot& s) { return rightHalf(s, 0x00c000) > half * 50; },
      std::chrono::seconds(60));
  ASSERT_TRUE(html) << "the page never showed\n" << app.program->log();

  // Tab gives the quick view the keyboard: End goes to the page's bottom.
  ASSERT_TRUE(app.keys(app.main, {{XK_Tab}}));
  ASSERT_TRUE(app.keys(app.main, {{XK_End}}));
  EXPECT_TRUE(app.settled(app.main, [&](const Shot& s) {
    return rightHalf(s, 0x0000c0) > half * 50 && rightHalf(s, 0x00c000) == 0;
  })) << "End did not go to the bottom of the page in the quick view";

  // A key in the page reaches the program through the page's process, so a key typed right
  // after it could overtake it: the next key waits until the left panel shows it is active.
  const auto tabOutOfPage = [&] {
    const Shot before = app.shot(app.main);
    return app.keys(app.main, {{XK_Tab}}) && app.changedFrom(app.main, before);
  };

  // Back in the left panel the cursor moves on to the document, and Tab gives it the keyboard.
  ASSERT_TRUE(tabOutOfPage()) << "Tab in the page did not go back to the left panel";
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
  const auto rightText = [&](const Shot& s) { return s.text(half, 0, s.width, s.height()); };
  std::optional<Shot> pdf = app.settled(
      app.main, [&](const Shot& s) { return rightText(s) > 2000; }, std::chrono::seconds(60));
  ASSERT_TRUE(pdf) << "the quick view did not show the document\n" << app.program->log();
  ASSERT_TRUE(app.keys(app.main, {{XK_Tab}}));
  ASSERT_TRUE(app.keys(app.main, {{XK_Next}}));
  std::optional<Shot> down = app.changedFrom(app.main, *pdf);
  ASSERT_TRUE(down) << "Page Down did not move the document in the quick view";
  ASSERT_TRUE(app.keys(app.main, {{XK_End}}));
  EXPECT_TRUE(app.changedFrom(app.main, *down)) << "End did not move the document";

  EXPECT_TRUE(app.endsCleanly());
}

TEST(PdfViewer, ALockedDocumentAsksForItsPasswordUntilTheRightOneOpensIt) {
  if (tsl::test::qpdfProgram().empty())
    GTEST_SKIP() << "qpdf is not installed (scripts/install-deps --tests)";
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  tsl::test::PdfDocument plain;
  plain.pages.push_back(densePage("Secret page"));
  writeDocument(folder / "plain.pdf", tsl::test::makePdf(plain));
  ASSERT_TRUE(tsl::test::encryptPdf((folder / "plain.pdf").string(),
                                    (folder / "locked.pdf").string(), "opensesame", "owner"));
  fs::remove(folder / "plain.pdf");
  WebProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  // The question comes over the viewer ("locked.pdf is protected by a password."); nothing of
  // the document shows behind it.
  const Window asked = app.desktop.newWindowOf(app.program->pid(), {app.main, viewer});
  ASSERT_NE(asked, 0u) << "no password question";
  app.handOver(asked);  // as a window manager gives a new window the keyboard
  EXPECT_EQ(app.title(asked), "Password");
  EXPECT_LT(app.shot(viewer).text(), 300);

  // A wrong password: asked again ("That password did not open locked.pdf.").
  ASSERT_TRUE(app.type(asked, "wrong"));
  ASSERT_TRUE(app.keys(asked, {{XK_Return}}));
  ASSERT_TRUE(app.desktop.gone(asked));
  const Window again = app.desktop.newWindowOf(app.program->pid(), {app.main, viewer});
  ASSERT_NE(again, 0u) << "a wrong password was not asked again";
  app.handOver(again);
  EXPECT_EQ(app.title(again), "Password");

  // The right one shows the document.
  ASSERT_TRUE(app.type(again, "opensesame"));
  ASSERT_TRUE(app.keys(again, {{XK_Return}}));
  ASSERT_TRUE(app.desktop.gone(again));
  EXPECT_TRUE(app.settled(viewer, [](const Shot& s) { return s.text() > 3000; }))
      << "the unlocked document did not show";
  EXPECT_EQ(app.windows().size(), 2u);
  EXPECT_TRUE(app.endsCleanly());
}

TEST(PdfViewer, TheQuickViewFollowsTheCursorAcrossDocuments) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  // Two nearly empty documents and a dense one last: the amount of text tells them apart.
  for (const char* name : {"a.pdf", "b.pdf"})
    writeDocument(folder / name, tsl::test::makePdf(tsl::test::pdfWithPages(2)));
  tsl::test::PdfDocument dense;
  dense.pages = {densePage("Dense"), densePage("Dense")};
  writeDocument(folder / "c.pdf", tsl::test::makePdf(dense));
  WebProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  // Alt+R in the right panel shows the left panel's cursor entry there.
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Tab}, {XK_Alt_L, XK_r}, {XK_Tab}}));
  const int half = app.shot(app.main).width / 2;
  const auto rightText = [&](const Shot& s) { return s.text(half, 0, s.width, s.height()); };
  std::optional<Shot> onA = app.settled(app.main, [&](const Shot& s) { return rightText(s) > 20; });
  ASSERT_TRUE(onA) << app.program->log();
  const int sparse = rightText(*onA);
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Down}}));
  std::optional<Shot> onC =
      app.settled(app.main, [&](const Shot& s) { return rightText(s) > 3 * sparse + 2000; });
  EXPECT_TRUE(onC) << "the quick view did not follow to the last document (text " << sparse << ")";
  EXPECT_TRUE(app.endsCleanly());
}

// A document whose inner page nodes lie about their counts, the top count right: the tenth of a
// hundred nodes of a hundred pages says 50 and the eleventh 150. Typing 951 into the page box
// showed page 1001. Page 951 is the one page of dense text, so the amount of text tells it.
TEST(PdfViewer, APageNumberTypedIntoADocumentWhoseInnerCountsLieShowsThatPage) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("docs");
  tsl::test::PdfDocument lying = tsl::test::pdfWithPages(10000);
  lying.pages[950] = densePage("Page 951");
  lying.pagesPerNode = 100;
  lying.claimedCounts = {{9, 50}, {10, 150}};
  writeDocument(folder / "lying.pdf", tsl::test::makePdf(lying));
  WebProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  // Paper, not only text: a window mapped before it has drawn shows what lay under it, here the
  // main window's panels, whose names count as text too.
  std::optional<Shot> first = app.settled(
      viewer,
      [](const Shot& s) { return s.near(0xffffff) > s.width * s.height() / 2 && s.text() > 20; },
      std::chrono::seconds(90));
  ASSERT_TRUE(first) << "the first page never showed\n" << app.program->log();
  const int sparse = first->text();

  // The page box stands right of the tool bar's last button, after a separator.
  const int boxX = buttonCentreX(10, 4) + 13 + 2 + 9 + 4 + 12;
  const int boxY = first->height() - kButtonCentreFromBottom;
  ASSERT_TRUE(app.click(viewer, boxX, boxY));
  // The number is typed once the box shows it has the keyboard (its border in the focus colour),
  // as a user sees it: the web engine queues clicks and keys apart, and a key sent while
  // the click still waited there reached the document first and was lost ("51" was typed).
  ASSERT_TRUE(app.settled(viewer, [&](const Shot& s) {
    return s.near(0x8ab4f8, boxX - 16, boxY - 16, boxX + 64, boxY + 16) > 40;
  })) << "the page box did not take the keyboard";
  ASSERT_TRUE(app.type(viewer, "951"));
  ASSERT_TRUE(app.keys(viewer, {{XK_Return}}));
  std::optional<Shot> typed = app.settled(
      viewer, [&](const Shot& s) { return s.text() > 3 * sparse + 2000; },
      std::chrono::seconds(60));
  EXPECT_TRUE(typed) << "typing 951 showed another page (text " << app.shot(viewer).text()
                     << ", the first page's " << sparse << ")\n"
                     << app.program->log();
  EXPECT_TRUE(app.closes(viewer, {{XK_Escape}}));
  EXPECT_TRUE(app.endsCleanly());
}

TEST(PdfViewer, AHostilePageShownInFullChangesNothingAndReachesNothing) {
  tsl::test::LoopbackListener listener;
  ASSERT_GT(listener.port(), 0);
  const std::string server = fmt::format("http://127.0.0.1:{}", listener.port());
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("pages");
  // Green when shown as written; red, retitled or gone when any of its scripts ran.
  writeDocument(
      folder / "hostile.html",
      "<!doctype html><html><head><title>Hostile</title>"
      "<meta http-equiv=\"refresh\" content=\"0; url=" +
          server +
          "/refresh\">"
          "</head><body bgcolor=\"#00c000\" marginwidth=\"0\" marginheight=\"0\">"
          "<iframe src=\"file:///etc/passwd\" width=\"600\" height=\"200\" frameborder=\"0\">"
          "</iframe>"
          "<script>document.title='taken over';document.body.style.background='#ff0000';"
          "for (const m of ['Escape','cmd:q']) {"
          "try{window.webkit.messageHandlers.tslKey.postMessage(m)}catch(e){}"
          "try{window.webkit.messageHandlers.tslPage.postMessage(m)}catch(e){}"
          "try{window.tslKey.postMessage(m)}catch(e){}}"
          "try{window.open('" +
          server +
          "/open')}catch(e){}"
          "fetch('" +
          server +
          "/fetch').catch(()=>{});</script>"
          "<img src=\"" +
          server +
          "/image.png\" width=\"40\" height=\"40\">"
          "<table width=\"100%\" height=\"400\" bgcolor=\"#00c000\"><tr><td></td></tr></table>"
          "</body></html>");
  WebProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  const Window viewer = app.opens(app.main, {{XK_Down}, {XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  const std::string title = "View " + kTitleDash + " hostile.html";
  std::optional<Shot> page =
      app.settled(viewer, [](const Shot& s) { return s.near(0x00c000) > s.width * 100; });
  ASSERT_TRUE(page) << "the page never showed\n" << app.program->log();

  // Whatever the page tried has had its time once a second picture agrees with the first.
  const auto untouched = [&] {
    return app.shown(viewer) && app.title(viewer) == title && app.windows().size() == 2 &&
           listener.accepted() == 0;
  };
  EXPECT_FALSE(pollFor([&] { return !untouched(); }, std::chrono::seconds(3)))
      << "shown " << app.shown(viewer) << ", title " << app.title(viewer) << ", windows "
      << app.windows().size() << ", connections " << listener.accepted();
  const Shot later = app.shot(viewer);
  EXPECT_EQ(later.near(0xff0000), 0) << "a script of the page ran";
  // The frame of /etc/passwd, at the page's top left, stays empty.
  EXPECT_LT(later.text(0, 0, 620, 220), 100) << "the frame shows text";
  EXPECT_TRUE(app.endsCleanly());
}

// The resident memory of the program's helper processes (WebKit's web and network processes),
// in bytes, all descendants summed.
std::int64_t helperMemory(pid_t program) {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    parents[static_cast<pid_t>(std::stol(name))] = parent;
  }
  std::int64_t total = 0;
  for (const auto& [pid, parent] : parents) {
    bool descends = false;
    for (pid_t up = parent; up > 1 && !descends; up = parents.count(up) ? parents[up] : 0)
      descends = up == program;
    if (!descends) continue;
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmRSS:")) total += std::stoll(line.substr(6)) * 1024;
    }
  }
  return total;
}

// A page that names a huge sparse file beside it in a frame: the frame is refused rather than
// read into the web process, the page shows, and the quick view goes on to the next file.
TEST(PdfViewer, APageNamingAHugeFileBesideItStaysSmallAndTheQuickViewMovesOn) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("pages");
  writeDocument(folder / "a.html",
                "<html><body bgcolor=\"#00c000\"><iframe src=\"huge.png\" width=\"300\" "
                "height=\"200\"></iframe><img src=\"huge.png\">"
                "<table width=\"100%\" height=\"400\"><tr><td></td></tr></table></body></html>");
  writeDocument(folder / "b.html",
                "<html><body bgcolor=\"#0000c0\">"
                "<table width=\"100%\" height=\"400\"><tr><td></td></tr></table></body></html>");
  {
    std::ofstream(folder / "huge.png");
    fs::resize_file(folder / "huge.png", std::uintmax_t{4} << 30);
  }
  WebProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  // Alt+R in the right panel shows the left panel's cursor entry there.
  const tsl::test::GuiThreadMeter meter(*app.program);
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Tab}, {XK_Alt_L, XK_r}, {XK_Tab}}));
  const auto showing = [&](std::uint32_t colour) {
    return [colour](const Shot& s) { return s.near(colour) > s.width * 100; };
  };
  ASSERT_TRUE(app.settled(app.main, showing(0x00c000), std::chrono::seconds(60)))
      << "the page never showed\n"
      << app.program->log();
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
  EXPECT_TRUE(app.settled(app.main, showing(0x0000c0), std::chrono::seconds(60)))
      << "the quick view did not follow to the next page\n"
      << app.program->log();
  // WebKit's processes take a few hundred megabytes of their own; the file alone is 4 GiB.
  EXPECT_LT(helperMemory(app.program->pid()), std::int64_t{1} << 30);
  // Streaming the file would keep the GUI thread busy answering WebKit's reads; the web
  // module's first load takes its share of the bound.
  const std::optional<tsl::test::GuiThreadLoad> load = meter.untilIdle();
  ASSERT_TRUE(load) << "the GUI thread never settled";
  EXPECT_LT(load->cpuSeconds, 20.0);
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
