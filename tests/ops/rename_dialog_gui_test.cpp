// The rename dialog driven with real keys: what the field opens with, which answers OK takes,
// and the question before an answer would replace another entry.
#include "ops/rename_dialog.h"

#include "core/paths.h"
#include "core/text.h"
#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/modal_dialog.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"
#include "ui/confirm_dialog.h"
#include "ui/path_input.h"
#include "ui/window_helpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tsl {
namespace {

using test::focusedModal;
using test::KeyScript;
using test::TempDir;
using test::waitFor;

const wxColour kRenameHeaderColour(46, 125, 50);

bool renameDialogReady() { return focusedModal<RenameDialog>() != nullptr; }
bool renameQuestionUp() { return focusedModal<ConfirmDialog>() != nullptr; }
RenameDialog& openRenameDialog() { return *focusedModal<RenameDialog>(); }
bool renameOkEnabled(RenameDialog& dialog) { return dialog.FindWindow(wxID_OK)->IsEnabled(); }

void renameRetype(RenameDialog& dialog, const std::string& text) {
  // The field selects its opening text once more after it is shown; that comes first.
  test::pumpEvents();
  dialog.pathField()->SelectAll();
  test::typeKey(WXK_BACK);
  test::typeText(text.c_str());
  test::pumpEvents();
}

class RenameDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.writeFile("notes.txt", "notes");
    dir.writeFile("other.txt", "other");
    dir.makeDir("photos");
    dir.makeDir("sub");
  }
  wxString path(const char* relative) const { return fromFileName(dir / relative); }

  TempDir dir;
};

// The location line names the folder; the field holds the name with the part before the last
// dot selected, or the whole name where a dot does not start an extension.
TEST_F(RenameDialogTest, OpensOnTheNameWithoutItsExtensionSelected) {
  struct Case {
    const char* name;
    const char* selected;
  };
  const Case cases[] = {
      {"report.tar.gz", "report.tar"},
      {".bashrc", ".bashrc"},
      {"README", "README"},
      {"trailing.", "trailing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.writeFile(c.name, "x");
    RenameDialog dialog(nullptr, kRenameHeaderColour, fromFileName(dir / c.name));
    EXPECT_EQ(dialog.header()->titleLabel()->GetLabel(), "Rename");
    EXPECT_EQ(dialog.locationLine()->GetLabel(),
              wxString::Format("Rename in %s:", tildePath(fromFileName(dir.path()))));
    EXPECT_EQ(dialog.pathField()->GetValue(), wxString::FromUTF8(c.name));
    EXPECT_EQ(dialog.pathField()->GetStringSelection(), wxString::FromUTF8(c.selected));
  }
}

// Answers OK takes without a question: the name unchanged (the same file), the name in other
// letters (a real rename), a new name, and a path into another existing folder.
TEST_F(RenameDialogTest, AcceptsWithoutAQuestionWhenNothingElseIsReplaced) {
  struct Case {
    const char* typed;  // null: the name as opened
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "notes.txt"},
      {"Notes.txt", "Notes.txt"},
      {"renamed.md", "renamed.md"},
      {"sub/notes.txt", "sub/notes.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "unchanged");
    RenameDialog dialog(nullptr, kRenameHeaderColour, path("notes.txt"));
    KeyScript script({
        {renameDialogReady,
         [&] {
           RenameDialog& d = openRenameDialog();
           if (c.typed) renameRetype(d, c.typed);
           EXPECT_TRUE(renameOkEnabled(d));
           test::pressKey(WXK_RETURN);
         }},
    });
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.targetPath, path(c.expected));
    EXPECT_FALSE(dialog.replaceAgreed);
  }
}

// Texts that cannot be a new name keep OK off, and Enter only beeps: an existing folder (the
// folder's own name included), a folder that does not exist before the "/", an empty name.
TEST_F(RenameDialogTest, RefusesFoldersMissingFoldersAndEmptyNames) {
  struct Case {
    const char* entry;
    const char* typed;  // null: the name as opened
  };
  const Case cases[] = {
      {"photos", nullptr},
      {"notes.txt", "sub"},
      {"notes.txt", "missing/notes.txt"},
      {"notes.txt", "sub/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : c.entry);
    RenameDialog dialog(nullptr, kRenameHeaderColour, path(c.entry));
    const std::int64_t refusals = refusedActionCount();
    KeyScript script({
        {renameDialogReady,
         [&] {
           RenameDialog& d = openRenameDialog();
           if (c.typed) renameRetype(d, c.typed);
           EXPECT_FALSE(renameOkEnabled(d));
           test::typeKey(WXK_RETURN);
           EXPECT_TRUE(d.IsModal());
           EXPECT_EQ(refusedActionCount(), refusals + 1);
           // A typed folder name may have opened the completion list, which Esc would close
           // first; how the dialog is left is not what this case is about.
           d.EndModal(wxID_CANCEL);
         }},
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(dialog.targetPath.empty());
  }
}

// Another existing entry, also a link that points at the entry itself, is replaced only after
// the question: Esc keeps the dialog open with the focus in the field, "Replace" confirms.
TEST_F(RenameDialogTest, AsksBeforeReplacingAnotherEntry) {
  ASSERT_EQ(::symlink("notes.txt", (dir / "alias.txt").c_str()), 0);
  for (const char* taken : {"other.txt", "alias.txt"}) {
    SCOPED_TRACE(taken);
    RenameDialog dialog(nullptr, kRenameHeaderColour, path("notes.txt"));
    wxString question;
    KeyScript script({
        {renameDialogReady,
         [&] {
           renameRetype(openRenameDialog(), taken);
           test::pressKey(WXK_RETURN);
         }},
        {renameQuestionUp,
         [&] {
           question = test::labelText(focusedModal<ConfirmDialog>());
           test::pressKey(WXK_ESCAPE);
         }},
        {[] {
           RenameDialog* d = focusedModal<RenameDialog>();
           return d && wxWindow::FindFocus() == d->pathField();
         },
         [&] {
           EXPECT_EQ(openRenameDialog().pathField()->GetValue(), taken);
           test::pressKey(WXK_RETURN);
         }},
        {renameQuestionUp,
         [&] {
           // "Cancel" is the default: the button left of it replaces.
           test::typeKey(WXK_LEFT);
           test::pressKey(WXK_RETURN);
         }},
    });
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(question, replaceQuestion(wxString::FromUTF8(taken)));
    EXPECT_EQ(question, wxString::Format("\"%s\" is already there. Replace it?", taken));
    EXPECT_EQ(dialog.targetPath, path(taken));
    EXPECT_TRUE(dialog.replaceAgreed);
  }
}

TEST(RenameFailureReasonTest, NamesTheCrossingElseTheSystemsText) {
  FsResult crossing = fsFailure(EXDEV);
  crossing.crossDevice = true;
  EXPECT_EQ(renameFailureReason(crossing),
            "That destination is on a different filesystem, which a rename cannot cross. F6 "
            "(Move) copies it there and removes the original.");
  EXPECT_EQ(renameFailureReason(fsFailure(EACCES)), fromUtf8(systemErrorText(EACCES)));
  EXPECT_EQ(renameFailureReason(FsResult{}), "Unknown error");
}

}  // namespace
}  // namespace tsl
