// Drives modal dialogs as a user would: a list of steps, each waiting for its moment (a dialog
// up and holding the focus, a text shown) and then pressing real keys. The steps run from a
// timer, so they go on inside whichever modal loop is running, also one a step opened. When
// the script is not done in time, every modal dialog is cancelled and the test fails; a dialog
// still open when the time is up is cancelled also after the last step.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <chrono>
#include <functional>
#include <vector>

namespace tsl::test {

// The modal dialog of type T that is active and holds the keyboard focus, or null. A window
// manager gives a new dialog the focus; the tests' X server has none, so a modal dialog that
// has not got it is raised, which asks for it.
template <class T>
T* focusedModal() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<T*>(window);
    if (!dialog || !dialog->IsModal()) continue;
    if (!dialog->IsActive()) {
      dialog->Raise();
      continue;
    }
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && wxGetTopLevelParent(focus) == dialog) return dialog;
  }
  return nullptr;
}

inline void pressKey(int code, int modifiers = wxMOD_NONE) {
  wxUIActionSimulator sim;
  sim.Char(code, modifiers);
}

inline void typeText(const char* text) {
  wxUIActionSimulator sim;
  sim.Text(text);
}

class KeyScript {
 public:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };

  explicit KeyScript(std::vector<Step> steps,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20))
      : steps_(std::move(steps)), deadline_(std::chrono::steady_clock::now() + timeout) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tick(); });
    timer_.Start(20);
  }
  ~KeyScript() {
    timer_.Stop();
    EXPECT_FALSE(timedOut_) << "the script stopped at step " << next_;
    EXPECT_EQ(next_, steps_.size()) << "steps left undone";
  }

  bool done() const { return next_ == steps_.size(); }

 private:
  void tick() {
    if (busy_) return;
    busy_ = true;
    if (std::chrono::steady_clock::now() > deadline_) {
      // Also after the last step: a dialog the test expected to close must not hang it.
      timedOut_ = !done();
      for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
          dialog->EndModal(wxID_CANCEL);
      timer_.Stop();
    } else if (!done() && steps_[next_].ready()) {
      steps_[next_].act();
      ++next_;
    }
    busy_ = false;
  }

  std::vector<Step> steps_;
  std::chrono::steady_clock::time_point deadline_;
  size_t next_ = 0;
  bool busy_ = false;
  bool timedOut_ = false;
  wxTimer timer_;
};

}  // namespace tsl::test
