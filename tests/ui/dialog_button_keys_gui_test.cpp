/*
 * Checks DialogButtonKeys, which turns key events into moves between a dialog's buttons and
 * presses of them. Most tests build a ButtonRow, pass made-up events straight to handleKey without
 * showing the dialog, and read the outcome from currentLabel and the pressed string. handleKey
 * returns true for a key it used and false for one it leaves alone. The last two tests show real
 * dialogs to see where the focus goes, also after the buttons or the keys object are gone.
 */
#include "ui/dialog_button_keys.h"

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

#include <algorithm>
#include <memory>
#include <string>

namespace tsl {
namespace {

// Sets the fields by hand because no real key press stands behind the event. wxEVT_CHAR_HOOK is
// the event a dialog can catch before the focused control handles the key.
wxKeyEvent key(int code, int modifiers = wxMOD_NONE) {
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = code;
  event.SetControlDown(modifiers & wxMOD_CONTROL);
  event.SetShiftDown(modifiers & wxMOD_SHIFT);
  event.SetAltDown(modifiers & wxMOD_ALT);
  return event;
}

// A dialog with one row of buttons that records the order of the clicks it receives.
class ButtonRow {
 public:
  ButtonRow(const std::vector<wxString>& labels, int initial, std::vector<int> disabled = {}) {
    dialog = std::make_unique<wxDialog>(nullptr, wxID_ANY, "keys");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    std::vector<wxButton*> buttons;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      // The ids follow the order of the labels from 7000 on, so a test can find the fifth button
      // as 7004.
      auto* button = new wxButton(dialog.get(), 7000 + int(i), labels[i]);
      // The handler keeps this, so a ButtonRow must stay where it was built as long as its dialog
      // can send clicks. Appending keeps the order: pressing the third button and then the first
      // gives "20".
      button->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { pressed += std::to_string(i); });
      row->Add(button, 0, wxALL, 4);
      buttons.push_back(button);
    }
    // Has to come before attach, which passes over disabled buttons when it chooses the first
    // current one.
    for (int index : disabled) buttons[index]->Disable();
    // Gives the buttons their positions. It has to run before attach, which orders them by where
    // they lie.
    dialog->SetSizerAndFit(row);
    // Handed over out of order, with a gap: attach must sort and clean up.
    std::reverse(buttons.begin(), buttons.end());
    buttons.insert(buttons.begin() + 1, nullptr);
    // initial counts in the sorted row, not in the vector passed here. With the five labels used
    // below, the vector holds Skip All at 2, yet an initial of 2 makes Skip current.
    keys.attach(dialog.get(), buttons, initial);
  }
  // A top-level window is to go through Destroy, which may delete it later. The unique_ptr
  // therefore gives the pointer up instead of deleting the dialog a second time.
  ~ButtonRow() {
    dialog->Destroy();
    dialog.release();
  }

  // currentIndex is a position in orderedButtons. It has to be a valid one, so this is for rows
  // that have buttons.
  wxString currentLabel() const { return keys.orderedButtons()[keys.currentIndex()]->GetLabel(); }

  std::unique_ptr<wxDialog> dialog;
  DialogButtonKeys keys;
  std::string pressed;
};

// Starts on the third of five. Right and Down go forward, Up and Shift+Tab go back, and both ends
// are crossed: Cancel to Overwrite, and Overwrite to Cancel.
TEST(DialogButtonKeysTest, ArrowsAndTabWrapAroundTheRow) {
  ButtonRow row({"Overwrite", "Overwrite All", "Skip", "Skip All", "Cancel"}, 2);
  EXPECT_EQ(row.currentLabel(), "Skip");
  EXPECT_TRUE(row.keys.handleKey(key(WXK_RIGHT)));
  EXPECT_EQ(row.currentLabel(), "Skip All");
  EXPECT_TRUE(row.keys.handleKey(key(WXK_NUMPAD_DOWN)));
  EXPECT_EQ(row.currentLabel(), "Cancel");
  EXPECT_TRUE(row.keys.handleKey(key(WXK_RIGHT)));
  EXPECT_EQ(row.currentLabel(), "Overwrite");
  EXPECT_TRUE(row.keys.handleKey(key(WXK_TAB, wxMOD_SHIFT)));
  EXPECT_EQ(row.currentLabel(), "Cancel");
  EXPECT_TRUE(row.keys.handleKey(key(WXK_TAB, wxMOD_CONTROL))) << "Tab ignores Ctrl";
  EXPECT_EQ(row.currentLabel(), "Overwrite");
  EXPECT_TRUE(row.keys.handleKey(key(WXK_UP)));
  EXPECT_EQ(row.currentLabel(), "Cancel");
  EXPECT_EQ(row.pressed, "") << "moving presses nothing";
  // 7004 is the id of the fifth button, Cancel, where the moves above end.
  EXPECT_EQ(dynamic_cast<wxButton*>(row.dialog->FindWindow(7004))->GetId(),
            row.keys.orderedButtons()[row.keys.currentIndex()]->GetId());
}

// Skip All, at 3, is current, so the first four keys each add a 3, Ctrl+Enter among them.
TEST(DialogButtonKeysTest, EnterSpaceAndMnemonicsPress) {
  ButtonRow row({"Overwrite", "Overwrite All", "Skip", "Skip All", "Cancel"}, 3);
  EXPECT_TRUE(row.keys.handleKey(key(WXK_RETURN)));
  EXPECT_TRUE(row.keys.handleKey(key(WXK_SPACE)));
  EXPECT_TRUE(row.keys.handleKey(key(WXK_NUMPAD_ENTER)));
  EXPECT_TRUE(row.keys.handleKey(key(WXK_RETURN, wxMOD_CONTROL)));
  EXPECT_EQ(row.pressed, "3333");
  row.pressed.clear();
  // "Overwrite All" has no key of its own: O belongs to the first button starting with it.
  for (int code : {'O', 'S', 'C', 'o', 's', 'c'}) EXPECT_TRUE(row.keys.handleKey(key(code)));
  // O, S and C reach Overwrite, Skip and Cancel at 0, 2 and 4, first as capitals and then as small
  // letters.
  EXPECT_EQ(row.pressed, "024024");
  row.pressed.clear();
  // A letter with Ctrl is not a mnemonic, and neither a letter without a button nor a function key
  // is used. The false result leaves such keys to other handlers.
  EXPECT_FALSE(row.keys.handleKey(key('O', wxMOD_CONTROL)));
  EXPECT_FALSE(row.keys.handleKey(key('X')));
  EXPECT_FALSE(row.keys.handleKey(key(WXK_F5)));
  EXPECT_EQ(row.pressed, "");
}

// The marked letter counts even inside a label: A finds "Yes to all" at 1 and T finds "No to all"
// at 3, though neither label starts with it.
TEST(DialogButtonKeysTest, AmpersandsNameTheKeys) {
  ButtonRow row({"&Yes", "Yes to &all", "&No", "No &to all", "&Cancel"}, 0);
  for (int code : {'Y', 'A', 'N', 'T', 'C', 'y', 'a', 'n', 't', 'c'})
    EXPECT_TRUE(row.keys.handleKey(key(code))) << char(code);
  EXPECT_EQ(row.pressed, "0123401234");
  EXPECT_EQ(row.keys.mnemonicIndex('Q'), -1);
}

// Moves pass over Two in both directions. Pressing a disabled button still uses the key but sends
// no click, so pressed stays empty.
TEST(DialogButtonKeysTest, DisabledButtonsAreSkippedAndOnlyBeep) {
  ButtonRow row({"One", "Two", "Three"}, 0, {1});
  EXPECT_TRUE(row.keys.handleKey(key(WXK_RIGHT)));
  EXPECT_EQ(row.currentLabel(), "Three");
  EXPECT_TRUE(row.keys.handleKey(key(WXK_LEFT)));
  EXPECT_EQ(row.currentLabel(), "One");
  EXPECT_TRUE(row.keys.handleKey(key('T'))) << "the disabled Two is found first and beeps";
  EXPECT_EQ(row.pressed, "");

  ButtonRow start({"One", "Two", "Three"}, 1, {1});
  EXPECT_EQ(start.currentLabel(), "Three") << "a disabled initial button passes to the next";

  ButtonRow none({"One", "Two"}, 1, {0, 1});
  // With no enabled button there is nowhere to go. The test does not care which index attach
  // chose, only that the moves leave it alone while still using the keys.
  const int before = none.keys.currentIndex();
  for (int code : {WXK_TAB, WXK_RIGHT, WXK_LEFT, WXK_DOWN})
    EXPECT_TRUE(none.keys.handleKey(key(code)));
  EXPECT_EQ(none.keys.currentIndex(), before);
  EXPECT_TRUE(none.keys.handleKey(key(WXK_RETURN)));
  EXPECT_EQ(none.pressed, "");
}

// The null entry is dropped, which leaves no buttons, and then a null dialog is accepted too. The
// last call has no result to check; it must simply return for an index that does not exist.
TEST(DialogButtonKeysTest, NoButtonsUseNoKeys) {
  DialogButtonKeys keys;
  keys.attach(nullptr, {nullptr}, 0);
  EXPECT_FALSE(keys.handleKey(key(WXK_RETURN)));
  EXPECT_FALSE(keys.handleKey(key(WXK_TAB)));
  keys.press(0);
}

TEST(DialogButtonKeysTest, RowsAreReadTopToBottomLeftToRight) {
  // The tops are 0 and 3 in the first row, 20 and 22 in the second. Buttons 30 high then overlap
  // by at most 13 pixels, under half their height, and count as separate rows. Sorting by top
  // alone would give BADC.
  wxDialog dialog(nullptr, wxID_ANY, "rows");
  const wxSize size(80, 30);
  // Second row 20 pixels lower: the rows overlap by less than half a button.
  auto* b = new wxButton(&dialog, wxID_ANY, "B", wxPoint(100, 0), size);
  auto* d = new wxButton(&dialog, wxID_ANY, "D", wxPoint(100, 20), size);
  auto* a = new wxButton(&dialog, wxID_ANY, "A", wxPoint(0, 3), size);
  auto* c = new wxButton(&dialog, wxID_ANY, "C", wxPoint(0, 22), size);
  DialogButtonKeys keys;
  keys.attach(&dialog, {d, c, b, a}, 0);
  std::string order;
  for (wxButton* button : keys.orderedButtons()) order += button->GetLabel().utf8_string();
  EXPECT_EQ(order, "ABCD");
}

TEST(DialogButtonKeysTest, TheKeySinkHoldsTheFocusOnceShown) {
  ButtonRow row({"Yes", "No"}, 1);
  row.dialog->Show();
  // The focus moves through events after Show, so it is waited for. The sink is recognised as a
  // focused child of the dialog that is not a button.
  ASSERT_TRUE(test::waitFor([&] {
    wxWindow* focus = wxWindow::FindFocus();
    return focus && focus->GetParent() == row.dialog.get() && !dynamic_cast<wxButton*>(focus);
  }));
  EXPECT_EQ(wxWindow::FindFocus()->GetSize(), wxSize(1, 1));
  // No is current, at 1. The move also takes the focus from the sink to the button itself.
  EXPECT_TRUE(row.keys.handleKey(key(WXK_TAB)));
  EXPECT_EQ(wxWindow::FindFocus(), row.keys.orderedButtons()[0]) << "Tab wraps onto Yes";
  row.dialog->Hide();
}

// The show handler stays with the dialog; the sink window and the keys object may be gone
// before the dialog shows again (a dialog that rebuilds its contents, a keys object of a
// shorter life). Showing must then touch neither.
TEST(DialogButtonKeysTest, ADialogShownAfterItsSinkOrItsKeysAreGoneShowsSafely) {
  const auto dialogWithButtons = [] {
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "keys");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (const char* label : {"Yes", "No"}) row->Add(new wxButton(dialog, wxID_ANY, label));
    dialog->SetSizerAndFit(row);
    return dialog;
  };
  const auto buttonsOf = [](wxDialog* dialog) {
    std::vector<wxButton*> buttons;
    for (wxWindow* child : dialog->GetChildren())
      if (auto* button = dynamic_cast<wxButton*>(child)) buttons.push_back(button);
    return buttons;
  };

  wxDialog* rebuilt = dialogWithButtons();
  DialogButtonKeys keys;
  keys.attach(rebuilt, buttonsOf(rebuilt), 0);
  // Deletes the buttons and the sink while keys is still alive and attached to them.
  rebuilt->DestroyChildren();
  rebuilt->Show();
  EXPECT_TRUE(test::waitFor([&] { return rebuilt->IsShownOnScreen(); }));
  // Lets work queued by the showing run while the dialog is still there without its children.
  test::pumpEvents();
  rebuilt->Destroy();

  wxDialog* outliving = dialogWithButtons();
  {
    // The reverse case: the keys object ends with this block, while the dialog, its buttons and
    // the sink live on.
    DialogButtonKeys shortLived;
    shortLived.attach(outliving, buttonsOf(outliving), 0);
  }
  outliving->Show();
  EXPECT_TRUE(test::waitFor([&] {
    wxWindow* focus = wxWindow::FindFocus();
    return focus && focus->GetParent() == outliving && !dynamic_cast<wxButton*>(focus);
  })) << "the sink still takes the focus";
  outliving->Destroy();
  test::pumpEvents();
}

}  // namespace
}  // namespace tsl
