/*
 * Types into a PathInput with simulated keys and checks the completion list below it: which rows
 * it offers, when it shows and hides, and what each key does to the text, the list and the dialog.
 * CompletionForm supplies the dialog and waits for the effect of the input, while the fixture
 * gives each test its own directory and empty history lists. The last test works without a window
 * and checks that repeated listings of an unchanged directory share one object.
 */
#include "ui/path_completion.h"

#include "core/history_list.h"
#include "core/preferences.h"
#include "core/text.h"
#include "model/listing_cache.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"
#include "ui/completion_list.h"
#include "ui/history_popup.h"
#include "ui/locator_source.h"
#include "ui/path_input.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

namespace tsl {
namespace {

using test::TempDir;
using test::waitFor;
using Rows = std::vector<wxString>;

// Holds the path field and a second text field that serves as a place for the focus to go.
// Accepting and cancelling are only counted, so the dialog stays open and a test can carry on
// after either.
class CompletionForm {
 public:
  CompletionForm(PathPurpose purpose, const wxString& base,
                 HistoryKind kind = HistoryKind::ChangeDir) {
    dialog = new wxDialog(nullptr, wxID_ANY, "path", wxPoint(40, 40), wxSize(640, 420));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    input = new PathInput(dialog, kind, purpose, base, wxSize(560, -1));
    other = new wxTextCtrl(dialog, wxID_ANY);
    sizer->Add(input, 0, wxALL | wxEXPAND, 8);
    sizer->AddStretchSpacer();
    sizer->Add(other, 0, wxALL | wxEXPAND, 8);
    dialog->SetSizer(sizer);
    input->setOnAccept([this] { ++accepted; });
    input->setOnCancel([this] { ++cancelled; });
    dialog->Show();
    dialog->Layout();
    input->SetFocus();
    // Simulated keys go to whichever window has the focus, so typing must not begin before the
    // field has it.
    waitFor([&] { return dialog->IsActive() && wxWindow::FindFocus() == input; });
  }
  ~CompletionForm() {
    dialog->Destroy();
    test::pumpEvents();
  }

  void type(const wxString& text) {
    wxUIActionSimulator sim;
    sim.Text(text.utf8_str());
    test::pumpEvents();
  }
  void press(int code, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator sim;
    sim.Char(code, modifiers);
    test::pumpEvents();
  }
  // Waits up to five seconds for the text to appear, as a completion may change the field after
  // the key itself was handled.
  bool textIs(const wxString& text) {
    return waitFor([&] { return input->GetValue() == text; }, std::chrono::seconds(5));
  }
  PathCompletion& completion() { return input->completion(); }
  bool listShown() {
    return waitFor([&] { return completion().isListShown(); }, std::chrono::seconds(5));
  }
  // Returns true at once if the list has not appeared yet, so it proves a closing only after
  // listShown has succeeded.
  bool listHidden() {
    return waitFor([&] { return !completion().isListShown(); }, std::chrono::seconds(5));
  }
  // Gives no rows while no list exists, so a comparison then fails instead of crashing.
  Rows rows() {
    Rows out;
    if (CompletionList* list = completion().list())
      for (std::size_t i = 0; i < list->GetItemCount(); ++i) out.push_back(list->rowText(i));
    return out;
  }
  // After an automatic completion this is the filled-in tail, which is kept selected.
  wxString selectedText() {
    long from = 0, to = 0;
    input->GetSelection(&from, &to);
    return input->GetRange(from, to);
  }

  wxDialog* dialog;
  PathInput* input;
  wxTextCtrl* other;
  int accepted = 0;
  int cancelled = 0;
};

class PathCompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fromFileName(dir.path());
    // The history lists are shared by the whole process, so entries from an earlier test would
    // turn up as candidates.
    for (HistoryKind kind : {HistoryKind::ChangeDir, HistoryKind::Directories, HistoryKind::Rename})
      HistoryList::get(kind).assign({});
  }
  // Runs after a failed ASSERT too, so the global switch can't leak into the next test.
  void TearDown() override { autoAcceptCompletion = false; }

  TempDir dir;
  wxString root;
};

TEST_F(PathCompletionTest, ListsMatchesBelowTheFieldAndStepsThroughThem) {
  dir.makeDir("x/Docs");
  dir.makeDir("x/data");
  dir.writeFile("x/dogs.txt");
  dir.writeFile("x/other");
  CompletionForm form(PathPurpose::TargetFile, root, HistoryKind::Rename);
  form.type("x/d");
  ASSERT_TRUE(form.textIs("x/d"));
  ASSERT_TRUE(form.listShown());
  // Matching ignores case and looks at the beginning of the name, so "d" finds Docs but not other.
  // Directories come first, marked with a slash.
  EXPECT_EQ(form.rows(), (Rows{"x/data/", "x/Docs/", "x/dogs.txt"}));
  EXPECT_EQ(form.input->GetValue(), "x/d") << "listing changes nothing in the field";

  // Directly below the field, as wide as it.
  wxWindow* window = form.completion().list()->GetParent();
  const wxPoint below = form.input->ClientToScreen(wxPoint(0, form.input->GetSize().y));
  EXPECT_EQ(window->GetScreenPosition(), below);
  EXPECT_EQ(window->GetSize().x, form.input->GetSize().x);

  form.press(WXK_DOWN);
  EXPECT_TRUE(form.textIs("x/data"));
  EXPECT_EQ(form.completion().list()->GetSelection(), 0);
  // The row x/data/ enters the field without its slash. This field wants a file, so an existing
  // directory is invalid, while the existing file dogs.txt further down only calls for caution.
  EXPECT_EQ(form.input->validity(), PathValidity::Invalid) << "the field is checked again";
  form.press(WXK_DOWN);
  form.press(WXK_NUMPAD_DOWN);
  EXPECT_TRUE(form.textIs("x/dogs.txt"));
  EXPECT_EQ(form.input->validity(), PathValidity::Caution);
  // The typed text takes one place in the cycle: three rows and "x/d" make four stops, in either
  // direction.
  form.press(WXK_DOWN);
  EXPECT_TRUE(form.textIs("x/d")) << "past the last candidate the typed text returns";
  form.press(WXK_UP);
  EXPECT_TRUE(form.textIs("x/dogs.txt")) << "up from the typed text goes to the last";
  EXPECT_TRUE(form.completion().isListShown());

  // Enter while the list is shown accepts what the field shows.
  form.press(WXK_RETURN);
  EXPECT_EQ(form.accepted, 1);

  // Enter left the list open, so the first Esc is used up by it. The second finds no list and
  // cancels.
  form.press(WXK_ESCAPE);
  EXPECT_TRUE(form.listHidden());
  EXPECT_EQ(form.cancelled, 0) << "Esc closes only the list";
  EXPECT_TRUE(form.dialog->IsShown());
  form.press(WXK_ESCAPE);
  EXPECT_EQ(form.cancelled, 1);
}

TEST_F(PathCompletionTest, TextChangesShowAndHideTheList) {
  dir.makeDir("alpha");
  dir.makeDir("beta");
  dir.writeFile("alfa.txt");
  // Only the beginning of a name counts: beta contains an "a" but is not offered.
  CompletionForm form(PathPurpose::ChangeDirectory, root);
  form.type("a");
  ASSERT_TRUE(form.listShown());
  EXPECT_EQ(form.rows(), (Rows{"alpha"})) << "a directories-only field lists no files and no '/'";
  form.type("z");
  EXPECT_TRUE(form.listHidden()) << "nothing matches";
  form.press(WXK_BACK);
  EXPECT_TRUE(form.listShown());
  form.press(WXK_BACK);
  ASSERT_TRUE(form.textIs(""));
  EXPECT_TRUE(form.listHidden()) << "an empty text hides the list";

  form.type("/");
  ASSERT_TRUE(form.listShown()) << "the root is listed";
  form.press(WXK_TAB);
  EXPECT_TRUE(form.listHidden());
  EXPECT_TRUE(waitFor([&] { return wxWindow::FindFocus() == form.other; }))
      << "Tab still moves the focus";

  form.input->SetFocus();
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == form.input; }));
  // Removes the "/" left from before, so that "b" is looked up in the base directory and not in
  // the root.
  form.press(WXK_BACK);
  form.type("b");
  ASSERT_TRUE(form.listShown());
  form.other->SetFocus();
  EXPECT_TRUE(form.listHidden()) << "the list goes when the focus leaves the field";
}

TEST_F(PathCompletionTest, ClickingARowTakesIt) {
  dir.makeDir("one");
  dir.makeDir("only");
  CompletionForm form(PathPurpose::ChangeDirectory, root);
  form.type("o");
  ASSERT_TRUE(form.listShown());
  ASSERT_EQ(form.rows(), (Rows{"one", "only"}));
  CompletionList* list = form.completion().list();
  // The row's rectangle is turned into screen coordinates for a real click, so the list has to be
  // on the screen first.
  ASSERT_TRUE(waitFor([&] { return list->IsShownOnScreen(); }));
  const wxRect row = list->GetItemRect(1);
  wxUIActionSimulator sim;
  sim.MouseMove(list->ClientToScreen(wxPoint(row.x + 10, row.y + row.height / 2)));
  sim.MouseClick();
  EXPECT_TRUE(form.textIs("only"));
  EXPECT_TRUE(form.listHidden());
  // The click must not leave the focus in the list, or further typing would miss the field.
  EXPECT_TRUE(waitFor([&] { return wxWindow::FindFocus() == form.input; }));
  EXPECT_EQ(form.input->validity(), PathValidity::Valid);
}

TEST_F(PathCompletionTest, FillsInASingleDirectoryWhenAsked) {
  dir.makeDir("Documents/inner");
  dir.makeDir("Music");
  dir.makeDir("Media");
  dir.writeFile("Documents.txt");
  autoAcceptCompletion = true;
  {
    CompletionForm form(PathPurpose::ChangeDirectory, root);
    form.type("Doc");
    ASSERT_TRUE(form.textIs("Documents"));
    // Documents.txt does not count in a directories-only field, so "Doc" has one match. The tail
    // is selected, so that Backspace removes just that part.
    EXPECT_EQ(form.selectedText(), "uments");
    EXPECT_EQ(form.input->validity(), PathValidity::Valid);
    // Ordinary typing would replace the selected tail and give "Doc/"; here the slash confirms the
    // filled name instead.
    form.type("/");
    ASSERT_TRUE(form.textIs("Documents/"));
    ASSERT_TRUE(form.listShown());
    EXPECT_EQ(form.rows(), (Rows{"Documents/inner"}));
  }
  {
    CompletionForm form(PathPurpose::ChangeDirectory, root);
    form.type("Doc");
    ASSERT_TRUE(form.textIs("Documents"));
    // "Doc" still has a single match, but filling it in again after a deletion would undo the
    // Backspace each time.
    form.press(WXK_BACK);
    ASSERT_TRUE(form.textIs("Doc")) << "deleting the filled tail leaves the typed text";
    ASSERT_TRUE(form.listShown());
    EXPECT_EQ(form.rows(), (Rows{"Documents"}));
  }
  {
    // Two matches, or a match while the caret is not at the end: nothing is filled in.
    CompletionForm form(PathPurpose::ChangeDirectory, root);
    form.type("M");
    EXPECT_TRUE(form.listShown());
    EXPECT_EQ(form.input->GetValue(), "M");
    form.type("u");
    ASSERT_TRUE(form.textIs("Music"));
    // ChangeValue sends no text event, so the setup itself starts no completion; only the "d"
    // typed in the middle does.
    form.input->ChangeValue("Me");
    form.input->SetInsertionPoint(1);
    form.type("d");
    ASSERT_TRUE(form.textIs("Mde"));
  }
  {
    // A file-listing field counts only the listed entries: a history match does not stop it.
    HistoryList::get(HistoryKind::Directories).record(root + "/Documents-old");
    CompletionForm form(PathPurpose::TargetFile, root, HistoryKind::Rename);
    // The dot rules out the directory Documents and leaves one listed entry, with "txt" as the
    // tail.
    form.type("Documents.");
    ASSERT_TRUE(form.textIs("Documents.txt"));
    EXPECT_EQ(form.selectedText(), "txt");
  }
}

TEST_F(PathCompletionTest, OffersHistoryEntriesAfterTheListedNames) {
  dir.makeDir("Documents");
  HistoryList::get(HistoryKind::Directories)
      .assign({root + "/Documents/Work", root + "/Documents", "Drives", root + "/Dust"});
  HistoryList::get(HistoryKind::ChangeDir).assign({"/elsewhere/Documents"});
  CompletionForm form(PathPurpose::ChangeDirectory, root);
  form.type("D");
  ASSERT_TRUE(form.listShown());
  // History follows the listed name, last entry first, so Dust comes before Documents/Work. The
  // entry for Documents itself would repeat a listed row and is left out, and the relative Drives
  // does not appear.
  EXPECT_EQ(form.rows(), (Rows{"Documents", root + "/Dust", root + "/Documents/Work"}));
  // Counts only the names read from the directory, not the two rows from the history.
  EXPECT_EQ(form.completion().listingCount(), 1u);

  // Arrow keys with the list shown move through it; the history is not stepped.
  form.press(WXK_DOWN);
  form.press(WXK_DOWN);
  // Row 1 is a history entry, so the field takes its full path.
  EXPECT_TRUE(form.textIs(root + "/Dust"));
  // Other history keys do their own work and close the list.
  form.press(WXK_HOME);
  EXPECT_TRUE(form.listHidden());
  EXPECT_EQ(form.input->GetInsertionPoint(), 0);
}

TEST_F(PathCompletionTest, RecalledHistoryIsCheckedButNotCompleted) {
  dir.makeDir("sub");
  // The last entry is the newest: the first Up recalls sub, the second goes back to missing.
  HistoryList::get(HistoryKind::ChangeDir).assign({root + "/missing", root + "/sub"});
  CompletionForm form(PathPurpose::ChangeDirectory, root);
  form.press(WXK_UP);
  ASSERT_TRUE(form.textIs(root + "/sub"));
  EXPECT_EQ(form.input->validity(), PathValidity::Valid);
  form.press(WXK_UP);
  ASSERT_TRUE(form.textIs(root + "/missing"));
  EXPECT_EQ(form.input->validity(), PathValidity::Invalid);
  // Gives a completion that might still be pending the chance to show, so that the next check
  // means something.
  test::pumpEvents();
  EXPECT_FALSE(form.completion().isListShown());

  // Esc and Enter reach the open history popup, not the dialog.
  form.press(WXK_DOWN);
  // Two Downs undo the two Ups and end at the empty text the field started with.
  form.press(WXK_DOWN);
  ASSERT_TRUE(form.textIs(""));
  form.type("s");
  ASSERT_TRUE(form.listShown());
  // Opening the history popup closes the completion list, so that only one of them takes the keys.
  form.press(WXK_UP, wxMOD_ALT);
  ASSERT_TRUE(waitFor([&] { return form.input->isPopupOpen(); }));
  EXPECT_FALSE(form.completion().isListShown());
  form.press(WXK_ESCAPE);
  EXPECT_TRUE(waitFor([&] { return !form.input->isPopupOpen(); }));
  EXPECT_EQ(form.cancelled, 0);
  form.press(WXK_DOWN, wxMOD_ALT);
  ASSERT_TRUE(waitFor([&] { return form.input->isPopupOpen(); }));
  // The popup uses up this Enter, so the dialog's accept count stays at 0.
  form.press(WXK_RETURN);
  EXPECT_TRUE(waitFor([&] { return !form.input->isPopupOpen(); }));
  EXPECT_EQ(form.accepted, 0);
}

TEST_F(PathCompletionTest, AnUnchangedDirectoryIsListedOnceAndSharedWhileCached) {
  dir.makeDir("d1");
  dir.writeFile("f1");
  // Never handed to the source, so whatever it does for the listings comes from its being alive;
  // it has to outlast them.
  ListingCache cache;
  LocalLocatorSource source(root);
  bool ok = false;
  const LocatorEntries first = source.listDirectory(root, false, ok);
  ASSERT_TRUE(ok);
  // Compares pointers, not contents: the same list object must come back.
  EXPECT_EQ(source.listDirectory(root, false, ok), first);
  // The directories-only listing is an object of its own, and it too is shared when asked for
  // again.
  const LocatorEntries dirs = source.listDirectory(root, true, ok);
  EXPECT_NE(dirs, first);
  EXPECT_EQ(dirs->size(), 1u);
  EXPECT_EQ(source.listDirectory(root, true, ok), dirs);

  const LocatorEntries again = source.listDirectory(root, false, ok);
  EXPECT_EQ(again->size(), 2u);
  EXPECT_EQ(source.listDirectory(root, false, ok), again);
  dir.writeFile("f2");
  // The change may be noticed late, so the directory is listed until a different object comes
  // back. Holding the old list keeps its address from being reused, which would make the two look
  // equal.
  ASSERT_TRUE(waitFor([&] { return source.listDirectory(root, false, ok) != again; }));
  EXPECT_EQ(source.listDirectory(root, false, ok)->size(), 3u);
}

}  // namespace
}  // namespace tsl
