#include "viewerwindows/viewer_window.h"

#include "../preview/large_file_fixture.h"
#include "../preview/zip_fixture.h"
#include "imageio/image_handlers.h"
#include "preview/file_view.h"
#include "preview/prepare/preview_request.h"
#include "preview/source_view.h"
#include "textview/large_text_view.h"
#include "textview/text_pager_view.h"
#include "ui/history_field.h"
#include "ui/popup_window.h"
#include "ui/text_search_dialog.h"
#include "viewers/image_view.h"
#include "views/content_view_factory.h"

#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/screen_pixels.h"
#include "support/temp_dir.h"
#include "viewer_file_views.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stc/stc.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace tsl {
namespace {

using test::waitFor;

class ViewerWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { registerImageHandlers(); }
  void TearDown() override {
    if (window) window->Destroy();
    if (owner) owner->Destroy();
    test::pumpEvents();
  }

  // Shows path in a new window and waits until its view is built and has the keyboard.
  FileView* show(const std::string& path) {
    window = new ViewerWindow(owner, test::viewerFileViews());
    window->show(ContentRef::local(wxString::FromUTF8(path)), TextMode::Rich);
    FileView* view = window->fileView();
    EXPECT_TRUE(waitFor([&] { return view->builtCount() > 0 && window->IsShownOnScreen(); }));
    return view;
  }
  wxStyledTextCtrl* text() const { return window->fileView()->sourceControl(); }
  void focusText() {
    ASSERT_NE(text(), nullptr);
    text()->SetFocus();
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == text(); }));
  }
  // "/" opens the search dialog; the word is typed into it and Enter searches.
  void searchWithDialog(const char* word) {
    test::KeyScript script({
        {[] { return test::focusedModal<TextSearchDialog>() != nullptr; },
         [word] {
           test::typeText(word);
           test::pressKey(WXK_RETURN);
         }},
    });
    test::pressKey('/');
    ASSERT_TRUE(
        waitFor([&] { return script.done() && !window->fileView()->textSearch().running(); }));
  }
  std::string title() const { return window->GetTitle().utf8_string(); }
  int selectedLine() const { return text()->LineFromPosition(text()->GetSelectionStart()); }

  ViewerWindow* window = nullptr;
  wxFrame* owner = nullptr;
  test::TempDir files;
};

// A window closed as its content comes in (an Esc typed as it opens) stays closed: the sizing
// that content asks for on a later turn, before the closed window is deleted, never shows it
// again, where it would take the keys typed for the window under it.
TEST_F(ViewerWindowTest, AWindowClosedAsItsContentComesInIsNeverShownAgain) {
  // A closed window is hidden at once only while another one is on screen, as the main one is.
  owner = new wxFrame(nullptr, wxID_ANY, "Under");
  owner->Show();
  for (const char* name : {"next.txt", "next.csv"}) {
    SCOPED_TRACE(name);
    show(files.writeFile("first.txt", "first\n"));
    const std::string next = files.writeFile(name, "name,size\nrow,12\n");
    ViewerWindow* const closed = std::exchange(window, nullptr);
    const wxWeakRef<ViewerWindow> alive(closed);
    closed->show(ContentRef::local(wxString::FromUTF8(next)), TextMode::Rich);
    closed->Close(true);
    // The loop's own turns, as the program runs them: a test's pumping would delete the closed
    // window first.
    bool shown = false;
    for (int turn = 0; turn < 50 && alive; ++turn) {
      g_main_context_iteration(nullptr, FALSE);
      shown = shown || (alive && gtk_widget_get_visible(alive->GetHandle()));
    }
    ASSERT_TRUE(waitFor([&] { return !alive; }));
    EXPECT_FALSE(shown);
  }
}

// A picture that fits the screen is shown at its own size: the window's client area holds the
// picture view at the size the picture asks for.
TEST_F(ViewerWindowTest, APictureThatFitsTheScreenIsShownAtActualSize) {
  const std::string path = files / "wide.png";
  wxImage picture(640, 400);
  picture.SetRGB(wxRect(0, 0, 640, 400), 30, 120, 60);
  ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
  owner = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(0, 0), wxSize(1200, 800));
  owner->Show();
  show(files.writeFile("before.txt", "text first\n"));
  const std::int64_t built = window->fileView()->builtCount();
  window->show(ContentRef::local(wxString::FromUTF8(path)), TextMode::Rich);
  FileView* view = window->fileView();
  ASSERT_TRUE(waitFor([&] { return view->builtCount() > 0; })) << built;
  test::pumpEvents();
  auto* image = dynamic_cast<ImageView*>(view->contentWindow());
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(waitFor([&] {
    const wxSize client = image->GetClientSize();
    return client.x >= 640 && client.y >= 400;
  })) << image->GetClientSize().x
      << "x" << image->GetClientSize().y;
  EXPECT_DOUBLE_EQ(image->zoomFactor(), 1.0);
  EXPECT_EQ(title(), "View \u2014 wide.png");
}

// A picture larger than every screen: the window sizes itself from the file's own size but holds
// a copy no larger than the largest screen; "0" shows the file's pixels one to one once the
// whole picture has come, at the zoom and scroll position it chose.
TEST_F(ViewerWindowTest, ALargePictureIsHeldReducedUntilActualSizeBringsTheWhole) {
  // One-pixel stripes: a reduced copy of them, enlarged, is an even grey.
  const int side = 4000;
  wxImage striped(side, side);
  unsigned char* data = striped.GetData();
  for (int i = 0; i < side * side; ++i, data += 3) data[0] = data[1] = data[2] = i % 2 ? 0 : 255;
  const std::string path = files / "stripes.png";
  ASSERT_TRUE(striped.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
  striped.Destroy();
  owner = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(0, 0), wxSize(1200, 800));
  owner->Show();
  FileView* view = show(path);
  test::pumpEvents();
  auto* image = dynamic_cast<ImageView*>(view->contentWindow());
  ASSERT_NE(image, nullptr);
  int box = 0;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
    const wxRect area = wxDisplay(i).GetGeometry();
    box = std::max({box, area.width, area.height});
  }
  ASSERT_LT(box, side);
  EXPECT_LE(std::max(image->shownImage().GetWidth(), image->shownImage().GetHeight()), box);
  EXPECT_EQ(view->preferredViewSize(), wxSize(side, side));
  EXPECT_EQ(image->imageSize(), wxSize(side, side));
  const int index = wxDisplay::GetFromWindow(window);
  const wxRect area =
      wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
  EXPECT_TRUE(waitFor([&] {
    return window->GetClientSize() == wxSize(area.width * 9 / 10, area.height * 9 / 10);
  })) << window->GetClientSize().x
      << "x" << window->GetClientSize().y;
  EXPECT_TRUE(waitFor([&] {
    const wxSize client = image->GetClientSize();
    return std::abs(image->zoomFactor() - std::min(client.x, client.y) / double(side)) < 1e-9;
  }));

  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == image; }));
  test::pressKey('0');
  ASSERT_TRUE(waitFor([&] { return image->zoomFactor() == 1.0; }));
  const wxPoint start = image->GetViewStart();
  EXPECT_GT(start.y, 0) << "the middle stays in the middle";
  ASSERT_TRUE(
      waitFor([&] { return image->shownImage().GetWidth() == side; }, std::chrono::seconds(60)));
  EXPECT_DOUBLE_EQ(image->zoomFactor(), 1.0);
  EXPECT_EQ(image->GetViewStart(), start);
  // Black and white columns side by side on screen, no grey between them, once the bitmap of
  // the whole picture's part in sight is made (the copy before stands in meanwhile).
  int black = 0;
  int white = 0;
  EXPECT_TRUE(waitFor([&] {
    const wxImage shot = test::screenPixels(*image);
    const wxImage middle =
        shot.GetSubImage(wxRect(shot.GetWidth() / 2 - 100, shot.GetHeight() / 2 - 100, 200, 200));
    black = test::pixelsNear(middle, *wxBLACK, 30);
    white = test::pixelsNear(middle, *wxWHITE, 30);
    return black > 200 * 200 * 2 / 5 && white > 200 * 200 * 2 / 5;
  })) << "black "
      << black << ", white " << white << " of 200x200";
}

// Typed keys only: "/" and a word find the first match, F3 goes on, F3 at the last match wraps
// and the title says so; the next match found without wrapping takes the note back.
TEST_F(ViewerWindowTest, SearchFromTheKeyboardSaysWhenItWrapped) {
  FileView* view = show(files.writeFile("notes.txt", "a mark\nnothing\nb mark\n"));
  ASSERT_NE(text(), nullptr);
  focusText();
  searchWithDialog("mark");
  EXPECT_EQ(selectedLine(), 0);
  EXPECT_EQ(title(), "View \u2014 notes.txt");

  struct Step {
    int line;
    const char* title;
  } steps[] = {
      {2, "View \u2014 notes.txt"},
      {0, "View \u2014 notes.txt \u2014 Search wrapped"},
      {2, "View \u2014 notes.txt"},
  };
  for (const Step& step : steps) {
    test::pressKey(WXK_F3);
    ASSERT_TRUE(waitFor([&] { return selectedLine() == step.line && title() == step.title; }))
        << "line " << selectedLine() << ", title " << title();
    EXPECT_EQ(text()->GetSelectedText(), "mark");
  }
  EXPECT_FALSE(view->textSearch().running());
  EXPECT_TRUE(window->IsShown());
}

// A text taller than the screen is sized to its longest lines with its scroll bar beside it:
// Ctrl+End shows the last line, and no line of the longest length wraps for the room the bar
// takes.
TEST_F(ViewerWindowTest, CtrlEndShowsTheLastLineAndTheLongestLinesStayWhole) {
  std::string lines;
  constexpr int kLines = 400;
  for (int i = 0; i < kLines; ++i) {
    std::string line = "row " + std::to_string(i);
    while (line.size() < 100) line += " word";
    line.resize(100, 'x');
    lines += line + "\n";
  }
  show(files.writeFile("rows.txt", lines));
  ASSERT_NE(text(), nullptr);
  ASSERT_EQ(text()->GetWrapMode(), wxSTC_WRAP_WORD);
  // The window gives its view the keyboard, where the user's next key goes.
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == text(); }));
  test::typeKey(WXK_END, wxMOD_CONTROL);
  wxStyledTextCtrl* control = text();
  const int last = kLines - 1;
  const auto lastDisplayLine = [&] { return control->VisibleFromDocLine(last); };
  ASSERT_TRUE(waitFor([&] {
    const int first = control->GetFirstVisibleLine();
    return first > 0 && lastDisplayLine() < first + control->LinesOnScreen();
  })) << control->GetFirstVisibleLine()
      << " + " << control->LinesOnScreen() << " rows, last line at " << lastDisplayLine();
  const int top = control->DocLineFromVisible(control->GetFirstVisibleLine());
  for (int line = top; line <= last; ++line) EXPECT_EQ(control->WrapCount(line), 1) << line;
}

// A text too long to wrap whose last line is wider than the window: the horizontal bar comes
// once that line is drawn, after Ctrl+End, and takes its row from the bottom of the text, which
// must still end on the last line.
TEST_F(ViewerWindowTest, CtrlEndKeepsTheLastLineWhenItBringsTheHorizontalBar) {
  std::string lines;
  const int count = static_cast<int>(kSourceWrapLines) + 1000;
  for (int i = 0; i + 1 < count; ++i) lines += "row " + std::to_string(i) + "\n";
  lines += std::string(2000, 'w') + "\n";
  show(files.writeFile("tail.txt", lines));
  ASSERT_NE(text(), nullptr);
  ASSERT_EQ(text()->GetWrapMode(), wxSTC_WRAP_NONE);
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == text(); }));
  test::typeKey(WXK_END, wxMOD_CONTROL);
  wxStyledTextCtrl* control = text();
  const int last = control->GetLineCount() - 1;
  const auto lastShown = [&] {
    const int first = control->GetFirstVisibleLine();
    return first > 0 && control->VisibleFromDocLine(last) < first + control->LinesOnScreen();
  };
  // The bar comes with the idle time after the wide line is drawn: the end is checked once the
  // control has measured that line, and again after everything that follows it.
  ASSERT_TRUE(waitFor([&] { return control->GetScrollWidth() > control->GetClientSize().x; }))
      << control->GetScrollWidth();
  test::pumpEvents();
  EXPECT_TRUE(waitFor(lastShown)) << control->GetFirstVisibleLine() << " + "
                                  << control->LinesOnScreen() << " rows of " << last + 1;
}

// A search that runs long shows " — Searching…" after the title; Esc stops it, the title comes
// back and the window stays open.
TEST_F(ViewerWindowTest, ALongSearchSaysSoInTheTitleUntilEscStopsIt) {
  struct statfs where {};
  if (::statfs(files.path().c_str(), &where) == 0 && where.f_type == TMPFS_MAGIC)
    GTEST_SKIP() << "needs a temporary folder on a disk: on tmpfs the sparse file's holes are "
                    "searched before the title says it is searching";
  FileView* view = show(test::writeSparseLog(files, "huge.log", test::kTenGigabytes));
  ASSERT_NE(view->largeTextView(), nullptr);
  view->focusView();
  searchWithDialog("not in the file");
  EXPECT_FALSE(view->textSearch().running());
  const std::string shown = title();

  test::pressKey(WXK_F3);
  ASSERT_TRUE(
      waitFor([&] { return title() == shown + kSearchingSuffix; }, std::chrono::seconds(30)))
      << title();
  ASSERT_TRUE(view->textSearch().running());
  test::pressKey(WXK_ESCAPE);
  EXPECT_TRUE(waitFor([&] { return !view->textSearch().running() && title() == shown; }));
  EXPECT_TRUE(window->IsShown());
}

// A click in the text moves where the next search starts: F3 then finds the match right at
// the click, not the one after the last match.
TEST_F(ViewerWindowTest, ASearchAfterAClickStartsAtTheClick) {
  show(files.writeFile("list.txt", "mark one\nmark two\nmark three\nmark four\n"));
  focusText();
  searchWithDialog("mark");
  ASSERT_EQ(selectedLine(), 0);

  const int lineStart = text()->PositionFromLine(2);
  const wxPoint at = text()->PointFromPosition(lineStart) + wxPoint(1, text()->TextHeight(2) / 2);
  wxUIActionSimulator mouse;
  mouse.MouseMove(text()->ClientToScreen(at));
  test::pumpEvents();
  mouse.MouseClick();
  ASSERT_TRUE(waitFor([&] { return text()->GetCurrentPos() == lineStart; }))
      << text()->GetCurrentPos();

  test::pressKey(WXK_F3);
  ASSERT_TRUE(waitFor([&] {
    return !window->fileView()->textSearch().running() && text()->GetSelectedText() == "mark";
  }));
  EXPECT_EQ(text()->GetSelectionStart(), lineStart) << "found on line " << selectedLine();
}

// "/" on a table searches its text: the view switches to the file's text, the search finds the
// word there, Esc brings the table back and a second Esc closes the window.
TEST_F(ViewerWindowTest, SlashOnATableSearchesItsTextAndEscGoesBack) {
  FileView* view = show(files.writeFile("prices.csv", "item,price\napple,3\npear,4\n"));
  wxWindow* table = view->contentWindow();
  ASSERT_EQ(view->sourceControl(), nullptr);
  table->SetFocus();
  searchWithDialog("pear");
  ASSERT_NE(text(), nullptr);
  EXPECT_EQ(text()->GetSelectedText(), "pear");
  EXPECT_EQ(selectedLine(), 2);

  const std::int64_t built = view->builtCount();
  test::pressKey(WXK_ESCAPE);
  ASSERT_TRUE(waitFor([&] { return view->builtCount() > built && !view->sourceControl(); }));
  EXPECT_TRUE(window->IsShown());
  // The table shown again has forgotten the search.
  EXPECT_FALSE(view->textSearch().canFindAgain());
  view->focusView();
  const wxWeakRef<ViewerWindow> open(window);
  test::pressKey(WXK_ESCAPE);
  EXPECT_TRUE(waitFor([&] { return !open; }));
  window = open.get();
}

// What the switch to the text gives for each kind of view: a file's or held bytes' text in the
// source view, a text too large to read whole in the large-text view, and nothing for a picture
// or for bytes that are no text.
TEST_F(ViewerWindowTest, TheSwitchToTheTextTakesOnlyText) {
  const std::string picture = files / "pic.png";
  ASSERT_TRUE(wxImage(8, 8).SaveFile(wxString::FromUTF8(picture), wxBITMAP_TYPE_PNG));
  // Two tables of just the size too large to read whole: shown as tables, which the preview
  // reads in the background and draws row by row, while a rendered Markdown page of that size
  // keeps the sanitized build's window busy for minutes.
  ASSERT_LE(kLargeTextSize, static_cast<std::int64_t>(kTableLimit));
  const auto largeTable = [&](const char* name, const std::string& head) {
    const std::string row = "cell," + std::string(240, 'w') + "\n";
    std::string bytes = head;
    while (bytes.size() + row.size() <= static_cast<std::size_t>(kLargeTextSize)) bytes += row;
    bytes.resize(static_cast<std::size_t>(kLargeTextSize), 'w');
    return files.writeFile(name, bytes);
  };
  const std::string large = largeTable("big.csv", "name,text\n");
  // Its first bytes are a binary file's zeros.
  const std::string noise = largeTable("noise.csv", std::string(8, '\0') + ",text\n");
  enum class Gives { source, largeText, nothing };
  struct Case {
    std::string path;  // empty: the bytes are shown as a member
    const char* member;
    Gives gives;
  } cases[] = {
      {files.writeFile("page.md", "# Title\n\nbody\n"), "", Gives::source},
      {"", "inner.csv", Gives::source},
      {large, "", Gives::largeText},
      {picture, "", Gives::nothing},
      {noise, "", Gives::nothing},
  };
  window = new ViewerWindow(nullptr, test::viewerFileViews());
  window->show(ContentRef::local(wxString::FromUTF8(files.writeFile("first.txt", "x\n"))),
               TextMode::Rich);
  FileView* view = window->fileView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + c.member);
    const std::int64_t built = view->builtCount();
    if (c.path.empty()) {
      view->showMemberBytes("a,b\n1,2\n", c.member, c.member);
    } else {
      view->showPath(wxString::FromUTF8(c.path));
    }
    ASSERT_TRUE(waitFor([&] { return view->builtCount() > built; }));
    ASSERT_EQ(view->sourceControl(), nullptr);
    ASSERT_EQ(view->largeTextView(), nullptr);
    wxWindow* before = view->contentWindow();
    EXPECT_EQ(view->showSource(), c.gives != Gives::nothing);
    switch (c.gives) {
      case Gives::source:
        ASSERT_NE(view->sourceControl(), nullptr);
        EXPECT_EQ(view->contentWindow(), view->sourceControl()->GetParent());
        EXPECT_EQ(view->sourceControl()->GetText().utf8_string(),
                  c.path.empty() ? "a,b\n1,2\n" : "# Title\n\nbody\n");
        break;
      case Gives::largeText:
        ASSERT_NE(view->largeTextView(), nullptr);
        EXPECT_EQ(view->contentWindow(), static_cast<wxWindow*>(view->largeTextView()));
        break;
      case Gives::nothing:
        EXPECT_EQ(view->contentWindow(), before);
        break;
    }
  }
}

// An archive is listed in the background: the title says so with the share read and how to
// stop; Esc stops the listing and keeps what was listed, and a listed archive is titled by its
// name.
TEST_F(ViewerWindowTest, AnArchiveIsTitledAsItIsReadAndEscStopsTheListing) {
  const std::string big = files / "big.zip";
  test::writeCountedZip(big, 300000);
  window = new ViewerWindow(owner, test::viewerFileViews());
  window->show(ContentRef::local(wxString::FromUTF8(big)), TextMode::Rich);
  FileView* view = window->fileView();
  ASSERT_TRUE(
      waitFor([&] { return view->archiveListing().inProgress() && window->IsShownOnScreen(); }));
  EXPECT_EQ(title().rfind("Reading archive\u2026 (Esc to stop)", 0), 0u) << title();
  ASSERT_TRUE(waitFor([&] {
    return view->archiveListing().shownPager() &&
           view->archiveListing().shownPager()->lineCount() > 1;
  }));
  window->fileView()->focusView();
  test::pressKey(WXK_ESCAPE);
  ASSERT_TRUE(waitFor([&] { return !view->archiveListing().inProgress(); }));
  EXPECT_TRUE(window->IsShown());
  EXPECT_GT(view->archiveListing().shownPager()->lineCount(), 1);
  EXPECT_LT(view->archiveListing().shownPager()->lineCount(), 300001);

  const std::string small = files / "small.zip";
  test::writeCountedZip(small, 20);
  window->show(ContentRef::local(wxString::FromUTF8(small)), TextMode::Rich);
  ASSERT_TRUE(waitFor([&] {
    return !window->fileView()->archiveListing().inProgress() && title() == "View \u2014 small.zip";
  })) << title();
}

// The window's view is made by the factory it was given, for a viewer window and by the
// presentation of the mode asked for; a factory that makes none leaves the window empty.
TEST_F(ViewerWindowTest, TheViewComesFromTheFactoryByTheModesPresentation) {
  struct Asked {
    Presentation presentation;
    ContentPlace place;
  };
  std::vector<Asked> asked;
  auto views = std::make_shared<ContentViewFactory>();
  for (const Presentation presentation : {Presentation::View, Presentation::PlainView}) {
    views->add(presentation,
               [&asked](wxWindow* parent, Presentation shown, ContentPlace place) -> ContentView* {
                 asked.push_back({shown, place});
                 return new FileView(
                     parent, FontScope::Viewers,
                     shown == Presentation::PlainView ? TextMode::Plain : TextMode::Rich);
               });
  }
  window = new ViewerWindow(owner, views);
  window->show(ContentRef::local(wxString::FromUTF8(files.writeFile("notes.md", "# Notes\n"))),
               TextMode::Plain);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].presentation, Presentation::PlainView);
  EXPECT_EQ(asked[0].place, ContentPlace::ViewerWindow);
  ASSERT_NE(window->fileView(), nullptr);
  EXPECT_EQ(window->contentView(), window->fileView());
  EXPECT_EQ(window->fileView()->mode(), TextMode::Plain);
  EXPECT_TRUE(waitFor([&] { return window->fileView()->sourceControl() != nullptr; }));
  EXPECT_EQ(title(), "View \u2014 notes.md [plain]");

  window->Destroy();
  window = new ViewerWindow(owner, std::make_shared<ContentViewFactory>());
  window->show(ContentRef::local(wxString::FromUTF8(files.writeFile("other.md", "# Other\n"))),
               TextMode::Rich);
  EXPECT_EQ(window->contentView(), nullptr);
  EXPECT_EQ(window->fileView(), nullptr);
}

}  // namespace
}  // namespace tsl
