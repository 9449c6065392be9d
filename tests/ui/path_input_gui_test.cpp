/*
 * Drives a real path field in a shown dialog and checks how it judges, colours, selects, records
 * and copies the path in it. Text gets in either through openWith or as simulated keystrokes; the
 * field then resolves it against its base directory and reports through callbacks, which the form
 * merely counts. Simulated keys go to whichever window has the focus, so the form waits for its
 * field to be focused before a test types. The history lists, the clipboard and the environment
 * are shared by the whole process, so tests reset or mark what they depend on.
 */
#include "ui/path_input.h"

#include "core/history_list.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/text.h"
#include "support/clipboard_text.h"
#include "support/gui_test.h"
#include "support/screen_pixels.h"
#include "support/temp_dir.h"
#include "support/test_env.h"
#include "ui/clipboard.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tsl {
namespace {

using test::TempDir;
using test::waitFor;

using test::clipboardText;

// Something else on the clipboard, so each copy is seen to arrive.
void copyMarker() { ASSERT_TRUE(copyTextToClipboard("<marker>")); }

// A modeless dialog with a path field over a base directory and a second field to move the
// focus to. It has no OK or Cancel buttons, so Esc reaches the field unless it is intercepted.
class PathForm {
 public:
  // The callbacks go in before the dialog is shown and only add to counters, so accepting or
  // cancelling leaves the dialog open and one form can take several keys in a row. The wait at the
  // end matters because a key sent before the field has the focus would land elsewhere.
  PathForm(PathPurpose purpose, const wxString& base, HistoryKind kind = HistoryKind::ChangeDir) {
    dialog = new wxDialog(nullptr, wxID_ANY, "path", wxPoint(40, 40), wxSize(640, 360));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    input = new PathInput(dialog, kind, purpose, base, wxSize(560, -1));
    other = new wxTextCtrl(dialog, wxID_ANY);
    sizer->Add(input, 0, wxALL | wxEXPAND, 8);
    sizer->Add(other, 0, wxALL | wxEXPAND, 8);
    dialog->SetSizer(sizer);
    input->setOnAccept([this] { ++accepted; });
    input->setOnCancel([this] { ++cancelled; });
    input->setOnValidityChange([this] { ++checks; });
    dialog->Show();
    dialog->Layout();
    input->SetFocus();
    waitFor([&] { return dialog->IsActive() && wxWindow::FindFocus() == input; });
  }
  // Destroying a top-level window is deferred to the event loop. Pumping events here lets the
  // deletion happen while the counters that the callbacks write to still exist.
  ~PathForm() {
    dialog->Destroy();
    test::pumpEvents();
  }

  void type(const char* text) {
    wxUIActionSimulator sim;
    sim.Text(text);
    test::pumpEvents();
  }
  void press(int code, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator sim;
    sim.Char(code, modifiers);
    test::pumpEvents();
  }
  // Typed text arrives through the event loop, possibly after type() has returned, so this polls
  // for up to five seconds instead of comparing once.
  bool textIs(const wxString& text) {
    return waitFor([&] { return input->GetValue() == text; }, std::chrono::seconds(5));
  }

  // The dialog owns both fields as its children and deletes them with itself; these pointers must
  // not be used after it is destroyed.
  wxDialog* dialog;
  PathInput* input;
  wxTextCtrl* other;
  int accepted = 0;
  int cancelled = 0;
  int checks = 0;
};

class PathInputTest : public ::testing::Test {
 protected:
  // The history lists are shared between tests, so those used here start empty; the commit test
  // counts entries and relies on that.
  void SetUp() override {
    root = fromFileName(dir.path());
    HistoryList::get(HistoryKind::ChangeDir).assign({});
    HistoryList::get(HistoryKind::Directories).assign({});
    HistoryList::get(HistoryKind::Rename).assign({});
  }
  void TearDown() override { autoAcceptCompletion = false; }

  TempDir dir;
  wxString root;
};

TEST_F(PathInputTest, ChecksThePathForWhatItIsFor) {
  dir.makeDir("sub");
  dir.makeDir("dest/x");
  dir.writeFile("file.txt");
  // A dangling link: following it finds nothing, yet the name is taken. The table expects it to be
  // refused for a new directory or entry and to give a caution as a copy target, just as an
  // existing file does.
  ASSERT_EQ(::symlink("nowhere", (dir / "broken").c_str()), 0);
  ASSERT_EQ(::setenv("TSL_PATH_INPUT_DIR", dir.path().c_str(), 1), 0);
  using P = PathPurpose;
  using V = PathValidity;
  struct Case {
    P purpose;
    const char* text;
    V expected;
    bool namesTarget = false;
    const char* sourceItem = nullptr;  // copied item; a trailing "/" marks a directory
    bool intermediate = false;
  };
  // For a copy target, the text may name the place to copy into or the copy itself. With a.txt as
  // the item, "sub" is an existing directory to copy into, while "sub/b.txt" names the target.
  // With the directory x as the item, "dest" is the place, but "dest/x" already ends in the item's
  // own name and so counts as the target. A trailing slash always asks for a directory here, so
  // "newdir/" is refused because none exists.
  const Case cases[] = {
      {P::ChangeDirectory, "sub", V::Valid},
      {P::ChangeDirectory, "  sub/  ", V::Valid},
      {P::ChangeDirectory, "%TSL_PATH_INPUT_DIR%/sub", V::Valid},
      {P::ChangeDirectory, "~", V::Valid},
      {P::ChangeDirectory, "/", V::Valid},
      {P::ChangeDirectory, "file.txt", V::Invalid},
      {P::ChangeDirectory, "missing", V::Invalid},
      {P::ChangeDirectory, "", V::Empty},
      {P::ChangeDirectory, "   ", V::Empty},
      {P::MakeDirectory, "a", V::Valid},
      {P::MakeDirectory, "a/b", V::Invalid},
      {P::MakeDirectory, "a/b", V::Caution, false, nullptr, true},
      {P::MakeDirectory, "sub", V::Invalid},
      {P::MakeDirectory, "file.txt", V::Invalid},
      {P::MakeDirectory, "file.txt/x", V::Invalid},
      {P::MakeDirectory, "broken", V::Invalid},
      {P::TargetFile, "file.txt", V::Caution},
      {P::TargetFile, "new.txt", V::Valid},
      {P::TargetFile, "sub", V::Invalid},
      {P::TargetFile, "sub/", V::Invalid},
      {P::TargetFile, "missing/x.txt", V::Invalid},
      {P::TargetFile, "/", V::Invalid},
      {P::NewEntry, "new", V::Valid},
      {P::NewEntry, "file.txt", V::Invalid},
      {P::NewEntry, "sub", V::Invalid},
      {P::NewEntry, "broken", V::Invalid},
      {P::CopyTarget, "sub", V::Valid, false, "a.txt"},
      {P::CopyTarget, "sub/b.txt", V::Valid, true, "a.txt"},
      {P::CopyTarget, "file.txt", V::Caution, true, "a.txt"},
      {P::CopyTarget, "broken", V::Caution, true, "a.txt"},
      {P::CopyTarget, "missing/b.txt", V::Invalid, true, "a.txt"},
      {P::CopyTarget, "newdir/", V::Invalid, false, "a.txt"},
      {P::CopyTarget, "sub/", V::Valid, false, "a.txt"},
      {P::CopyTarget, "file.txt/", V::Invalid, false, "a.txt"},
      {P::CopyTarget, "dest/x", V::Valid, true, "x/"},
      {P::CopyTarget, "dest", V::Valid, false, "x/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", static_cast<int>(c.purpose), c.text));
    PathForm form(c.purpose, root);
    if (c.sourceItem) {
      wxString item(c.sourceItem);
      const bool directory = item.EndsWith("/");
      // The slash in the table is only a marker; the field gets the bare name and a separate flag,
      // so "x/" becomes "x" and true.
      form.input->setSourceItem(directory ? item.Left(item.length() - 1) : item, directory);
    }
    form.input->setCreateIntermediate(c.intermediate);
    // Clears whatever the setters above may have reported, so the count below belongs to openWith
    // alone: one report per opening, although both text and selection are set.
    form.checks = 0;
    form.input->openWith(c.text, false, PathInput::OpenSelection::WholeText);
    EXPECT_EQ(form.input->validity(), c.expected);
    EXPECT_EQ(form.input->namesTargetFile(), c.namesTarget);
    EXPECT_EQ(form.checks, 1);
  }
}

TEST_F(PathInputTest, ColoursTheTextAndAcceptsOnlyAcceptablePaths) {
  dir.makeDir("sub");
  dir.writeFile("file.txt");
  PathForm form(PathPurpose::TargetFile, root);
  // Taken before any path is checked, so the later comparisons hold in whatever theme the test
  // runs under.
  const wxColour normal = form.input->GetForegroundColour();
  form.input->openWith("file.txt", false, PathInput::OpenSelection::WholeText);
  EXPECT_EQ(form.input->GetForegroundColour(), wxColour(192, 144, 0));
  EXPECT_TRUE(form.input->resolvedExists());
  EXPECT_EQ(form.input->resolvedPath(), root + "/file.txt");
  form.press(WXK_RETURN);
  EXPECT_EQ(form.accepted, 1) << "a cautioned path is accepted";

  form.input->openWith("sub", false, PathInput::OpenSelection::WholeText);
  EXPECT_EQ(form.input->validity(), PathValidity::Invalid);
  const wxColour background = form.input->GetBackgroundColour();
  // Weighted brightness of the background, from 0 to 255. White gives 255 and counts as light; a
  // grey of 43 in each channel gives 43 and counts as dark, where the paler red is expected.
  const bool light =
      0.299 * background.Red() + 0.587 * background.Green() + 0.114 * background.Blue() >= 128;
  EXPECT_EQ(form.input->GetForegroundColour(),
            light ? wxColour(192, 0, 0) : wxColour(255, 107, 107));
  form.press(WXK_RETURN);
  form.press(WXK_NUMPAD_ENTER);
  EXPECT_EQ(form.accepted, 1) << "an invalid path only beeps";
  EXPECT_EQ(form.cancelled, 0);

  // Empty text takes the normal colour, not the red of a refused path, yet Return still does
  // nothing until empty input is allowed.
  form.input->openWith("", false, PathInput::OpenSelection::WholeText);
  EXPECT_EQ(form.input->GetForegroundColour(), normal);
  form.press(WXK_RETURN);
  EXPECT_EQ(form.accepted, 1);
  form.input->setAllowEmpty(true);
  form.press(WXK_RETURN);
  EXPECT_EQ(form.accepted, 2) << "an empty field is accepted once allowed";

  // Goes in by keystrokes this time, so the check has to follow from the field's own handling of
  // edits and not from openWith.
  form.type("new.txt");
  ASSERT_TRUE(form.textIs("new.txt"));
  EXPECT_EQ(form.input->validity(), PathValidity::Valid);
  EXPECT_EQ(form.input->GetForegroundColour(), normal);
  EXPECT_FALSE(form.input->resolvedExists());

  form.press(WXK_ESCAPE);
  EXPECT_EQ(form.cancelled, 1);
}

TEST_F(PathInputTest, TextWithoutABaseDirectoryIsInvalidUnlessAbsolute) {
  PathForm form(PathPurpose::ChangeDirectory, wxString());
  form.input->openWith("sub", false, PathInput::OpenSelection::WholeText);
  EXPECT_EQ(form.input->validity(), PathValidity::Invalid);
  // A relative path has nothing to be resolved against here, so the resolved path stays empty
  // instead of falling back to the working directory.
  EXPECT_TRUE(form.input->resolvedPath().empty());
  form.input->openWith(root, false, PathInput::OpenSelection::WholeText);
  EXPECT_EQ(form.input->validity(), PathValidity::Valid);
}

TEST_F(PathInputTest, OpensWithTheHomeAbbreviatedAndThePartAsked) {
  const wxString home = expandTilde("~");
  struct Case {
    wxString text;
    PathInput::OpenSelection selection;
    bool appendSeparator;
    wxString shown;
    long from, to;
  };
  using S = PathInput::OpenSelection;
  // Positions count characters of the shown text. In "~/notes.txt" the name starts at 2 and its
  // dot is at 7, so the name without extension is 2 to 7. Only the last dot of the name counts:
  // "/a.b/x.tar.gz" selects "x.tar", 5 to 10. A leading dot, as in ".profile", or a final one, as
  // in "name.", starts no extension, so the whole name is selected. The separator is added only if
  // the text does not already end in one.
  const Case cases[] = {
      {home + "/notes.txt", S::NameWithoutExtension, false, "~/notes.txt", 2, 7},
      {home + "/notes.txt", S::WholeName, false, "~/notes.txt", 2, 11},
      {home + "/notes.txt", S::WholeText, false, "~/notes.txt", 0, 11},
      {"/a.b/.profile", S::NameWithoutExtension, false, "/a.b/.profile", 5, 13},
      {"/a.b/name.", S::NameWithoutExtension, false, "/a.b/name.", 5, 10},
      {"/a.b/x.tar.gz", S::NameWithoutExtension, false, "/a.b/x.tar.gz", 5, 10},
      {"plain", S::WholeName, false, "plain", 0, 5},
      {"/srv", S::WholeText, true, "/srv/", 0, 5},
      {"/srv/", S::WholeText, true, "/srv/", 0, 5},
  };
  // One form serves all cases, so each opening must replace both the text and the selection left
  // by the one before.
  PathForm form(PathPurpose::TargetFile, root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.utf8_string());
    form.input->openWith(c.text, c.appendSeparator, c.selection);
    // The selection is read after pending events have run, so a focus change that selected
    // something else would show up here.
    test::pumpEvents();
    EXPECT_EQ(form.input->GetValue(), c.shown);
    long from = -1, to = -1;
    form.input->GetSelection(&from, &to);
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
    EXPECT_EQ(wxWindow::FindFocus(), form.input);
  }
}

TEST_F(PathInputTest, SetDirectoryKeepsTheTypedName) {
  dir.makeDir("old");
  dir.makeDir("new");
  PathForm form(PathPurpose::CopyTarget, root);
  form.input->setSourceItem("a.txt", false);
  form.input->openWith(root + "/old/a.txt", false, PathInput::OpenSelection::NameWithoutExtension);
  ASSERT_TRUE(form.input->namesTargetFile());
  // The text names a file, so only the directory in front of it changes and the name stays, again
  // selected without its extension.
  form.input->setDirectory(root + "/new");
  EXPECT_EQ(form.input->GetValue(), root + "/new/a.txt");
  long from = -1, to = -1;
  form.input->GetSelection(&from, &to);
  EXPECT_EQ(form.input->GetRange(from, to), "a");
  EXPECT_EQ(form.input->validity(), PathValidity::Valid);

  form.input->openWith(root + "/old", false, PathInput::OpenSelection::WholeText);
  ASSERT_FALSE(form.input->namesTargetFile());
  // This text is itself an existing directory, with no file name to keep, so the new directory
  // replaces all of it.
  form.input->setDirectory(root + "/new");
  EXPECT_EQ(form.input->GetValue(), root + "/new");

  PathForm rename(PathPurpose::TargetFile, root, HistoryKind::Rename);
  rename.input->openWith(root + "/old/report.txt", false, PathInput::OpenSelection::WholeText);
  // The trailing slash of the new directory must not be doubled. The field was opened with all its
  // text selected, but afterwards only the name is.
  rename.input->setDirectory(root + "/new/");
  EXPECT_EQ(rename.input->GetValue(), root + "/new/report.txt");
  rename.input->GetSelection(&from, &to);
  EXPECT_EQ(rename.input->GetRange(from, to), "report.txt");
}

TEST_F(PathInputTest, CommitRecordsTheResolvedPathWithTheHomeAbbreviated) {
  dir.makeDir("dest");
  PathForm form(PathPurpose::CopyTarget, root);
  form.input->setSourceItem("a.txt", false);
  form.input->openWith("dest/b.txt", false, PathInput::OpenSelection::WholeText);
  form.input->commitPath();
  EXPECT_EQ(HistoryList::get(HistoryKind::ChangeDir).current(), root + "/dest")
      << "a copy target naming a file records its directory";
  EXPECT_TRUE(form.input->GetValue() == "dest/b.txt") << "the typed text stays";

  const wxString home = expandTilde("~");
  PathForm change(PathPurpose::ChangeDirectory, home);
  // The variable is expanded and the "/./" tidied away before recording, which leaves the home
  // directory itself, written as "~".
  change.input->openWith("%HOME%/./", false, PathInput::OpenSelection::WholeText);
  ASSERT_EQ(change.input->validity(), PathValidity::Valid);
  change.input->commitPath();
  EXPECT_EQ(HistoryList::get(HistoryKind::ChangeDir).current(), "~");

  change.input->openWith("nowhere/..", false, PathInput::OpenSelection::WholeText);
  change.input->openWith("", false, PathInput::OpenSelection::WholeText);
  change.input->commitPath();
  // The two entries are the directory of the copy and the home directory, since both forms record
  // into the same list. Opening "nowhere/.." without committing it added nothing.
  EXPECT_EQ(HistoryList::get(HistoryKind::ChangeDir).entries().size(), 2u)
      << "nothing is recorded for an empty field";
}

TEST_F(PathInputTest, CopiesThePathItsNameOrItsParent) {
  const wxString home = expandTilde("~");
  const std::string docs = test::testHome() + "/Docs";
  ASSERT_EQ(::mkdir(docs.c_str(), 0700), 0);
  PathForm form(PathPurpose::ChangeDirectory, home);
  form.input->openWith("Docs", false, PathInput::OpenSelection::WholeText);
  struct Case {
    int code;
    int modifiers;
    wxString expected;
  };
  // The field resolves "Docs" against the home directory before copying. Ctrl+F gives the full
  // path with the home abbreviated, adding Alt spells the home out, Ctrl+U gives the parent and
  // Ctrl+E the last name.
  const Case cases[] = {
      {'F', wxMOD_CONTROL, "~/Docs"},
      {'F', wxMOD_CONTROL | wxMOD_ALT, home + "/Docs"},
      {'U', wxMOD_CONTROL, "~"},
      {'E', wxMOD_CONTROL, "Docs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.utf8_string());
    copyMarker();
    // The event is built by hand and passed straight to the handler, whose true result says that
    // the key was consumed.
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = c.code;
    event.SetControlDown(c.modifiers & wxMOD_CONTROL);
    event.SetAltDown(c.modifiers & wxMOD_ALT);
    EXPECT_TRUE(form.input->handleKey(event));
    EXPECT_EQ(clipboardText(), c.expected);
  }

  // Through the keyboard, and with text that does not resolve.
  PathForm loose(PathPurpose::ChangeDirectory, wxString());
  // With no base directory the text cannot be resolved, so the copy falls back to what was typed.
  // The field must also be unchanged by the key itself.
  loose.type("rel/x");
  ASSERT_TRUE(loose.textIs("rel/x"));
  copyMarker();
  loose.press('F', wxMOD_CONTROL);
  EXPECT_TRUE(waitFor([] { return clipboardText() == "rel/x"; }, std::chrono::seconds(5)));
  EXPECT_EQ(loose.input->GetValue(), "rel/x");
}

// The colour of a checked path reaches the screen by the field's own painting, in either theme:
// the letters are amber for a cautioned path, red for a refused one, and in the theme's text
// colour once the path is acceptable again.
TEST_F(PathInputTest, TheCheckedColourIsWhatTheLettersAreDrawnIn) {
  dir.writeFile("file.txt");
  PathForm form(PathPurpose::TargetFile, root);
  const wxColour amber(192, 144, 0);
  const wxColour background = form.input->GetBackgroundColour();
  const bool light =
      0.299 * background.Red() + 0.587 * background.Green() + 0.114 * background.Blue() >= 128;
  const wxColour red = light ? wxColour(192, 0, 0) : wxColour(255, 107, 107);
  struct Case {
    const char* text;
    PathValidity validity;
    wxColour ink;
  };
  // The valid path stands between two refused ones, so the red has to disappear and then come
  // back. Its unset colour means the theme's own text colour, which is checked only by the absence
  // of amber and red.
  const Case cases[] = {{"file.txt", PathValidity::Caution, amber},
                        {"missing/x.txt", PathValidity::Invalid, red},
                        {"new.txt", PathValidity::Valid, wxColour()},
                        {"missing/y.txt", PathValidity::Invalid, red}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Typed as the user types it; a selection would be drawn in the selection's own colours.
    form.press('A', wxMOD_CONTROL);
    form.press(WXK_BACK);
    ASSERT_TRUE(form.textIs(""));
    form.type(c.text);
    ASSERT_TRUE(form.textIs(c.text));
    ASSERT_EQ(form.input->validity(), c.validity);
    bool held = false;
    const wxImage image = test::waitForPixels(
        *form.input,
        [&](const wxImage& shot) {
          const int amberInk = test::pixelsNear(shot, amber, 90);
          const int redInk = test::pixelsNear(shot, red, 90);
          // Fewer than 5 pixels near a colour count as none, which leaves room for stray blended
          // edges of letters, while 20 are needed to call the text drawn in it.
          if (!c.ink.IsOk()) return amberInk < 5 && redInk < 5;
          return test::pixelsNear(shot, c.ink, 90) >= 20 &&
                 (c.ink == amber ? redInk : amberInk) < 5;
        },
        &held, /*repaint=*/false);
    // The counts in the message come from the returned image, so a failure shows which of the two
    // colours was on the screen.
    EXPECT_TRUE(held) << "amber pixels " << test::pixelsNear(image, amber, 90) << ", red pixels "
                      << test::pixelsNear(image, red, 90);
  }
}

}  // namespace
}  // namespace tsl
