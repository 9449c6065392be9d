// The application's own key filter: Alt+C, Alt+X and Alt+V in text fields.
#include "app/app.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace tsl {
namespace {

// Makes the key event by hand and passes it straight to the filter, so these tests need no real
// key presses. Each modifier is set from its own bit: wxMOD_ALT | wxMOD_SHIFT gives Alt and Shift
// without Control.
wxKeyEvent altKey(int code, int modifiers = wxMOD_ALT) {
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = code;
  event.SetAltDown(modifiers & wxMOD_ALT);
  event.SetControlDown(modifiers & wxMOD_CONTROL);
  event.SetShiftDown(modifiers & wxMOD_SHIFT);
  return event;
}

class ClipboardKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "fields");
    auto* column = new wxBoxSizer(wxVERTICAL);
    source = new wxTextCtrl(frame, wxID_ANY, "copied words");
    password =
        new wxTextCtrl(frame, wxID_ANY, "secret", wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    target = new wxTextCtrl(frame, wxID_ANY, "");
    list = new wxListBox(frame, wxID_ANY);
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (wxWindow* w : {static_cast<wxWindow*>(source), static_cast<wxWindow*>(password),
                        static_cast<wxWindow*>(target), static_cast<wxWindow*>(list)}) {
      column->Add(w, 0, wxEXPAND);
    }
    frame->SetSizerAndFit(column);
    frame->Show();
    test::pumpEvents();
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
  }

  wxFrame* frame = nullptr;
  wxTextCtrl* source = nullptr;
  wxTextCtrl* password = nullptr;
  wxTextCtrl* target = nullptr;
  wxListBox* list = nullptr;
};

TEST_F(ClipboardKeys, AltCopiesCutsAndPastesButNeverOutOfAPasswordField) {
  // Characters 0 to 5 of "copied words", which is "copied".
  source->SetSelection(0, 6);
  ASSERT_TRUE(handleTextEntryClipboardKey(altKey('C'), source));
  ASSERT_TRUE(handleTextEntryClipboardKey(altKey('V'), target));
  ASSERT_TRUE(test::waitFor([&] { return target->GetValue() == "copied"; }));

  // Nothing leaves a password field; the key goes on to normal processing.
  password->SetSelection(-1, -1);
  // Selecting from -1 to -1 takes the whole text, so the refusal cannot be put down to an empty
  // selection.
  EXPECT_FALSE(handleTextEntryClipboardKey(altKey('C'), password));
  EXPECT_FALSE(handleTextEntryClipboardKey(altKey('X'), password));
  EXPECT_EQ(password->GetValue(), "secret");
  // Pasting into it is fine.
  password->SetValue("");
  // The clipboard still holds "copied" from the source field, which also shows that the refused
  // copy and cut put nothing there.
  EXPECT_TRUE(handleTextEntryClipboardKey(altKey('V'), password));
  ASSERT_TRUE(test::waitFor([&] { return password->GetValue() == "copied"; }));

  // Characters 7 to 11 are "words"; cutting them leaves "copied " with its trailing space.
  source->SetSelection(7, 12);
  ASSERT_TRUE(handleTextEntryClipboardKey(altKey('X'), source));
  EXPECT_EQ(source->GetValue(), "copied ");
}

TEST_F(ClipboardKeys, OnlyExactlyAltInATextField) {
  // With text selected, Alt+C alone would succeed here, so each refusal of C on this field comes
  // from the modifiers.
  source->SetSelection(0, 6);
  EXPECT_FALSE(handleTextEntryClipboardKey(altKey('C', wxMOD_ALT | wxMOD_SHIFT), source));
  EXPECT_FALSE(handleTextEntryClipboardKey(altKey('C', wxMOD_ALT | wxMOD_CONTROL), source));
  EXPECT_FALSE(handleTextEntryClipboardKey(altKey('C', wxMOD_CONTROL), source));
  // Alt alone is not enough: Q is none of the three clipboard keys.
  EXPECT_FALSE(handleTextEntryClipboardKey(altKey('Q'), source));
  // The right key on a control that is not a text field, then with no control at all; a null
  // window is refused like any other.
  EXPECT_FALSE(handleTextEntryClipboardKey(altKey('C'), list));
  EXPECT_FALSE(handleTextEntryClipboardKey(altKey('C'), nullptr));
}

}  // namespace
}  // namespace tsl
