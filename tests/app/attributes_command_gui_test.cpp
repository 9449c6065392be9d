// The attributes command driven as a user does it in the real main window: entries marked with
// Insert, F11, the dialog's boxes changed with Tab and Space, recursion with Ctrl+R, Enter; the
// resulting modes are read back with lstat, entry by entry, including what lies outside the
// selection.
#include "app/command_fixture.h"
#include "core/operation_state.h"
#include "core/preferences.h"
#include "ops/attributes_dialog.h"
#include "ops/operation_log_window.h"
#include "ops/permission_fix_dialog.h"
#include "support/key_script.h"
#include "support/obey_mode_bits.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"
#include "views/listing_view.h"

#include <wx/checkbox.h>
#include <wx/stc/stc.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tsl {
namespace attributes_gui {
namespace {

using Modes = std::map<std::string, std::uint32_t>;

// The permission bits of every entry below root, links by their own status, keyed by the path
// relative to root.
// A folder closed to its owner is opened for the reading and closed again, so that not only
// root can look inside.
Modes modesBelow(const fs::path& root) {
  Modes modes;
  std::function<void(const fs::path&)> walk = [&](const fs::path& dir) {
    struct stat own {};
    const bool opened = ::access(dir.c_str(), R_OK | X_OK) != 0 &&
                        ::lstat(dir.c_str(), &own) == 0 &&
                        ::chmod(dir.c_str(), (own.st_mode & 07777) | 0500) == 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      struct stat st {};
      if (::lstat(e.path().c_str(), &st) != 0) continue;
      modes[e.path().lexically_relative(root).string()] = st.st_mode & 07777;
      if (S_ISDIR(st.st_mode)) walk(e.path());
    }
    if (opened) ::chmod(dir.c_str(), own.st_mode & 07777);
  };
  walk(root);
  return modes;
}

struct timespec changeTimeOf(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_ctim;
}

// The attributes dialog is up and one of its controls holds the focus.
AttributesDialog* attributesDialog() { return test::focusedModal<AttributesDialog>(); }

int bitIndex(std::uint32_t mask) {
  const auto& masks = AttributesDialog::bitMasks();
  for (int i = 0; i < AttributesDialog::kBitCount; ++i) {
    if (masks[i] == mask) return i;
  }
  return -1;
}

// Tabs to the box of a bit and presses Space until it shows the wanted state.
bool setBox(AttributesDialog* dialog, std::uint32_t mask, wxCheckBoxState wanted) {
  wxCheckBox* box = dialog->bitBox(bitIndex(mask));
  for (int i = 0; i < 20 && wxWindow::FindFocus() != box; ++i) {
    const wxWindow* before = wxWindow::FindFocus();
    test::typeKey(WXK_TAB);
    test::waitFor([&] { return wxWindow::FindFocus() != before; }, std::chrono::seconds(2));
  }
  if (wxWindow::FindFocus() != box) return false;
  for (int i = 0; i < 3 && box->Get3StateValue() != wanted; ++i) {
    const wxCheckBoxState before = box->Get3StateValue();
    test::typeKey(' ');
    test::waitFor([&] { return box->Get3StateValue() != before; }, std::chrono::seconds(2));
  }
  return box->Get3StateValue() == wanted;
}

// What a box of the dialog shows for each bit, for the bits of mask.
std::map<std::uint32_t, wxCheckBoxState> boxStates(AttributesDialog* dialog) {
  std::map<std::uint32_t, wxCheckBoxState> states;
  for (int i = 0; i < AttributesDialog::kBitCount; ++i)
    states[AttributesDialog::bitMasks()[i]] = dialog->bitBox(i)->Get3StateValue();
  return states;
}

std::map<std::uint32_t, wxCheckBoxState> expectedStates(std::uint32_t reference,
                                                        std::uint32_t mixed) {
  std::map<std::uint32_t, wxCheckBoxState> states;
  for (std::uint32_t mask : AttributesDialog::bitMasks()) {
    states[mask] = (mixed & mask)       ? wxCHK_UNDETERMINED
                   : (reference & mask) ? wxCHK_CHECKED
                                        : wxCHK_UNCHECKED;
  }
  return states;
}

class AttributesCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    selectionMode = SelectionMode::Classic;
    base = fs::path(toFileName(home())) / "attributes";
    test::removeTree(base.string());
  }
  void TearDown() override {
    closeLog();
    CommandTest::TearDown();
    selectionMode = SelectionMode::System;
    test::removeTree(base.string());
  }

  // A place of its own per case, with files and folders of known modes, a link inside the
  // folder to a file outside the place and a link beside it to a folder outside.
  void makePlace() {
    const fs::path root = base / ("case" + std::to_string(++cases_));
    place = root / "place";
    outside = root / "outside";
    fs::create_directories(place / "folder/sub");
    fs::create_directories(place / "second");
    fs::create_directories(outside / "dir");
    for (const char* name :
         {"a.txt", "b.txt", "c.sh", "folder/inner.txt", "folder/sub/deep.txt", "second/other.txt"})
      std::ofstream(place / name) << name;
    std::ofstream(outside / "target.txt") << "target";
    std::ofstream(outside / "dir/kept.txt") << "kept";
    fs::create_symlink(outside / "target.txt", place / "folder/link");
    fs::create_symlink(outside / "dir", place / "dirlink");
    const std::pair<fs::path, mode_t> modes[] = {
        {place / "a.txt", 0644},
        {place / "b.txt", 0600},
        {place / "c.sh", 0755},
        {place / "folder", 0755},
        {place / "folder/inner.txt", 0640},
        {place / "folder/sub", 0700},
        {place / "folder/sub/deep.txt", 0604},
        {place / "second", 0750},
        {place / "second/other.txt", 0644},
        {outside / "target.txt", 0600},
        {outside / "dir", 0700},
        {outside / "dir/kept.txt", 0604},
    };
    for (const auto& [path, mode] : modes) ::chmod(path.c_str(), mode);
    ASSERT_TRUE(test::showDirectory(*left(), fromFileName(place.string())));
    activateLeft();
  }

  void clearMarks() {
    // With the cursor on the parent row there is nothing at all.
    const auto unmarked = [&] {
      const MarkedSet set = left()->queries().markedSet();
      return set.fromCursor || set.items.empty();
    };
    if (unmarked()) return;
    // Escape first gives up a listing still being read, and goes where the focus is.
    ASSERT_TRUE(test::waitFor([&] { return focusedIndex() == 0 && !left()->isLoading(); }));
    test::typeKey(WXK_ESCAPE);
    ASSERT_TRUE(test::waitFor([&] { return unmarked(); }));
  }

  bool idle() {
    if (OperationState::runningCount.load() != 0) return false;
    for (int i = 0; i < panels().panelCount(); ++i) {
      // A relist after the run puts back the marks it found, also ones cleared meanwhile.
      if (panels().panelAt(i)->jobs().busy() || panels().panelAt(i)->diskFollower().isRelisting())
        return false;
    }
    return true;
  }

  // F11 (or what start does), then in the dialog: act, and the dialog's answer key (Enter or
  // Escape). Waits until no operation runs any more.
  void attributes(std::function<void(AttributesDialog*)> act, int answer = WXK_RETURN,
                  std::function<void()> start = {}) {
    {
      test::KeyScript script({{[] { return attributesDialog() != nullptr; },
                               [&] {
                                 AttributesDialog* dialog = attributesDialog();
                                 act(dialog);
                                 test::typeKey(answer);
                               }}},
                             std::chrono::seconds(60));
      if (start) {
        start();
      } else {
        test::typeKey(WXK_F11);
      }
      ASSERT_TRUE(test::waitFor([&] { return script.done(); }, std::chrono::seconds(60)));
    }
    ASSERT_TRUE(test::waitFor([&] { return idle(); }, std::chrono::seconds(60)));
  }

  wxString logText() {
    OperationLogWindow* window = frame->windows().find<OperationLogWindow>();
    return window && window->textView() ? window->textView()->GetText() : wxString();
  }

  void closeLog() {
    if (frame && frame->windows().find<OperationLogWindow>()) {
      frame->windows().find<OperationLogWindow>()->Close(true);
      test::waitFor([&] { return frame->windows().find<OperationLogWindow>() == nullptr; });
    }
  }

  fs::path base, place, outside;
  int cases_ = 0;
};

// The dialog starts from the entries' own bits: one entry shows its bits, several show the
// bits they disagree on half-checked; the recursion box is offered only with a folder.
TEST_F(AttributesCommandTest, DialogShowsTheBitsOfOneEntryAndTheMixedStateOfMany) {
  open();
  makePlace();
  ::chmod((place / "a.txt").c_str(), 04640);
  struct Case {
    const char* what;
    std::vector<wxString> marked;  // empty: the cursor entry a.txt
    std::uint32_t reference, mixed;
    bool recursionOffered;
  };
  const Case cases[] = {
      {"the cursor file", {}, 04640, 0, false},
      {"three files", {"a.txt", "b.txt", "c.sh"}, 04640, (04640 ^ 0600) | (04640 ^ 0755), false},
      {"two folders", {"folder", "second"}, 0755, 0755 ^ 0750, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::showDirectory(*left(), fromFileName(place.string()));
    if (c.marked.empty()) {
      cursorOn("a.txt");
    } else {
      mark(c.marked);
    }
    std::map<std::uint32_t, wxCheckBoxState> shown;
    bool offered = !c.recursionOffered;
    attributes(
        [&](AttributesDialog* dialog) {
          shown = boxStates(dialog);
          offered = dialog->recursionBox()->IsEnabled();
        },
        WXK_ESCAPE);
    EXPECT_EQ(shown, expectedStates(c.reference, c.mixed));
    EXPECT_EQ(offered, c.recursionOffered);
    clearMarks();
  }
}

// Set, clear and leave per bit, on the cursor entry, on marked entries and recursively: every
// entry below the place, and what the links there lead to, ends with the mode of the table.
TEST_F(AttributesCommandTest, SetClearAndLeaveGiveTheseModes) {
  open();
  struct Case {
    const char* what;
    std::vector<wxString> marked;  // empty: the cursor entry a.txt
    bool recursive;
    std::vector<std::pair<std::uint32_t, wxCheckBoxState>> boxes;
    Modes changed;        // relative to the case's folder; every other entry keeps its mode
    const char* summary;  // the log window's summary when it opens, else null
  };
  const Case cases[] = {
      {"group write on the cursor file",
       {},
       false,
       {{020, wxCHK_CHECKED}},
       {{"place/a.txt", 0664}},
       nullptr},
      {"others read cleared on three files, the rest left as each has it",
       {"a.txt", "b.txt", "c.sh"},
       false,
       {{04, wxCHK_UNCHECKED}},
       {{"place/a.txt", 0640}, {"place/c.sh", 0751}},
       nullptr},
      {"set-user-id set and owner execute cleared on two files at once",
       {"a.txt", "c.sh"},
       false,
       {{04000, wxCHK_CHECKED}, {0100, wxCHK_UNCHECKED}},
       {{"place/a.txt", 04644}, {"place/c.sh", 04655}},
       nullptr},
      {"sticky on a folder without recursion touches nothing inside",
       {"folder"},
       false,
       {{01000, wxCHK_CHECKED}},
       {{"place/folder", 01755}},
       nullptr},
      {"set-group-id and group write into a folder; its link's target keeps its mode",
       {"folder"},
       true,
       {{02000, wxCHK_CHECKED}, {020, wxCHK_CHECKED}},
       {{"place/folder", 02775},
        {"place/folder/inner.txt", 02660},
        {"place/folder/sub", 02720},
        {"place/folder/sub/deep.txt", 02624}},
       nullptr},
      {"others read cleared in two folders and a link to a folder outside",
       {"folder", "dirlink", "second"},
       true,
       {{04, wxCHK_UNCHECKED}},
       {{"place/folder", 0751},
        {"place/folder/sub/deep.txt", 0600},
        {"place/second/other.txt", 0640}},
       // folder, deep.txt and other.txt change; inner.txt, sub and second have it already;
       // the marked link is counted and left alone, which the log tells.
       "Changed 3 of 7 entries; 3 already had it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makePlace();
    const fs::path root = place.parent_path();
    const Modes before = modesBelow(root);
    if (c.marked.empty()) {
      cursorOn("a.txt");
    } else {
      mark(c.marked);
    }
    bool boxesSet = true;
    attributes([&](AttributesDialog* dialog) {
      if (c.recursive) {
        test::typeKey('R', wxMOD_CONTROL);
        test::waitFor([&] { return dialog->isRecursive(); }, std::chrono::seconds(2));
      }
      for (const auto& [mask, state] : c.boxes) boxesSet = boxesSet && setBox(dialog, mask, state);
    });
    ASSERT_TRUE(boxesSet);

    Modes expected = before;
    for (const auto& [path, mode] : c.changed) expected[path] = mode;
    EXPECT_EQ(modesBelow(root), expected);
    if (c.summary) {
      ASSERT_TRUE(test::waitFor([&] { return logText().Contains(c.summary); })) << logText();
      EXPECT_TRUE(logText().Contains("dirlink")) << logText();
    } else {
      EXPECT_EQ(frame->windows().find<OperationLogWindow>(), nullptr) << logText();
    }
    closeLog();
  }
}

// OK without a change, and recursion ticked with every box left half-checked, start nothing:
// the entries' change times stay as they were.
TEST_F(AttributesCommandTest, OkWithoutAChangeStartsNothing) {
  open();
  makePlace();
  const auto untouched = [&](const fs::path& path, const struct timespec& before) {
    const struct timespec after = changeTimeOf(path);
    return after.tv_sec == before.tv_sec && after.tv_nsec == before.tv_nsec;
  };
  cursorOn("a.txt");
  const struct timespec file = changeTimeOf(place / "a.txt");
  attributes([](AttributesDialog*) {});
  EXPECT_TRUE(untouched(place / "a.txt", file));

  mark({"folder"});
  const struct timespec folder = changeTimeOf(place / "folder");
  const struct timespec inner = changeTimeOf(place / "folder/inner.txt");
  attributes([](AttributesDialog* dialog) {
    test::typeKey('R', wxMOD_CONTROL);
    test::waitFor([&] { return dialog->isRecursive(); }, std::chrono::seconds(2));
  });
  EXPECT_TRUE(untouched(place / "folder", folder));
  EXPECT_TRUE(untouched(place / "folder/inner.txt", inner));
  EXPECT_EQ(frame->windows().find<OperationLogWindow>(), nullptr);
}

// The recursion box starts ticked only after a recursive run on the same marked paths in the
// same order, on the same location.
TEST_F(AttributesCommandTest, RecursionIsRememberedForTheSameMarkedPathsOnly) {
  open();
  makePlace();
  const auto recursionOffered = [&] {
    bool ticked = false;
    attributes([&](AttributesDialog* dialog) { ticked = dialog->recursionBox()->GetValue(); },
               WXK_ESCAPE);
    return ticked;
  };
  const auto runSticky = [&](bool recursive, wxCheckBoxState sticky) {
    attributes([&](AttributesDialog* dialog) {
      if (recursive != dialog->recursionBox()->GetValue()) {
        test::typeKey('R', wxMOD_CONTROL);
        test::waitFor([&] { return dialog->isRecursive() == recursive; }, std::chrono::seconds(2));
      }
      setBox(dialog, 01000, sticky);
    });
  };
  const auto markOnly = [&](const std::vector<wxString>& names) {
    clearMarks();
    mark(names);
  };

  markOnly({"folder", "second"});
  EXPECT_FALSE(recursionOffered()) << "nothing ran yet";
  markOnly({"folder", "second"});
  runSticky(true, wxCHK_CHECKED);
  EXPECT_EQ(modesBelow(place)["folder/sub"], 01700u);
  markOnly({"folder", "second"});
  EXPECT_TRUE(recursionOffered()) << "the same two folders";

  markOnly({"folder", "second", "a.txt"});
  EXPECT_FALSE(recursionOffered()) << "a third entry";
  markOnly({"folder"});
  EXPECT_FALSE(recursionOffered()) << "one of the two";

  markOnly({"folder", "second"});
  EXPECT_TRUE(recursionOffered()) << "the two again";
  markOnly({"folder", "second"});
  runSticky(false, wxCHK_UNCHECKED);
  EXPECT_EQ(modesBelow(place)["folder"], 0755u);
  EXPECT_EQ(modesBelow(place)["folder/sub"], 01700u);
  markOnly({"folder", "second"});
  EXPECT_FALSE(recursionOffered()) << "after a run without recursion";

  markOnly({"folder", "second"});
  runSticky(true, wxCHK_CHECKED);
  markOnly({"folder", "second"});
  EXPECT_TRUE(recursionOffered()) << "a recursive run again";
  ASSERT_TRUE(test::showDirectory(*left(), fromFileName(outside.string())));
  ASSERT_TRUE(test::showDirectory(*left(), fromFileName(place.string())));
  markOnly({"folder", "second"});
  EXPECT_FALSE(recursionOffered()) << "after the panel showed another location";
}

// Shift+F11 and the other panel's menu item act on the panel beside the active one, on its
// cursor entry; the active panel's entries stay as they were.
TEST_F(AttributesCommandTest, ShiftF11AndThePanelMenuActOnTheirPanel) {
  open();
  makePlace();
  Panel* right = panels().panelAt(1);
  ASSERT_TRUE(test::showDirectory(*right, fromFileName((place / "second").string())));
  right->listingView()->setCursorIndex(right->rowOfName("other.txt"));
  panels().focusPanel(0);
  ASSERT_TRUE(test::waitFor([&] { return focusedIndex() == 0; }));
  cursorOn("a.txt");
  const Modes before = modesBelow(place);

  attributes([](AttributesDialog* dialog) { setBox(dialog, 02, wxCHK_CHECKED); }, WXK_RETURN,
             [] { test::typeKey(WXK_F11, wxMOD_SHIFT); });
  Modes expected = before;
  expected["second/other.txt"] = 0646;
  EXPECT_EQ(modesBelow(place), expected);
  // The dialog starts from the listing's facts, which the relist after the run brings up to
  // date a moment after the run is over.
  ASSERT_TRUE(test::waitFor([&] {
    const MarkedSet set = right->queries().markedSet();
    return set.items.size() == 1 && (set.items[0].posixWords[0] & 07777) == 0646;
  }));

  int item = wxID_NONE;
  for (const auto& [id, operation] : frame->menus().panelOperationItems()) {
    if (operation.layoutIndex == 1 && operation.operation == MainFrame::PanelOperation::Attributes)
      item = id;
  }
  ASSERT_NE(item, wxID_NONE);
  attributes([](AttributesDialog* dialog) { setBox(dialog, 01, wxCHK_CHECKED); }, WXK_RETURN,
             [&] {
               wxCommandEvent event(wxEVT_MENU, item);
               event.SetEventObject(frame);
               frame->ProcessWindowEvent(event);
             });
  expected["second/other.txt"] = 0647;
  EXPECT_EQ(modesBelow(place), expected);
}

// Folders that cannot be read are asked about, in words about a change: the one made readable
// is changed inside, the other is changed itself, its contents are left alone, and the summary
// says so.
TEST_F(AttributesCommandTest, UnreadableFoldersAreAskedAboutAndCounted) {
  open();
  makePlace();
  for (const char* name : {"folder/opened", "folder/locked"}) {
    fs::create_directories(place / name);
    std::ofstream(place / name / "file.txt") << name;
    ::chmod((place / name / "file.txt").c_str(), 0644);
  }
  ::chmod((place / "folder/opened").c_str(), 0);
  ::chmod((place / "folder/locked").c_str(), 0);
  const Modes before = modesBelow(place);
  cursorOn("folder");

  wxString problem;
  int asked = 0;
  const auto answerPrompt = [&] {
    auto* prompt = test::focusedModal<PermissionFixDialog>();
    problem = prompt->problemLabel()->GetLabelText();
    ++asked;
    test::typeKey(prompt->pathControl()->GetValue().Contains("opened") ? 'Y' : 'N');
  };
  {
    test::ObeyModeBits asAnyone;
    test::KeyScript script(
        {{[] { return attributesDialog() != nullptr; },
          [] {
            AttributesDialog* dialog = attributesDialog();
            test::typeKey('R', wxMOD_CONTROL);
            test::waitFor([&] { return dialog->isRecursive(); }, std::chrono::seconds(2));
            setBox(dialog, 02, wxCHK_CHECKED);
            test::typeKey(WXK_RETURN);
          }},
         {[] { return test::focusedModal<PermissionFixDialog>() != nullptr; }, answerPrompt},
         {[] { return test::focusedModal<PermissionFixDialog>() != nullptr; }, answerPrompt}},
        std::chrono::seconds(60));
    test::typeKey(WXK_F11);
    ASSERT_TRUE(test::waitFor([&] { return script.done(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(test::waitFor([&] { return idle(); }, std::chrono::seconds(60)));
  }
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(problem.Contains("while calculating what to change")) << problem;

  // The folder made readable keeps the read and search permission the answer gave it.
  Modes expected = before;
  expected["folder/opened"] = 0502;
  expected["folder/opened/file.txt"] = 0646;  // not listed while the folder was closed
  for (const char* name :
       {"folder", "folder/inner.txt", "folder/sub", "folder/sub/deep.txt", "folder/locked"}) {
    expected[name] = before.at(name) | 02;
  }
  EXPECT_EQ(modesBelow(place), expected);
  ASSERT_TRUE(test::waitFor([&] {
    return logText().Contains(
        "Changed 7 of 7 entries. 1 directory could not be read, so their contents were "
        "skipped.");
  })) << logText();
}

// While another operation runs, F11 only beeps: no dialog opens.
TEST_F(AttributesCommandTest, RefusedWhileAnotherOperationRuns) {
  open();
  makePlace();
  cursorOn("a.txt");
  int dialogs = 0;
  wxTimer guard;
  guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    for (wxWindow* window : wxTopLevelWindows) {
      if (auto* dialog = dynamic_cast<AttributesDialog*>(window); dialog && dialog->IsModal()) {
        ++dialogs;
        dialog->EndModal(wxID_CANCEL);
      }
    }
  });
  guard.Start(20);
  beginOperation("testing");
  test::typeKey(WXK_F11);
  test::pumpEvents();
  endOperation();
  EXPECT_EQ(dialogs, 0);

  // The same key opens the dialog once nothing runs.
  test::typeKey(WXK_F11);
  EXPECT_TRUE(test::waitFor([&] { return dialogs == 1; }));
}

}  // namespace
}  // namespace attributes_gui
}  // namespace tsl
