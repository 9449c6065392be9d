#include "viewerwindows/diff_window.h"

#include "core/text.h"
#include "ui/history_field.h"

#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/scroll_bar.h"
#include "support/temp_dir.h"
#include "support/text_window.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/stc/stc.h>
#include <wx/weakref.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::pressKey;

// Twenty numbered lines; the line at changed (1-based) reads otherwise when it is not 0.
std::string twentyLines(int changed, std::string_view changedText = "changed") {
  std::string text;
  for (int line = 1; line <= 20; ++line)
    text += line == changed ? std::string(changedText) + "\n" : fmt::format("line {}\n", line);
  return text;
}

class DiffWindowTest : public testing::Test {
 protected:
  void TearDown() override {
    if (window) window->Destroy();
    test::pumpEvents();
  }

  void show(const std::string& a, const std::string& b, bool directories, const wxString& name) {
    if (!window) window = new DiffWindow(nullptr, &host);
    window->showDiff(fromFileName(a), fromFileName(b), directories, name,
                     (directories ? "Compare: " : "Diff: ") + name);
  }
  bool finished() {
    return test::waitFor([&] { return window->complete(); }, std::chrono::seconds(60));
  }
  void focus() {
    ASSERT_TRUE(test::waitFor([&] { return test::contentHasFocus(*window, window->textView()); }));
  }
  std::string shownText() const { return test::shownBytes(*window->textView()); }
  // The style of the first line that starts with prefix, checked to hold over the whole line.
  int styleOfLine(std::string_view prefix) {
    wxStyledTextCtrl* view = window->textView();
    for (int line = 0; line < view->GetLineCount(); ++line) {
      const wxCharBuffer raw = view->GetLineRaw(line);
      if (std::string_view(raw.data(), raw.length()).substr(0, prefix.size()) != prefix) continue;
      const int from = view->PositionFromLine(line);
      const int to = view->GetLineEndPosition(line);
      const int style = view->GetStyleAt(from);
      for (int position = from; position < to; ++position)
        if (view->GetStyleAt(position) != style) return -2;
      return style;
    }
    return -1;
  }
  DiffJobHost host;
  DiffWindow* window = nullptr;
};

// The unified diff of two files is coloured by line kind, and the saved patch turns the first
// file into the second exactly, also where a line is not UTF-8 and the window shows it
// differently.
TEST_F(DiffWindowTest, FileDiffIsColouredAndSavesAPatchThatApplies) {
  test::TempDir dir;
  const std::string a = dir.writeFile("a/notes.txt", twentyLines(0));
  const std::string b = dir.writeFile("b/notes.txt", twentyLines(10, "caf\xe9 changed"));
  show(a, b, false, "notes.txt");
  ASSERT_TRUE(finished());
  focus();
  EXPECT_EQ(window->GetTitle(), "Diff: notes.txt");
  const std::string text = shownText();
  EXPECT_NE(text.find("@@ -7,7 +7,7 @@\n"), std::string::npos) << text;
  EXPECT_EQ(styleOfLine("--- "), kDiffHeaderStyle);
  EXPECT_EQ(styleOfLine("+++ "), kDiffHeaderStyle);
  EXPECT_EQ(styleOfLine("@@"), kDiffHunkStyle);
  EXPECT_EQ(styleOfLine("-line 10"), kDiffRemovedStyle);
  EXPECT_EQ(styleOfLine("+caf"), kDiffAddedStyle);
  EXPECT_EQ(styleOfLine(" line 9"), kDiffBaseStyle);

  // F2 saves, taking the proposed path.
  const wxString proposed =
      test::saveThroughDialog([] { pressKey(WXK_F2); }, "Save Diff", WXK_RETURN);
  EXPECT_EQ(proposed, fromFileName(dir / "a/notes.txt.diff"));
  ASSERT_TRUE(test::waitFor([&] { return window->proposedSaveName() == proposed; }));
  const std::string command =
      fmt::format("patch -s -o '{}' '{}' < '{}'", dir / "patched", a, dir / "a/notes.txt.diff");
  ASSERT_EQ(std::system(command.c_str()), 0) << test::readFile(dir / "a/notes.txt.diff");
  EXPECT_EQ(test::readFile(dir / "patched"), test::readFile(b));
}

TEST_F(DiffWindowTest, IdenticalFilesSayNoDifferences) {
  test::TempDir dir;
  const std::string a = dir.writeFile("a.txt", twentyLines(0));
  const std::string b = dir.writeFile("b.txt", twentyLines(0));
  show(a, b, false, "");
  ASSERT_TRUE(finished());
  EXPECT_EQ(shownText(), "No differences found.");
  EXPECT_EQ(window->textView()->GetStyleAt(0), kDiffBaseStyle);
  EXPECT_EQ(window->proposedSaveName(), "compare.diff");
  EXPECT_EQ(window->saveDirectory(), fromFileName(dir.path()));
}

// The search dialog finds in the report from the top, and F3 finds the next match after it.
TEST_F(DiffWindowTest, FindsInTheReportAndAgainWithF3) {
  test::TempDir dir;
  const std::string a = dir.writeFile("a.txt", twentyLines(0));
  const std::string b = dir.writeFile("b.txt", twentyLines(10, "changed twice changed"));
  show(a, b, false, "");
  ASSERT_TRUE(finished());
  focus();
  const std::string text = shownText();
  const auto first = static_cast<int>(text.find("changed"));
  const auto second = static_cast<int>(text.find("changed", first + 1));
  ASSERT_GT(second, first);
  wxStyledTextCtrl* view = window->textView();
  view->SetSelection(0, 0);
  test::KeyScript script({
      {[] { return test::focusedModal<TextSearchDialog>() != nullptr; },
       [] { test::typeText("changed"); }},
      {[] {
         auto* dialog = test::focusedModal<TextSearchDialog>();
         return dialog && dialog->queryField()->GetValue() == "changed";
       },
       [] { pressKey(WXK_RETURN); }},
  });
  pressKey(WXK_F7);
  ASSERT_TRUE(test::waitFor([&] { return script.done() && view->GetSelectionStart() == first; }));
  EXPECT_EQ(view->GetSelectionEnd(), first + 7);
  ASSERT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == view; }));
  pressKey(WXK_F3);
  EXPECT_TRUE(test::waitFor([&] { return view->GetSelectionStart() == second; }));
}

// A size the user gives the window stays for the next comparison; the map beside the text
// goes away in a narrow window.
TEST_F(DiffWindowTest, AHandMadeSizeStaysAndANarrowWindowHidesTheMap) {
  test::TempDir dir;
  const std::string a = dir.writeFile("a.txt", twentyLines(0));
  const std::string b = dir.writeFile("b.txt", twentyLines(5));
  show(a, b, false, "");
  ASSERT_TRUE(finished());
  EXPECT_FALSE(window->userSized());
  const wxSize narrow = window->FromDIP(wxSize(700, 400));
  window->SetClientSize(narrow);
  ASSERT_TRUE(test::waitFor([&] { return window->GetClientSize() == narrow; }));
  EXPECT_TRUE(window->userSized());
  EXPECT_FALSE(window->miniMap().minimapShown);
  show(b, a, false, "");
  ASSERT_TRUE(finished());
  EXPECT_EQ(window->GetClientSize(), narrow);
}

// In a window too narrow for the map, Ctrl+End shows the report's last line with the scroll bar
// beside the text.
TEST_F(DiffWindowTest, CtrlEndShowsTheLastLineWithTheBarBesideTheText) {
  test::TempDir dir;
  std::string textA;
  std::string textB;
  for (int line = 0; line < 300; ++line) {
    textA += fmt::format("old {}\n", line);
    textB += fmt::format("new {}\n", line);
  }
  const std::string a = dir.writeFile("a.txt", textA);
  const std::string b = dir.writeFile("b.txt", textB);
  show(a, b, false, "");
  ASSERT_TRUE(finished());
  window->SetClientSize(window->FromDIP(wxSize(700, 400)));
  ASSERT_TRUE(test::waitFor([&] { return !window->miniMap().minimapShown; }));
  focus();
  wxStyledTextCtrl* view = window->textView();
  const int last = view->GetLineCount() - 1;
  ASSERT_GT(last, 600);
  pressKey(WXK_END, wxMOD_CONTROL);
  ASSERT_TRUE(test::waitFor([&] {
    const int first = view->GetFirstVisibleLine();
    return first > 0 && last < first + view->LinesOnScreen();
  })) << view->GetFirstVisibleLine()
      << " + " << view->LinesOnScreen() << " rows of " << last + 1;
  EXPECT_TRUE(test::scrollBarBesideRows(view));
}

// A folder report names what only one side has, the files whose contents differ and the
// entries whose kinds differ; the one-sided notices are headers.
TEST_F(DiffWindowTest, FolderReportListsEachKindOfDifference) {
  test::TempDir dir;
  dir.writeFile("A/same.txt", "same\n");
  dir.writeFile("B/same.txt", "same\n");
  dir.writeFile("A/only-left.txt", "x\n");
  dir.writeFile("B/only-right.txt", "x\n");
  dir.writeFile("A/changed.txt", "one\n");
  dir.writeFile("B/changed.txt", "two\n");
  dir.makeDir("A/kind");
  dir.writeFile("B/kind", "file\n");
  show(dir / "A", dir / "B", true, "");
  ASSERT_TRUE(finished());
  const std::string text = shownText();
  EXPECT_NE(text.find("only-left.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("only-right.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("-one\n+two\n"), std::string::npos) << text;
  EXPECT_NE(text.find("File type differs: kind"), std::string::npos) << text;
  EXPECT_EQ(text.find("same.txt"), std::string::npos) << text;
  EXPECT_EQ(styleOfLine("Only in"), kDiffHeaderStyle);
  EXPECT_EQ(window->saveDirectory(), fromFileName(dir / "A"));
}

// What the window shows of a report line: valid UTF-8 with each stray byte as U+FFFD, ended
// by "\n", with one style byte per shown byte.
TEST(DiffShownLineTest, ShowsValidTextAndStylesEveryByte) {
  struct Case {
    std::string_view line;
    std::string_view shown;
    int style;
  };
  const Case cases[] = {
      {" plain", " plain\n", kDiffBaseStyle},
      {"+caf\xe9 au lait", "+caf\xef\xbf\xbd au lait\n", kDiffAddedStyle},
      {"-\xe2\x82\xac ok", "-\xe2\x82\xac ok\n", kDiffRemovedStyle},
      // A cut-off character at the end, an encoded surrogate, an overlong form.
      {"-cut \xe2\x82", "-cut \xef\xbf\xbd\xef\xbf\xbd\n", kDiffRemovedStyle},
      {"+\xed\xa0\x80!", "+\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd!\n", kDiffAddedStyle},
      {"+\xc0\xaf", "+\xef\xbf\xbd\xef\xbf\xbd\n", kDiffAddedStyle},
      {std::string_view("+nul\0byte", 9), std::string_view("+nul\0byte\n", 10), kDiffAddedStyle},
      {"@@ -1 +1 @@", "@@ -1 +1 @@\n", kDiffHunkStyle},
      {"", "\n", kDiffBaseStyle},
  };
  for (const Case& c : cases) {
    std::string text = "before\n";
    std::string styles(text.size(), 'x');
    appendShownLine(c.line, text, styles);
    EXPECT_EQ(text.substr(7), c.shown) << c.line;
    ASSERT_EQ(styles.size(), text.size()) << c.line;
    EXPECT_EQ(styles.substr(7), std::string(c.shown.size(), static_cast<char>(c.style))) << c.line;
  }
}

// A report of several feeding blocks arrives whole: every line once, unbroken at the blocks'
// seams, coloured by its own kind, and the window counts as complete only once the last block is
// in; so too when each turn of the event loop takes only one block and the rest waits for the
// next.
TEST_F(DiffWindowTest, AReportLargerThanOneBlockArrivesWholeAndColoured) {
  test::TempDir dir;
  // 200 lines of 6,000 bytes, each different on the other side: over 2 MB of report lines.
  std::string textA;
  std::string textB;
  for (int line = 0; line < 200; ++line) {
    const std::string body(5990, static_cast<char>('a' + line % 26));
    textA += fmt::format("{:04} old {}\n", line, body);
    textB += fmt::format("{:04} new \xe9{}\n", line, body);
  }
  ASSERT_GT(2 * textA.size(), 3 * DiffWindow::kFeedBlockBytes);
  const std::string a = dir.writeFile("a.txt", textA);
  const std::string b = dir.writeFile("b.txt", textB);
  for (const std::chrono::milliseconds turn :
       {DiffWindow::kFeedTurn, std::chrono::milliseconds(0)}) {
    SCOPED_TRACE(fmt::format("turns of {} ms", turn.count()));
    show(a, b, false, "big.txt");
    window->setFeedTurn(turn);
    ASSERT_TRUE(finished());
    wxStyledTextCtrl* view = window->textView();

    // The shown text is the saved report line for line, stray bytes shown as U+FFFD.
    std::string error;
    ASSERT_TRUE(window->report().saveTo(dir / "saved.diff", error)) << error;
    const std::string saved = test::readFile(dir / "saved.diff");
    std::string expected;
    std::string expectedStyles;
    for (std::size_t start = 0; start < saved.size();) {
      const std::size_t end = saved.find('\n', start);
      appendShownLine(std::string_view(saved).substr(start, end - start), expected, expectedStyles);
      start = end + 1;
    }
    const std::string shown = shownText();
    ASSERT_EQ(shown.size(), expected.size());
    EXPECT_TRUE(shown == expected);

    // SCI_GETSTYLEDTEXT gives each byte followed by its style.
    const wxMemoryBuffer styled = view->GetStyledText(0, view->GetLength());
    ASSERT_EQ(styled.GetDataLen(), 2 * expected.size());
    const auto* cells = static_cast<const char*>(styled.GetData());
    std::size_t wrongStyles = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (cells[2 * i + 1] != expectedStyles[i]) ++wrongStyles;
    EXPECT_EQ(wrongStyles, 0u);
    EXPECT_EQ(styleOfLine("-0199 old"), kDiffRemovedStyle);
    EXPECT_EQ(styleOfLine("+0000 new"), kDiffAddedStyle);
  }
}

// Once the comparison has ended, Esc closes the window although its report is still going into
// the control: only a comparison still running is what Esc stops.
TEST_F(DiffWindowTest, EscapeClosesTheWindowOnceTheComparisonEndedThoughTheReportStillGoesIn) {
  test::TempDir dir;
  // Two texts with no line in common: a report of some 20 MB, forty blocks or more.
  std::string textA;
  std::string textB;
  for (int line = 0; line < 200000; ++line) {
    textA += fmt::format("{:07} the first side's line\n", line);
    textB += fmt::format("{:07} the second side's line\n", line);
  }
  const std::string a = dir.writeFile("a.txt", textA);
  const std::string b = dir.writeFile("b.txt", textB);
  show(a, b, false, "big.txt");
  // One block a turn: the report goes in over many turns after the comparison is over.
  window->setFeedTurn(std::chrono::milliseconds(0));
  focus();
  // The worker is done, and its last lines and its end have reached the window.
  ASSERT_TRUE(test::waitFor([&] { return !host.jobs.running(); }, std::chrono::seconds(60)));
  test::pumpEvents();
  const bool stillGoingIn = !window->complete();
  wxWeakRef<DiffWindow> watched(window);
  pressKey(WXK_ESCAPE);
  EXPECT_TRUE(test::waitFor([&] { return !watched; }))
      << (stillGoingIn ? "with the report still going in" : "with the report in");
  if (!watched) window = nullptr;
}

class DiffWindowLargeTreeTest : public DiffWindowTest {
 protected:
  static void SetUpTestSuite() {
    tree = new test::TempDir;
    for (const char* side : {"A", "B"}) {
      for (int folder = 0; folder < 50; ++folder)
        for (int file = 0; file < 1000; ++file)
          tree->writeFile(fmt::format("{}/d{}/f{}.txt", side, folder, file), "same\n");
    }
  }
  static void TearDownTestSuite() {
    delete tree;
    tree = nullptr;
  }
  static test::TempDir* tree;
};
test::TempDir* DiffWindowLargeTreeTest::tree = nullptr;

// Esc stops a long comparison and the window says so; the next Esc closes it.
TEST_F(DiffWindowLargeTreeTest, EscapeStopsALongComparisonAndSaysSo) {
  show(*tree / "A", *tree / "B", true, "");
  focus();
  ASSERT_TRUE(window->running()) << "the comparison ended before Esc could stop it";
  pressKey(WXK_ESCAPE);
  ASSERT_TRUE(finished());
  EXPECT_EQ(shownText(), "(cancelled)");
  EXPECT_TRUE(window->IsShown()) << "the Esc that cancels leaves the window open";
  wxWeakRef<DiffWindow> watched(window);
  pressKey(WXK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] { return !watched; }));
  window = nullptr;
}

// Closing the window while a comparison runs leaves the worker to the host instead of waiting
// for it, and nothing the worker still sends reaches the window that is gone.
TEST_F(DiffWindowLargeTreeTest, ClosingDuringAComparisonParksTheJob) {
  show(*tree / "A", *tree / "B", true, "");
  ASSERT_TRUE(window->running());
  wxWeakRef<DiffWindow> watched(window);
  window->Close(true);
  EXPECT_EQ(host.jobs.current(), nullptr);
  EXPECT_EQ(host.jobs.parkedCount(), 1u);
  window = nullptr;
  ASSERT_TRUE(test::waitFor([&] { return !watched; }));
  EXPECT_TRUE(test::waitFor([&] { return host.jobs.allFinished(); }, std::chrono::seconds(60)));
}

// A closed window is destroyed only on a later turn of the event loop, and the next comparison
// may open a new window under the same host before that: the old window's going gives up its
// own comparison only, never the one the new window shows, which still stops on Esc and says so.
TEST_F(DiffWindowLargeTreeTest, AClosedWindowGoingLaterLeavesTheNextComparisonRunning) {
  test::TempDir dir;
  const std::string a = dir.writeFile("a.txt", twentyLines(0));
  const std::string b = dir.writeFile("b.txt", twentyLines(3));
  show(a, b, false, "x.txt");
  ASSERT_TRUE(finished());
  wxWeakRef<DiffWindow> closed(window);
  window->Close(true);
  ASSERT_TRUE(closed) << "the closed window went at once";
  window = nullptr;
  show(*tree / "A", *tree / "B", true, "");
  ASSERT_TRUE(test::waitFor([&] { return !closed; }));
  ASSERT_TRUE(window->running()) << "the comparison ended before the old window went";
  EXPECT_NE(host.jobs.current(), nullptr);
  focus();
  pressKey(WXK_ESCAPE);
  ASSERT_TRUE(finished());
  EXPECT_EQ(shownText(), "(cancelled)");
  wxWeakRef<DiffWindow> watched(window);
  pressKey(WXK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] { return !watched; }));
  window = nullptr;
}

// A comparison started while another runs shows only its own lines.
TEST_F(DiffWindowLargeTreeTest, ANewComparisonDropsTheLinesOfTheOldOne) {
  test::TempDir dir;
  const std::string a = dir.writeFile("a.txt", twentyLines(0));
  const std::string b = dir.writeFile("b.txt", twentyLines(3));
  // The old comparison has lines to send: one side lacks a whole folder.
  show(*tree / "A", dir.path(), true, "");
  show(a, b, false, "x.txt");
  ASSERT_TRUE(finished());
  test::waitFor([&] { return host.jobs.allFinished(); }, std::chrono::seconds(60));
  test::pumpEvents();
  const std::string text = shownText();
  EXPECT_EQ(text.find("Only in"), std::string::npos) << text;
  EXPECT_NE(text.find("+changed\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tsl
