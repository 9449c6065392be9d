#include "ui/text_search_dialog.h"

#include "core/history_list.h"
#include "ui/history_field.h"

#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/shown_whole.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

using test::KeyScript;
using test::pressKey;
using test::typeText;

// Records each search and answers "not found", with a cut line when asked to.
class NotFoundTarget : public TextSearchTarget {
 public:
  void beginTextSearch(const wxString& pattern, bool regex, bool matchCase, bool forward) override {
    searches.push_back({pattern, regex, matchCase, forward});
    if (callback) callback(false, truncated);
  }
  void setSearchCallback(std::function<void(bool, bool)> c) override { callback = std::move(c); }

  struct Search {
    wxString pattern;
    bool regex, matchCase, forward;
  };
  std::vector<Search> searches;
  std::function<void(bool, bool)> callback;
  bool truncated = false;
};

TextSearchDialog* searchDialog() { return test::focusedModal<TextSearchDialog>(); }

bool fieldIs(const char* text) {
  TextSearchDialog* dialog = searchDialog();
  return dialog && dialog->queryField()->GetValue() == text;
}

// A broken regular expression is shown while typed and refused on Enter; a search that finds
// nothing in a cut line says so; the dialog stays open for both, and lets go of its target.
TEST(TextSearchDialogTest, ShowsWhyASearchCannotRunOrFoundNothing) {
  HistoryList::get(HistoryKind::TextSearch).assign({});
  NotFoundTarget target;
  target.truncated = true;
  wxString regexMessage, noticeMessage, mode, caseWord;
  ::testing::AssertionResult noticeWhole = ::testing::AssertionFailure();
  wxColour brokenColour;
  {
    KeyScript script({
        {[] { return searchDialog() != nullptr; }, [] { typeText("/a(b"); }},
        {[] { return fieldIs("/a(b"); },
         [&] {
           TextSearchDialog* dialog = searchDialog();
           regexMessage = dialog->messageLabel()->GetLabel();
           brokenColour = dialog->queryField()->GetForegroundColour();
           mode = dialog->modeLabel()->GetLabel();
           caseWord = dialog->caseLabel()->GetLabel();
           pressKey(WXK_RETURN);  // refused: nothing reaches the target
           pressKey(WXK_BACK);
           pressKey(WXK_BACK);
           pressKey(WXK_BACK);
           typeText("ab/i");
         }},
        {[] { return fieldIs("/ab/i"); }, [] { pressKey(WXK_RETURN, wxMOD_SHIFT); }},
        {[&] { return !target.searches.empty(); },
         [&] {
           noticeMessage = searchDialog()->messageLabel()->GetLabel();
           noticeWhole = test::shownWhole(searchDialog()->messageLabel());
           pressKey(WXK_ESCAPE);
         }},
    });
    TextSearchDialog dialog(nullptr, &target);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  }
  EXPECT_TRUE(regexMessage.Contains(" at position ")) << regexMessage;
  EXPECT_TRUE(brokenColour == wxColour(192, 0, 0) || brokenColour == wxColour(255, 107, 107));
  EXPECT_EQ(mode, "Regular expression");
  EXPECT_EQ(caseWord, "match case");
  ASSERT_EQ(target.searches.size(), 1u);
  EXPECT_EQ(target.searches[0].pattern, "ab");
  EXPECT_TRUE(target.searches[0].regex);
  EXPECT_FALSE(target.searches[0].matchCase);
  EXPECT_FALSE(target.searches[0].forward);
  // Wrapped to the dialog's width: where a line ends, a space was.
  noticeMessage.Replace("\n", " ");
  EXPECT_EQ(noticeMessage, wxString::FromUTF8("Not found \u2014 but a line longer than 4 MB was "
                                              "searched only to that point."));
  EXPECT_TRUE(noticeWhole);
  EXPECT_FALSE(target.callback) << "the closed dialog takes its callback back";
  EXPECT_EQ(HistoryList::get(HistoryKind::TextSearch).entries(), std::vector<wxString>{"/ab/i"});
}

}  // namespace
}  // namespace tsl
