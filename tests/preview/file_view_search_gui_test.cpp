#include "large_file_fixture.h"
#include "preview/file_view.h"

#include "file_view_frame.h"
#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/temp_dir.h"
#include "support/theme_variant.h"
#include "support/ui_actions.h"
#include "textview/large_text_view.h"
#include "ui/colours.h"
#include "ui/history_field.h"
#include "ui/text_search_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tsl {
namespace {

using test::waitFor;

class FileViewSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = test::openFileViewFrame(frame, "search", FontScope::Viewers, TextMode::Rich,
                                   wxDefaultSize, wxSize(800, 500));
    ASSERT_TRUE(view->IsShownOnScreen());
    view->textSearch().setSearchCallback([this](bool found, bool) { answers.push_back(found); });
    view->textSearch().onSearching = [this](bool on) { busy.push_back(on); };
    view->textSearch().onMessage = [this](const wxString& note) { note_ = note.utf8_string(); };
  }
  void TearDown() override {
    // Hidden first, so the frame does not paint once more on its way out: the large-text view
    // may hold a window of the ten-gigabyte log whose run of NUL bytes is one line megabytes
    // long, which the editing control takes minutes to lay out.
    frame->Hide();
    frame->Destroy();
    test::pumpEvents();
  }

  LargeTextView* show(const std::string& path) {
    const std::int64_t built = view->builtCount();
    view->showPath(wxString::FromUTF8(path));
    EXPECT_TRUE(waitFor([&] { return view->builtCount() > built && view->largeTextView(); }));
    return view->largeTextView();
  }
  wxStyledTextCtrl* text() const { return view->largeTextView()->textControl(); }
  void focusText() {
    text()->SetFocus();
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == text(); }));
  }
  // The search has answered; false when it is still running after the time-out.
  bool answered(std::size_t count) {
    return waitFor([&] { return answers.size() >= count && !view->textSearch().running(); },
                   std::chrono::seconds(120));
  }
  std::int64_t selectionOffset() const {
    return view->largeTextView()->windowStart() + text()->GetSelectionStart();
  }

  wxFrame* frame = nullptr;
  FileView* view = nullptr;
  test::TempDir dir;
  std::vector<bool> answers;
  std::vector<bool> busy;
  std::string note_;
};

// The whole ten gigabytes are searched off the window: it scrolls while the search runs, and
// the hit near the end is then shown selected.
TEST_F(FileViewSearchTest, AWordNearTheEndOfTenGigabytesIsFoundWhileKeysAreAnswered) {
  const std::string path =
      test::writeSparseLog(dir, "huge.log", test::kTenGigabytes, "the Needle is here\n");
  LargeTextView* large = show(path);
  ASSERT_NE(large, nullptr);
  focusText();

  view->textSearch().beginTextSearch("needle", false, false, true);
  ASSERT_TRUE(view->textSearch().running());
  EXPECT_EQ(busy, std::vector<bool>{true});
  const int top = text()->GetFirstVisibleLine();
  test::typeKey(WXK_DOWN);
  test::typeKey(WXK_DOWN);
  EXPECT_TRUE(waitFor([&] { return text()->GetFirstVisibleLine() == top + 2; }));
  EXPECT_TRUE(view->textSearch().running()) << "the keys were answered before the search ended";

  ASSERT_TRUE(answered(1));
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));
  EXPECT_EQ(text()->GetSelectedText(), "Needle");
  const std::int64_t hit = selectionOffset();
  EXPECT_GT(hit, test::kTenGigabytes - 100000);
  EXPECT_LE(large->windowStart(), hit);
  EXPECT_GE(large->windowEnd(), hit);
  EXPECT_EQ(note_, "");
}

// Esc belongs to the running search: it stops it and nothing is reported afterwards, neither
// for it nor for the one it replaced; a new search then runs as usual.
TEST_F(FileViewSearchTest, EscStopsARunningSearch) {
  const std::string path = test::writeSparseLog(dir, "huge.log", test::kTenGigabytes);
  ASSERT_NE(show(path), nullptr);
  focusText();
  view->textSearch().beginTextSearch("not in the file", false, false, true);
  ASSERT_TRUE(view->textSearch().running());
  // A search started over a running one replaces it; the host sees the first one end.
  view->textSearch().beginTextSearch("nor this", false, false, true);
  ASSERT_TRUE(view->textSearch().running());
  test::typeKey(WXK_ESCAPE);
  EXPECT_FALSE(view->textSearch().running());
  EXPECT_EQ(busy, (std::vector<bool>{true, false, true, false}));
  waitFor([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(answers.empty());

  view->textSearch().beginTextSearch("head line 2999", false, true, true);
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(text()->GetSelectedText(), "head line 2999");
}

// F3 goes on after the last match, wraps at the end and says so, and goes back with Shift.
TEST_F(FileViewSearchTest, SearchingAgainMovesOnWrapsAndGoesBack) {
  const std::string path =
      test::writeSparseLog(dir, "repeat.log", 20 * 1048576, "first mark\nsecond mark\n");
  ASSERT_NE(show(path), nullptr);
  EXPECT_FALSE(view->textSearch().canFindAgain());
  view->textSearch().beginTextSearch("mark", false, true, true);
  ASSERT_TRUE(answered(1));
  const std::int64_t first = selectionOffset();
  EXPECT_EQ(text()->GetLine(text()->LineFromPosition(text()->GetSelectionStart())), "first mark\n");

  ASSERT_TRUE(view->textSearch().canFindAgain());
  view->findAgain(true);
  ASSERT_TRUE(answered(2));
  EXPECT_EQ(selectionOffset(), first + 12);
  EXPECT_EQ(note_, "");

  view->findAgain(true);
  ASSERT_TRUE(answered(3));
  EXPECT_EQ(selectionOffset(), first) << "wrapped round to the first";
  EXPECT_EQ(note_, "Search wrapped");

  view->findAgain(false);
  ASSERT_TRUE(answered(4));
  EXPECT_EQ(selectionOffset(), first + 12) << "backwards wraps to the last";
  EXPECT_EQ(note_, "Search wrapped");
  EXPECT_EQ(answers, (std::vector<bool>{true, true, true, true}));

  view->textSearch().beginTextSearch("absent", false, true, true);
  ASSERT_TRUE(answered(5));
  EXPECT_FALSE(answers.back());
  EXPECT_EQ(text()->GetSelectionStart(), text()->GetSelectionEnd());

  // A new file forgets the search.
  ASSERT_NE(show(path), nullptr);
  EXPECT_FALSE(view->textSearch().canFindAgain());
}

// A file cut short under a running search: no crash, the view says why it cannot show it and
// the search reports nothing found.
TEST_F(FileViewSearchTest, AFileCutShortWhileSearchedSaysSo) {
  const std::string path = test::writeSparseLog(dir, "huge.log", test::kTenGigabytes);
  ASSERT_NE(show(path), nullptr);
  view->textSearch().beginTextSearch("not in the file", false, false, true);
  ASSERT_TRUE(view->textSearch().running());
  ASSERT_EQ(::truncate(path.c_str(), 1048576), 0);
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_TRUE(waitFor(
      [&] { return text()->GetText() == wxString::FromUTF8(LargeTextView::kChangedOnDiskText); }));
}

// The search command: typed into its dialog, Enter searches, a match closes the dialog and the
// keyboard goes back to the text.
TEST_F(FileViewSearchTest, TheSearchDialogFindsAndGivesTheKeysBack) {
  const std::string path =
      test::writeSparseLog(dir, "dialog.log", 20 * 1048576, "where is waldo\n");
  ASSERT_NE(show(path), nullptr);
  focusText();
  test::KeyScript script({
      {[] { return test::focusedModal<TextSearchDialog>() != nullptr; },
       [] {
         auto* dialog = test::focusedModal<TextSearchDialog>();
         dialog->queryField()->ChangeValue("waldo");
         test::pressKey(WXK_RETURN);
       }},
  });
  openFileViewSearch(frame, view);
  EXPECT_FALSE(view->textSearch().running());
  EXPECT_EQ(text()->GetSelectedText(), "waldo");
  EXPECT_TRUE(waitFor([&] { return wxWindow::FindFocus() == text(); }));
}

// What the screen shows of the control's selection on its first line.
test::Look matchLook(wxStyledTextCtrl* control) {
  const wxPoint from = control->PointFromPosition(control->GetSelectionStart());
  const wxPoint to = control->PointFromPosition(control->GetSelectionEnd());
  const int height = control->TextHeight(control->LineFromPosition(control->GetSelectionStart()));
  return test::lookOf(*control, wxRect(from.x, from.y, to.x - from.x, height));
}

// A search match is shown as the text control's selection: on screen its letters stand out
// from its ground by at least 4.5:1 in the light and the dark theme, both in a text shown
// whole and in a large one read through a window. The toolkit's own grey selection left the
// dark theme's light grey letters on silver.
TEST(FileViewSearchLook, TheMatchIsReadableInBothThemes) {
  test::TempDir dir;
  const std::string small = dir.writeFile("small.txt", "a line before\nthe MATCHED words here\n");
  const std::string large =
      test::writeSparseLog(dir, "large.log", 20 * 1048576, "the MATCHED words here\n");
  for (const bool dark : {false, true}) {
    test::ThemeVariant theme(dark);
    for (const std::string& path : {small, large}) {
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + path);
      wxFrame* frame = nullptr;
      FileView* view = test::openFileViewFrame(frame, "look", FontScope::Viewers, TextMode::Rich,
                                               wxDefaultSize, wxSize(800, 500));
      std::vector<bool> answers;
      view->textSearch().setSearchCallback([&](bool found, bool) { answers.push_back(found); });
      view->showPath(wxString::FromUTF8(path));
      ASSERT_TRUE(waitFor([&] { return view->sourceControl() || view->largeTextView(); }));
      wxStyledTextCtrl* control =
          view->sourceControl() ? view->sourceControl() : view->largeTextView()->textControl();
      view->textSearch().beginTextSearch("MATCHED", false, true, true);
      ASSERT_TRUE(waitFor([&] { return !answers.empty() && !view->textSearch().running(); },
                          std::chrono::seconds(60)));
      ASSERT_EQ(control->GetSelectedText(), "MATCHED");
      // The keyboard is in the text after a search, as the search dialog leaves it.
      control->SetFocus();
      ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == control; }));
      const wxColour page = control->StyleGetBackground(wxSTC_STYLE_DEFAULT);
      EXPECT_EQ(dark, page.Red() + page.Green() + page.Blue() < 3 * 128) << page.GetAsString();
      test::Look look;
      // The letters are on screen once the text differs from the ground somewhere.
      waitFor([&] {
        look = matchLook(control);
        return contrastRatio(look.text, look.ground) >= 4.5;
      });
      EXPECT_GE(contrastRatio(look.text, look.ground), 4.5)
          << "text " << look.text.GetAsString(wxC2S_HTML_SYNTAX) << " on "
          << look.ground.GetAsString(wxC2S_HTML_SYNTAX);
      // And the match stands out from the page around it.
      EXPECT_GT(std::abs(look.ground.Red() - page.Red()) +
                    std::abs(look.ground.Green() - page.Green()) +
                    std::abs(look.ground.Blue() - page.Blue()),
                60)
          << look.ground.GetAsString(wxC2S_HTML_SYNTAX) << " on "
          << page.GetAsString(wxC2S_HTML_SYNTAX);
      frame->Hide();
      frame->Destroy();
      test::pumpEvents();
    }
  }
}

}  // namespace
}  // namespace tsl
