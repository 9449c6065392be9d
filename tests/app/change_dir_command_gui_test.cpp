// Change Directory driven as a user does it in the real main window: Ctrl+L, Alt+L,
// Ctrl+Shift+L or a panel menu's item opens the dialog, which is answered with typed paths,
// a volume button or another panel's swatch; the panel goes there and the focus comes back.
#include "app/command_fixture.h"
#include "core/history_list.h"
#include "ops/change_dir_dialog.h"
#include "support/key_script.h"
#include "support/obey_mode_bits.h"
#include "support/own_mounts.h"
#include "support/ui_actions.h"
#include "ui/path_input.h"
#include "ui/window_helpers.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/menu.h>

#include <linux/capability.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tsl {
namespace {

ChangeDirDialog* changeDirUp() {
  ChangeDirDialog* dialog = test::focusedModal<ChangeDirDialog>();
  return dialog && wxWindow::FindFocus() == dialog->pathField() ? dialog : nullptr;
}

// The dialog is up and its field resolves to directory.
bool changeDirResolvesTo(const wxString& directory) {
  ChangeDirDialog* dialog = changeDirUp();
  return dialog && dialog->pathField()->resolvedPath() == directory;
}

// Replaces the field's text (all of it is selected when the dialog opens) by typing.
void typeChangeDirPath(const char* text) {
  test::pressKey(WXK_BACK);
  test::typeText(text);
}

class ChangeDirCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    HistoryList::get(HistoryKind::ChangeDir).assign({});
    open();
    showIn(0, path("alpha"));
    showIn(1, path("beta"));
    activate(0);
  }

  void TearDown() override {
    CommandTest::TearDown();
    HistoryList::get(HistoryKind::ChangeDir).assign({});
  }

  static wxString path(const char* relative) { return home() + "/" + relative; }

  void showIn(int index, const wxString& directory) {
    ASSERT_TRUE(test::showDirectory(*panels().panelAt(index), directory));
  }

  // Opens the dialog with Ctrl+L and sends the active panel to ~/beta; opened is the folder
  // the dialog started from.
  void changeToBeta(wxString& opened) {
    test::KeyScript script({
        {[] { return changeDirUp() != nullptr; },
         [&] {
           opened = changeDirUp()->pathField()->resolvedPath();
           typeChangeDirPath("~/beta");
         }},
        {[] { return changeDirResolvesTo(path("beta")); }, [] { test::pressKey(WXK_RETURN); }},
    });
    press('L', wxMOD_CONTROL);
    ASSERT_TRUE(test::waitFor([&] { return script.done(); }, std::chrono::seconds(30)));
  }

  // The panel settles where it was sent and the keyboard focus is back in the active one.
  void expectShows(int index, const wxString& directory, int focused = 0) {
    Panel* panel = panels().panelAt(index);
    EXPECT_TRUE(test::waitFor([&] {
      return !panel->isLoading() && panel->modelPath() == directory;
    })) << panel->modelPath();
    EXPECT_TRUE(test::waitFor([&] { return frame->IsActive() && focusedIndex() == focused; }));
  }

  // The item "Change Directory…" of the menu of the panel at layout index.
  int changeDirItemOf(int index) {
    wxMenuBar* bar = frame->GetMenuBar();
    const PanelPlaces places = panelPlaces(panels().layout());
    for (const auto* group : {&places.first, &places.second}) {
      for (const PanelPlace& place : *group) {
        if (place.layoutIndex != index) continue;
        const int position = bar->FindMenu(place.title);
        if (position == wxNOT_FOUND) return 0;
        for (wxMenuItem* item : bar->GetMenu(position)->GetMenuItems())
          if (item->GetItemLabelText() == wxString::FromUTF8("Change Directory\u2026"))
            return item->GetId();
      }
    }
    return 0;
  }
};

// Each way in sends its own panel: Ctrl+L and Alt+L the active one, Ctrl+Shift+L the one
// beside it, a panel menu's item that menu's panel. A relative text resolves against the
// sent panel's folder, and the resolved form is what the history keeps.
TEST_F(ChangeDirCommandTest, EachKeyAndMenuItemSendsItsPanelWhereTheTypedPathLeads) {
  struct Case {
    const char* what;
    int key;
    int modifiers;
    int menuOf;  // -1: the key
    const char* typed;
    int sent;
    const char* lands;
  } cases[] = {
      {"Ctrl+L", 'L', wxMOD_CONTROL, -1, "inner", 0, "alpha/inner"},
      {"Alt+L", 'L', wxMOD_ALT, -1, "..", 0, "alpha"},
      {"Ctrl+Shift+L", 'L', wxMOD_CONTROL | wxMOD_SHIFT, -1, "../alpha", 1, "alpha"},
      {"menu of the right panel", 0, 0, 1, "~/beta", 1, "beta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::KeyScript script({
        {[] { return changeDirUp() != nullptr; }, [&] { typeChangeDirPath(c.typed); }},
        {[&] { return changeDirResolvesTo(path(c.lands)); }, [] { test::pressKey(WXK_RETURN); }},
    });
    if (c.menuOf >= 0) {
      const int id = changeDirItemOf(c.menuOf);
      ASSERT_NE(id, 0);
      wxQueueEvent(frame, new wxCommandEvent(wxEVT_MENU, id));
    } else {
      press(c.key, c.modifiers);
    }
    ASSERT_TRUE(test::waitFor([&] { return script.done(); }, std::chrono::seconds(30)));
    expectShows(c.sent, path(c.lands));
    // The history keeps the resolved folder (the home directory written as "~").
    EXPECT_EQ(HistoryList::get(HistoryKind::ChangeDir).entries().back(), wxString("~/") + c.lands);
  }
}

// A volume button and another panel's swatch each fill the field; Enter then takes the panel
// there.
TEST_F(ChangeDirCommandTest, AMountPointButtonOrAnotherPanelsSwatchLeadsThere) {
  test::PointerBack pointer;
  const std::string point = toFileName(path("mounted"));
  fs::create_directories(point);
  fs::create_directories(toFileName(path("volume")));
  std::ofstream(toFileName(path("volume/on-the-volume.txt"))) << "x";
  const auto mount = test::shownMount(point, toFileName(path("volume")));
  const bool mounted = mount->mounted();
  // Root in its own mount namespace may mount; the root folder is the fallback elsewhere.
  if (test::kOwnMounts && !mounted) GTEST_SKIP() << test::kNeedsAShownMount;

  // Another panel's folder first.
  test::KeyScript bySwatch({
      {[] { return changeDirUp() != nullptr; },
       [] { test::clickOn(changeDirUp()->header()->swatchButtons().at(1)); }},
      {[] { return changeDirResolvesTo(path("beta")); }, [] { test::pressKey(WXK_RETURN); }},
  });
  press('L', wxMOD_CONTROL);
  ASSERT_TRUE(test::waitFor([&] { return bySwatch.done(); }, std::chrono::seconds(30)));
  expectShows(0, path("beta"));

  // Then a mount point: the root always, one of the test's own where it may mount.
  const wxString target = mounted ? fromFileName(point) : wxString("/");
  test::KeyScript byButton({
      {[] { return changeDirUp() != nullptr; },
       [&] {
         for (const auto& [button, root] : changeDirUp()->driveButtons())
           if (root == target) test::clickOn(button);
       }},
      {[&] { return changeDirResolvesTo(target); }, [] { test::pressKey(WXK_RETURN); }},
  });
  press('L', wxMOD_CONTROL);
  ASSERT_TRUE(test::waitFor([&] { return byButton.done(); }, std::chrono::seconds(30)));
  expectShows(0, target);
  if (mounted) {
    EXPECT_GE(panels().panelAt(0)->rowOfName("on-the-volume.txt"), 0);
  }
}

// An archive panel starts from the folder that holds the archive, and the chosen folder
// leaves the archive for a local listing.
TEST_F(ChangeDirCommandTest, AnArchiveStartsFromItsFolderAndIsLeftForALocalListing) {
  const fs::path pack = fs::path(toFileName(home())) / "pack";
  fs::create_directories(pack / "docs");
  std::ofstream(pack / "docs" / "readme.txt") << "read me";
  const std::string zip =
      "cd '" + pack.string() + "' && zip -qr ../alpha/data.zip docs >/dev/null 2>&1";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  Panel* left = panels().panelAt(0);
  left->refresh();
  ASSERT_TRUE(
      test::waitFor([&] { return !left->isLoading() && left->rowOfName("data.zip") >= 0; }));
  left->listingView()->setCursorIndex(left->rowOfName("data.zip"));
  press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] {
    return !left->isLoading() && !left->archives().isOpening() &&
           left->sourceKind() == SourceKind::Archive;
  }));
  wxString opened;
  ASSERT_NO_FATAL_FAILURE(changeToBeta(opened));
  EXPECT_EQ(opened, path("alpha"));
  expectShows(0, path("beta"));
  EXPECT_EQ(left->sourceKind(), SourceKind::Local);
}

// In the tree the dialog starts from the folder under the tree's cursor, and the chosen folder
// becomes where the tree's cursor is.
TEST_F(ChangeDirCommandTest, TheTreeStartsUnderItsCursorAndMovesItsCursorThere) {
  Panel* left = panels().panelAt(0);
  ASSERT_TRUE(left->setPresentation(Presentation::Tree));
  ASSERT_TRUE(test::waitFor([&] { return !left->queries().focusedDirectory().empty(); }));
  activate(0);
  const wxString start = left->queries().focusedDirectory();
  wxString opened;
  ASSERT_NO_FATAL_FAILURE(changeToBeta(opened));
  EXPECT_EQ(opened, start);
  EXPECT_TRUE(test::waitFor([&] { return left->queries().focusedDirectory() == path("beta"); }))
      << left->queries().focusedDirectory();
  EXPECT_EQ(left->presentation(), Presentation::Tree);
  EXPECT_TRUE(test::waitFor([&] { return frame->IsActive() && focusedIndex() == 0; }));
}

// What cannot be gone to is refused: a path that is no directory only beeps in the dialog;
// cancelling leaves the panel as it was; a folder that cannot be listed is reported and the
// panel stays; without a panel there is no dialog at all.
TEST_F(ChangeDirCommandTest, WhatCannotBeGoneToIsRefusedAndThePanelStays) {
  std::int64_t before = 0;
  test::KeyScript cancelled({
      {[] { return changeDirUp() != nullptr; }, [] { typeChangeDirPath("note-missing"); }},
      {[] { return changeDirUp() != nullptr; },
       [&] {
         before = refusedActionCount();
         test::pressKey(WXK_RETURN);
       }},
      // Enter only beeps: the dialog stays with the focus in its field.
      {[&] { return changeDirUp() != nullptr && refusedActionCount() == before + 1; },
       [] { test::pressKey(WXK_ESCAPE); }},
  });
  press('L', wxMOD_CONTROL);
  ASSERT_TRUE(test::waitFor([&] { return cancelled.done(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(test::waitFor([&] { return test::focusedModal<ChangeDirDialog>() == nullptr; }));
  expectShows(0, path("alpha"));

  // A folder the field accepts but that cannot be listed is reported, and the panel stays.
  // The test runs as root, which reads every folder: the capabilities that allow it are
  // lowered for the window's thread and so for the listing's thread it starts.
  const std::string sealed = toFileName(path("sealed"));
  fs::create_directories(sealed);
  ::chmod(sealed.c_str(), 0);
  {
    test::ObeyModeBits lowered;
    MessageCatcher catcher;
    test::KeyScript unreadable({
        {[] { return changeDirUp() != nullptr; }, [] { typeChangeDirPath("~/sealed"); }},
        {[] {
           ChangeDirDialog* dialog = changeDirUp();
           return dialog && dialog->pathField()->resolvedPath() == path("sealed") &&
                  dialog->FindWindow(wxID_OK)->IsEnabled();
         },
         [] { test::pressKey(WXK_RETURN); }},
    });
    press('L', wxMOD_CONTROL);
    ASSERT_TRUE(test::waitFor([&] { return unreadable.done(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::waitFor([&] { return catcher.count == 1; }));
    EXPECT_TRUE(catcher.text.Contains("Could not open " + path("sealed"))) << catcher.text;
    EXPECT_TRUE(catcher.text.Contains("Permission denied")) << catcher.text;
    expectShows(0, path("alpha"));
  }
  ::chmod(sealed.c_str(), 0755);

  // No panel to send: a beep and no dialog (one opened in error is closed by the guard's
  // time-out, and the test fails on it).
  test::KeyScript guard({}, std::chrono::seconds(5));
  before = refusedActionCount();
  frame->fileCommands().changeDirectory(nullptr);
  EXPECT_EQ(refusedActionCount(), before + 1);
}

}  // namespace
}  // namespace tsl
