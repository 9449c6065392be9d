/*
 * Drives the copy and move dialog with simulated keys and clicks, then checks what it shows and
 * what it leaves in its public fields. Small helpers build marked items by hand, and the fixture
 * writes a matching file tree into a temporary directory. The fixture's make turns a set and an
 * Opened into a dialog, and showDriven runs it modally while a lambda plays the user. Results such
 * as target and collisionPolicy are read after that call returns, while the test still owns the
 * dialog. Simulated keys go to whichever window has the focus, so focus has to be settled before
 * keys are pressed.
 */
#include "ops/copy_dialog.h"

#include "core/format_size.h"
#include "core/text.h"
#include "support/gui_test.h"
#include "support/ui_actions.h"
#include "support/modal_dialog.h"
#include "support/temp_dir.h"
#include "ui/path_input.h"
#include "ui/window_helpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textentry.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace tsl {
namespace {

using test::TempDir;
using test::waitFor;

// Doubles as the colour of the swatch without a directory in the swatch test.
const wxColour kHeaderColour(30, 90, 138);

// Takes the size on trust and never looks at the disk, so callers pass the byte count that SetUp
// writes. Setting sizeKnown lets the dialog use the number without measuring the file.
MarkedItem fileItem(const wxString& path, std::uint64_t size) {
  MarkedItem item;
  item.path = path;
  item.name = path.AfterLast('/');
  item.size = size;
  item.sizeKnown = true;
  return item;
}

// Sets neither a size nor sizeKnown, which is what makes the dialog count the tree itself. An
// empty path gives an empty name too, and the totals test uses that for an item that cannot be
// counted.
MarkedItem directoryItem(const wxString& path) {
  MarkedItem item;
  item.path = path;
  item.name = path.AfterLast('/');
  item.isDirectory = true;
  return item;
}

// The link must exist on disk before this runs, because its size is read here. toDirectory
// describes what the link points to, not the link itself.
MarkedItem linkItem(const wxString& path, bool toDirectory) {
  MarkedItem item;
  item.path = path;
  item.name = path.AfterLast('/');
  item.isLink = true;
  item.isDirectory = toDirectory;
  struct stat st {};
  // lstat reads the link and not its target, so the size is the length of the link text: 10 for a
  // link holding "report.txt". If the call fails, the size keeps its default.
  if (::lstat(toFileName(path).c_str(), &st) == 0) item.size = st.st_size;
  item.sizeKnown = !toDirectory;
  return item;
}

// Takes the vector by value and moves it in, so a braced list at the call site is enough. The
// other fields of the set keep their defaults.
MarkedSet setOf(std::vector<MarkedItem> items) {
  MarkedSet set;
  set.items = std::move(items);
  return set;
}

// Pumps events before returning, so the key's handlers have had a chance to run when the caller
// reads the dialog. Anything the dialog finishes later still needs waitFor.
void press(int code, int modifiers = wxMOD_NONE) {
  wxUIActionSimulator sim;
  sim.Char(code, modifiers);
  test::pumpEvents();
}

// Inserts at the cursor and replaces a selection, as real typing does. Use retype when the old
// text must go whatever is selected.
void type(const std::string& text) {
  wxUIActionSimulator sim;
  sim.Text(text.c_str());
  test::pumpEvents();
}

// Replaces the focused field's whole text by typing, as the user would after selecting it all.
void retype(const std::string& text) {
  // A focus that is no text field is skipped here without an error, yet the keys below are still
  // sent to it. Callers therefore need the path field focused first.
  if (auto* field = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus())) field->SelectAll();
  // Backspace clears the selection by itself, which is what lets retype("") leave an empty field:
  // typing no characters would replace nothing.
  press(WXK_BACK);
  type(text);
}

// Holds the constructor arguments a test may want to vary. An empty subject, destination or base
// means "use the fixture's default", which make fills in.
struct Opened {
  wxString subject;
  wxString destination;
  wxString base;
  bool move = false;
  bool mayHoldDirectories = true;
  bool allowNewName = true;
};

// This and the two helpers below change one flag each and leave the strings empty, so make still
// supplies the usual directories.
Opened withNewName(bool allow) {
  Opened o;
  o.allowNewName = allow;
  return o;
}

Opened asMove() {
  Opened o;
  o.move = true;
  return o;
}

Opened withoutDirectories() {
  Opened o;
  o.mayHoldDirectories = false;
  return o;
}

// Shows the dialog modally and, once it holds the keyboard focus, runs drive as the user.
int showDriven(CopyDialog& dialog, const std::function<void(CopyDialog&)>& drive) {
  // The focus condition comes first because keys sent before the dialog has the focus would land
  // in some other window.
  return test::showModalDriven<CopyDialog>(
      dialog, [&] { return test::dialogHasFocus(dialog); }, drive);
}

class CopyDialogTest : public ::testing::Test {
 protected:
  // The sizes are relied on further down. photos holds 20000 + 10000 = 30000 bytes in two files
  // and one subdirectory, and with report.txt and notes.md the whole selection comes to 31200.
  void SetUp() override {
    dir.writeFile("src/report.txt", std::string(1000, 'r'));
    dir.writeFile("src/notes.md", std::string(200, 'n'));
    dir.writeFile("src/photos/a.jpg", std::string(20000, 'a'));
    dir.writeFile("src/photos/sub/b.jpg", std::string(10000, 'b'));
    dir.writeFile("out/keep.txt", "k");
    dir.writeFile("other/x", "x");
  }

  // Returns an absolute path, so expectations can be compared directly with the dialog's resolved
  // target.
  wxString path(const char* relative) const { return fromFileName(dir / relative); }

  // Opened is taken by value because the gaps are filled in on the copy. Since empty means
  // default, a test cannot hand the dialog an empty destination through here.
  std::unique_ptr<CopyDialog> make(const MarkedSet& items, Opened o = {}) {
    if (o.destination.empty()) o.destination = path("out");
    // The base differs from the destination on purpose: relative text typed into the field is
    // resolved against src, while the field opens on out.
    if (o.base.empty()) o.base = path("src");
    if (o.subject.empty()) o.subject = itemsTitle(items.paths());
    return std::make_unique<CopyDialog>(nullptr, kHeaderColour, o.move, items, o.subject,
                                        o.destination, o.base, o.mayHoldDirectories,
                                        o.allowNewName);
  }

  static wxString selectedText(const CopyDialog& dialog) {
    return dialog.pathField()->GetStringSelection();
  }

  TempDir dir;
};

// Needs no dialog, so it stands outside the fixture. A single item gives its last path component
// even with a trailing slash, and zero takes the plural.
TEST(ItemsTitleTest, NamesTheOnlyItemElseCountsThem) {
  EXPECT_EQ(itemsTitle(1, "/data/report.txt"), "report.txt");
  EXPECT_EQ(itemsTitle(1, "/data/photos/"), "photos");
  EXPECT_EQ(itemsTitle(0, ""), "0 Items");
  EXPECT_EQ(itemsTitle(std::vector<wxString>{}), "0 Items");
  EXPECT_EQ(itemsTitle(std::vector<wxString>{"/a", "/b"}), "2 Items");
  // Fixes the separators first, so that the grouped "12,345" does not depend on the machine's
  // locale.
  setLocaleSeparators(',', '.');
  EXPECT_EQ(CopyDialog::subjectText(12345, "/a"), "12,345 Items");
}

// What the field opens with and what a confirmed path means: the single item's new name, or
// a directory to copy into.
TEST_F(CopyDialogTest, OpensOnTheItemsNameAndTellsANewNameFromATargetDirectory) {
  // Makes the directory case open on a path that already exists as a directory. It must still
  // count as the item's new name and not as a folder to copy into.
  dir.makeDir("out/photos");
  struct Case {
    const char* what;
    std::vector<MarkedItem> items;
    bool allowNewName;
    const char* typed;  // null: confirm the text the dialog opened with
    wxString opened;
    wxString selected;
    wxString target;
    bool newName;
  };
  const wxString out = path("out");
  // The typed paths show the base at work: "../other" from src reaches the existing directory
  // other, so it is a target directory, while "renamed.txt" becomes src/renamed.txt, which does
  // not exist and so is a new name.
  const Case cases[] = {
      {"a file opens on its name without extension",
       {fileItem(path("src/report.txt"), 1000)},
       true,
       nullptr,
       out + "/report.txt",
       "report",
       out + "/report.txt",
       true},
      {"a directory opens on its whole name; the same name in the target is the item",
       {directoryItem(path("src/photos"))},
       true,
       nullptr,
       out + "/photos",
       "photos",
       out + "/photos",
       true},
      {"a file sent into a directory",
       {fileItem(path("src/report.txt"), 1000)},
       true,
       "../other",
       out + "/report.txt",
       "report",
       path("other"),
       false},
      {"a file given a new name relative to the base",
       {fileItem(path("src/report.txt"), 1000)},
       true,
       "renamed.txt",
       out + "/report.txt",
       "report",
       path("src/renamed.txt"),
       true},
      {"several items open on the destination",
       {fileItem(path("src/report.txt"), 1000), fileItem(path("src/notes.md"), 200)},
       true,
       nullptr,
       out,
       out,
       out,
       false},
      {"without new names (an archive) nothing names the item",
       {fileItem(path("src/report.txt"), 1000)},
       false,
       nullptr,
       out,
       out,
       out,
       false},
  };
  for (const Case& c : cases) {
    auto dialog = make(setOf(c.items), withNewName(c.allowNewName));
    wxString opened, selected;
    const int result = showDriven(*dialog, [&](CopyDialog& d) {
      opened = d.pathField()->GetValue();
      // The selection may settle only after the focus arrives. The wait's result is ignored and
      // the text is read again below, so a failure reports what was really selected.
      waitFor([&] { return selectedText(d) == c.selected; }, std::chrono::seconds(3));
      selected = selectedText(d);
      if (c.typed) retype(c.typed);
      press(WXK_RETURN);
    });
    EXPECT_EQ(result, wxID_OK) << c.what;
    EXPECT_EQ(opened, c.opened) << c.what;
    EXPECT_EQ(selected, c.selected) << c.what;
    // The dialog object outlives its modal run because the unique_ptr holds it, so its results can
    // be read here.
    EXPECT_EQ(dialog->target, c.target) << c.what;
    EXPECT_EQ(dialog->targetIsNewName, c.newName) << c.what;
  }
}

// The field's check decides the colour and OK: an empty or unusable path disables OK and
// Enter only beeps; a path that replaces something is amber and still confirms.
TEST_F(CopyDialogTest, OkFollowsTheCheckAndIsRefusedWithABeepOtherwise) {
  auto dialog = make(setOf({fileItem(path("src/report.txt"), 1000)}));
  // Taken before anything is typed, as the reference for the state that has no warning colour.
  const wxColour normal = dialog->pathField()->GetForegroundColour();
  struct Step {
    std::string typed;
    PathValidity state;
    bool confirms;
  };
  const std::string out = dir / "out";
  // The confirming step has to come last: the loop stops there with the field still holding
  // keep.txt, and the Enter after the loop accepts it. The missing path is invalid because its
  // parent directories do not exist either.
  const Step steps[] = {
      {"", PathValidity::Empty, false},
      {dir / "missing/deeper/name", PathValidity::Invalid, false},
      {out + "/keep.txt", PathValidity::Caution, true},
  };
  int result = showDriven(*dialog, [&](CopyDialog& d) {
    wxWindow* ok = d.FindWindow(wxID_OK);
    for (const Step& step : steps) {
      retype(step.typed);
      // Waits for the expected state before looking at OK and the colour, as the check may finish
      // after the last key.
      ASSERT_TRUE(waitFor([&] { return d.pathField()->validity() == step.state; })) << step.typed;
      EXPECT_EQ(ok->IsEnabled(), step.confirms) << step.typed;
      const wxColour colour = d.pathField()->GetForegroundColour();
      const wxColour expected = step.state == PathValidity::Invalid   ? wxColour(192, 0, 0)
                                : step.state == PathValidity::Caution ? wxColour(192, 144, 0)
                                                                      : normal;
      EXPECT_EQ(colour, expected) << step.typed;
      if (step.confirms) break;
      // The counter is compared with its value just before the key, so refusals from earlier steps
      // do not matter.
      const auto refusals = refusedActionCount();
      press(WXK_RETURN);
      EXPECT_EQ(refusedActionCount(), refusals + 1) << "Enter beeps on " << step.typed;
      EXPECT_TRUE(d.IsModal());
      EXPECT_EQ(wxWindow::FindFocus(), d.pathField());
    }
    press(WXK_RETURN);
  });
  EXPECT_EQ(result, wxID_OK) << "Enter confirms a path that replaces a file";
  EXPECT_EQ(dialog->target, path("out/keep.txt"));
  EXPECT_TRUE(dialog->targetIsNewName);

  // A fresh dialog is needed because the first one has already ended with OK.
  dialog = make(setOf({fileItem(path("src/report.txt"), 1000)}));
  result = showDriven(*dialog, [](CopyDialog&) {
    type("xyz");
    press(WXK_ESCAPE);
  });
  EXPECT_EQ(result, wxID_CANCEL) << "Esc in the field cancels with text typed";
}

// Each collision answer and option box reaches the results; Ctrl+F flips "follow links" from
// the path field, Ctrl with another modifier does not, and a move has neither box.
TEST_F(CopyDialogTest, CollisionChoicesAndOptionBoxesReachTheResults) {
  ::symlink("report.txt", (dir / "src/report.lnk").c_str());
  // A file and a link together make both option boxes appear in a copy: the second dialog below
  // uses each of them.
  const MarkedSet items =
      setOf({fileItem(path("src/notes.md"), 200), linkItem(path("src/report.lnk"), false)});
  // Policy 0 is never clicked, so this round also proves that it is the preselected answer. The
  // others are clicked until their radio button reports itself set.
  for (int policy = 0; policy < 4; ++policy) {
    auto dialog = make(items);
    const int result = showDriven(*dialog, [&](CopyDialog& d) {
      // On a busy machine the buttons can still move down a line after the dialog took the
      // focus, and a click aimed before that lands above the button: click until it has taken.
      for (int click = 0; policy != 0 && click < 5 && !d.policyButton(policy)->GetValue();
           ++click) {
        test::clickOn(d.policyButton(policy));
        waitFor([&] { return d.policyButton(policy)->GetValue(); }, std::chrono::seconds(2));
      }
      // A click on a radio button can take the focus, so it is put back in the path field before
      // Enter is pressed.
      d.pathField()->SetFocus();
      waitFor([&] { return wxWindow::FindFocus() == d.pathField(); });
      press(WXK_RETURN);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog->collisionPolicy, policy);
    EXPECT_TRUE(dialog->preserveHardLinks);
    EXPECT_FALSE(dialog->followLinks);
  }

  auto dialog = make(items);
  EXPECT_EQ(dialog->policyButton(1)->GetLabel(), "&Skip the copy");
  // Starts as true so that the later EXPECT_FALSE passes only if the lambda really ran and read
  // the box.
  bool afterShiftAlt = true;
  int result = showDriven(*dialog, [&](CopyDialog& d) {
    test::clickOn(d.hardLinksBox());
    waitFor([&] { return !d.hardLinksBox()->GetValue(); });
    d.pathField()->SetFocus();
    waitFor([&] { return wxWindow::FindFocus() == d.pathField(); });
    press('F', wxMOD_CONTROL | wxMOD_SHIFT);
    press('F', wxMOD_CONTROL | wxMOD_ALT);
    afterShiftAlt = d.followLinksBox()->GetValue();
    press('F', wxMOD_CONTROL);
    waitFor([&] { return d.followLinksBox()->GetValue(); });
    press(WXK_RETURN);
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_FALSE(afterShiftAlt) << "Ctrl+Shift+F and Ctrl+Alt+F are not the toggle";
  EXPECT_FALSE(dialog->preserveHardLinks);
  EXPECT_TRUE(dialog->followLinks);

  // The same items as before, so the missing boxes come from the move alone.
  dialog = make(items, asMove());
  EXPECT_EQ(dialog->followLinksBox(), nullptr);
  EXPECT_EQ(dialog->hardLinksBox(), nullptr);
  EXPECT_EQ(dialog->policyButton(1)->GetLabel(), "&Skip the move");
  std::int64_t beeps = 0;
  result = showDriven(*dialog, [&](CopyDialog&) {
    const auto before = refusedActionCount();
    press('F', wxMOD_CONTROL);
    beeps = refusedActionCount() - before;
    press(WXK_RETURN);
  });
  EXPECT_EQ(beeps, 1) << "Ctrl+F in a move beeps";
  EXPECT_TRUE(dialog->preserveHardLinks) << "not offered: kept";
  EXPECT_FALSE(dialog->followLinks);

  // One plain file cannot share its data with another item in the set, so there is no hard link to
  // keep.
  dialog = make(setOf({fileItem(path("src/notes.md"), 200)}), withoutDirectories());
  EXPECT_EQ(dialog->hardLinksBox(), nullptr) << "a single file offers no hard links";
}

// A swatch click puts that panel's directory into the field, keeping a typed new name, and
// OK follows at once; a panel without a directory gives a disabled swatch.
TEST_F(CopyDialogTest, ASwatchPutsItsDirectoryIntoTheField) {
  struct Case {
    std::vector<MarkedItem> items;
    const char* typed;
    wxString expected;
  };
  // Two items have no single name to keep, so the swatch's directory replaces the text whole. One
  // item opens on out/report.txt, and only the directory part changes, giving other/report.txt.
  const Case cases[] = {
      {{fileItem(path("src/report.txt"), 1000), fileItem(path("src/notes.md"), 200)},
       "/nowhere/at/all",
       path("other")},
      {{fileItem(path("src/report.txt"), 1000)}, nullptr, path("other") + "/report.txt"},
  };
  for (const Case& c : cases) {
    auto dialog = make(setOf(c.items));
    dialog->setPanelSwatches({{wxColour(46, 125, 50), path("other")}, {kHeaderColour, {}}});
    // Each flag starts at a value that one of the checks below would reject, so a lambda that
    // never ran cannot pass unnoticed.
    bool okBefore = true, okAfter = false, secondEnabled = true;
    const int result = showDriven(*dialog, [&](CopyDialog& d) {
      if (c.typed) retype(c.typed);
      // OK is off after typing /nowhere/at/all and on with the opening text, which is why the
      // check below compares with c.typed being null.
      okBefore = d.FindWindow(wxID_OK)->IsEnabled();
      const auto swatches = d.header()->swatchButtons();
      ASSERT_EQ(swatches.size(), 2u);
      secondEnabled = swatches[1]->IsEnabled();
      test::clickOn(swatches[0]);
      waitFor([&] { return d.pathField()->resolvedPath() == c.expected; });
      okAfter = d.FindWindow(wxID_OK)->IsEnabled();
      press(WXK_RETURN);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog->target, c.expected);
    EXPECT_EQ(okBefore, c.typed == nullptr);
    EXPECT_TRUE(okAfter);
    EXPECT_FALSE(secondEnabled) << "a panel without a directory";
  }
}

// The directory without totals is counted while the dialog is open; the summary shows the
// count growing into the total, and the totals travel out with OK.
TEST_F(CopyDialogTest, ShowsAndReturnsTheMeasuredTotals) {
  setLocaleSeparators(',', '.');
  const MarkedSet items =
      setOf({fileItem(path("src/report.txt"), 1000), directoryItem(path("src/photos")),
             fileItem(path("src/notes.md"), 200)});
  auto dialog = make(items);
  EXPECT_EQ(dialog->header()->subtitleLabel()->GetLabelText(), "3 Items");
  // 31200 bytes in all; the text goes through the dialog's own formatter, so the test does not fix
  // the unit or rounding.
  const wxString total = formatByteSize(1000 + 200 + 30000);
  wxString summary, freeSpace, freeSpaceEmpty;
  const int result = showDriven(*dialog, [&](CopyDialog& d) {
    waitFor([&] { return !d.counting(); });
    summary = d.summaryLine()->GetLabelText();
    freeSpace = d.freeSpaceLine()->GetLabelText();
    // An empty field names no place to measure, so the line goes blank. A valid path is typed
    // again afterwards, because OK refuses an empty one.
    retype("");
    freeSpaceEmpty = d.freeSpaceLine()->GetLabelText();
    retype(dir / "out");
    press(WXK_RETURN);
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(summary, "Copy 3 items (" + total + ") to:");
  EXPECT_TRUE(freeSpace.StartsWith("Free Space: ")) << freeSpace;
  EXPECT_EQ(freeSpaceEmpty, "");
  // Only the directory is in the map: the two files came with known sizes and were not measured.
  ASSERT_EQ(dialog->measuredTotals.size(), 1u);
  const auto& measured = dialog->measuredTotals.at(path("src/photos"));
  // Two files, one directory and 30000 bytes. The one directory is sub; photos itself is not part
  // of its own totals.
  EXPECT_EQ(measured.totals, (DirTotals{2, 1, 30000}));
  EXPECT_TRUE(measured.complete);

  // While counting, the summary says so; a directory without a path never gets a size.
  MarkedItem pathless = directoryItem({});
  dialog = make(setOf({directoryItem(path("src/photos")), pathless}));
  // Read before the dialog is shown, while the count started by the constructor is still pending.
  EXPECT_EQ(dialog->summaryLine()->GetLabelText(),
            wxString::FromUTF8("Copy 2 items (counting\u2026) to:"));
  showDriven(*dialog, [&](CopyDialog& d) {
    waitFor([&] { return !d.counting(); });
    summary = d.summaryLine()->GetLabelText();
    press(WXK_ESCAPE);
  });
  // The count has ended, but the item without a path has no size, so the total is dropped rather
  // than shown for photos alone.
  EXPECT_EQ(summary, "Copy 2 items to:");

  // Nor does a file whose size is not known (an archive member not read through): no total
  // rather than one that leaves it out.
  MarkedItem unsized = fileItem(path("src/single.txt"), 0);
  unsized.sizeKnown = false;
  dialog = make(setOf({unsized}));
  EXPECT_EQ(dialog->summaryLine()->GetLabelText(), "Copy 1 item to:");
}

// Marked links: their targets are counted apart, shown in the follow box until it is ticked,
// then in the summary; with links followed the targets' totals travel out too.
TEST_F(CopyDialogTest, LinkTargetsCountOnlyWhenFollowed) {
  setLocaleSeparators(',', '.');
  ::symlink((dir / "src/photos").c_str(), (dir / "src/photos.lnk").c_str());
  ::symlink("report.txt", (dir / "src/report.lnk").c_str());
  const MarkedSet items =
      setOf({linkItem(path("src/photos.lnk"), true), linkItem(path("src/report.lnk"), false)});
  auto dialog = make(items);
  // photos.lnk leads to 30000 bytes and report.lnk to 1000, so following both gives 31000.
  const wxString targets = formatByteSize(30000 + 1000);
  wxString unfollowedBox, unfollowedSummary, followedBox, followedSummary;
  const int result = showDriven(*dialog, [&](CopyDialog& d) {
    waitFor([&] { return !d.counting(); });
    unfollowedBox = d.followLinksBox()->GetLabel();
    unfollowedSummary = d.summaryLine()->GetLabelText();
    // Turns following on; the label loses its figure and the summary gains it, so the amount is
    // shown in one place at a time.
    press('F', wxMOD_CONTROL);
    followedBox = d.followLinksBox()->GetLabel();
    followedSummary = d.summaryLine()->GetLabelText();
    press(WXK_RETURN);
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(unfollowedBox, "&Follow symbolic links (" + targets + ")");
  // The links' own lengths are left out: report.lnk has a size of 10 from linkItem, yet the
  // summary says 0 bytes.
  EXPECT_EQ(unfollowedSummary, "Copy 2 links (0 bytes) to:");
  EXPECT_EQ(followedBox, "&Follow symbolic links");
  EXPECT_EQ(followedSummary, "Copy 2 links (" + targets + ") to:");
  EXPECT_TRUE(dialog->followLinks);
  // A link to a file gets an entry as well as a link to a directory, each under the path of the
  // link and not of its target.
  ASSERT_EQ(dialog->measuredTotals.size(), 2u);
  EXPECT_EQ(dialog->measuredTotals.at(path("src/photos.lnk")).totals.bytes, 30000);
  EXPECT_EQ(dialog->measuredTotals.at(path("src/report.lnk")).totals.bytes, 1000);
}

}  // namespace
}  // namespace tsl
