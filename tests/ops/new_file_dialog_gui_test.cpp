#include "ops/new_file_dialog.h"

#include "core/history_list.h"
#include "core/paths.h"
#include "core/text.h"
#include "support/gui_test.h"
#include "support/modal_dialog.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"
#include "ui/path_input.h"
#include "ui/window_helpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace tsl {
namespace {

using test::TempDir;
using test::waitFor;

const wxColour kNewFileColour(46, 125, 50);

void newFileType(const std::string& text) {
  wxUIActionSimulator sim;
  sim.Text(text.c_str());
  test::pumpEvents();
}

// Empties the field (which checks the empty text) and types text, whatever part of the
// proposed name the field still means to select.
void newFileRetype(PathInput* field, const std::string& text) {
  field->SetValue(wxString());
  test::pumpEvents();
  newFileType(text);
}

// Shows the dialog modally and, once its field holds the keyboard focus, runs drive as the user.
int newFileShowDriven(NewFileDialog& dialog, const std::function<void(NewFileDialog&)>& drive) {
  return test::showModalDriven<NewFileDialog>(
      dialog, [&] { return test::fieldHasFocus(dialog, dialog.pathField()); }, drive);
}

class NewFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.makeDir("base/folder");
    dir.writeFile("base/file.txt", "f");
    ::symlink("nowhere", (dir / "base/dangling").c_str());
    dir.makeDir("other");
  }

  wxString path(const char* relative) const { return fromFileName(dir / relative); }

  std::unique_ptr<NewFileDialog> make(const char* relative = "base") {
    return std::make_unique<NewFileDialog>(nullptr, kNewFileColour, path(relative));
  }

  static bool okEnabled(NewFileDialog& d) { return d.FindWindow(wxID_OK)->IsEnabled(); }

  TempDir dir;
};

// It proposes Untitled.txt with the stem selected, so typing replaces only the stem; the
// prompt names the directory; OK hands back the resolved path and records it in the history.
TEST_F(NewFileDialogTest, ProposesUntitledWithTheStemSelected) {
  auto dialog = make();
  wxString opened, selected, typed;
  bool okAtOpen = false;
  const int result = newFileShowDriven(*dialog, [&](NewFileDialog& d) {
    opened = d.pathField()->GetValue();
    waitFor([&] { return d.pathField()->GetStringSelection() == "Untitled"; },
            std::chrono::seconds(3));
    selected = d.pathField()->GetStringSelection();
    okAtOpen = okEnabled(d);
    newFileType("report");
    ASSERT_TRUE(waitFor([&] { return d.pathField()->GetValue() == "report.txt"; }));
    typed = d.pathField()->GetValue();
    test::typeKey(WXK_RETURN);
  });
  EXPECT_EQ(opened, "Untitled.txt");
  EXPECT_EQ(selected, "Untitled");
  EXPECT_TRUE(okAtOpen);
  EXPECT_EQ(dialog->prompt()->GetLabel(), "Create in " + tildePath(path("base")) + ":");
  ASSERT_EQ(result, wxID_OK);
  EXPECT_EQ(dialog->targetPath, path("base/report.txt"));
  const auto& entries = HistoryList::get(HistoryKind::NewFile).entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back(), tildePath(path("base/report.txt")));
}

// Only a path under which nothing exists, in an existing directory, is accepted; Enter on
// anything else beeps and keeps the dialog open.
TEST_F(NewFileDialogTest, AcceptsOnlyAFreeNameInAnExistingDirectory) {
  struct Case {
    const char* typed;
    PathValidity state;
  };
  const Case cases[] = {
      {"", PathValidity::Empty},
      {"folder", PathValidity::Invalid},
      {"file.txt", PathValidity::Invalid},
      {"dangling", PathValidity::Invalid},
      {"missing/x.txt", PathValidity::Invalid},
      {"folder/", PathValidity::Invalid},
      {".", PathValidity::Invalid},
      {"..", PathValidity::Invalid},
      {"folder/x.txt", PathValidity::Valid},
      {"back\\slash.txt", PathValidity::Valid},  // "\\" is an ordinary character of a name
  };
  auto dialog = make();
  int beeps = 0;
  const int result = newFileShowDriven(*dialog, [&](NewFileDialog& d) {
    for (const Case& c : cases) {
      newFileRetype(d.pathField(), c.typed);
      ASSERT_TRUE(waitFor([&] { return d.pathField()->validity() == c.state; })) << c.typed;
      EXPECT_EQ(okEnabled(d), c.state == PathValidity::Valid) << c.typed;
      if (c.state != PathValidity::Valid) {
        const std::int64_t before = refusedActionCount();
        test::typeKey(WXK_RETURN);
        beeps += refusedActionCount() == before + 1 ? 1 : 0;
        EXPECT_TRUE(d.IsModal()) << c.typed;
      }
    }
    test::typeKey(WXK_ESCAPE);
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_EQ(beeps, 8);
  EXPECT_TRUE(dialog->targetPath.empty());
  EXPECT_NE(::access((dir / "base/missing").c_str(), F_OK), 0) << "no directory is made";
  EXPECT_NE(::access((dir / "base/folder/x.txt").c_str(), F_OK), 0) << "no file is made";
}

// In a directory that holds Untitled.txt the proposal is refused at once and no other name
// is offered; a swatch then moves the name to a panel where it is free, rewriting the prompt.
TEST_F(NewFileDialogTest, ATakenProposalStaysRefusedUntilASwatchMovesIt) {
  dir.writeFile("base/Untitled.txt", "taken");
  auto dialog = make();
  dialog->setPanelSwatches(
      {{kNewFileColour, path("base")}, {wxColour(30, 90, 138), path("other")}});
  wxString opened, prompt;
  bool okAtOpen = true, okAfter = false;
  const int result = newFileShowDriven(*dialog, [&](NewFileDialog& d) {
    opened = d.pathField()->GetValue();
    okAtOpen = okEnabled(d);
    test::clickOn(d.header()->swatchButtons().at(1));
    ASSERT_TRUE(
        waitFor([&] { return d.pathField()->resolvedPath() == path("other/Untitled.txt"); }));
    okAfter = okEnabled(d);
    prompt = d.prompt()->GetLabel();
    test::typeKey(WXK_RETURN);
  });
  EXPECT_EQ(opened, "Untitled.txt");
  EXPECT_FALSE(okAtOpen);
  EXPECT_TRUE(okAfter);
  EXPECT_EQ(prompt, "Create in " + tildePath(path("other")) + ":");
  ASSERT_EQ(result, wxID_OK);
  EXPECT_EQ(dialog->targetPath, path("other/Untitled.txt"));
}

}  // namespace
}  // namespace tsl
