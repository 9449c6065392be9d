// Enter on a program file in a panel of the real main window runs it and shows what it wrote;
// Enter on a text file hands it to its registered program and runs nothing.
#include "app/main_frame_fixture.h"
#include "ops/run_output_window.h"
#include "panel/file_opening.h"
#include "views/listing_view.h"

#include <wx/stc/stc.h>
#include <wx/uiaction.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

// Gives null while no run window is shown, so a test can poll it until one appears.
RunOutputWindow* runWindowShown() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* run = dynamic_cast<RunOutputWindow*>(window);
    if (run && run->IsShown()) return run;
  }
  return nullptr;
}

// Unlike runWindowShown(), this counts hidden windows too, so false means that none exists at all.
bool anyRunWindow() {
  for (wxWindow* window : wxTopLevelWindows) {
    if (dynamic_cast<RunOutputWindow*>(window)) return true;
  }
  return false;
}

class RunProgramTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    base = fs::path(toFileName(home())) / "programs";
    fs::remove_all(base);
    fs::create_directories(base);
    // Records each path instead of starting a desktop program; returning true reports the launch
    // as done.
    setFileLauncher([this](const wxString& path, bool) {
      launched.push_back(path);
      return true;
    });
  }
  void TearDown() override {
    for (wxWindow* window : wxTopLevelWindows) {
      // wxWidgets deletes a top-level window later, not inside Destroy(), so the list can still be
      // walked here.
      if (auto* run = dynamic_cast<RunOutputWindow*>(window)) run->Destroy();
    }
    MainFrameTest::TearDown();
    // The launcher holds this fixture's pointer, so it must be cleared before the fixture goes.
    setFileLauncher(nullptr);
    fs::remove_all(base);
  }

  void write(const std::string& name, const std::string& text, mode_t mode) {
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // mode is set.
    std::ofstream(base / name) << text;
    ::chmod((base / name).c_str(), mode);
  }

  // The cursor on name in the focused left panel, then Enter as the user presses it.
  void enterOn(const std::string& name) {
    Panel* left = panels().panelAt(0);
    const int row = left->rowOfName(wxString::FromUTF8(name));
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_GE(row, 0) << name;
    left->listingView()->setCursorIndex(row);
    frame->Raise();
    panels().focusPanel(0);
    // The key goes to whatever has the focus, so it waits until the frame is active and panel 0
    // focused.
    ASSERT_TRUE(test::waitFor([&] { return frame->IsActive() && focusedIndex() == 0; }));
    press(WXK_RETURN);
  }

  fs::path base;
  std::vector<wxString> launched;
};

TEST_F(RunProgramTest, EnterRunsAProgramFileAndNotATextFile) {
  write("greet.sh", "#!/bin/sh\necho \"hello from $0 in $(pwd)\"\nexit 0\n", 0755);
  // It starts like a script but has no execute permission.
  write("notes.txt", "#!/bin/sh\necho should not run\n", 0644);
  open();
  ASSERT_TRUE(test::showDirectory(*panels().panelAt(0), fromFileName(base.string())));

  enterOn("notes.txt");
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], fromFileName((base / "notes.txt").string()));
  EXPECT_FALSE(anyRunWindow());

  enterOn("greet.sh");
  ASSERT_TRUE(test::waitFor([] { return runWindowShown() != nullptr; }));
  RunOutputWindow* run = runWindowShown();
  EXPECT_EQ(run->GetParent(), frame);
  // The text is compared only after the program ends, when the closing line can be expected.
  ASSERT_TRUE(test::waitFor([&] { return !run->running(); }));
  const std::string program = (base / "greet.sh").string();
  // $0 and pwd show that the script is started by its full path, in its own folder.
  EXPECT_EQ(toUtf8(run->outputView()->GetText()),
            "hello from " + program + " in " + base.string() + "\n\nFinished.\n");
  // The one launch is still that of notes.txt.
  EXPECT_EQ(launched.size(), 1u) << "a program file never goes to the desktop";
}

}  // namespace
}  // namespace tsl
