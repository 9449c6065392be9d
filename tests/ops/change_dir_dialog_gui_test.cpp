// The Change Directory dialog driven with real keys and clicks: OK follows the field's check,
// Enter accepts only an existing directory, and the volume buttons, the panels' swatches and
// the history popup each fill the field (the popup also accepts).
#include "ops/change_dir_dialog.h"

#include "core/history_list.h"
#include "core/text.h"
#include "platform/volumes.h"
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
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace tsl {
namespace {

using test::waitFor;

const wxColour kChangeDirColour(46, 125, 50);

// Shows the dialog modally and, once its field holds the keyboard focus, runs drive as the user.
int showChangeDirDriven(ChangeDirDialog& dialog, const std::function<void()>& drive) {
  return test::runModalDriven(
      dialog, [&] { return test::fieldHasFocus(dialog, dialog.pathField()); }, drive,
      [&] { return dialog.ShowModal(); });
}

void typeChangeDirText(const std::string& text) {
  if (!text.empty()) {
    wxUIActionSimulator sim;
    sim.Text(text.c_str());
  }
  test::pumpEvents();
}

class ChangeDirDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.makeDir("start/sub");
    dir.writeFile("start/file.txt", "x");
    dir.makeDir("other");
    ::setenv("TSL_CD_PLACE", (dir / "other").c_str(), 1);
    HistoryList::get(HistoryKind::ChangeDir).assign({});
  }
  void TearDown() override {
    ::unsetenv("TSL_CD_PLACE");
    HistoryList::get(HistoryKind::ChangeDir).assign({});
  }

  wxString path(const char* relative) const { return fromFileName(dir / relative); }

  std::unique_ptr<ChangeDirDialog> make(const wxString& start) {
    return std::make_unique<ChangeDirDialog>(nullptr, kChangeDirColour, start);
  }

  static bool okEnabled(ChangeDirDialog& dialog) {
    wxWindow* ok = dialog.FindWindow(wxID_OK);
    return ok && ok->IsEnabled();
  }

  test::TempDir dir;
};

// Every typed text is resolved against the folder the dialog opened with; OK is enabled
// exactly for an existing directory, Enter on anything else beeps and keeps the dialog open,
// and the resolved form is what comes back and what the history keeps.
TEST_F(ChangeDirDialogTest, OnlyAnExistingDirectoryIsAcceptedInItsResolvedForm) {
  struct Case {
    const char* typed;
    const char* accepted;  // relative to the test folder; null: refused
  } cases[] = {
      {"sub", "start/sub"},  {"  ../other  ", "other"}, {"%TSL_CD_PLACE%", "other"},
      {"file.txt", nullptr}, {"missing", nullptr},      {"", nullptr},
  };
  for (const Case& c : cases) {
    auto dialog = make(path("start"));
    bool okWhileTyped = false;
    bool stayedOpen = false;
    bool focusStayed = false;
    std::int64_t refusals = -1;
    const int result = showChangeDirDriven(*dialog, [&] {
      // The whole starting text is selected: typing replaces it.
      EXPECT_EQ(dialog->pathField()->GetStringSelection(), path("start")) << c.typed;
      test::typeKey(WXK_BACK);
      typeChangeDirText(c.typed);
      EXPECT_TRUE(waitFor([&] { return dialog->pathField()->GetValue() == c.typed; }));
      okWhileTyped = okEnabled(*dialog);
      const std::int64_t before = refusedActionCount();
      test::typeKey(WXK_RETURN);
      if (c.accepted) return;
      waitFor([&] { return refusedActionCount() > before; });
      refusals = refusedActionCount() - before;
      if (!dialog->IsModal()) return;
      stayedOpen = true;
      focusStayed = wxWindow::FindFocus() == dialog->pathField();
      test::typeKey(WXK_ESCAPE);
    });
    if (c.accepted) {
      EXPECT_TRUE(okWhileTyped) << c.typed;
      EXPECT_EQ(result, wxID_OK) << c.typed;
      EXPECT_EQ(dialog->chosenPath, path(c.accepted)) << c.typed;
      EXPECT_EQ(HistoryList::get(HistoryKind::ChangeDir).entries().back(), path(c.accepted))
          << c.typed;
    } else {
      EXPECT_FALSE(okWhileTyped) << c.typed;
      EXPECT_TRUE(stayedOpen) << c.typed;
      EXPECT_EQ(refusals, 1) << c.typed;
      EXPECT_TRUE(focusStayed) << c.typed;
      EXPECT_EQ(result, wxID_CANCEL) << c.typed;
      EXPECT_TRUE(dialog->chosenPath.empty()) << c.typed;
    }
  }
}

// A panel that stands nowhere on disk opens the dialog with an empty field; a volume button
// fills in its mount point and enables OK but leaves the answer to the user.
TEST_F(ChangeDirDialogTest, AVolumeButtonFillsTheFieldWithoutAccepting) {
  test::PointerBack pointer;
  auto dialog = make(wxString());
  const std::vector<LogicalDrive> drives = listDrives();
  ASSERT_EQ(dialog->driveButtons().size(), drives.size());
  ASSERT_FALSE(drives.empty());
  for (size_t i = 0; i < drives.size(); ++i)
    EXPECT_EQ(dialog->driveButtons()[i].second, drives[i].root);
  wxButton* root = dialog->driveButtons().front().first;
  EXPECT_EQ(root->GetLabel(), "/");

  bool emptyAtFirst = false;
  bool okAtFirst = true;
  wxString afterClick;
  bool okAfterClick = false;
  bool openAfterClick = false;
  const int result = showChangeDirDriven(*dialog, [&] {
    emptyAtFirst = dialog->pathField()->GetValue().empty();
    okAtFirst = okEnabled(*dialog);
    test::clickOn(root);
    waitFor([&] { return !dialog->pathField()->GetValue().empty(); });
    afterClick = dialog->pathField()->GetValue();
    okAfterClick = okEnabled(*dialog);
    openAfterClick = dialog->IsModal();
    // The click hands the keyboard back to the field, so Enter answers the dialog.
    if (waitFor([&] { return wxWindow::FindFocus() == dialog->pathField(); }))
      test::typeKey(WXK_RETURN);
  });
  EXPECT_TRUE(emptyAtFirst);
  EXPECT_FALSE(okAtFirst);
  EXPECT_EQ(afterClick, "/");
  EXPECT_TRUE(okAfterClick);
  EXPECT_TRUE(openAfterClick);
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(dialog->chosenPath, "/");
}

// A swatch puts that panel's folder into the field; OK then takes it.
TEST_F(ChangeDirDialogTest, ASwatchPutsThatPanelsFolderInTheField) {
  test::PointerBack pointer;
  auto dialog = make(path("start/file.txt"));
  dialog->setPanelSwatches({{wxColour(30, 90, 138), path("other")}, {kChangeDirColour, {}}});
  const std::vector<wxBitmapButton*> swatches = dialog->header()->swatchButtons();
  ASSERT_EQ(swatches.size(), 2u);
  bool okBefore = true;
  wxString afterClick;
  const int result = showChangeDirDriven(*dialog, [&] {
    okBefore = okEnabled(*dialog);
    test::clickOn(swatches[0]);
    waitFor([&] { return dialog->pathField()->GetValue() != path("start/file.txt"); });
    afterClick = dialog->pathField()->GetValue();
    test::clickOnly(dialog->FindWindow(wxID_OK));
  });
  EXPECT_FALSE(okBefore);
  EXPECT_EQ(afterClick, path("other"));
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(dialog->chosenPath, path("other"));
}

// Picking a history entry answers the dialog at once; an entry whose folder is gone only
// beeps and leaves the dialog open with the entry shown.
TEST_F(ChangeDirDialogTest, APickedHistoryEntryAcceptsAtOnceUnlessItIsGone) {
  struct Case {
    const char* entry;
    bool accepted;
  } cases[] = {{"other", true}, {"gone", false}};
  for (const Case& c : cases) {
    HistoryList::get(HistoryKind::ChangeDir).assign({path("start/sub"), path(c.entry)});
    auto dialog = make(path("start"));
    std::int64_t refusals = -1;
    wxString shown;
    const int result = showChangeDirDriven(*dialog, [&] {
      const std::int64_t before = refusedActionCount();
      // The popup opens on the newest entry. A bare X server may activate the first dialog
      // of a process a second time, which takes a popup opened in between away again.
      bool opened = false;
      for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        test::typeKey('N', wxMOD_CONTROL | wxMOD_SHIFT);
        opened =
            waitFor([&] { return dialog->pathField()->isPopupOpen(); }, std::chrono::seconds(3));
      }
      if (!opened) return;
      test::typeKey(WXK_RETURN);
      if (c.accepted) return;
      waitFor([&] { return refusedActionCount() > before; });
      refusals = refusedActionCount() - before;
      shown = dialog->pathField()->GetValue();
      if (dialog->IsModal()) test::typeKey(WXK_ESCAPE);
    });
    if (c.accepted) {
      EXPECT_EQ(result, wxID_OK) << c.entry;
      EXPECT_EQ(dialog->chosenPath, path(c.entry)) << c.entry;
    } else {
      EXPECT_EQ(refusals, 1) << c.entry;
      EXPECT_EQ(shown, path(c.entry)) << c.entry;
      EXPECT_EQ(result, wxID_CANCEL) << c.entry;
    }
  }
}

}  // namespace
}  // namespace tsl
