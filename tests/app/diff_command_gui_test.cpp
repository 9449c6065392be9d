// Shift+F12 in the main window compares the two panels' cursor entries when they share a name,
// else the two panels' folders, in the one diff window the main window keeps.
#include "app/main_frame_fixture.h"

#include "archive/archive_model.h"
#include "views/listing_view.h"
#include "viewerwindows/diff_window.h"

#include "support/text_window.h"

#include <fmt/format.h>
#include <wx/display.h>
#include <wx/stc/stc.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tsl {
namespace {

std::string numberedLines(int changed) {
  std::string text;
  for (int line = 1; line <= 20; ++line)
    text += line == changed ? std::string("changed\n") : fmt::format("line {}\n", line);
  return text;
}

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DiffCommandTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    base = fs::path(toFileName(home()));
    fs::create_directories(base / "left" / "kind");
    fs::create_directories(base / "right");
    std::ofstream(base / "left" / "notes.txt") << numberedLines(0);
    std::ofstream(base / "right" / "notes.txt") << numberedLines(10);
    std::ofstream(base / "left" / "only-left.txt") << "x\n";
    std::ofstream(base / "right" / "only-right.txt") << "x\n";
    std::ofstream(base / "right" / "kind") << "a file here\n";
  }

  // Shows dir in the panel with the cursor on name.
  void showAt(Panel& panel, const fs::path& dir, const wxString& name) {
    ASSERT_TRUE(panel.navigateTo(fromFileName(dir.string()), name));
    ASSERT_TRUE(test::settled(panel));
    ASSERT_TRUE(test::waitFor([&] { return panel.queries().cursorContent().name == name; }));
  }
  void focusIndex(int index) {
    press('1' + index, wxMOD_ALT);
    ASSERT_TRUE(test::waitFor([&] { return focusedIndex() == index; }));
  }
  // The diff window once it is up, holds the keyboard and its comparison has ended.
  DiffWindow* finishedWindow() {
    DiffWindow* window = nullptr;
    EXPECT_TRUE(test::waitFor(
        [&] {
          window = frame->windows().find<DiffWindow>();
          return window && window->complete() && test::contentHasFocus(*window, window->textView());
        },
        std::chrono::seconds(30)));
    return window;
  }
  static std::string shownText(DiffWindow* window) { return test::shownBytes(*window->textView()); }
  static int styleAtLineStarting(DiffWindow* window, std::string_view prefix) {
    wxStyledTextCtrl* view = window->textView();
    for (int line = 0; line < view->GetLineCount(); ++line) {
      const wxCharBuffer raw = view->GetLineRaw(line);
      if (std::string_view(raw.data(), raw.length()).substr(0, prefix.size()) == prefix)
        return view->GetStyleAt(view->PositionFromLine(line));
    }
    return -1;
  }

  fs::path base;
};

TEST_F(DiffCommandTest, ShiftF12DiffsTheTwoCursorFilesAndSavesAPatch) {
  open();
  showAt(*panels().panelAt(0), base / "left", "notes.txt");
  showAt(*panels().panelAt(1), base / "right", "notes.txt");
  focusIndex(0);
  press(WXK_F12, wxMOD_SHIFT);
  DiffWindow* window = finishedWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetTitle(), "Diff: notes.txt");
  const std::string text = shownText(window);
  EXPECT_NE(text.find("@@ -7,7 +7,7 @@\n"), std::string::npos) << text;
  EXPECT_EQ(styleAtLineStarting(window, "-line 10"), kDiffRemovedStyle);
  EXPECT_EQ(styleAtLineStarting(window, "+changed"), kDiffAddedStyle);

  test::saveThroughDialog([&] { press(WXK_F2); }, "Save Diff", WXK_RETURN);
  const fs::path saved = base / "left" / "notes.txt.diff";
  ASSERT_TRUE(test::waitFor([&] { return fs::exists(saved); }));
  const fs::path patched = base / "patched.txt";
  const std::string command = fmt::format("patch -s -o '{}' '{}' < '{}'", patched.string(),
                                          (base / "left" / "notes.txt").string(), saved.string());
  ASSERT_EQ(std::system(command.c_str()), 0) << fileBytes(saved);
  EXPECT_EQ(fileBytes(patched), fileBytes(base / "right" / "notes.txt"));

  // A size the user gave the open window goes into the session saved while it is open. The
  // window shrinks towards its top left corner; with no window manager the keyboard follows the
  // pointer, which the tests keep at the middle of the screen, so the window stays over it.
  const wxSize handMade(1000, 560);
  window->SetClientSize(window->FromDIP(handMade));
  ASSERT_TRUE(test::waitFor([&] { return window->userSized(); }));
  const auto session = frame->session().capture();
  ASSERT_TRUE(session.contains("diff"));
  EXPECT_EQ(session["diff"]["w"], handMade.x) << session["diff"].dump();
  EXPECT_EQ(session["diff"]["h"], handMade.y) << session["diff"].dump();

  // Esc after the comparison closes the window; the next Shift+F12 makes a new one.
  wxWeakRef<DiffWindow> watched(window);
  press(WXK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] { return !watched; }));
  EXPECT_EQ(frame->windows().find<DiffWindow>(), nullptr);
}

TEST_F(DiffCommandTest, ShiftF12WithDifferentNamesComparesTheTwoFolders) {
  open();
  showAt(*panels().panelAt(0), base / "left", "only-left.txt");
  showAt(*panels().panelAt(1), base / "right", "only-right.txt");
  focusIndex(0);
  press(WXK_F12, wxMOD_SHIFT);
  DiffWindow* window = finishedWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetTitle(), "Compare Directories");
  const std::string text = shownText(window);
  EXPECT_NE(text.find("Only in"), std::string::npos) << text;
  EXPECT_NE(text.find("only-left.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("only-right.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("-line 10\n+changed\n"), std::string::npos) << text;
  EXPECT_NE(text.find("File type differs: kind"), std::string::npos) << text;
  EXPECT_EQ(window->proposedSaveName(), "compare.diff");
}

// The first diff window takes most of the screen it opens on instead of fifteen lines (315
// pixels once), and a pair that differs only in its encoding is reported with both encodings.
TEST_F(DiffCommandTest, FirstWindowShowsAUsefulAmountAndNamesBothEncodings) {
  std::ofstream(base / "left" / "words.txt", std::ios::binary)
      << std::string("\xFF\xFEo\0n\0e\0\n\0", 10);
  std::ofstream(base / "right" / "words.txt", std::ios::binary) << "one\n";
  open();
  showAt(*panels().panelAt(0), base / "left", "words.txt");
  showAt(*panels().panelAt(1), base / "right", "words.txt");
  focusIndex(0);
  press(WXK_F12, wxMOD_SHIFT);
  DiffWindow* window = finishedWindow();
  ASSERT_NE(window, nullptr);
  const std::string text = shownText(window);
  EXPECT_NE(text.find("File words.txt differs only in its encoding: UTF-16 LE in a/words.txt, "
                      "UTF-8 in b/words.txt"),
            std::string::npos)
      << text;

  const wxRect area = wxDisplay(0u).GetClientArea();
  const wxSize client = window->GetClientSize();
  const int lineHeight = window->textView()->TextHeight(0);
  EXPECT_GE(client.y, std::min(area.height * 9 / 10, window->FromDIP(820)) - 1) << client.y;
  EXPECT_GE(client.y, 30 * lineHeight) << client.y;
  EXPECT_LE(window->GetSize().y, area.height) << window->GetSize().y;
  EXPECT_LE(window->GetSize().x, area.width) << window->GetSize().x;
}

// With an archive on one side the folder it shows is compared with the other panel's folder,
// the archive first when its panel is the active one.
TEST_F(DiffCommandTest, ShiftF12ComparesAnArchiveWithTheOtherFolder) {
  const std::string pack = fmt::format("cd '{}' && tar -cf ../pack.tar notes.txt only-left.txt",
                                       (base / "left").string());
  ASSERT_EQ(std::system(pack.c_str()), 0);
  open();
  Panel* archivePanel = panels().panelAt(0);
  showAt(*archivePanel, base, "pack.tar");
  showAt(*panels().panelAt(1), base / "right", "notes.txt");
  focusIndex(0);
  press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] {
    return !archivePanel->isLoading() && !archivePanel->archives().isOpening() &&
           archivePanel->archives().model() != nullptr;
  }));
  press(WXK_F12, wxMOD_SHIFT);
  DiffWindow* window = finishedWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetTitle(), "Compare: pack.tar");
  const std::string text = shownText(window);
  EXPECT_NE(text.find("-line 10\n+changed\n"), std::string::npos) << text;
  EXPECT_NE(text.find("only-left.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("only-right.txt"), std::string::npos) << text;
}

}  // namespace
}  // namespace tsl
