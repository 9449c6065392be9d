// A panel alone in a shown frame, with a temporary folder beside it to list.
#pragma once

#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "views/listing_view.h"

#include "support/gui_test.h"
#include "support/panel_wait.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <memory>
#include <string>

namespace tsl::test {

// A shown frame whose whole client area is a panel manager's panel area. The frame is the
// caller's to destroy after the manager.
inline void showManagerFrame(const wxString& title, const wxSize& size, wxFrame*& frame,
                             wxPanel*& host, std::unique_ptr<PanelManager>& manager) {
  frame = new wxFrame(nullptr, wxID_ANY, title, wxPoint(0, 0), size);
  host = new wxPanel(frame);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(host, 1, wxEXPAND);
  frame->SetSizer(sizer);
  manager = std::make_unique<PanelManager>(host);
  frame->Show();
}

class PanelFrameTest : public ::testing::Test {
 protected:
  // A fixture that must set process state before the panel exists does so, then calls this.
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "panel", wxPoint(40, 40), wxSize(700, 500));
    panel = new Panel(frame, nullptr, 0);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(panel, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    // Show returns before the X server has given the frame its size.
    ASSERT_TRUE(waitFor([&] { return panel->GetClientSize().GetHeight() > 200; }));
  }

  void TearDown() override {
    frame->Destroy();
    pumpEvents();
  }

  wxString dir(const std::string& relative = {}) const {
    return wxString::FromUTF8(relative.empty() ? tmp.path() : tmp / relative);
  }

  wxString cursorName() const { return panel->listingView()->cursorEntry().name; }

  void putCursorOn(const wxString& name) {
    const int row = panel->rowOfName(name);
    ASSERT_GE(row, 0) << name;
    panel->listingView()->setCursorIndex(row);
  }

  // The keyboard in the panel's view, as the user has it after clicking there.
  void focusPanel() {
    frame->Raise();
    panel->focusView();
    ASSERT_TRUE(waitFor(
        [&] { return wxWindow::FindFocus() == panel->view()->window() && frame->IsActive(); }));
  }

  // Presses a real key and waits until whatever it started has been listed.
  void press(int code) {
    typeKey(code);
    ASSERT_TRUE(settled(*panel));
  }

  TempDir tmp;
  wxFrame* frame = nullptr;
  Panel* panel = nullptr;
};

}  // namespace tsl::test
