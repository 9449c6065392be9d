#include "textview/hex_goto_dialog.h"

#include "core/history_list.h"
#include "ui/history_field.h"

#include "support/gui_test.h"
#include "support/key_script.h"
#include "textview/controls_inside.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tsl {
namespace {

using test::controlsInside;
using test::KeyScript;
using test::pressKey;
using test::typeText;

HexGotoDialog* gotoDialog() { return test::focusedModal<HexGotoDialog>(); }

bool gotoFieldIs(const char* text) {
  HexGotoDialog* dialog = gotoDialog();
  return dialog && dialog->offsetField()->GetValue() == text;
}

// Enter on a blank or invalid text keeps the dialog open with the text for correction; a
// valid one closes it with the offset and records it; the history brings it back.
TEST(HexGotoDialogTest, AcceptsOnlyAValidOffset) {
  HistoryList& history = HistoryList::get(HistoryKind::HexGoto);
  history.assign({});
  {
    KeyScript script({
        {[] { return gotoDialog() != nullptr && controlsInside(gotoDialog()); },
         [] {
           pressKey(WXK_RETURN);  // blank: nothing happens
           typeText("-5");
           pressKey(WXK_RETURN);
           typeText("x");
         }},
        // Had either Enter closed the dialog, nothing would have reached the field afterwards.
        {[] { return gotoFieldIs("-5x"); },
         [] {
           for (int i = 0; i < 3; ++i) pressKey(WXK_BACK);
           typeText("0x1000");
           pressKey(WXK_RETURN);
         }},
    });
    HexGotoDialog dialog(nullptr);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.offset(), 4096);
  }
  EXPECT_EQ(history.entries(), std::vector<wxString>{"0x1000"});

  {
    KeyScript script({
        {[] { return gotoDialog() != nullptr; }, [] { pressKey(WXK_UP); }},
        {[] { return gotoFieldIs("0x1000"); }, [] { pressKey(WXK_ESCAPE); }},
    });
    HexGotoDialog dialog(nullptr);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  }
  EXPECT_EQ(history.entries(), std::vector<wxString>{"0x1000"}) << "Esc records nothing";

  {
    KeyScript script({
        {[] { return gotoDialog() != nullptr; },
         [] {
           typeText("0xFFFFFFFFFFFFFFFF");
           pressKey(WXK_NUMPAD_ENTER);
         }},
    });
    HexGotoDialog dialog(nullptr);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.offset(), std::numeric_limits<std::int64_t>::max())
        << "past the end, never negative";
  }
}

}  // namespace
}  // namespace tsl
