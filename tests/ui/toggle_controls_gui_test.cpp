/*
 * Tests two small custom controls, a two-way switch and a row of permission letters, for what they
 * report, how they measure themselves and what they paint. Most input is made by hand and sent
 * straight to a control's event handler, which needs neither focus nor a visible window; one test
 * sends real key strokes and has to show the frame and wait for focus first. Painting is checked
 * by rendering into a bitmap and reading pixels. The fixture owns a frame and sizer, and controls
 * made with new belong to that frame and go with it.
 */
#include "ui/perm_toggle_field.h"
#include "ui/toggle_switch.h"

#include "ui/colours.h"
#include "ui/dialog_metrics.h"

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace tsl {
namespace {

// Runs one synthetic event through a window; true when a handler used it up (no Skip).
bool deliver(wxWindow* window, wxEvent& event) {
  event.SetEventObject(window);
  // ProcessEvent returns false when a handler calls Skip, and that is how the tests tell a
  // swallowed key from one that goes on.
  return window->GetEventHandler()->ProcessEvent(event);
}

// Without a character of its own the event carries the key code in both fields.
bool key(wxWindow* window, wxEventType type, int code, wxChar unicode = 0) {
  wxKeyEvent event(type);
  event.m_keyCode = code;
  event.m_uniChar = unicode ? unicode : code;
  return deliver(window, event);
}

// Sends only the press, halfway down the control, so the outcome depends on x alone.
bool click(wxWindow* window, int x) {
  wxMouseEvent event(wxEVT_LEFT_DOWN);
  event.SetPosition(wxPoint(x, window->GetClientSize().GetHeight() / 2));
  return deliver(window, event);
}

class ToggleControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "toggles", wxPoint(10, 10), wxSize(500, 200));
    sizer = new wxBoxSizer(wxVERTICAL);
    frame->SetSizer(sizer);
  }
  void TearDown() override {
    // Destroying a top-level window is put off until events are handled; pumping them here keeps
    // the old frame out of the next test.
    frame->Destroy();
    test::pumpEvents();
  }

  void show() {
    frame->Layout();
    frame->Show();
    frame->Raise();
    // Keyboard focus goes to the active window, so tests that set focus have to wait for this.
    ASSERT_TRUE(test::waitFor([&] { return frame->IsActive(); }));
  }

  wxFrame* frame = nullptr;
  wxBoxSizer* sizer = nullptr;
};

TEST_F(ToggleControlsTest, SwitchReportsOnlyWhatTheUserChanges) {
  auto* toggle = new ToggleSwitch(frame, "Rich", "Plain");
  sizer->Add(toggle);
  std::vector<bool> changes;
  toggle->onChange = [&](bool v) { changes.push_back(v); };
  const int w = toggle->GetClientSize().GetWidth();

  // The switch starts on its left half, which stands for false.
  click(toggle, w / 4);
  EXPECT_TRUE(changes.empty()) << "a click on the chosen half changes nothing";
  click(toggle, w / 2);
  EXPECT_TRUE(toggle->getValue()) << "the middle belongs to the right half";
  EXPECT_TRUE(key(toggle, wxEVT_KEY_DOWN, WXK_RIGHT)) << "swallowed at the end";
  // The value is true here, so this key moves it to false. The next one finds it at the left end
  // and is swallowed without a report, and the space flips it back: true, false, true with the
  // first click.
  EXPECT_TRUE(key(toggle, wxEVT_KEY_DOWN, WXK_NUMPAD_LEFT));
  EXPECT_TRUE(key(toggle, wxEVT_KEY_DOWN, WXK_LEFT));
  EXPECT_TRUE(key(toggle, wxEVT_KEY_DOWN, WXK_SPACE));
  EXPECT_FALSE(key(toggle, wxEVT_KEY_DOWN, WXK_TAB)) << "other keys go on";
  EXPECT_FALSE(key(toggle, wxEVT_KEY_DOWN, 'A'));
  EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));

  // The value is already true, so the first call changes nothing and the second does; neither may
  // add to the three reports.
  toggle->setValue(true);
  toggle->setValue(false);
  EXPECT_FALSE(toggle->getValue());
  EXPECT_EQ(changes.size(), 3u) << "setValue is silent";
}

TEST_F(ToggleControlsTest, SwitchHalvesFitTheWiderLabel) {
  auto* toggle = new ToggleSwitch(frame, "Human Readable", "Plain");
  const int wider = toggle->GetTextExtent("Human Readable").GetWidth();
  const wxSize best = toggle->bestSize();
  // Both halves are as wide as the wider label plus 18 units of padding on each side, which makes
  // four paddings in all.
  EXPECT_EQ(best.GetWidth(), 2 * wider + 4 * dialogLength(18, toggle));
  EXPECT_EQ(best.GetHeight(),
            toggle->GetTextExtent("Human Readable").GetHeight() + 2 * dialogLength(7, toggle));
  EXPECT_EQ(toggle->GetBestSize(), best);
  EXPECT_EQ(toggle->GetSize(), best) << "its initial size";
}

TEST_F(ToggleControlsTest, SwitchPaintsTheThumbOnTheChosenHalf) {
  auto* toggle = new ToggleSwitch(frame, "Off", "On");
  const wxSize size = toggle->GetSize();
  const wxColour thumb = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  const auto thumbAt = [&](bool value, int x) {
    toggle->setValue(value);
    wxBitmap bitmap(size, 24);
    {
      // The bitmap is selected into this device context, and the drawing is only sure to be in it
      // once both contexts are gone. The block ends them before the bitmap is read.
      wxMemoryDC memory(bitmap);
      memory.SetBackground(*wxWHITE_BRUSH);
      memory.Clear();
      wxGCDC dc(memory);
      toggle->render(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    const int y = size.GetHeight() / 2;
    return image.GetRed(x, y) == thumb.Red() && image.GetGreen(x, y) == thumb.Green() &&
           image.GetBlue(x, y) == thumb.Blue();
  };
  const int inset = dialogLength(3, toggle);
  // The right sample mirrors the left one. With a width of 100 and an inset of 3 they are columns
  // 5 and 94, and the one near the middle below is 54.
  const int left = inset + 2, right = size.GetWidth() - inset - 3;
  EXPECT_TRUE(thumbAt(false, left));
  EXPECT_FALSE(thumbAt(false, right));
  EXPECT_TRUE(thumbAt(true, right));
  EXPECT_FALSE(thumbAt(true, left));
  EXPECT_TRUE(thumbAt(true, size.GetWidth() / 2 + inset + 1)) << "square towards the middle";
}

TEST_F(ToggleControlsTest, SwitchAnswersRealKeys) {
  auto* before = new wxTextCtrl(frame, wxID_ANY);
  auto* toggle = new ToggleSwitch(frame, "Full (Modern)", "Simple (Legacy)");
  sizer->Add(before);
  sizer->Add(toggle);
  int changes = 0;
  toggle->onChange = [&](bool) { ++changes; };
  show();
  toggle->SetFocus();
  ASSERT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == toggle; }));
  wxUIActionSimulator sim;
  sim.Char(WXK_SPACE);
  // Real keys arrive through the event queue, so each one is waited for before the next is sent.
  EXPECT_TRUE(test::waitFor([&] { return toggle->getValue(); }));
  sim.Char(WXK_LEFT);
  EXPECT_TRUE(test::waitFor([&] { return !toggle->getValue(); }));
  EXPECT_EQ(changes, 2);
}

TEST_F(ToggleControlsTest, PermissionCellsSwitchByLetterOrClick) {
  std::vector<std::pair<int, bool>> toggles;
  auto* field =
      new PermToggleField(frame, "rwx", [&](int i, bool on) { toggles.emplace_back(i, on); });
  sizer->Add(field);
  // Gives the field its size, from which click takes the height.
  frame->Layout();

  EXPECT_TRUE(key(field, wxEVT_CHAR, 'W', 'W'));
  // Cell i is bit i, so "w", the second letter, sets 0b010. The key works in either case.
  EXPECT_EQ(field->getState(), 0b010);
  EXPECT_TRUE(key(field, wxEVT_CHAR, 'r', 'r'));
  EXPECT_FALSE(key(field, wxEVT_CHAR, 'q', 'q')) << "a letter not in the field goes on";
  EXPECT_FALSE(key(field, wxEVT_CHAR, WXK_TAB, WXK_TAB));

  const int cell = field->cellWidthInPixels();
  const int margin = dialogLength(4, field);
  click(field, margin / 2);  // left margin: still the first cell
  click(field, margin + 2 * cell + cell / 2);
  // Right of the last cell nothing is hit, so this click leaves no entry in the list below.
  click(field, margin + 3 * cell + 1);  // beside the last cell
  EXPECT_EQ(toggles,
            (std::vector<std::pair<int, bool>>{{1, true}, {0, true}, {0, false}, {2, true}}));
  // From 0b010, "r" gives 0b011, the click in the margin clears the first cell again, and the
  // click on the third cell gives 0b110.
  EXPECT_EQ(field->getState(), 0b110);
  EXPECT_EQ(field->GetMinSize(), wxSize(cell * 3 + dialogLength(8, field),
                                        field->GetCharHeight() + dialogLength(8, field)));

  field->setState(0b001);
  field->setState(0b001);
  EXPECT_EQ(toggles.size(), 4u) << "setState is silent";

  std::vector<int> seen;
  PermToggleField twins(frame, "uGg", [&](int i, bool) { seen.push_back(i); });
  // An exact match does not win: "g" finds the "G" in cell 1 before the "g" in cell 2.
  key(&twins, wxEVT_CHAR, 'g', 'g');
  key(&twins, wxEVT_CHAR, 'G', 'G');
  EXPECT_EQ(seen, (std::vector<int>{1, 1})) << "the first cell with the letter";
}

TEST_F(ToggleControlsTest, PermissionFieldShowsFocusInTheFrameOnly) {
  auto* field = new PermToggleField(frame, "ugt", {});
  auto* other = new wxTextCtrl(frame, wxID_ANY);
  sizer->Add(field);
  sizer->Add(other);
  show();
  // Cells that are on and off are both in view, so a change in the look of either would be
  // counted.
  field->setState(0b101);
  const auto picture = [&] {
    wxBitmap bitmap(field->GetClientSize(), 24);
    {
      wxMemoryDC dc(bitmap);
      field->render(dc);
    }
    return bitmap.ConvertToImage();
  };
  other->SetFocus();
  ASSERT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == other; }));
  const wxImage unfocused = picture();
  field->SetFocus();
  ASSERT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == field; }));
  const wxImage focused = picture();
  EXPECT_EQ(focused.GetRed(0, 0), accentColour().Red());
  EXPECT_EQ(focused.GetBlue(0, 0), accentColour().Blue());
  EXPECT_NE(unfocused.GetBlue(0, 0), accentColour().Blue());
  int differences = 0;
  // Skips the outermost pixel on each side, which is the frame that is meant to change.
  for (int y = 1; y < focused.GetHeight() - 1; ++y)
    for (int x = 1; x < focused.GetWidth() - 1; ++x)
      differences += focused.GetRed(x, y) != unfocused.GetRed(x, y);
  EXPECT_EQ(differences, 0) << "only the frame changes";
}

}  // namespace
}  // namespace tsl
