#include "ops/operation_log_window.h"

#include "core/operation_log.h"
#include "core/text.h"
#include "ui/clipboard.h"
#include "ui/colours.h"
#include "ui/history_field.h"
#include "ui/save_as_dialog.h"
#include "ui/text_search_dialog.h"
#include "ui/ui_fonts.h"

#include "support/gui_test.h"
#include "support/clipboard_text.h"
#include "support/key_script.h"
#include "support/temp_dir.h"
#include "support/text_window.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/timer.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace tsl {
namespace {

using test::clipboardText;

using test::KeyScript;
using test::pressKey;
using test::typeText;

// A copy with a note, two skipped items, a failure and its summary.
std::unique_ptr<OperationLog> copyLog() {
  auto log = std::make_unique<OperationLog>("Copy", "/src/a \u2192 /dst");
  log->add(OperationLog::kNote, "/dst/kept.txt", "left as it was");
  log->add(OperationLog::kSkipped, "/dst/skipped-one.txt", "already there");
  log->add(OperationLog::kFailed, "/dst/failed.txt", "Permission denied");
  log->add(OperationLog::kSkipped,
           "/dst/a/long/way/down/to/the/second/skipped-two-with-a-rather-long-name.txt", "");
  log->setSummary("Copied 1 of 4 items, 2 skipped, 1 failed");
  return log;
}

std::string joined(const OperationLog& log) {
  std::string text;
  for (const OperationLog::Line& line : log.text()) text += toUtf8(line.text) + "\n";
  return text;
}

class OperationLogWindowTest : public testing::Test {
 protected:
  void SetUp() override { log = copyLog(); }
  void TearDown() override {
    if (window) window->Destroy();
    test::pumpEvents();
  }

  // Shows the log as the main window does and waits for the keyboard focus in its text.
  void show(const OperationLog& shown, const wxString& directory = "/logs") {
    if (!window) window = new OperationLogWindow(nullptr);
    window->setLog(shown, "Copy: 4 items", directory, "copy-log.txt");
    ASSERT_TRUE(test::waitFor([&] { return test::contentHasFocus(*window, window->textView()); }));
  }

  std::string shownText() const { return test::shownBytes(*window->textView()); }
  // The selection as bytes of the shown text.
  std::string selected() const {
    wxStyledTextCtrl* view = window->textView();
    return shownText().substr(view->GetSelectionStart(),
                              view->GetSelectionEnd() - view->GetSelectionStart());
  }
  std::int64_t selectionStart() const { return window->textView()->GetSelectionStart(); }

  std::unique_ptr<OperationLog> log;
  OperationLogWindow* window = nullptr;
};

TEST_F(OperationLogWindowTest, ShowsEveryLineInTheStyleOfItsKind) {
  show(*log);
  EXPECT_EQ(window->GetTitle(), "Copy: 4 items");
  EXPECT_EQ(window->saveDirectory(), "/logs");
  EXPECT_EQ(window->saveName(), "copy-log.txt");
  EXPECT_EQ(shownText(), joined(*log));
  EXPECT_TRUE(window->textView()->GetReadOnly());

  wxStyledTextCtrl* view = window->textView();
  const std::vector<OperationLog::Line> lines = log->text();
  const int expected[] = {40, 40, 40, 41, 40, 32, 43, 42, 43};
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].text);
    const int from = view->PositionFromLine(static_cast<int>(i));
    const int to = view->GetLineEndPosition(static_cast<int>(i));
    // Every byte of the line, its line feed included.
    for (int position = from; position <= to; ++position)
      ASSERT_EQ(view->GetStyleAt(position), expected[i]) << "at " << position;
  }
  const wxColour listText = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  const wxColour listBack = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  EXPECT_EQ(view->StyleGetForeground(40), wxColour(60, 166, 196));
  EXPECT_TRUE(view->StyleGetBold(40));
  EXPECT_EQ(view->StyleGetForeground(41), listText);
  EXPECT_TRUE(view->StyleGetBold(41));
  EXPECT_EQ(view->StyleGetForeground(42), wxColour(224, 80, 80));
  EXPECT_FALSE(view->StyleGetBold(42));
  EXPECT_EQ(view->StyleGetForeground(43), blendColour(listText, listBack, 0.3));
  EXPECT_EQ(view->StyleGetBackground(43), view->StyleGetBackground(32));

  // The scroll range reaches just past the longest line, and follows the zoom.
  const wxString longest = lines.back().text;
  const auto widthOf = [&] { return view->TextWidth(32, longest) + view->TextWidth(32, "  "); };
  EXPECT_EQ(view->GetScrollWidth(), widthOf());
  const int before = view->GetScrollWidth();
  const int offset = fontOffset(FontScope::Viewers);
  pressKey('=', wxMOD_CONTROL);
  ASSERT_TRUE(test::waitFor([&] { return view->GetScrollWidth() != before; }));
  EXPECT_EQ(view->GetScrollWidth(), widthOf());
  EXPECT_GT(view->GetScrollWidth(), before);
  setFontOffset(FontScope::Viewers, offset);
}

// An operation that ended early without an entry shows its header and summary only; a later
// log replaces the first in the same window.
TEST_F(OperationLogWindowTest, ALaterLogReplacesTheFirst) {
  show(*log);
  OperationLog stopped("Move", "");
  stopped.markIncomplete();
  stopped.setSummary("Cancelled");
  window->setLog(stopped, "Move: cancelled", "", "move-log.txt");
  EXPECT_EQ(window->GetTitle(), "Move: cancelled");
  EXPECT_EQ(window->saveName(), "move-log.txt");
  EXPECT_EQ(shownText(), joined(stopped));
  EXPECT_EQ(window->textView()->GetLineCount(), 5);  // four lines and the empty last one
  EXPECT_EQ(window->textView()->GetStyleAt(window->textView()->PositionFromLine(2)), 41);
}

TEST_F(OperationLogWindowTest, FindsWithTheSearchDialogAndAgainWithF3) {
  show(*log);
  const std::string text = shownText();
  const auto first = static_cast<std::int64_t>(text.find("skipped-one"));
  const auto second = static_cast<std::int64_t>(text.find("skipped-two"));
  {
    KeyScript script({
        {[] { return test::focusedModal<TextSearchDialog>() != nullptr; },
         [] { typeText("SKIPPED-"); }},
        {[] {
           auto* dialog = test::focusedModal<TextSearchDialog>();
           return dialog && dialog->queryField()->GetValue() == "SKIPPED-" &&
                  dialog->caseLabel()->GetLabel() == "ignore case";
         },
         [] { pressKey(WXK_RETURN); }},
    });
    pressKey(WXK_F7);
    ASSERT_TRUE(test::waitFor([&] { return script.done() && selectionStart() == first; }));
  }
  EXPECT_EQ(selected(), "skipped-");
  ASSERT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == window->textView(); }));

  pressKey(WXK_F3);
  ASSERT_TRUE(test::waitFor([&] { return selectionStart() == second; }));
  pressKey(WXK_F3);  // past the last, the search wraps
  ASSERT_TRUE(test::waitFor([&] { return selectionStart() == first; }));
  pressKey(WXK_F3, wxMOD_SHIFT);  // backwards from the selection's start wraps to the end
  ASSERT_TRUE(test::waitFor([&] { return selectionStart() == second; }));

  // "/" opens the dialog too; a regular expression searched backwards with Shift+Enter.
  {
    KeyScript script({
        {[] { return test::focusedModal<TextSearchDialog>() != nullptr; },
         [] { typeText("/F[A-Z]+ED"); }},
        {[] {
           auto* dialog = test::focusedModal<TextSearchDialog>();
           return dialog && dialog->queryField()->GetValue() == "/F[A-Z]+ED" &&
                  dialog->modeLabel()->GetLabel() == "Regular expression";
         },
         [] { pressKey(WXK_RETURN, wxMOD_SHIFT); }},
    });
    pressKey('/');
    ASSERT_TRUE(test::waitFor([&] { return script.done() && selected() == "FAILED"; }));
  }

  // Nothing found: the field turns red and the dialog stays until Esc.
  wxColour notFoundColour;
  {
    KeyScript script({
        {[] { return test::focusedModal<TextSearchDialog>() != nullptr; },
         [] { typeText("nowhere"); }},
        {[] {
           auto* dialog = test::focusedModal<TextSearchDialog>();
           return dialog && dialog->queryField()->GetValue() == "nowhere";
         },
         [] { pressKey(WXK_RETURN); }},
        {[&] {
           auto* dialog = test::focusedModal<TextSearchDialog>();
           if (!dialog || dialog->queryField()->GetForegroundColour() ==
                              wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT))
             return false;
           notFoundColour = dialog->queryField()->GetForegroundColour();
           return true;
         },
         [] { pressKey(WXK_ESCAPE); }},
    });
    pressKey(WXK_F7);
    ASSERT_TRUE(test::waitFor([&] { return script.done(); }));
  }
  EXPECT_TRUE(notFoundColour == wxColour(192, 0, 0) || notFoundColour == wxColour(255, 107, 107));
  ASSERT_TRUE(test::waitFor([] { return test::focusedModal<TextSearchDialog>() == nullptr; }));
  EXPECT_EQ(selected(), "FAILED") << "a failed search leaves the selection";
}

TEST_F(OperationLogWindowTest, CopiesTheSelection) {
  show(*log);
  ASSERT_TRUE(copyTextToClipboard("<marker>"));
  pressKey('a', wxMOD_ALT);
  pressKey('c', wxMOD_ALT);
  EXPECT_TRUE(test::waitFor([&] { return toUtf8(clipboardText()) == joined(*log); },
                            std::chrono::seconds(5)));

  // The text's own keys work as usual.
  ASSERT_TRUE(copyTextToClipboard("<marker>"));
  window->textView()->SetSelection(0, 9);
  pressKey('c', wxMOD_CONTROL);
  EXPECT_TRUE(
      test::waitFor([&] { return clipboardText() == "Tessaline"; }, std::chrono::seconds(5)));
}

// F2 saves under the proposed name; the next save proposes the file saved last.
TEST_F(OperationLogWindowTest, SavesTheLinesAsShown) {
  test::TempDir dir;
  const wxString root = fromFileName(dir.path());
  show(*log, root);
  wxString proposed = test::saveThroughDialog([] { pressKey(WXK_F2); }, "Save Log", WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return window->saveName() == root + "/copy-log.txt"; }));
  EXPECT_EQ(proposed, root + "/copy-log.txt");
  EXPECT_EQ(test::readFile(dir / "copy-log.txt"), joined(*log));

  proposed = test::saveThroughDialog([] { pressKey('s', wxMOD_CONTROL); }, "Save Log", WXK_ESCAPE);
  EXPECT_EQ(proposed, root + "/copy-log.txt");
  EXPECT_EQ(window->saveName(), root + "/copy-log.txt") << "cancelling changes nothing";
}

// Enter presses Close when the window comes up; Tab moves Enter to Save….
TEST_F(OperationLogWindowTest, EnterPressesTheButtonTabChose) {
  show(*log);
  EXPECT_EQ(window->buttonIndex(), 1);
  EXPECT_TRUE(window->buttons()[1]->IsThisEnabled());
  bool saveAsked = false;
  {
    KeyScript script({
        {[] { return test::focusedModal<SaveAsDialog>() != nullptr; },
         [&] {
           saveAsked = true;
           pressKey(WXK_ESCAPE);
         }},
    });
    pressKey(WXK_TAB);
    ASSERT_TRUE(test::waitFor([&] { return window->buttonIndex() == 0; }));
    pressKey(WXK_RETURN);
    ASSERT_TRUE(test::waitFor([&] { return script.done(); }));
  }
  EXPECT_TRUE(saveAsked);
  // Without a window manager nobody hands the X focus back when the save dialog closes: where
  // the pointer was left decides, so the window takes it back as a manager would give it.
  ASSERT_TRUE(test::waitFor([&] {
    if (!window->IsActive()) window->Raise();
    return wxWindow::FindFocus() == window->textView();
  }));
  pressKey(WXK_TAB, wxMOD_SHIFT);
  ASSERT_TRUE(test::waitFor([&] { return window->buttonIndex() == 1; }));

  wxWeakRef<OperationLogWindow> watched(window);
  pressKey(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return !watched; }));
  window = nullptr;
}

// F2 and Ctrl+S save only without other modifiers. A save dialog would hold the keys after it
// until it closed, so the Tab after them moving Enter to Save… shows that all were handled.
TEST_F(OperationLogWindowTest, SaveKeysWithMoreModifiersDoNothing) {
  show(*log);
  int dialogs = 0;
  wxTimer watch;
  watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    for (wxWindow* top : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<SaveAsDialog*>(top); dialog && dialog->IsModal()) {
        ++dialogs;
        dialog->EndModal(wxID_CANCEL);
      }
  });
  watch.Start(20);
  pressKey(WXK_F2, wxMOD_SHIFT);
  pressKey('s', wxMOD_CONTROL | wxMOD_SHIFT);
  pressKey(WXK_TAB);
  EXPECT_TRUE(test::waitFor([&] { return window->buttonIndex() == 0; }));
  EXPECT_EQ(dialogs, 0);
}

}  // namespace
}  // namespace tsl
