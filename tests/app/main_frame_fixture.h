// The main window under test: a fresh window over a small home directory, real key presses
// under the test's X server, and a catcher for message boxes.
#pragma once

#include "app/main_frame.h"
#include "core/text.h"
#include "jobs/job_framework.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "session/session_store.h"
#include "support/gui_test.h"
#include "support/panel_wait.h"
#include "ui/confirm_dialog.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace tsl {

namespace fs = std::filesystem;

class FakeJob final : public RunningJob {
 public:
  void cancel() override {}
  void abandon() override {}
  void setPaused(bool) override {}
  bool finished() const override { return false; }
};

inline wxString home() { return wxGetHomeDir(); }

inline fs::path sessionFile() { return fs::path(toFileName(sessionPath())); }

// Answers the next message box with its first button and hands back its text.
class MessageCatcher {
 public:
  MessageCatcher() {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<ConfirmDialog*>(window);
        if (!dialog || !dialog->IsModal()) continue;
        for (wxWindow* child : dialog->GetChildren()) collect(child);
        ++count;
        dialog->EndModal(0);
      }
    });
    timer_.Start(50);
  }
  void collect(wxWindow* window) {
    if (auto* label = dynamic_cast<wxStaticText*>(window)) text += label->GetLabel();
    for (wxWindow* child : window->GetChildren()) collect(child);
  }
  wxString text;
  int count = 0;

 private:
  wxTimer timer_;
};

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove(sessionFile());
    const fs::path base(toFileName(home()));
    // The cases share one process and so one home: what an earlier case made there (a saved
    // patch, a copied file) would show up in this case's listings. The hidden folders hold the
    // process's settings and stay.
    for (const auto& entry : fs::directory_iterator(base)) {
      if (entry.path().filename().string().front() != '.') fs::remove_all(entry.path());
    }
    fs::create_directories(base / "alpha" / "inner");
    fs::create_directories(base / "beta");
    std::ofstream(base / "note.txt") << "text";
  }
  void TearDown() override {
    if (!frame) frame = closed_;
    if (frame) {
      // Destroy() only hides the window; it and the windows it owns (editor, diff) go at the
      // next idle time. Left over, they would keep the X server's keyboard focus from the next
      // case's window, or from a program a later case starts.
      wxWeakRef<MainFrame> gone(frame);
      frame->Destroy();
      EXPECT_TRUE(test::waitFor([&] { return !gone; }));
    }
    test::pumpEvents();
  }

  void open(std::shared_ptr<const ContentViewFactory> contentViews = makeProgramContentViews()) {
    frame = new MainFrame(std::move(contentViews));
    frame->Show();
    ASSERT_TRUE(test::waitFor([&] { return frame->IsActive() && focusedPanel() != nullptr; }));
    // A bare X server activates the first window twice; let that pass.
    test::waitFor([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_TRUE(test::waitFor([&] { return focusedPanel() != nullptr; }));
    ASSERT_TRUE(allSettled());
  }

  // Every panel of the layout has the listing it was sent to.
  bool allSettled() {
    return test::waitFor([&] {
      for (int index = 0; index < panels().panelCount(); ++index) {
        if (panels().panelAt(index)->isLoading()) return false;
      }
      return true;
    });
  }

  void close() {
    closed_ = frame;
    frame->Close(true);
    test::pumpEvents();
    frame = nullptr;
    test::pumpEvents();
  }

  PanelManager& panels() { return *frame->panels(); }

  // The panel whose view holds the keyboard focus.
  Panel* focusedPanel() {
    for (wxWindow* window = wxWindow::FindFocus(); window; window = window->GetParent()) {
      if (auto* panel = dynamic_cast<Panel*>(window)) return panel;
    }
    return nullptr;
  }
  int focusedIndex() {
    Panel* panel = focusedPanel();
    for (int index = 0; index < panels().panelCount(); ++index) {
      if (panels().panelAt(index) == panel) return index;
    }
    return -1;
  }

  void press(int code, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator sim;
    sim.Char(code, modifiers);
    test::pumpEvents();
  }

  MainFrame* frame = nullptr;

 private:
  // The window close() was asked to close, until it has gone.
  wxWeakRef<MainFrame> closed_;
};

}  // namespace tsl
