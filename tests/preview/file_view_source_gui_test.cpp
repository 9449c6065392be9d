#include "preview/file_view.h"
#include "preview/info_card.h"
#include "preview/source_view.h"
#include "support/files.h"
#include "support/gui_test.h"
#include "support/selection_bytes.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/uiaction.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <string>

namespace tsl {
namespace {

using test::selectionBytes;
using test::waitFor;

std::string sourceCardText(const FileView& view) {
  auto* card = dynamic_cast<CenteredCard*>(view.contentWindow());
  if (!card) return "(no card)";
  std::string text;
  for (const CardLine& line : card->lines())
    for (const TextSpan& span : line) text += span.text.utf8_string();
  return text;
}

class SourceViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "source", wxPoint(30, 30), wxSize(640, 400));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
  }

  FileView* makeView(TextMode mode = TextMode::Rich, wxFrame* host = nullptr) {
    if (!host) host = frame;
    auto* view = new FileView(host, FontScope::Panels, mode);
    host->GetSizer()->Add(view, 1, wxEXPAND);
    host->Show();
    host->Layout();
    waitFor([&] { return view->IsShownOnScreen(); });
    return view;
  }

  // Shows the file and waits until its preparation has been built.
  static void showAndWait(FileView* view, const std::string& file) {
    const std::int64_t built = view->builtCount();
    view->showPath(wxString::FromUTF8(file));
    ASSERT_TRUE(waitFor([&] { return view->builtCount() > built; }, std::chrono::seconds(60)))
        << file;
  }

  wxFrame* frame = nullptr;
  test::TempDir dir;
};

TEST_F(SourceViewTest, SourceIsColouredNumberedWrappedAndReadOnly) {
  FileView* view = makeView();
  const std::string text = "// note\nint main() {\n  return 0;\n}\n";
  showAndWait(view, dir.writeFile("main.cpp", text));
  wxStyledTextCtrl* control = view->sourceControl();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetParent(), view->contentWindow());
  EXPECT_EQ(control->GetText().utf8_string(), text);
  EXPECT_TRUE(control->GetReadOnly());
  EXPECT_EQ(control->GetWrapMode(), wxSTC_WRAP_WORD);

  control->Colourise(0, -1);
  const int comment = control->GetStyleAt(0);
  const int keyword = control->GetStyleAt(static_cast<int>(text.find("int")));
  const wxColour plain = control->StyleGetForeground(wxSTC_STYLE_DEFAULT);
  EXPECT_NE(control->StyleGetForeground(comment), plain);
  EXPECT_NE(control->StyleGetForeground(keyword), plain);
  EXPECT_NE(comment, keyword);

  EXPECT_EQ(control->GetMarginType(0), wxSTC_MARGIN_NUMBER);
  EXPECT_EQ(control->GetMarginWidth(0), control->TextWidth(wxSTC_STYLE_LINENUMBER, "_5"));
  EXPECT_GT(control->GetMarginWidth(0), 0);
  EXPECT_EQ(control->GetMarginWidth(1), 0);
  EXPECT_EQ(control->GetMarginWidth(2), 0);

  EXPECT_TRUE(view->hasExactTextWidth());
  EXPECT_GT(view->preferredViewSize().GetWidth(), control->GetMarginWidth(0));
  EXPECT_EQ(view->preferredViewSize().GetHeight(), 15 * control->TextHeight(0));
}

TEST_F(SourceViewTest, JsonIsLaidOutUnlessShownPlain) {
  const std::string json = "// settings\n{\"b\": [1, 2], \"a\": true}";
  const std::string file = dir.writeFile("s.json", json);
  struct Case {
    TextMode mode;
    std::string shown;
    int lexer;
  };
  for (const Case& c :
       {Case{TextMode::Rich, "{\n  \"a\": true,\n  \"b\": [\n    1,\n    2\n  ]\n}", 120},
        Case{TextMode::Plain, json, kPlainTextLexer}}) {
    FileView* view = makeView(c.mode);
    showAndWait(view, file);
    ASSERT_NE(view->sourceControl(), nullptr);
    EXPECT_EQ(view->sourceControl()->GetText().utf8_string(), c.shown);
    EXPECT_EQ(view->sourceControl()->GetLexer(), c.lexer);
  }
}

// Moving through text files keeps one pane; each file brings its own document, language and
// read-only flag, and the minimap follows the new document.
TEST_F(SourceViewTest, TheNextTextFileReusesThePane) {
  FileView* view = makeView();
  showAndWait(view, dir.writeFile("a.cpp", "int a;\n"));
  wxWindow* pane = view->contentWindow();
  wxStyledTextCtrl* control = view->sourceControl();
  ASSERT_NE(control, nullptr);

  const std::string next = "line one\nline two\n";
  showAndWait(view, dir.writeFile("b.txt", next));
  EXPECT_EQ(view->contentWindow(), pane);
  ASSERT_EQ(view->sourceControl(), control);
  EXPECT_EQ(control->GetText().utf8_string(), next);
  EXPECT_EQ(control->GetLexer(), kPlainTextLexer);
  EXPECT_TRUE(control->GetReadOnly());
  auto* source = dynamic_cast<SourcePane*>(pane);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(source->miniMap().minimap, nullptr);
  EXPECT_EQ(source->miniMap().minimap->GetDocPointer(), control->GetDocPointer());

  showAndWait(view, dir.writeFile("c.bin", std::string("a\0b", 3)));
  EXPECT_EQ(view->sourceControl(), nullptr);
  EXPECT_EQ(sourceCardText(*view), "No preview available");
}

// The control lays out every line it wraps: a text of 200,000 short lines is shown unwrapped,
// so that reaching its end lays out one screen, and the next small text is wrapped again in
// the same pane.
TEST_F(SourceViewTest, OnlyTextsTheControlWrapsAtOnceAreWrapped) {
  FileView* view = makeView();
  std::string lines;
  for (int i = 0; i < 200000; ++i) lines += "ev " + std::to_string(i) + "\n";
  showAndWait(view, dir.writeFile("many.log", lines));
  wxStyledTextCtrl* control = view->sourceControl();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetWrapMode(), wxSTC_WRAP_NONE);
  control->SetFocus();
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == control; }));
  test::typeKey(WXK_END, wxMOD_CONTROL);
  ASSERT_TRUE(
      waitFor([&] { return control->GetFirstVisibleLine() + control->LinesOnScreen() >= 200000; }));

  showAndWait(view, dir.writeFile("few.log", lines.substr(0, 1000)));
  ASSERT_EQ(view->sourceControl(), control);
  EXPECT_EQ(control->GetWrapMode(), wxSTC_WRAP_WORD);
}

// The text is read, not edited: the navigation keys scroll it and leave the caret alone, and
// the minimap shows beside it only while the view is wide.
TEST_F(SourceViewTest, KeysScrollAndTheMinimapShowsOnlyWhenWide) {
  FileView* view = makeView();
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "line " + std::to_string(i) + "\n";
  showAndWait(view, dir.writeFile("long.txt", lines));
  wxStyledTextCtrl* control = view->sourceControl();
  ASSERT_NE(control, nullptr);
  wxKeyEvent end(wxEVT_KEY_DOWN);
  end.m_keyCode = WXK_END;
  end.SetEventObject(control);
  control->GetEventHandler()->ProcessEvent(end);
  EXPECT_GT(control->GetFirstVisibleLine(), 0);
  EXPECT_EQ(control->GetCurrentPos(), 0);
  EXPECT_EQ(control->GetLength(), static_cast<int>(lines.size()));

  auto* pane = dynamic_cast<SourcePane*>(view->contentWindow());
  ASSERT_NE(pane, nullptr);
  ASSERT_NE(pane->miniMap().minimap, nullptr);
  EXPECT_FALSE(pane->miniMap().minimap->IsShown());
  frame->SetSize(wxSize(view->FromDIP(1200), 400));
  EXPECT_TRUE(waitFor([&] { return pane->miniMap().minimap->IsShown(); }));
  frame->SetSize(wxSize(640, 400));
  EXPECT_TRUE(waitFor([&] { return !pane->miniMap().minimap->IsShown(); }));
}

// Files that once crashed, hung or misjudged a preview: each must end in a text or a card.
TEST_F(SourceViewTest, HostileFilesEndInATextOrACard) {
  std::string nul7999(9000, 'a');
  nul7999[7999] = '\0';
  std::string nul8000(9000, 'a');
  nul8000[8000] = '\0';
  std::string utf16;
  for (const char c : std::string("caf\xE9 cr\xE8me\n")) utf16 += std::string{c, '\0'};
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* name;
    std::string bytes;
    bool text;
    std::string shown;
  };
  const Case cases[] = {
      {"deep.json", deep, true, deep},
      {"nul7999.txt", nul7999, false, {}},
      {"nul8000.txt", nul8000, true, nul8000},
      {"utf16.txt", utf16, true, "caf\xC3\xA9 cr\xC3\xA8me\n"},
  };
  FileView* view = makeView();
  for (const Case& c : cases) {
    showAndWait(view, dir.writeFile(c.name, c.bytes));
    if (c.text) {
      ASSERT_NE(view->sourceControl(), nullptr) << c.name;
      // Colouring is what would otherwise run only once the text is painted.
      view->sourceControl()->Colourise(0, -1);
      // The text, its long lines shown in rows.
      const auto* pane = dynamic_cast<const SourcePane*>(view->sourceControl()->GetParent());
      ASSERT_NE(pane, nullptr) << c.name;
      const wxCharBuffer shown = view->sourceControl()->GetTextRaw();
      EXPECT_EQ(pane->cuts().textOf(std::string_view(shown.data(), shown.length()), 0), c.shown)
          << c.name;
    } else {
      EXPECT_EQ(view->sourceControl(), nullptr) << c.name;
      EXPECT_EQ(sourceCardText(*view), "No preview available") << c.name;
    }
  }
}

// Ctrl+A, Ctrl+C and Ctrl+Insert copy the text's own bytes: CR LF and a lone CR stay as they
// are, and the line feeds put in where a long line is cut into rows are dropped. The primary
// selection holds what the clipboard does, for the whole text and for a selection across a cut.
TEST_F(SourceViewTest, CopiesGiveTheTextsOwnBytesAndLineEnds) {
  std::string longLine;
  while (longLine.size() < 70000) longLine += "word, ";
  const std::string text = "first\r\n" + longLine + "\rmac\rlast\n\xC3\xA9t\xC3\xA9";
  FileView* view = makeView();
  showAndWait(view, dir.writeFile("mixed.txt", text));
  wxStyledTextCtrl* control = view->sourceControl();
  ASSERT_NE(control, nullptr);
  const auto* pane = dynamic_cast<const SourcePane*>(control->GetParent());
  ASSERT_NE(pane, nullptr);
  ASSERT_FALSE(pane->cuts().empty());
  // Four short lines besides the rows of the long one.
  EXPECT_EQ(control->GetLineCount(), static_cast<int>(pane->cuts().before.size()) + 5);
  control->SetFocus();
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == control; }));

  test::typeKey('A', wxMOD_CONTROL);
  EXPECT_EQ(control->GetSelectionStart(), 0);
  EXPECT_EQ(control->GetSelectionEnd(), control->GetLength());
  EXPECT_TRUE(selectionBytes(GDK_SELECTION_PRIMARY) == text);
  test::typeKey('C', wxMOD_CONTROL);
  std::string copied = selectionBytes(GDK_SELECTION_CLIPBOARD);
  EXPECT_TRUE(copied == text) << copied.size() << " bytes of " << text.size();

  // From inside the first line across several cuts of the long one.
  const int from = 3;
  const int to = static_cast<int>(pane->cuts().toDisplay(1000));
  control->SetSelection(from, to);
  const std::string part = text.substr(3, 997);
  test::typeKey(WXK_INSERT, wxMOD_CONTROL);
  copied = selectionBytes(GDK_SELECTION_CLIPBOARD);
  EXPECT_EQ(copied, part);
  EXPECT_TRUE(waitFor([&] { return selectionBytes(GDK_SELECTION_PRIMARY) == part; }));
}

// The processor seconds this thread, the GUI thread, has used.
double guiThreadCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Selecting megabytes with the mouse and with the keys that extend a selection keeps the window
// answering: the control never turns the selection into the toolkit's strings (it did at every
// move of a drag, seconds each here). The primary selection and the clipboard then hold the
// text's own bytes; a rectangle's rows each end in a line feed.
TEST_F(SourceViewTest, SelectingMegabytesWithTheMouseAndKeysOffersTheTextsOwnBytes) {
  std::string longLine;
  while (longLine.size() < 3000000) longLine += "word, ";
  const std::string shortLines = "0123456789\r\n0123456789\r\n0123456789\r\n";
  const std::string lastLine = "the last line of the text\n";
  const std::string text = shortLines + longLine + "\r\n" + lastLine;
  if (!test::xclipInstalled())
    GTEST_SKIP() << "xclip pastes the selections; scripts/install-deps --tests installs it";
  // Read by another program: this toolkit's own reading of megabytes loses a byte each time.
  const auto pasted = [](const char* which) { return test::pastedByXclipFromHere(which); };
  FileView* view = makeView();
  showAndWait(view, dir.writeFile("long.txt", text));
  wxStyledTextCtrl* control = view->sourceControl();
  ASSERT_NE(control, nullptr);
  const auto* pane = dynamic_cast<const SourcePane*>(control->GetParent());
  ASSERT_NE(pane, nullptr);
  ASSERT_FALSE(pane->cuts().empty());
  test::PointerBack pointerBack;
  wxUIActionSimulator mouse;
  const auto pointTo = [&](wxPoint at) {
    mouse.MouseMove(at);
    EXPECT_TRUE(waitFor([&] { return wxGetMousePosition() == at; }));
    test::pumpEvents();
  };
  const auto onScreen = [&](int position) {
    return control->ClientToScreen(control->PointFromPosition(position)) +
           wxPoint(1, control->TextHeight(0) / 2);
  };
  const double cpuBefore = guiThreadCpuSeconds();

  // A click into the second line, then from the end of the text Shift and a drag: megabytes
  // selected at every step.
  pointTo(onScreen(control->PositionFromLine(1) + 2));
  mouse.MouseClick();
  test::pumpEvents();
  test::typeKey(WXK_END);
  // The line before the empty one after the last line feed.
  const int last = control->PositionFromLine(control->GetLineCount() - 2);
  pointTo(onScreen(last + 1));
  mouse.KeyDown(WXK_SHIFT);
  mouse.MouseDown();
  test::pumpEvents();
  for (int step = 1; step <= 8; ++step) pointTo(onScreen(last + 1 + step));
  pointTo(onScreen(last + 12));
  mouse.MouseUp();
  mouse.KeyUp(WXK_SHIFT);
  test::pumpEvents();
  const std::size_t start = 12 + 2;
  const auto end = static_cast<std::size_t>(pane->cuts().toText(control->GetCurrentPos()));
  ASSERT_EQ(end, text.size() - lastLine.size() + 12) << "the drag ends in the last line";
  EXPECT_TRUE(pasted("primary") == text.substr(start, end - start));
  test::typeKey('C', wxMOD_CONTROL);
  EXPECT_TRUE(pasted("clipboard") == text.substr(start, end - start));

  // The keys that extend a selection: to the start, then to the end.
  test::typeKey(WXK_HOME, wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_TRUE(waitFor([&] { return control->GetCurrentPos() == 0; }));
  EXPECT_EQ(selectionBytes(GDK_SELECTION_PRIMARY), text.substr(0, start));
  test::typeKey(WXK_END, wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_TRUE(waitFor([&] { return control->GetCurrentPos() == control->GetLength(); }));
  EXPECT_TRUE(pasted("primary") == text.substr(start));
  test::typeKey(WXK_INSERT, wxMOD_CONTROL);
  EXPECT_TRUE(pasted("clipboard") == text.substr(start));
  const double cpu = guiThreadCpuSeconds() - cpuBefore;
  EXPECT_LT(cpu, 3.0) << "selecting megabytes kept the GUI thread busy";

  // A double click selects a word; Alt+Shift and the arrows a rectangle, copied row by row.
  test::typeKey(WXK_HOME);
  pointTo(onScreen(control->PositionFromLine(0) + 4));
  mouse.MouseDblClick();
  // Read once the megabytes are no longer selected: this toolkit's own reading loses a byte.
  ASSERT_TRUE(waitFor([&] { return control->GetSelectionEnd() == 10 && !control->HasCapture(); }));
  EXPECT_EQ(selectionBytes(GDK_SELECTION_PRIMARY), "0123456789");
  pointTo(onScreen(control->PositionFromLine(0) + 2));
  mouse.MouseClick();
  test::pumpEvents();
  for (const int key : {WXK_DOWN, WXK_DOWN, WXK_RIGHT, WXK_RIGHT, WXK_RIGHT})
    test::typeKey(key, wxMOD_ALT | wxMOD_SHIFT);
  ASSERT_TRUE(waitFor([&] { return control->GetRectangularSelectionCaret() == 29; }));
  EXPECT_TRUE(control->SelectionIsRectangle());
  EXPECT_EQ(selectionBytes(GDK_SELECTION_PRIMARY), "234\n234\n234\n");
  test::typeKey('C', wxMOD_CONTROL);
  EXPECT_EQ(selectionBytes(GDK_SELECTION_CLIPBOARD), "234\n234\n234\n");
}

// The largest file the source view reads whole, all of it line feeds: sixteen million rows.
TEST_F(SourceViewTest, SixteenMillionEmptyLinesAreShownAndSized) {
  FileView* view = makeView();
  const std::string file = dir / "feeds.txt";
  test::writeBytes(file, std::string(16777215, '\n'));
  showAndWait(view, file);
  wxStyledTextCtrl* control = view->sourceControl();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetLineCount(), 16777216);
  EXPECT_EQ(control->GetMarginWidth(0), control->TextWidth(wxSTC_STYLE_LINENUMBER, "_16777216"));
  const std::int64_t rows = 16777216;
  EXPECT_EQ(view->preferredViewSize().GetHeight(),
            std::min<std::int64_t>(rows * control->TextHeight(0), INT_MAX));
}

// Opening a FIFO waits for a writer that never comes: the view must not.
TEST_F(SourceViewTest, AFifoGivesACardWithoutHanging) {
  const std::string fifo = dir / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  FileView* view = makeView();
  showAndWait(view, fifo);
  EXPECT_EQ(view->sourceControl(), nullptr);
  EXPECT_EQ(sourceCardText(*view), "No preview available");
}

// The kernel's files report no size whatever they hold: the view reads them as far as they go,
// in both presentations, by path alone and with the listing's facts.
TEST_F(SourceViewTest, AFileOfTheProcessFileSystemShowsItsText) {
  const std::string status = "/proc/self/status";
  struct stat st {};
  ASSERT_EQ(::stat(status.c_str(), &st), 0);
  ASSERT_EQ(st.st_size, 0) << "the kernel now reports a size; the test shows nothing";
  const std::string pid = "\nPid:\t" + std::to_string(::getpid()) + "\n";
  for (const TextMode mode : {TextMode::Rich, TextMode::Plain}) {
    FileView* view = makeView(mode);
    showAndWait(view, status);
    wxStyledTextCtrl* control = view->sourceControl();
    ASSERT_NE(control, nullptr) << sourceCardText(*view);
    const std::string shown = control->GetText().utf8_string();
    EXPECT_EQ(shown.rfind("Name:\t", 0), 0u) << shown;
    EXPECT_NE(shown.find(pid), std::string::npos) << shown;

    EntryFacts facts;
    facts.valid = true;
    facts.size = 0;
    const std::int64_t built = view->builtCount();
    view->showEntry(wxString::FromUTF8("/proc/self/limits"), facts);
    ASSERT_TRUE(waitFor([&] { return view->builtCount() > built; }, std::chrono::seconds(60)));
    ASSERT_NE(view->sourceControl(), nullptr) << sourceCardText(*view);
    EXPECT_EQ(view->sourceControl()->GetText().utf8_string().rfind("Limit", 0), 0u);
    view->Destroy();
    test::pumpEvents();
  }
}

// In a viewer window over the main window the text may take three quarters of the main
// window's width; in a panel the display's work area bounds it.
TEST_F(SourceViewTest, TheWidthIsBoundedByTheMainWindowOrTheDisplay) {
  const std::string file = dir.writeFile("wide.txt", std::string(500, 'x') + "\n");

  auto* viewer = new wxFrame(frame, wxID_ANY, "viewer", wxPoint(40, 40), wxSize(300, 200));
  viewer->SetSizer(new wxBoxSizer(wxVERTICAL));
  frame->SetSize(wxSize(800, 400));
  FileView* inViewer = makeView(TextMode::Rich, viewer);
  showAndWait(inViewer, file);
  EXPECT_EQ(inViewer->preferredViewSize().GetWidth(),
            frame->GetSize().GetWidth() * 3 / 4 - inViewer->FromDIP(64));

  FileView* inPanel = makeView();
  showAndWait(inPanel, file);
  auto* pane = dynamic_cast<SourcePane*>(inPanel->contentWindow());
  ASSERT_NE(pane, nullptr);
  int display = wxDisplay::GetFromWindow(inPanel);
  if (display == wxNOT_FOUND) display = 0;
  const int workArea = wxDisplay(static_cast<unsigned>(display)).GetClientArea().GetWidth() -
                       inPanel->FromDIP(64) - 2 * inPanel->FromDIP(48);
  EXPECT_EQ(inPanel->preferredViewSize().GetWidth(),
            sourceViewSize(pane->metrics(workArea), 500, {{500, 1}, {0, 1}}).GetWidth());
}

}  // namespace
}  // namespace tsl
