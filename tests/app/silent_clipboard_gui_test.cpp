// Alt+V in a text field while another program owns the clipboard and never answers: the key
// must never wait for the owner. The X11 headers this needs keep the file out of the test
// batches.
#include "app/app.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <X11/Xlib.h>

namespace tsl {
namespace {

wxKeyEvent altV() {
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = 'V';
  event.SetAltDown(true);
  return event;
}

// The owner is busy or hung: Alt+V is taken at once, without waiting for it, and pastes
// nothing; a field that takes no input lets the key go on.
TEST(SilentClipboard, AltVInATextFieldNeverWaitsForTheOwner) {
  Display* owner = XOpenDisplay(nullptr);
  ASSERT_NE(owner, nullptr);
  // Never mapped, and its requests are never read: every question to it goes unanswered.
  const Window silent = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(owner, "CLIPBOARD", False);
  XSetSelectionOwner(owner, clipboard, silent, CurrentTime);
  XSync(owner, False);
  ASSERT_EQ(XGetSelectionOwner(owner, clipboard), silent);

  auto* frame = new wxFrame(nullptr, wxID_ANY, "field");
  auto* field = new wxTextCtrl(frame, wxID_ANY, "kept");
  frame->Show();
  test::pumpEvents();

  EXPECT_TRUE(handleTextEntryClipboardKey(altV(), field));
  test::pumpEvents();
  EXPECT_EQ(field->GetValue(), "kept");

  field->SetEditable(false);
  EXPECT_FALSE(handleTextEntryClipboardKey(altV(), field));

  frame->Destroy();
  test::pumpEvents();
  XCloseDisplay(owner);
}

}  // namespace
}  // namespace tsl
