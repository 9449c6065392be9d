/*
 * Checks which events make a popup dismiss itself while the focus stays on the control that owns
 * it. DrivenOwner opens a CountingPopup over a frame, the tests send mouse, focus and activation
 * events to the windows around it, and the popup's counter tells how often dismiss ran. The popup
 * watches events only while it is shown. A dismissal is queued and not run inside the event, so
 * the tests pump or wait before they read the counter.
 */
#include "ui/driven_popup.h"

#include "support/gui_test.h"
#include "ui/settled_owner.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace tsl {
namespace {

// The smallest driven popup: a child panel to click on, and a finish that counts its calls
// the way every real popup finishes.
class CountingPopup : public DrivenPopup {
 public:
  explicit CountingPopup(wxWindow* parent) : DrivenPopup(parent) {
    // A child window receives its own mouse events, so a press on it names a different window than
    // the popup and must still count as inside.
    inner = new wxPanel(this, wxID_ANY, wxPoint(10, 10), wxSize(40, 20));
    SetSize(120, 60);
  }
  void open(const wxPoint& at) {
    Move(at);
    showPopup();
  }
  // Reached from a test directly or through dismiss; the flag makes sure that only the first call
  // hides the popup. Opening does not reset it, so one object serves one round.
  void finish() {
    if (finished) return;
    finished = true;
    hidePopup();
  }
  // Counts before calling finish, so a second dismissal would show in the counter even though the
  // popup had already finished.
  void dismiss() override {
    ++dismissals;
    finish();
  }

  wxPanel* inner;
  int dismissals = 0;
  bool finished = false;
};

// A frame with two fields and a button, the first field focused, and a popup over it.
class DrivenOwner {
 public:
  DrivenOwner() {
    frame = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(50, 50), wxSize(500, 300));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    first = new wxTextCtrl(frame, wxID_ANY);
    second = new wxTextCtrl(frame, wxID_ANY);
    button = new wxButton(frame, wxID_ANY, "Press");
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++presses; });
    sizer->Add(first, 0, wxEXPAND);
    sizer->Add(second, 0, wxEXPAND);
    sizer->Add(button);
    frame->SetSizer(sizer);
    frame->Layout();
    // The frame is shown and the first field focused before the popup opens, so that the focus and
    // activation events this causes are over when the watch begins.
    test::showSettled(frame, first);
    popup = new CountingPopup(first);
    popup->open(frame->GetScreenPosition() + wxPoint(200, 150));
    test::waitFor([&] { return popup->IsShownOnScreen(); });
  }
  ~DrivenOwner() {
    // The popup's parent is a field inside the frame, so the popup goes first and the frame after
    // it.
    popup->Destroy();
    frame->Destroy();
    test::pumpEvents();
  }

  // Sends an event through the normal dispatch, as the toolkit would.
  void send(wxEvent& event, wxWindow* window) {
    // An event made by hand has no source until one is set. ProcessEvent runs installed event
    // filters before the handlers, which is how the popup's watch can see an event sent to another
    // window.
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
  }
  void pressOn(wxWindow* window, wxEventType type = wxEVT_LEFT_DOWN) {
    wxMouseEvent press(type);
    send(press, window);
  }

  wxFrame* frame;
  wxTextCtrl* first;
  wxTextCtrl* second;
  wxButton* button;
  CountingPopup* popup;
  int presses = 0;
};

TEST(DrivenPopupTest, ClicksInsideKeepItAndClicksElsewhereDismissOnce) {
  DrivenOwner owner;
  EXPECT_TRUE(owner.popup->isWatching());
  owner.pressOn(owner.popup);
  owner.pressOn(owner.popup->inner);
  owner.pressOn(owner.first, wxEVT_LEFT_DCLICK);
  owner.pressOn(owner.first, wxEVT_LEFT_UP);
  test::pumpEvents();
  EXPECT_EQ(owner.popup->dismissals, 0) << "inside, double clicks and releases keep it";

  // Two presses elsewhere queue a single dismissal, which runs after the events.
  owner.pressOn(owner.second, wxEVT_RIGHT_DOWN);
  owner.pressOn(owner.second, wxEVT_AUX2_DOWN);
  EXPECT_EQ(owner.popup->dismissals, 0) << "never inside the event that caused it";
  EXPECT_TRUE(test::waitFor([&] { return owner.popup->dismissals > 0; }));
  // Pumps again after the first dismissal, so that a second one still in the queue would be
  // counted.
  test::pumpEvents();
  EXPECT_EQ(owner.popup->dismissals, 1);
  EXPECT_FALSE(owner.popup->IsShown());
  EXPECT_FALSE(owner.popup->isWatching());
}

// Uses the real pointer instead of a made-up event. The click that dismisses the popup must not be
// swallowed, so the button's own counter has to rise as well.
TEST(DrivenPopupTest, ARealClickElsewhereDismissesAndStillReachesItsTarget) {
  DrivenOwner owner;
  wxUIActionSimulator sim;
  sim.MouseMove(owner.button->GetScreenRect().GetPosition() + owner.button->GetSize() / 2);
  test::pumpEvents();
  sim.MouseClick();
  EXPECT_TRUE(test::waitFor([&] { return owner.popup->dismissals == 1 && owner.presses == 1; }));
}

TEST(DrivenPopupTest, FocusMovingToAnotherControlDismisses) {
  DrivenOwner owner;
  // Stands for the focus coming back to the owner itself; the call to SetFocus further down is a
  // real change to another control.
  wxFocusEvent back(wxEVT_SET_FOCUS);
  owner.send(back, owner.first);
  test::pumpEvents();
  EXPECT_EQ(owner.popup->dismissals, 0) << "focus staying on the owner keeps it";
  owner.second->SetFocus();
  EXPECT_TRUE(test::waitFor([&] { return owner.popup->dismissals == 1; }));
}

TEST(DrivenPopupTest, DeactivationOfTheApplicationOrTheOwnersWindowDismisses) {
  struct Case {
    const char* what;
    wxEventType type;
    bool active;
    bool ownersWindow;
    int dismissals;
  };
  // The active flag alone decides for events of the application. For a window's event it also
  // matters which window it is: deactivating another frame of the program leaves the popup open.
  const Case cases[] = {
      {"another application", wxEVT_ACTIVATE_APP, false, false, 1},
      {"this application activated", wxEVT_ACTIVATE_APP, true, false, 0},
      {"the owner's window", wxEVT_ACTIVATE, false, true, 1},
      {"the owner's window activated", wxEVT_ACTIVATE, true, true, 0},
      {"another window of the program", wxEVT_ACTIVATE, false, false, 0},
  };
  for (const Case& c : cases) {
    // Each case needs its own owner, because a popup that was dismissed stays finished.
    DrivenOwner owner;
    wxFrame* other = nullptr;
    wxWindow* target = owner.frame;
    if (!c.ownersWindow) target = other = new wxFrame(nullptr, wxID_ANY, "other");
    wxActivateEvent event(c.type, c.active);
    owner.send(event, target);
    test::pumpEvents();
    EXPECT_EQ(owner.popup->dismissals, c.dismissals) << c.what;
    if (other) other->Destroy();
  }
}

// The press has already queued a dismissal when finish hides the popup. The queued call has to
// notice that and skip dismiss, or the counter would be 1.
TEST(DrivenPopupTest, APopupFinishedBeforeTheQueuedDismissalIsNotDismissed) {
  DrivenOwner owner;
  owner.pressOn(owner.second);
  owner.popup->finish();  // as Enter would, before the queued call runs
  test::pumpEvents();
  EXPECT_EQ(owner.popup->dismissals, 0);
}

TEST(DrivenPopupTest, DestroyingAShownPopupRemovesItsWatch) {
  DrivenOwner owner;
  // Two popups are now watching at once. Removing the second one's watch must leave the first
  // one's in place, which the press afterwards shows by dismissing the first.
  CountingPopup* second = new CountingPopup(owner.first);
  second->open(wxPoint(10, 10));
  delete second;  // a filter left installed would be reached by the next event
  owner.pressOn(owner.second);
  EXPECT_TRUE(test::waitFor([&] { return owner.popup->dismissals == 1; }));

  // A popup shown twice installs its watch once: one hide removes it.
  CountingPopup* again = new CountingPopup(owner.first);
  again->open(wxPoint(10, 10));
  again->open(wxPoint(20, 20));
  again->finish();
  EXPECT_FALSE(again->isWatching());
  again->Destroy();
}

}  // namespace
}  // namespace tsl
