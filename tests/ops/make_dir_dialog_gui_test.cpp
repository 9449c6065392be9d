#include "ops/make_dir_dialog.h"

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
#include <wx/checkbox.h>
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

const wxColour kMakeDirColour(30, 90, 138);

void makeDirType(const std::string& text) {
  wxUIActionSimulator sim;
  sim.Text(text.c_str());
  test::pumpEvents();
}

// Replaces the field's whole text by typing, as the user would after selecting it all.
void makeDirRetype(PathInput* field, const std::string& text) {
  field->SelectAll();
  test::typeKey(WXK_BACK);
  makeDirType(text);
}

// Shows the dialog modally and, once its field holds the keyboard focus, runs drive as the user.
int makeDirShowDriven(MakeDirDialog& dialog, const std::function<void(MakeDirDialog&)>& drive) {
  return test::showModalDriven<MakeDirDialog>(
      dialog, [&] { return test::fieldHasFocus(dialog, dialog.pathField()); }, drive);
}

class MakeDirDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.makeDir("base/existing");
    dir.writeFile("base/file.txt", "f");
    dir.makeDir("other");
    ::symlink("nowhere", (dir / "base/dangling").c_str());
  }

  wxString path(const char* relative) const { return fromFileName(dir / relative); }

  std::unique_ptr<MakeDirDialog> make() {
    return std::make_unique<MakeDirDialog>(nullptr, kMakeDirColour, path("base"));
  }

  static bool okEnabled(MakeDirDialog& d) { return d.FindWindow(wxID_OK)->IsEnabled(); }

  TempDir dir;
};

// The field's check drives OK as the user types: empty and taken names (a folder, a file, a
// dangling link) and a path below a file are refused; missing parents are refused until the
// box allows them, and Enter on a refused path only beeps.
TEST_F(MakeDirDialogTest, OkFollowsTheCheckOfWhatIsTyped) {
  auto dialog = make();
  struct Step {
    const char* typed;
    PathValidity state;
  };
  const Step unticked[] = {
      {"existing", PathValidity::Invalid},
      {"file.txt", PathValidity::Invalid},
      {"dangling", PathValidity::Invalid},
      {"file.txt/below", PathValidity::Invalid},
      {".", PathValidity::Invalid},
      {"..", PathValidity::Invalid},
      {"new/deeper/leaf", PathValidity::Invalid},
      {"fresh", PathValidity::Valid},
  };
  bool openedEmpty = false, okAtOpen = true, enterStayed = false, beeped = false;
  const int result = makeDirShowDriven(*dialog, [&](MakeDirDialog& d) {
    openedEmpty =
        d.pathField()->GetValue().empty() && d.pathField()->validity() == PathValidity::Empty;
    okAtOpen = okEnabled(d);
    for (const Step& step : unticked) {
      makeDirRetype(d.pathField(), step.typed);
      ASSERT_TRUE(waitFor([&] { return d.pathField()->validity() == step.state; })) << step.typed;
      EXPECT_EQ(okEnabled(d), step.state == PathValidity::Valid) << step.typed;
    }
    makeDirRetype(d.pathField(), "file.txt");
    ASSERT_TRUE(waitFor([&] { return !okEnabled(d); }));
    const std::int64_t refusals = refusedActionCount();
    test::typeKey(WXK_RETURN);
    beeped = refusedActionCount() == refusals + 1;
    enterStayed = d.IsModal() && wxWindow::FindFocus() == d.pathField();
    // Ticking the box does not rescue a path below a file.
    test::clickOn(d.intermediateBox());
    ASSERT_TRUE(waitFor([&] { return d.intermediateBox()->GetValue(); }));
    makeDirRetype(d.pathField(), "file.txt/below");
    ASSERT_TRUE(waitFor([&] { return d.pathField()->validity() == PathValidity::Invalid; }));
    EXPECT_FALSE(okEnabled(d));
    test::typeKey(WXK_ESCAPE);
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_TRUE(openedEmpty);
  EXPECT_FALSE(okAtOpen) << "an empty field cannot be confirmed";
  EXPECT_TRUE(beeped);
  EXPECT_TRUE(enterStayed);
  EXPECT_TRUE(dialog->targetPath.empty()) << "a cancelled dialog hands back nothing";
}

// Ctrl+I toggles the box from inside the field without typing into it, and re-checks the
// path; Ctrl+Shift+I and Ctrl+Alt+I do not toggle; the mouse and the space bar toggle too.
// Confirming with missing parents hands back the flag, the path and the fixed mode, and puts
// the path into the make-directory history.
TEST_F(MakeDirDialogTest, TheIntermediateBoxAllowsMissingParents) {
  auto dialog = make();
  std::vector<std::pair<bool, PathValidity>> seen;
  wxString textAfterShortcuts;
  const int result = makeDirShowDriven(*dialog, [&](MakeDirDialog& d) {
    const auto note = [&] {
      test::pumpEvents();
      seen.emplace_back(d.intermediateBox()->GetValue(), d.pathField()->validity());
    };
    makeDirType("new/deeper/leaf");
    ASSERT_TRUE(waitFor([&] { return d.pathField()->validity() == PathValidity::Invalid; }));
    note();                             // unticked
    test::typeKey('I', wxMOD_CONTROL);  // ticked
    note();
    test::typeKey('I', wxMOD_CONTROL);  // unticked again
    note();
    test::typeKey('I', wxMOD_CONTROL | wxMOD_SHIFT);
    test::typeKey('I', wxMOD_CONTROL | wxMOD_ALT);
    note();  // still unticked
    textAfterShortcuts = d.pathField()->GetValue();
    test::clickOn(d.intermediateBox());  // ticked by the mouse
    ASSERT_TRUE(waitFor([&] { return d.intermediateBox()->GetValue(); }));
    note();
    d.intermediateBox()->SetFocus();
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == d.intermediateBox(); }));
    test::typeKey(WXK_SPACE);  // unticked by the space bar
    ASSERT_TRUE(waitFor([&] { return !d.intermediateBox()->GetValue(); }));
    note();
    test::typeKey('I', wxMOD_CONTROL);
    note();
    EXPECT_TRUE(okEnabled(d));
    test::clickOn(d.FindWindow(wxID_OK));
  });
  using V = PathValidity;
  const std::vector<std::pair<bool, PathValidity>> expected = {
      {false, V::Invalid}, {true, V::Caution},  {false, V::Invalid}, {false, V::Invalid},
      {true, V::Caution},  {false, V::Invalid}, {true, V::Caution},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(textAfterShortcuts, "new/deeper/leaf") << "the shortcuts type nothing";
  ASSERT_EQ(result, wxID_OK);
  EXPECT_EQ(dialog->targetPath, path("base/new/deeper/leaf"));
  EXPECT_TRUE(dialog->createIntermediate);
  EXPECT_EQ(dialog->mode, 0755);
  const auto& entries = HistoryList::get(HistoryKind::MakeDir).entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back(), tildePath(path("base/new/deeper/leaf")));
}

// A click on another panel's swatch keeps the typed name, changes only the directory and
// shows the check of the new place at once.
TEST_F(MakeDirDialogTest, ASwatchMovesTheTypedNameToThatPanelsDirectory) {
  dir.makeDir("other/taken");
  auto dialog = make();
  dialog->setPanelSwatches({{wxColour(46, 125, 50), path("other")}, {kMakeDirColour, {}}});
  wxString resolved;
  bool okAfterMove = true, okAfterBack = false;
  const int result = makeDirShowDriven(*dialog, [&](MakeDirDialog& d) {
    makeDirType("taken");
    ASSERT_TRUE(waitFor([&] { return okEnabled(d); }));
    const auto swatches = d.header()->swatchButtons();
    ASSERT_EQ(swatches.size(), 2u);
    test::clickOn(swatches[0]);
    ASSERT_TRUE(waitFor([&] { return d.pathField()->resolvedPath() == path("other/taken"); }));
    okAfterMove = okEnabled(d);
    EXPECT_EQ(d.pathField()->GetStringSelection(), "taken") << "the name part is selected";
    makeDirType("mine");
    ASSERT_TRUE(waitFor([&] { return okEnabled(d); }));
    resolved = d.pathField()->resolvedPath();
    okAfterBack = okEnabled(d);
    test::typeKey(WXK_RETURN);
  });
  EXPECT_FALSE(okAfterMove) << "the name is taken in the other panel's directory";
  EXPECT_TRUE(okAfterBack);
  EXPECT_EQ(resolved, path("other/mine"));
  ASSERT_EQ(result, wxID_OK);
  EXPECT_EQ(dialog->targetPath, path("other/mine"));
  EXPECT_FALSE(dialog->createIntermediate);
}

}  // namespace
}  // namespace tsl
