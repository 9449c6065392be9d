/*
 * Drives a Panel inside a frame and checks what a user would meet: navigation, the shared
 * directory history, opening files, the header and status texts, changes of presentation and, at
 * the end, the painted pixels. The PanelTest fixture empties the directory history and installs a
 * file launcher that only records its calls, since both are reached through global functions and
 * would carry over between tests. Keys go to the current view through press(), while
 * DialogRecorder answers modal dialogs that would otherwise wait for a user. Directory listings
 * and free space arrive asynchronously, so tests wait with settled(), showDirectory() or waitFor()
 * before checking the outcome.
 */
#include "panel/panel.h"

#include "core/file_entry.h"
#include "core/history_list.h"
#include "core/text.h"
#include "model/local_file_system_model.h"
#include "panel/file_opening.h"
#include "platform/volumes.h"
#include "ui/clipboard.h"
#include "ui/colours.h"
#include "ui/locator_popup.h"
#include "ui/locator_source.h"
#include "views/file_list_view.h"
#include "views/listing_view.h"
#include "views/tree_view.h"

#include "support/clipboard_text.h"
#include "support/gui_test.h"
#include "support/painted_rows.h"
#include "support/panel_frame.h"
#include "support/panel_wait.h"
#include "support/stalled_directory.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <functional>
#include <wx/weakref.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tsl {
namespace {

// Answers every modal dialog at once and keeps the text it showed.
class DialogRecorder : public wxModalDialogHook {
 public:
  // The hook is active exactly as long as the object lives, so a test declares it just before the
  // action that is expected to raise a dialog.
  DialogRecorder() { Register(); }
  ~DialogRecorder() override { Unregister(); }
  std::vector<wxString> messages;

 protected:
  // Any result other than wxID_NONE keeps the dialog off the screen and becomes the return value
  // of ShowModal(), so the code under test carries on as if OK had been pressed.
  int Enter(wxDialog* dialog) override {
    wxString text;
    // Only direct children are searched, and the texts of several labels are joined without a
    // separator. GetLabelText() returns them without mnemonic markers.
    for (wxWindow* child : dialog->GetChildren()) {
      if (auto* label = dynamic_cast<wxStaticText*>(child)) text += label->GetLabelText();
    }
    messages.push_back(text);
    return wxID_OK;
  }
  // The base class declares this pure virtual, so it needs a body, but wxWidgets does not call it
  // for a dialog that Enter() has already answered.
  void Exit(wxDialog*) override {}
};

// One call to the file launcher. FilesOpenThroughTheLauncher pins down activate: true for a text
// file, false for a music file, whose player must leave the keyboard with the panel.
struct Launch {
  wxString path;
  bool activate;
};

class PanelTest : public test::PanelFrameTest {
 protected:
  void SetUp() override {
    // The list is shared by all panels and outlives a test. Several tests compare exact entries or
    // counts, so each has to start from an empty one.
    HistoryList::get(HistoryKind::Directories).assign({});
    // The lambda captures the fixture, so it must not stay installed after the test. TearDown
    // removes it, but only once the base class has finished its own teardown.
    setFileLauncher([this](const wxString& path, bool activate) {
      launches.push_back({path, activate});
      return launcherAnswer;
    });
    PanelFrameTest::SetUp();
  }

  void TearDown() override {
    PanelFrameTest::TearDown();
    setFileLauncher(nullptr);
  }

  // Presses a key in the listing, as the user does with the focus there.
  void press(int code, bool alt = false) {
    // ProcessEvent() runs the handlers before it returns, so no real keyboard focus is needed.
    // What a handler starts, such as reading a directory, may still be running afterwards, hence
    // the wait at the end. A failed ASSERT there returns from this helper only, not from the
    // calling test.
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.SetAltDown(alt);
    // The view is looked up on each press because a change of presentation replaces it.
    wxWindow* view = panel->view()->window();
    event.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(event);
    ASSERT_TRUE(test::settled(*panel));
  }

  std::vector<Launch> launches;
  // What the recording launcher reports back. False stands for a file that no program accepts,
  // which the panel must report in a dialog.
  bool launcherAnswer = true;
};

TEST_F(PanelTest, NewPanelIsEmptyUntilWokenThenLoadsHomeOnce) {
  EXPECT_TRUE(panel->isDormant());
  EXPECT_EQ(panel->modelPath(), "");
  EXPECT_EQ(panel->chrome().headerText(), "");
  EXPECT_EQ(panel->chrome().noticeText(), "");
  ASSERT_NE(dynamic_cast<FileListView*>(panel->listingView()), nullptr);

  panel->setDormant(false);
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), wxString::FromUTF8(test::testHome()));
  // A reference to the live list, not a copy, so the later check for two entries sees what the
  // moves below have added: home first, then dir().
  const auto& history = HistoryList::get(HistoryKind::Directories).entries();
  ASSERT_EQ(history.size(), 1u);

  // A second wake-up only re-points the watcher: nothing is loaded or recorded again.
  test::showDirectory(*panel, dir());
  panel->setDormant(true);
  panel->setDormant(false);
  EXPECT_EQ(panel->modelPath(), dir());
  EXPECT_EQ(history.size(), 2u);
}

TEST_F(PanelTest, HeaderShowsThePathAndTheFreeSpace) {
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  EXPECT_EQ(panel->chrome().headerText(), dir());
  // Free space is filled in some time after the listing, so it has to be waited for rather than
  // read at once.
  ASSERT_TRUE(test::waitFor([&] {
    return panel->chrome().freeSpaceText().StartsWith("Free Space: ");
  })) << panel->chrome().freeSpaceText();
  // A failed move keeps what is shown.
  EXPECT_FALSE(test::showDirectory(*panel, dir("missing")));
  EXPECT_EQ(panel->chrome().headerText(), dir());
}

TEST_F(PanelTest, EnterEntersDirectoriesAndParentRowReturnsWithCursorOnTheDirectoryLeft) {
  tmp.makeDir("a/inner");
  tmp.makeDir("b");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));

  putCursorOn("a");
  press(WXK_RETURN);
  EXPECT_EQ(panel->modelPath(), dir("a"));
  EXPECT_EQ(panel->chrome().headerText(), dir("a"));

  putCursorOn("..");
  press(WXK_RETURN);
  EXPECT_EQ(panel->modelPath(), dir());
  // Going up puts the cursor on the directory just left, not on the first row. The same must hold
  // for goToParent() below, which returns from b.
  EXPECT_EQ(cursorName(), "a");

  putCursorOn("b");
  press(WXK_RETURN);
  panel->goToParent();  // what Backspace does
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), dir());
  EXPECT_EQ(cursorName(), "b");
}

TEST_F(PanelTest, EnterOnADirectoryLinkEntersItsTarget) {
  tmp.makeDir("real/deep");
  ASSERT_EQ(symlink((tmp / "real").c_str(), (tmp / "alias").c_str()), 0);
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  putCursorOn("alias");
  press(WXK_RETURN);
  // The path becomes that of the link's target, not dir("alias"), so going up from here would
  // start from where the directory really is.
  EXPECT_EQ(panel->modelPath(), dir("real"));
}

TEST_F(PanelTest, DirectoryThatCannotBeListedIsReportedAndNothingMoves) {
  tmp.makeDir("gone");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  // The row has to be chosen while the directory still exists. The panel is dormant, so no watcher
  // takes the row away after the removal, and Enter meets a name that is listed but gone.
  putCursorOn("gone");
  test::removeTree(tmp / "gone");
  DialogRecorder dialogs;
  press(WXK_RETURN);
  EXPECT_EQ(panel->modelPath(), dir());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], "Could not open gone\n\nNo such file or directory");
}

TEST_F(PanelTest, NamesThatAreNotUtf8AreEnteredAsTheExactDirectory) {
  // The byte E9 would begin a three-byte sequence in UTF-8 but nothing follows it, so the name
  // cannot be decoded. The panel must carry the raw byte through its paths, or it would ask the
  // system for a directory that does not exist.
  const std::string raw = tmp / "caf\xe9";
  ASSERT_EQ(mkdir(raw.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((raw + "/inside").c_str(), 0700), 0);
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  ASSERT_TRUE(panel->model()->rowCount() == 2u);
  // Row 0 is the parent row and row 1 the only directory. It is picked by index because its name
  // cannot be written as ordinary text.
  panel->listingView()->setCursorIndex(1);
  press(WXK_RETURN);
  EXPECT_EQ(toFileName(panel->modelPath()), raw);
  EXPECT_GE(panel->rowOfName("inside"), 0);
  // Only the display substitutes the byte: EF BF BD is U+FFFD, the replacement character. The
  // model's path, checked above, still converts back to the exact bytes.
  EXPECT_EQ(panel->chrome().headerText(), dir() + wxString::FromUTF8("/caf\xef\xbf\xbd"));
  panel->goToParent();
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), dir());
  EXPECT_EQ(panel->listingView()->cursorIndex(), 1);
}

TEST_F(PanelTest, BackAndForwardStepThroughTheSharedHistory) {
  for (const char* name : {"A", "B", "C", "D"}) tmp.makeDir(name);
  for (const char* name : {"A", "B", "C"}) ASSERT_TRUE(test::showDirectory(*panel, dir(name)));
  auto& history = HistoryList::get(HistoryKind::Directories);
  // Taken after A, B and C were recorded. Back and forward must leave this number as it is, or
  // stepping would rewrite the very list it walks through.
  const size_t recorded = history.entries().size();

  panel->history().back();
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), dir("B"));
  panel->history().back();
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), dir("A"));
  panel->history().back();  // the oldest entry: nothing happens
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), dir("A"));
  panel->history().forward();
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), dir("B"));
  EXPECT_EQ(history.entries().size(), recorded) << "stepping must not record";

  // Another panel records a newer place: the first back returns to it, the next goes on.
  ASSERT_TRUE(test::showDirectory(*panel, dir("C")));
  // The second panel shares the directory history, so its move to D becomes the newest entry while
  // the first panel still shows C. The first back therefore leads to D, and the next one from
  // there to C.
  auto* other = new Panel(frame, nullptr, 1);
  frame->GetSizer()->Add(other, 1, wxEXPAND);
  ASSERT_TRUE(test::showDirectory(*other, dir("D")));
  panel->history().back();
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), dir("D"));
  panel->history().back();
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), dir("C"));
}

// From another kind of source, a move to a local directory lists that directory alone (never
// the home directory on the way); one that cannot be read leaves the other source shown.
TEST_F(PanelTest, MovingFromAnotherSourceListsOnlyTheTargetDirectory) {
  tmp.makeDir("target");
  panel->switchSource(SourceKind::Ftp);
  ASSERT_EQ(panel->sourceKind(), SourceKind::Ftp);
  auto& history = HistoryList::get(HistoryKind::Directories);
  // Used here only for its list of directories read. The path it would stall on is never visited,
  // so nothing blocks.
  test::StalledDirectory reader(dir("never"));

  EXPECT_FALSE(test::showDirectory(*panel, dir("missing")));
  EXPECT_EQ(panel->sourceKind(), SourceKind::Ftp);
  EXPECT_TRUE(panel->chrome().headerText().Contains("ftp://")) << panel->chrome().headerText();

  ASSERT_TRUE(test::showDirectory(*panel, dir("target")));
  EXPECT_EQ(panel->sourceKind(), SourceKind::Local);
  EXPECT_EQ(panel->modelPath(), dir("target"));
  // The exact list matters: a switch to the local source that first loaded home would show up as
  // an extra entry. The failed attempt is listed too, because it was tried before the panel
  // decided to keep the FTP source.
  EXPECT_EQ(reader.listed(), (std::vector<wxString>{dir("missing"), dir("target")}));
  EXPECT_EQ(history.entries(), std::vector<wxString>{dir("target")});
}

// A remote placeholder names no place on this machine: no free space, no locator, nothing to
// record; going back to a local directory brings all of them back.
TEST_F(PanelTest, ARemotePlaceholderHasNoFreeSpaceLocatorOrHistory) {
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  ASSERT_TRUE(test::waitFor([&] { return !panel->chrome().freeSpaceText().empty(); }));
  auto& history = HistoryList::get(HistoryKind::Directories);
  // A copy, not a reference, so that the comparison further down can notice an entry added by
  // record() or refresh().
  const std::vector<wxString> recorded = history.entries();

  panel->switchSource(SourceKind::Network);
  EXPECT_EQ(panel->chrome().headerText(), "network://(not connected)");
  EXPECT_TRUE(test::waitFor([&] { return panel->chrome().freeSpaceText().empty(); }))
      << panel->chrome().freeSpaceText();
  EXPECT_FALSE(panel->locator().canLocate());
  EXPECT_EQ(panel->locator().makeSource(), nullptr);
  panel->history().record();
  panel->refresh();
  EXPECT_EQ(history.entries(), recorded);

  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  EXPECT_TRUE(panel->locator().canLocate());
  EXPECT_NE(panel->locator().makeSource(), nullptr);
  EXPECT_TRUE(test::waitFor([&] { return !panel->chrome().freeSpaceText().empty(); }));
}

// A move made while an earlier one is still being read wins: the earlier listing, arriving
// late, changes nothing.
TEST_F(PanelTest, AMoveWhileAnotherIsStillReadWinsOverIt) {
  tmp.makeDir("slow");
  tmp.makeDir("quick");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  // Must exist before the move starts, so that the read of slow is caught and held. That keeps the
  // panel in its loading state for as long as the test needs.
  test::StalledDirectory stalled(dir("slow"));
  // True means only that the move has begun. Until the listing arrives, loadingPath() names the
  // target while modelPath() still gives the directory shown.
  EXPECT_TRUE(panel->navigateTo(dir("slow")));
  ASSERT_TRUE(panel->isLoading());
  EXPECT_EQ(panel->loadingPath(), dir("slow"));
  EXPECT_EQ(panel->modelPath(), dir());

  ASSERT_TRUE(test::showDirectory(*panel, dir("quick")));
  // The order is the point: the held read first has to notice that it was cancelled, and only then
  // is it released. Pumping events afterwards gives its late result the chance to arrive, so the
  // checks below would catch it replacing quick.
  stalled.nudge();
  EXPECT_TRUE(test::waitFor([&] { return stalled.sawCancel(); }));
  stalled.release();
  test::pumpEvents();
  EXPECT_EQ(panel->modelPath(), dir("quick"));
  EXPECT_EQ(panel->chrome().headerText(), dir("quick"));
}

TEST_F(PanelTest, RootLoadsTheVolumeRootWithTheCursorOnTheFirstComponentBelowIt) {
  tmp.makeDir("x/y");
  ASSERT_TRUE(test::showDirectory(*panel, dir("x/y")));
  const wxString root = volumeRoot(dir());
  panel->goToRoot();
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), root);
  // Works out the first component below the root. With root "/" and "/tmp/t1/x/y" the rest is
  // "tmp/t1/x/y", which gives "tmp". With root "/mnt/disk" and "/mnt/disk/t1/x/y" the rest is
  // "/t1/x/y", so the leading slash must go first or BeforeFirst() would return an empty name.
  wxString below = dir("x/y").Mid(root.length());
  if (below.StartsWith("/")) below.Remove(0, 1);
  EXPECT_EQ(cursorName(), below.BeforeFirst('/'));
  panel->goToRoot();  // at the root nothing happens
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), root);
}

TEST_F(PanelTest, LocatorChoiceMovesTheCursorInPlaceOrLoadsAnotherDirectory) {
  tmp.makeDir("sub/deep");
  tmp.writeFile("here.txt");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  EXPECT_TRUE(panel->locator().canLocate());
  EXPECT_TRUE(panel->locator().isLocalListing());
  auto source = panel->locator().makeSource();
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->isLocal());
  EXPECT_TRUE(panel->locator().nodes().empty());

  auto& history = HistoryList::get(HistoryKind::Directories);
  const size_t recorded = history.entries().size();
  // The trailing slash is deliberate: the path still has to count as the directory already shown,
  // so that only the cursor moves and the history stays as it was.
  panel->locator().open(dir() + "/", "here.txt");
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(cursorName(), "here.txt");
  EXPECT_EQ(history.entries().size(), recorded) << "a cursor move records nothing";

  // A different directory takes the other route: it is loaded, the cursor then goes to the chosen
  // name, and exactly one history entry is added.
  panel->locator().open(dir("sub"), "deep");
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->modelPath(), dir("sub"));
  EXPECT_EQ(cursorName(), "deep");
  EXPECT_EQ(history.entries().size(), recorded + 1);

  ASSERT_TRUE(panel->setPresentation(Presentation::Tree));
  EXPECT_TRUE(panel->locator().canLocate());
  EXPECT_EQ(panel->locator().makeSource(), nullptr) << "the tree completes from its nodes";
}

TEST_F(PanelTest, FilesOpenThroughTheLauncher) {
  tmp.writeFile("notes.txt", "hello");
  tmp.writeFile("song.flac", "x");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));

  putCursorOn("notes.txt");
  press(WXK_RETURN);
  putCursorOn("song.flac");
  press(WXK_RETURN);
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].path, dir("notes.txt"));
  EXPECT_TRUE(launches[0].activate);
  EXPECT_EQ(launches[1].path, dir("song.flac"));
  EXPECT_FALSE(launches[1].activate) << "a player must not take the keyboard";

  // Nothing takes the file: the user is told.
  launcherAnswer = false;
  // Declared after the two successful launches, so the single message expected below can come only
  // from the refused one.
  DialogRecorder dialogs;
  putCursorOn("notes.txt");
  press(WXK_RETURN);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0],
            "Could not open notes.txt\n\nNothing is registered for this kind of file.");
}

TEST_F(PanelTest, FilesThatCannotOpenSayWhy) {
  ASSERT_EQ(symlink("nowhere.txt", (tmp / "dangling.txt").c_str()), 0);
  // A link to its own path. symlink() does not check its target, so both this one and the dangling
  // one can be created, and the trouble shows only when they are opened.
  ASSERT_EQ(symlink((tmp / "loop.txt").c_str(), (tmp / "loop.txt").c_str()), 0);
  tmp.writeFile("broken.zip", "PK not really");
  tmp.writeFile("secret.txt", "secret");
  // A 7z whose list of members is encrypted.
  ASSERT_EQ(std::system(("cd '" + tmp.path() +
                         "' && 7z a -bd -psecret -mhe=on hidden.7z secret.txt >/dev/null 2>&1")
                            .c_str()),
            0)
      << "7z comes from scripts/install-deps --tests";
  ASSERT_TRUE(test::showDirectory(*panel, dir()));

  DialogRecorder dialogs;
  // The order of the names fixes the index of each message: 0 is the dangling link, 1 the loop, 2
  // the damaged zip and 3 the encrypted 7z. The launcher must not be called for any of them.
  for (const char* name : {"dangling.txt", "loop.txt", "broken.zip", "hidden.7z"}) {
    putCursorOn(name);
    press(WXK_RETURN);
  }
  EXPECT_TRUE(launches.empty());
  ASSERT_EQ(dialogs.messages.size(), 4u);
  EXPECT_EQ(dialogs.messages[3],
            "Could not open hidden.7z\n\nIt is an archive whose list of contents is encrypted, "
            "and it cannot be read without its password.");
  EXPECT_EQ(dialogs.messages[0],
            "Could not open dangling.txt\n\nIt is a link to \"nowhere.txt\", which is not there.");
  EXPECT_EQ(dialogs.messages[1],
            "Could not open loop.txt\n\nIt is a link that leads round to itself, so there is "
            "nothing at the end of it to open.");
  EXPECT_EQ(dialogs.messages[2],
            "Could not open broken.zip\n\nIts name says it is an archive, but it cannot be read "
            "as one. It may be damaged or incomplete.");
}

TEST_F(PanelTest, ProgramFilesRunOnlyWithAltAndOtherwiseAreRefused) {
  const std::string script = tmp.writeFile("tool.sh", "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  putCursorOn("tool.sh");
  // Plain Enter must not hand an executable script to the launcher. With Alt it goes there like
  // any other file, so the one launch recorded must come from the second press.
  press(WXK_RETURN);
  EXPECT_TRUE(launches.empty());
  press(WXK_RETURN, /*alt=*/true);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].path, dir("tool.sh"));
}

// Enter runs only a program file (an executable regular file starting with "#!" or an ELF
// header), in the panel's folder; everything else goes to its registered program.
TEST_F(PanelTest, EnterRunsOnlyProgramFilesInThePanelsFolder) {
  struct Run {
    wxWindow* parent;
    wxString program, directory;
  };
  std::vector<Run> runs;
  // Replaces the runner so that nothing is really executed; each call leaves its parent window,
  // program and directory in runs.
  setProgramRunner([&](wxWindow* parent, const wxString& program, const wxString& directory) {
    runs.push_back({parent, program, directory});
  });
  struct Case {
    const char* name;
    const char* contents;
    mode_t mode;
    bool runs;
  };
  // The last two cases each lack one of the two conditions: unmarked.sh has the "#!" but no
  // execute permission, and notes.txt is executable but has no marker. The ELF literal is split
  // because E is a hex digit and would otherwise be read as part of the \x escape.
  const Case cases[] = {
      {"script.sh", "#!/bin/sh\nexit 0\n", 0755, true},
      {"binary",
       "\x7F"
       "ELF rest of a header",
       0700, true},
      {"unmarked.sh", "#!/bin/sh\nexit 0\n", 0644, false},
      {"notes.txt", "just words\n", 0755, false},
  };
  for (const Case& c : cases) {
    const std::string path = tmp.writeFile(c.name, c.contents);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
  }
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both records are emptied for each case, so the counts below show that a file went to exactly
    // one of the two destinations.
    runs.clear();
    launches.clear();
    putCursorOn(c.name);
    press(WXK_RETURN);
    if (c.runs) {
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].program, dir(c.name));
      EXPECT_EQ(runs[0].directory, dir());
      EXPECT_EQ(runs[0].parent, wxGetTopLevelParent(panel));
      EXPECT_TRUE(launches.empty());
    } else {
      EXPECT_TRUE(runs.empty());
      ASSERT_EQ(launches.size(), 1u);
      EXPECT_EQ(launches[0].path, dir(c.name));
    }
  }
  setProgramRunner(nullptr);
}

TEST_F(PanelTest, HeaderMenuOffersSpelledOutFormsOnlyUnderHome) {
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  wxMenu elsewhere;
  panel->chrome().fillHeaderMenu(elsewhere);
  EXPECT_EQ(elsewhere.GetMenuItemCount(), 3u);

  const std::string home = test::testHome() + "/docs & more";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_TRUE(test::showDirectory(*panel, wxString::FromUTF8(home)));
  wxMenu underHome;
  panel->chrome().fillHeaderMenu(underHome);
  // Under home a separator and two more items follow the usual three. Positions count from 0, so
  // the separator is at 3 and the first spelled-out form at 4.
  ASSERT_EQ(underHome.GetMenuItemCount(), 6u);
  EXPECT_TRUE(underHome.FindItemByPosition(3)->IsSeparator());
  // GetItemLabelText() removes mnemonic markers, so the ampersand of the folder's name survives
  // only if the menu escaped it.
  EXPECT_EQ(underHome.FindItemByPosition(1)->GetItemLabelText(), "Copy Full Path: ~/docs & more");
  EXPECT_EQ(underHome.FindItemByPosition(4)->GetItemLabelText(),
            "Copy Full Path, spelled out: " + wxString::FromUTF8(home));
}

using test::clipboardText;

TEST_F(PanelTest, AltClickOnTheHeaderCopiesThePathAndEveryClickActivates) {
  const std::string home = test::testHome() + "/work";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_TRUE(test::showDirectory(*panel, wxString::FromUTF8(home)));
  int activations = 0;
  panel->hooks().activatePanel = [&](Panel&) { ++activations; };
  struct Case {
    bool alt, ctrl;
    const char* copied;  // nullptr: the clipboard stays as it was
  };
  for (const Case& c :
       {Case{true, false, "~/work"}, Case{true, true, "work"}, Case{false, false, nullptr}}) {
    // Refilled before each click. The plain click expects "before", and without the refill it
    // would find "work" left over from the previous case.
    copyTextToClipboard("before");
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetAltDown(c.alt);
    click.SetControlDown(c.ctrl);
    click.SetEventObject(panel->chrome().headerWindow());
    panel->chrome().headerWindow()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(clipboardText(), c.copied ? c.copied : "before") << c.alt << c.ctrl;
  }
  EXPECT_EQ(activations, 3);
}

TEST_F(PanelTest, SwitchingToIconsAndBackKeepsTheSortOfTheList) {
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  auto* list = dynamic_cast<FileListView*>(panel->listingView());
  ASSERT_NE(list, nullptr);
  list->setSortKey(SortKey{2, false});
  ASSERT_TRUE(panel->setPresentation(Presentation::Icons));
  EXPECT_EQ(panel->listingView()->presentationCode(), kPresentationIcons);
  ASSERT_TRUE(panel->setPresentation(Presentation::List));
  // Fetched again because each change of presentation builds a new view; the earlier pointer
  // belongs to the list that was replaced. The sort key therefore has to be kept outside the view.
  list = dynamic_cast<FileListView*>(panel->listingView());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->sortKey(), (SortKey{2, false}));
  EXPECT_EQ(panel->modelPath(), dir());
}

TEST_F(PanelTest, TheTreeBringsItsButtonsAndStatusFieldAndNoFreeSpace) {
  tmp.makeDir("a/b");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  panel->setDormant(false);
  ASSERT_TRUE(test::waitFor([&] { return !panel->chrome().freeSpaceText().empty(); }));
  // Both controls are looked up once and checked again after each switch, so they have to survive
  // a change of presentation and merely be shown or hidden.
  wxWindow* expand = wxWindow::FindWindowByLabel("Expand All", panel);
  wxWindow* treeField = wxWindow::FindWindowByName("text", panel);
  ASSERT_NE(expand, nullptr);
  ASSERT_NE(treeField, nullptr);
  EXPECT_FALSE(expand->IsShown());
  // IsShownOnScreen() also takes the parents into account, so the field counts as hidden when only
  // the window around it is.
  EXPECT_FALSE(treeField->IsShownOnScreen());

  ASSERT_TRUE(panel->setPresentation(Presentation::Tree));
  EXPECT_EQ(panel->listingView()->presentationCode(), kPresentationTree);
  EXPECT_TRUE(expand->IsShown());
  EXPECT_TRUE(treeField->IsShownOnScreen());
  EXPECT_EQ(panel->chrome().freeSpaceText(), "") << "the tree shows no free space";
  EXPECT_FALSE(panel->chrome().headerText().empty());

  ASSERT_TRUE(panel->setPresentation(Presentation::List));
  EXPECT_FALSE(expand->IsShown());
  EXPECT_FALSE(treeField->IsShownOnScreen());
  EXPECT_EQ(panel->modelPath(), dir());
  ASSERT_TRUE(test::waitFor([&] { return !panel->chrome().freeSpaceText().empty(); }));
}

TEST_F(PanelTest, ContentPresentationsAreRefusedForNow) {
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  for (Presentation p : {Presentation::View, Presentation::PlainView, Presentation::Hex}) {
    // A refusal must leave the panel as it was, so the presentation is checked after each attempt
    // and not just once at the end.
    EXPECT_FALSE(panel->setPresentation(p));
    EXPECT_EQ(panel->presentation(), Presentation::List);
  }
}

TEST_F(PanelTest, RevealingANewEntryRelistsWithTheCursorOnIt) {
  tmp.makeDir("other");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));  // dormant: no watcher brings the change in
  tmp.writeFile("other/elsewhere.txt");
  // An entry in some other directory must not pull the panel there; the path check at the end
  // covers this. Only the second reveal, for the directory shown, moves the cursor.
  panel->revealEntry(dir("other/elsewhere.txt"));
  tmp.writeFile("made.txt");
  panel->revealEntry(dir("made.txt"));
  ASSERT_TRUE(test::waitFor([&] { return cursorName() == "made.txt"; }));
  EXPECT_EQ(panel->modelPath(), dir());
}

// A replaced view lives on, hidden, until the event that replaced it is over; a source swapped
// in the same turn frees the model it showed. Whatever still reaches it (a queued key here)
// must neither read that model nor speak for the panel.
TEST_F(PanelTest, AReplacedViewLetsGoOfTheModelAndThePanelAtOnce) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) tmp.writeFile(name);
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  int cursorCalls = 0;
  panel->hooks().cursorMoved = [&](Panel&, std::size_t) { ++cursorCalls; };
  // The weak reference becomes null when the window is destroyed, which lets the test see that the
  // view is still there after the switch and gone after the event loop has run.
  wxWeakRef<wxWindow> old(panel->view()->window());

  ASSERT_TRUE(panel->setPresentation(Presentation::Icons));
  panel->installSource(SourceKind::Local, std::make_unique<LocalFileSystemModel>());
  ASSERT_TRUE(old);
  const wxString status = panel->chrome().statusText();
  // Reset here because the switch and the new source may report cursor moves of their own; only
  // calls caused by the old view count.
  cursorCalls = 0;
  // The keys go straight to the old window. press() would not do: it targets the panel's current
  // view, and its wait could let the old one be destroyed.
  for (int code : {WXK_END, WXK_UP, WXK_HOME}) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.SetEventObject(old);
    old->GetEventHandler()->ProcessEvent(event);
  }
  EXPECT_EQ(cursorCalls, 0);
  EXPECT_EQ(panel->chrome().statusText(), status);
  test::pumpEvents();
  EXPECT_FALSE(old) << "the replaced view goes once the event is over";
}

TEST_F(PanelTest, ChangesOnDiskReachTheListing) {
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  panel->setDormant(false);
  for (int i = 0; i < 5; ++i) tmp.writeFile("new" + std::to_string(i));
  // The files are written in order, so a listing that already has the last one must have the first
  // as well, and new0 needs no wait of its own.
  ASSERT_TRUE(test::waitFor([&] { return panel->rowOfName("new4") >= 0; }));
  EXPECT_GE(panel->rowOfName("new0"), 0);
}

// A model that notes whether the panel's view still existed when it was destroyed.
class WatchedModel : public LocalFileSystemModel {
 public:
  // Both pointers refer to variables of the caller, which must outlive the model because the
  // destructor reads one and writes the other.
  WatchedModel(wxWeakRef<wxWindow>* view, bool* viewAliveAtDeath)
      : view_(view), alive_(viewAliveAtDeath) {}
  ~WatchedModel() override { *alive_ = view_->get() != nullptr; }

 private:
  wxWeakRef<wxWindow>* view_;
  bool* alive_;
};

TEST_F(PanelTest, PanelDestroysItsViewBeforeItsModel) {
  wxWeakRef<wxWindow> view;
  // Starts as true so that the test also fails if the model's destructor never runs.
  bool viewAliveAtDeath = true;
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  panel->installSource(SourceKind::Local, std::make_unique<WatchedModel>(&view, &viewAliveAtDeath));
  // Set only after the source is installed, so that it names the view the panel has then. The
  // model holds the address of the weak reference and so sees this later assignment.
  view = panel->view()->window();
  panel->Destroy();
  test::pumpEvents();
  EXPECT_FALSE(viewAliveAtDeath);
}

TEST_F(PanelTest, ControlCharactersInNamesAreShownAsSymbolsButNeverChangeTheName) {
  tmp.writeFile("two\nlines/tab\there");
  const std::string inner = tmp / "two\nlines";
  ASSERT_TRUE(test::showDirectory(*panel, wxString::FromUTF8(inner)));
  EXPECT_EQ(panel->modelPath(), wxString::FromUTF8(inner)) << "the real directory is listed";
  // The line feed appears as U+240A, written here as E2 90 8A, and the tab below as U+2409. Only
  // the header and status texts are changed; modelPath() and cursorName() keep the real
  // characters.
  EXPECT_EQ(panel->chrome().headerText(), dir() + wxString::FromUTF8("/two\xE2\x90\x8Alines"));
  putCursorOn("tab\there");
  EXPECT_EQ(panel->chrome().statusText(), wxString::FromUTF8("tab\xE2\x90\x89here"));
  EXPECT_EQ(cursorName(), "tab\there");
}

// The header draws its path through a label: a control of text direction in a folder's name
// would turn the order of what follows it around.
TEST_F(PanelTest, DirectionControlsInTheHeadersPathAreShownAsSymbols) {
  tmp.writeFile(
      "rtl-\xE2\x80\xAEtxt.exe/iso\xE2\x81\xA6"
      "a\xE2\x81\xA9/f");
  const std::string inner = tmp /
                            "rtl-\xE2\x80\xAEtxt.exe/iso\xE2\x81\xA6"
                            "a\xE2\x81\xA9";
  ASSERT_TRUE(test::showDirectory(*panel, wxString::FromUTF8(inner)));
  EXPECT_EQ(panel->modelPath(), wxString::FromUTF8(inner));
  EXPECT_EQ(panel->chrome().headerText(),
            dir() + wxString::FromUTF8("/rtl-\u2B1Atxt.exe/iso\u2B1Aa\u2B1A"));
}

// A name is shown as written: an ampersand is not taken as a keyboard mnemonic and dropped.
TEST_F(PanelTest, TheStatusLineShowsAnAmpersandInAName) {
  tmp.writeFile("R&D notes.txt");
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  putCursorOn("R&D notes.txt");
  ASSERT_EQ(panel->chrome().statusText(), "R&D notes.txt");
  bool shown = false;
  // The label may sit at any depth below the panel, so the search calls itself for each child; a
  // lambda can do that here because it is held in a named std::function. Checking the label as
  // well as statusText() shows that the ampersand reaches the control.
  std::function<void(wxWindow*)> look = [&](wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
      if (auto* text = dynamic_cast<wxStaticText*>(child);
          text && text->GetLabelText() == "R&D notes.txt")
        shown = true;
      look(child);
    }
  };
  look(panel);
  EXPECT_TRUE(shown);
}

// The panel as the screen shows it, read back from the window: the cursor row stands out from
// the list, the marked row has its mark colour and the names are drawn.
TEST_F(PanelTest, TheWindowShowsTheCursorTheMarksAndTheNames) {
  tmp.makeDir("Documents");
  tmp.writeFile("notes.txt", std::string(1234, 'x'));
  tmp.writeFile("report.pdf", std::string(70000, 'x'));
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  panel->setActive(true);
  putCursorOn("notes.txt");
  press(WXK_DOWN, true);  // Alt: the cursor moves on and leaves the selection where it was
  auto* list = dynamic_cast<FileListView*>(panel->listingView());
  ASSERT_NE(list, nullptr);
  const int markedRow = panel->rowOfName("notes.txt");
  const int cursorRow = panel->rowOfName("report.pdf");
  ASSERT_TRUE(list->isMarked(markedRow));
  ASSERT_EQ(list->cursorIndex(), cursorRow);
  ASSERT_FALSE(list->isMarked(cursorRow));

  int paints = 0;
  // Skip() passes the event on, so the list still paints itself. The counter goes up before that
  // painting happens, so the test pumps events once more before it reads the window.
  list->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
    ++paints;
    event.Skip();
  });
  list->Refresh();
  ASSERT_TRUE(test::waitFor([&] { return paints > 0; }));
  test::pumpEvents();
  wxClientDC source(frame);
  const wxSize size = frame->GetClientSize();
  wxBitmap bitmap(size);
  {
    // The inner scope ends the memory DC and so releases the bitmap, which should not be selected
    // into a DC when it is converted to an image.
    wxMemoryDC memory(bitmap);
    ASSERT_TRUE(memory.Blit(0, 0, size.x, size.y, &source, 0, 0));
  }
  const wxImage shot = bitmap.ConvertToImage();
  // The picture covers the whole client area of the frame, so the list's position is converted to
  // the frame's coordinates before its part is cut out.
  const wxPoint at = frame->ScreenToClient(list->GetScreenPosition());
  const wxImage image = shot.GetSubImage(wxRect(at, list->GetClientSize()));
  // Gives the top of a row inside the list's picture. With a header of 20 pixels, rows of 18 and
  // topRow() at 3, row 5 starts at 20 + 2 * 18 = 56.
  const auto rowTop = [&](int row) {
    return list->headerHeight() + (row - list->topRow()) * list->rowHeight();
  };
  const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  const wxColour accent = panel->identityColour();
  const wxColour cursorFill = test::bandFill(image, rowTop(cursorRow), list->rowHeight());
  // Whether the window really has the focus depends on the desktop running the test. The cursor
  // row's colour on screen tells which look was painted, and both rows are then compared with the
  // style for that look.
  const bool focusLook =
      test::sameRgb(cursorFill, list->rowStyle(cursorRow, true, accent, wxColour()).background);
  for (const int row : {cursorRow, markedRow}) {
    SCOPED_TRACE(row);
    const RowStyle style = list->rowStyle(row, focusLook, accent, wxColour());
    const wxColour fill = test::bandFill(image, rowTop(row), list->rowHeight());
    EXPECT_TRUE(test::sameRgb(fill, style.background))
        << test::css(fill) << " on the screen, the row's style fills "
        << test::css(style.background);
    const ListColumn& name = list->columns().front();
    // Skips one and a half icon widths, so that the icon's own pixels are not counted as text: for
    // an icon of 16 pixels the search starts 24 pixels into the column.
    const int left = name.x + list->iconPixels() * 3 / 2;
    EXPECT_GT(test::inkIn(image, left, rowTop(row), name.width - left, list->rowHeight(), fill,
                          style.text)
                  .pixels,
              5)
        << "the name is drawn";
  }
  // Matching the style is not enough, since the style itself could be too faint. The cursor row
  // must also differ from the list's background by a contrast of at least 3 to 1.
  EXPECT_GE(contrastRatio(cursorFill, background), 3.0)
      << test::css(cursorFill) << " on " << test::css(background);
}

}  // namespace
}  // namespace tsl
