// Alt+V in a text field while another program owns the clipboard and never answers: the key
// must never wait for the owner. The X11 headers this needs keep the file out of the test
// batches.
#include "app/app.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/silent_clipboard_owner.h"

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
  const test::SilentClipboardOwner owner;
  ASSERT_TRUE(owner.owns());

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
}

}  // namespace
}  // namespace tsl
