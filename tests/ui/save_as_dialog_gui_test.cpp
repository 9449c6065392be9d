#include "ui/save_as_dialog.h"

#include "core/text.h"
#include "platform/safe_save.h"
#include "ui/confirm_dialog.h"
#include "ui/path_input.h"

#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace tsl {
namespace {

using test::KeyScript;
using test::pressKey;
using test::typeText;

wxString messageOf(wxWindow* window) {
  wxString text;
  if (auto* label = dynamic_cast<wxStaticText*>(window)) text += label->GetLabel();
  for (wxWindow* child : window->GetChildren()) text += messageOf(child);
  return text;
}

SaveAsDialog* saveDialog() { return test::focusedModal<SaveAsDialog>(); }

// The question or notice on screen, when its text contains part (the message box wraps long
// lines where a blank was).
ConfirmDialog* confirmShowing(const wxString& part) {
  ConfirmDialog* dialog = test::focusedModal<ConfirmDialog>();
  if (!dialog) return nullptr;
  wxString text = messageOf(dialog);
  text.Replace("\n", " ");
  return text.Contains(part) ? dialog : nullptr;
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

wxString overwriteQuestion(const char* name) {
  return wxString::Format("Are you sure you want to overwrite \"%s\"?", name);
}

TEST(ProposedSavePathTest, JoinsANameToTheDirectoryButKeepsAPath) {
  EXPECT_EQ(proposedSavePath("/logs", "copy-log.txt"), "/logs/copy-log.txt");
  EXPECT_EQ(proposedSavePath("/logs", "/saved/before.txt"), "/saved/before.txt");
  EXPECT_EQ(proposedSavePath("/logs", "~/before.txt"), "~/before.txt");
  EXPECT_EQ(proposedSavePath("", "copy-log.txt"), "copy-log.txt");
  EXPECT_EQ(proposedSavePath("/logs/", "copy-log.txt"), "/logs/copy-log.txt");
  EXPECT_EQ(proposedSavePath("/logs", "old/copy-log.txt"), "/logs/old/copy-log.txt");
}

// The proposed name comes up with its name part selected, so typing replaces it; the text is
// written as UTF-8 without a byte-order mark and with its line ends as they are.
TEST(SaveTextAsTest, WritesUnderTheTypedNameAsUtf8WithItsLineEnds) {
  test::TempDir dir;
  const wxString root = fromFileName(dir.path());
  wxString shown;
  long selectedFrom = -1, selectedTo = -1;
  KeyScript script({
      {[] { return saveDialog() != nullptr; },
       [&] {
         SaveAsDialog* dialog = saveDialog();
         shown = dialog->pathField()->GetValue();
         dialog->pathField()->GetSelection(&selectedFrom, &selectedTo);
         EXPECT_EQ(dialog->GetTitle(), "Save Log");
         typeText("saved");
       }},
      {[&] { return saveDialog() && saveDialog()->pathField()->GetValue() == root + "/saved.txt"; },
       [] { pressKey(WXK_RETURN); }},
  });
  const wxString text = wxString::FromUTF8("caf\xC3\xA9\r\nsecond\nthird\n");
  const wxString written = saveTextAs(nullptr, "Save Log", root, "copy-log.txt", text);
  EXPECT_EQ(shown, root + "/copy-log.txt");
  EXPECT_EQ(shown.Mid(selectedFrom, selectedTo - selectedFrom), "copy-log");
  EXPECT_EQ(written, root + "/saved.txt");
  EXPECT_EQ(test::readFile(dir / "saved.txt"), "caf\xC3\xA9\r\nsecond\nthird\n");

  KeyScript empty({{[] { return saveDialog() != nullptr; }, [] { pressKey(WXK_RETURN); }}});
  EXPECT_EQ(saveTextAs(nullptr, "Save Log", root, "empty.txt", wxString()), root + "/empty.txt");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "empty.txt"));
  EXPECT_EQ(std::filesystem::file_size(dir / "empty.txt"), 0u);
}

// Saving over a file asks first, naming the file alone; declining keeps the dialog open, and
// accepting replaces the file whole, keeping its mode and leaving no temporary behind.
TEST(SaveTextAsTest, AsksBeforeReplacingAnExistingFile) {
  test::TempDir dir;
  const wxString root = fromFileName(dir.path());
  const std::string old = dir.writeFile("old.log", "the old contents, longer than the new");
  ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
  int questions = 0;
  KeyScript script({
      {[] { return saveDialog() != nullptr; }, [] { pressKey(WXK_RETURN); }},
      // Cancel is the default answer of the question.
      {[] { return confirmShowing(overwriteQuestion("old.log")) != nullptr; },
       [&] {
         ++questions;
         pressKey(WXK_RETURN);
       }},
      {[] { return saveDialog() != nullptr; }, [] { pressKey(WXK_RETURN); }},
      {[] { return confirmShowing(overwriteQuestion("old.log")) != nullptr; },
       [&] {
         ++questions;
         pressKey('o');
       }},
  });
  EXPECT_EQ(saveTextAs(nullptr, "Save Log", root, "old.log", "new\n"), root + "/old.log");
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(test::readFile(old), "new\n");
  struct stat st {};
  ASSERT_EQ(::stat(old.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"old.log"});
}

// A folder the user may not write to: the failure is reported with the writer's reason and
// the old file stays as it was.
TEST(SaveTextAsTest, AFailedWriteIsReportedAndKeepsTheOldFile) {
  test::TempDir dir;
  dir.openToEveryone();
  const std::string locked = dir.makeDir("locked");
  const std::string kept = dir.writeFile("locked/kept.txt", "old");
  // The file itself may be written; its folder takes no new name.
  ASSERT_EQ(::chmod(kept.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  // As root the permission bits alone stop nothing: the save runs as an ordinary user.
  const bool dropped = test::runningAsRoot();
  if (dropped) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  const wxString target = fromFileName(kept);
  const wxString failure = "Could not write \"" + target + "\" " + wxString::FromUTF8("\u2014") +
                           " " + kSaveNoTemporary + ".";
  bool reported = false;
  wxString result = "unset";
  {
    KeyScript script({
        {[] { return saveDialog() != nullptr; }, [] { pressKey(WXK_RETURN); }},
        {[] { return confirmShowing(overwriteQuestion("kept.txt")) != nullptr; },
         [] { pressKey('o'); }},
        {[&] { return confirmShowing(failure) != nullptr; },
         [&] {
           reported = true;
           pressKey(WXK_RETURN);
         }},
    });
    result = saveTextAs(nullptr, "Save Log", fromFileName(locked), "kept.txt", "new");
  }
  if (dropped) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  EXPECT_TRUE(reported);
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(test::readFile(kept), "old");
  EXPECT_EQ(namesIn(locked), std::vector<std::string>{"kept.txt"});
  ::chmod(locked.c_str(), 0755);
}

// A directory, or a name in a folder that does not exist, only beeps: the dialog stays open
// until Esc, which saves nothing.
TEST(SaveTextAsTest, AnUnusablePathKeepsTheDialogOpen) {
  test::TempDir dir;
  dir.makeDir("sub");
  const wxString root = fromFileName(dir.path());
  for (const char* name : {"sub", "missing/x.txt"}) {
    SCOPED_TRACE(name);
    int enters = 0;
    KeyScript script({
        {[] { return saveDialog() != nullptr; },
         [&] {
           EXPECT_EQ(saveDialog()->pathField()->validity(), PathValidity::Invalid);
           pressKey(WXK_RETURN);
         }},
        {[] { return saveDialog() != nullptr; },
         [&] {
           ++enters;
           pressKey(WXK_NUMPAD_ENTER);
         }},
        {[] { return saveDialog() != nullptr; }, [] { pressKey(WXK_ESCAPE); }},
    });
    EXPECT_TRUE(saveTextAs(nullptr, "Save Log", root, name, "text").empty());
    EXPECT_EQ(enters, 1);
  }
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"sub"});
}

// The editor's own file is saved over without a question.
TEST(SaveAsDialogTest, TheCurrentFileIsNotAskedAbout) {
  test::TempDir dir;
  const std::string file = dir.writeFile("edited.txt", "x");
  const wxString root = fromFileName(dir.path());
  KeyScript script({{[] { return saveDialog() != nullptr; }, [] { pressKey(WXK_RETURN); }}});
  SaveAsDialog dialog(nullptr, "Save", root, "edited.txt", fromFileName(file));
  EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  EXPECT_EQ(dialog.targetPath, fromFileName(file));
}

}  // namespace
}  // namespace tsl
