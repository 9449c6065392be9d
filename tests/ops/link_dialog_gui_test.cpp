// The link dialog driven with real keys and clicks: which kind of link the answer asks for,
// the symbolic box locked with its reason wherever a hard link cannot be made, and the words
// the command shows when the system refuses the link.
#include "ops/link_dialog.h"

#include "core/text.h"
#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/modal_dialog.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"
#include "ui/path_input.h"
#include "ui/window_helpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

namespace tsl {
namespace {

using test::focusedModal;
using test::KeyScript;
using test::TempDir;
using test::waitFor;

const wxColour kLinkHeaderColour(30, 90, 138);

bool linkDialogReady() { return focusedModal<LinkDialog>() != nullptr; }

LinkDialog& openLinkDialog() { return *focusedModal<LinkDialog>(); }

bool linkOkEnabled(LinkDialog& dialog) { return dialog.FindWindow(wxID_OK)->IsEnabled(); }

// Replaces the field's text by typing, as the user does after selecting it all.
void linkRetype(LinkDialog& dialog, const std::string& text) {
  // The field selects its opening text once more after it is shown; that comes first.
  test::pumpEvents();
  dialog.pathField()->SelectAll();
  test::typeKey(WXK_BACK);
  test::typeText(text.c_str());
  test::pumpEvents();
}

// A folder on a file system other than the one tests write to; nothing is written there,
// the dialog only compares where a link would go.
std::string linkOtherFileSystem(const std::string& besides) {
  struct stat here {};
  if (::stat(besides.c_str(), &here) != 0) return {};
  for (const char* candidate : {"/dev/shm", "/proc", "/sys", "/dev"}) {
    struct stat there {};
    if (::stat(candidate, &there) == 0 && S_ISDIR(there.st_mode) && there.st_dev != here.st_dev)
      return candidate;
  }
  return {};
}

class LinkDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.writeFile("src/report.txt", "report");
    dir.makeDir("src/photos");
    dir.makeDir("elsewhere");
  }
  wxString path(const char* relative) const { return fromFileName(dir / relative); }

  TempDir dir;
};

// The field opens on the entry's own name, all of it selected; a taken name keeps OK off, a
// new one in the same folder asks for a hard link unless Ctrl+S ticked the box, also from the
// field.
TEST_F(LinkDialogTest, FileLinksHardUnlessCtrlSTicksTheBox) {
  for (const bool tickWithCtrlS : {false, true}) {
    SCOPED_TRACE(tickWithCtrlS ? "Ctrl+S" : "hard");
    LinkDialog dialog(nullptr, kLinkHeaderColour, path("src/report.txt"));
    EXPECT_EQ(dialog.header()->titleLabel()->GetLabel(), "Link");
    EXPECT_EQ(dialog.header()->subtitleLabel()->GetLabel(), "report.txt");
    const std::int64_t refusals = refusedActionCount();
    KeyScript script({
        {linkDialogReady,
         [&] {
           LinkDialog& d = openLinkDialog();
           EXPECT_EQ(d.pathField()->GetValue(), "report.txt");
           EXPECT_EQ(d.pathField()->GetStringSelection(), "report.txt");
           EXPECT_FALSE(linkOkEnabled(d));
           // Enter on the taken name only beeps.
           test::typeKey(WXK_RETURN);
           EXPECT_TRUE(d.IsModal());
           EXPECT_EQ(refusedActionCount(), refusals + 1);
           linkRetype(d, "report link.txt");
           EXPECT_TRUE(linkOkEnabled(d));
           EXPECT_TRUE(d.symbolicBox()->IsEnabled());
           EXPECT_FALSE(d.symbolicBox()->GetValue());
           EXPECT_FALSE(d.reasonLine()->IsShown());
           if (tickWithCtrlS) test::typeKey('S', wxMOD_CONTROL);
           EXPECT_EQ(d.symbolicBox()->GetValue(), tickWithCtrlS);
           EXPECT_EQ(d.pathField()->GetValue(), "report link.txt") << "Ctrl+S typed nothing";
           test::pressKey(WXK_RETURN);
         }},
    });
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.targetPath, path("src/report link.txt"));
    EXPECT_EQ(dialog.symbolic, tickWithCtrlS);
    EXPECT_FALSE(dialog.targetIsDirectory);
  }
}

// A directory can only be linked symbolically: the box is ticked and locked with the reason
// from the start, Ctrl+S only beeps, and the answer carries the directory flag.
TEST_F(LinkDialogTest, DirectoryIsLinkedSymbolicallyWithTheBoxLocked) {
  LinkDialog dialog(nullptr, kLinkHeaderColour, path("src/photos"));
  const std::int64_t refusals = refusedActionCount();
  KeyScript script({
      {linkDialogReady,
       [&] {
         LinkDialog& d = openLinkDialog();
         EXPECT_TRUE(d.symbolicBox()->GetValue());
         EXPECT_FALSE(d.symbolicBox()->IsEnabled());
         EXPECT_TRUE(d.reasonLine()->IsShown());
         EXPECT_EQ(d.reasonLine()->GetLabel(), "a hard link cannot point at a directory");
         linkRetype(d, "pictures");
         test::typeKey('S', wxMOD_CONTROL);
         EXPECT_EQ(refusedActionCount(), refusals + 1);
         EXPECT_TRUE(d.symbolicBox()->GetValue());
         test::clickOnly(d.FindWindow(wxID_OK));
       }},
  });
  ASSERT_EQ(dialog.ShowModal(), wxID_OK);
  EXPECT_EQ(dialog.targetPath, path("src/pictures"));
  EXPECT_TRUE(dialog.symbolic);
  EXPECT_TRUE(dialog.targetIsDirectory);
}

// A panel swatch on another file system locks the box with the reason; back on the same file
// system the box shows the user's own choice again, ticked or not.
TEST_F(LinkDialogTest, AnotherFileSystemLocksTheBoxAndComingBackRestoresTheChoice) {
  const std::string other = linkOtherFileSystem(dir.path());
  if (other.empty()) GTEST_SKIP() << "no folder on another file system";
  for (const bool ticked : {false, true}) {
    SCOPED_TRACE(ticked ? "ticked by hand" : "unticked");
    LinkDialog dialog(nullptr, kLinkHeaderColour, path("src/report.txt"));
    dialog.setPanelSwatches(
        {{kLinkHeaderColour, path("elsewhere")}, {wxColour(46, 125, 50), fromFileName(other)}});
    KeyScript script({
        {linkDialogReady,
         [&] {
           LinkDialog& d = openLinkDialog();
           linkRetype(d, "copy.txt");
           if (ticked) test::clickOn(d.symbolicBox());
           EXPECT_EQ(d.symbolicBox()->GetValue(), ticked);
           const auto swatches = d.header()->swatchButtons();
           ASSERT_EQ(swatches.size(), 2u);
           test::clickOn(swatches[1]);
           EXPECT_EQ(d.pathField()->resolvedPath(), fromFileName(other + "/copy.txt"));
           EXPECT_TRUE(d.symbolicBox()->GetValue());
           EXPECT_FALSE(d.symbolicBox()->IsEnabled());
           EXPECT_TRUE(d.reasonLine()->IsShown());
           EXPECT_EQ(d.reasonLine()->GetLabel(), "a hard link cannot cross to another file system");
           test::clickOn(swatches[0]);
           EXPECT_EQ(d.pathField()->resolvedPath(), path("elsewhere/copy.txt"));
           EXPECT_TRUE(d.symbolicBox()->IsEnabled());
           EXPECT_EQ(d.symbolicBox()->GetValue(), ticked);
           EXPECT_FALSE(d.reasonLine()->IsShown());
           d.pathField()->SetFocus();
           test::pressKey(WXK_RETURN);
         }},
    });
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.targetPath, path("elsewhere/copy.txt"));
    EXPECT_EQ(dialog.symbolic, ticked);
  }
}

// Esc in the field cancels even with a new name typed.
TEST_F(LinkDialogTest, EscCancels) {
  LinkDialog dialog(nullptr, kLinkHeaderColour, path("src/report.txt"));
  KeyScript script({
      {linkDialogReady,
       [&] {
         linkRetype(openLinkDialog(), "other.txt");
         test::pressKey(WXK_ESCAPE);
       }},
  });
  EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  EXPECT_TRUE(dialog.targetPath.empty());
}

// The reason the command shows after "Could not create": where the system's words would
// mislead here, plain ones.
TEST(LinkFailureReasonTest, ExplainsTheRefusalsOfThisSystem) {
  struct Case {
    const char* what;
    FsResult result;
    bool symbolic;
    const char* starts;
  };
  FsResult privilege;
  privilege.needsPrivilege = true;
  const Case cases[] = {
      {"symbolic EPERM", fsFailure(EPERM), true, "This file system cannot hold symbolic links."},
      {"privilege flag", privilege, true, "This file system cannot hold symbolic links."},
      {"hard EPERM", fsFailure(EPERM), false, "The system refused the hard link: "},
      {"hard EXDEV", fsFailure(EXDEV), false, "A hard link cannot cross to another file system"},
      {"taken name", fsFailure(EEXIST), false, "File exists"},
      {"no text", FsResult{}, true, "Unknown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(linkFailureReason(c.result, c.symbolic).StartsWith(c.starts))
        << linkFailureReason(c.result, c.symbolic);
  }
  EXPECT_EQ(linkFailureReason(fsFailure(EXDEV), true), fromUtf8(systemErrorText(EXDEV)));
}

}  // namespace
}  // namespace tsl
