/*
 * Drives a real ChipBar with synthetic mouse events and off-screen painting, and checks its hover,
 * press and activation state, the labels it fits into a narrowing strip, and its colours. The
 * fixture shows the bar in a frame, and each test changes the bar's list directly, which the bar
 * reads back through the overridden chipCount and chips. Input goes in through mouse and mouseAt
 * and comes out as hoveredChip, pressedChip or the recorded activations, while grab turns the
 * current state into an image. The painting test also switches the global functionBarMode, which
 * TearDown puts back. Palette values are checked separately, without a window.
 */
#include "ui/chip_bar.h"

#include "ui/colours.h"

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <string>

namespace tsl {
namespace {

// Supplies the chips from a plain vector and records what gets activated. Count and contents come
// from the same list, so they agree even after a test replaces or clears it.
class TestBar : public ChipBar {
 public:
  explicit TestBar(wxWindow* parent) : ChipBar(parent) {}

  int chipCount() override { return static_cast<int>(list.size()); }
  std::vector<Chip> chips() override { return list; }
  void activateChip(int index, wxMouseEvent& event) override {
    activations.push_back(index);
    lastShift = event.ShiftDown();
  }
  using ChipBar::labelWidth;

  std::vector<Chip> list;
  std::vector<int> activations;
  // Taken from the event handed to activateChip, so it shows which mouse event that was: the click
  // test sets shift on the release only.
  bool lastShift = false;
};

// A default swatch is an invalid wxColour, which stands for a chip without one.
ChipBar::Chip chip(const char* key, const char* label, bool enabled, wxColour swatch = {}) {
  ChipBar::Chip c;
  c.key = key;
  c.label = label;
  c.active = true;
  c.enabled = enabled;
  c.swatch = swatch;
  return c;
}

class ChipBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "chips", wxPoint(20, 20), wxSize(600, 120));
    bar = new TestBar(frame);
    // Index 1 is the disabled chip and index 2 the one with a swatch; the tests below rely on
    // these positions.
    bar->list = {chip("F1", "Help", true), chip("F2", "Rename", false),
                 chip("F3", "View", true, wxColour(200, 30, 30))};
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The spacer takes the spare height, so the bar keeps its minimum height at the bottom and is
    // stretched only in width.
    sizer->AddStretchSpacer(1);
    sizer->Add(bar, 0, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    // The toolkit may apply the real size only after events have run. Mouse positions and images
    // are derived from that width, so no test may start before it has arrived.
    ASSERT_TRUE(test::waitFor([&] { return bar->GetClientSize().GetWidth() > 300; }));
  }
  void TearDown() override {
    functionBarMode = FunctionBarMode::Classic;
    // Destroying a top-level window is deferred, so events must be pumped for the frame, and the
    // bar it owns, to go before the next test.
    frame->Destroy();
    test::pumpEvents();
  }

  // A mouse event at the middle of chip i (or at x), processed as the toolkit would.
  void mouse(wxEventType type, int i, bool shift = false) {
    const int w = bar->GetClientSize().GetWidth();
    // At least 1, so that a cleared list does not divide by zero; chip 0 is then the middle of the
    // whole bar.
    const int n = std::max<int>(1, bar->list.size());
    // With a width of 600 and 3 chips, chip 2 gives 600 * 2 / 3 + 200 / 2 = 500. A negative index
    // lands left of the bar.
    mouseAt(type, i < 0 ? -5 : w * i / n + w / n / 2, shift);
  }
  void mouseAt(wxEventType type, int x, bool shift = false) {
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, bar->GetClientSize().GetHeight() / 2));
    event.SetShiftDown(shift);
    event.SetEventObject(bar);
    // ProcessEvent runs the handlers before it returns, so a test can check the bar's state
    // straight away.
    bar->GetEventHandler()->ProcessEvent(event);
  }

  wxFrame* frame = nullptr;
  TestBar* bar = nullptr;
};

TEST_F(ChipBarTest, AClickIsAPressAndReleaseOnOneEnabledChip) {
  mouse(wxEVT_MOTION, 0);
  EXPECT_EQ(bar->hoveredChip(), 0);
  mouse(wxEVT_LEFT_DOWN, 0);
  EXPECT_EQ(bar->pressedChip(), 0);
  mouse(wxEVT_LEFT_UP, 0, true);
  EXPECT_EQ(bar->pressedChip(), -1);
  EXPECT_EQ(bar->activations, std::vector<int>{0});
  EXPECT_TRUE(bar->lastShift) << "the release event reaches the subclass";

  mouse(wxEVT_RIGHT_DOWN, 2);
  mouse(wxEVT_RIGHT_UP, 2);
  EXPECT_EQ(bar->activations, (std::vector<int>{0, 2})) << "either button clicks";

  // A double-click is a second press: its release activates again.
  mouse(wxEVT_LEFT_DOWN, 0);
  mouse(wxEVT_LEFT_UP, 0);
  mouse(wxEVT_LEFT_DCLICK, 0);
  mouse(wxEVT_LEFT_UP, 0);
  EXPECT_EQ(bar->activations, (std::vector<int>{0, 2, 0, 0}));
}

TEST_F(ChipBarTest, PressesThatDoNotCompleteActivateNothing) {
  mouse(wxEVT_LEFT_DOWN, 1);
  EXPECT_EQ(bar->pressedChip(), -1) << "a disabled chip takes no press";
  mouse(wxEVT_LEFT_UP, 1);

  // Pressed on one enabled chip and released on another: neither is activated.
  mouse(wxEVT_LEFT_DOWN, 0);
  mouse(wxEVT_LEFT_UP, 2);

  mouse(wxEVT_LEFT_DOWN, 0);
  mouse(wxEVT_MOTION, 2);
  EXPECT_EQ(bar->pressedChip(), -1);
  mouse(wxEVT_MOTION, 0);
  EXPECT_EQ(bar->pressedChip(), -1) << "a press that left its chip does not come back";
  mouse(wxEVT_LEFT_UP, 0);

  // Leaving the window drops the hover and the press, so the release that follows on the same chip
  // counts for nothing.
  mouse(wxEVT_LEFT_DOWN, 0);
  mouse(wxEVT_LEAVE_WINDOW, 0);
  EXPECT_EQ(bar->hoveredChip(), -1);
  mouse(wxEVT_LEFT_UP, 0);
  EXPECT_TRUE(bar->activations.empty());

  // The valid positions run from 0 to width - 1; these two are the nearest misses on either side.
  mouseAt(wxEVT_LEFT_DOWN, -1);
  EXPECT_EQ(bar->hoveredChip(), -1);
  mouseAt(wxEVT_LEFT_DOWN, bar->GetClientSize().GetWidth());
  EXPECT_EQ(bar->hoveredChip(), -1);

  bar->list.clear();
  mouse(wxEVT_MOTION, 0);
  EXPECT_EQ(bar->hoveredChip(), -1) << "no chips: every position misses";
  EXPECT_EQ(bar->labelWidth(600, 0), 0);
  // Twelve chips in 600 pixels get 50 each, and the label must leave part of that for the rest of
  // the chip.
  EXPECT_LT(bar->labelWidth(600, 12), 600 / 12);
}

// Narrowed step by step, from room for everything down to a few letters a chip: the swatch
// gives way before any letter does, the mark of a command that asks before the word is cut,
// and each chip keeps the first letters of its word that tell it from the others ("Move" and
// "MkDir" never both read "M…"), whatever the face; a chip with no label keeps its swatch.
TEST_F(ChipBarTest, ANarrowStripCutsSwatchesFirstAndKeepsTheLettersThatTellChipsApart) {
  const wxColour swatch(200, 30, 30);
  bar->list = {chip("F5", "Copy\u2026", true, swatch), chip("F6", "Move\u2026", true, swatch),
               chip("F7", "MkDir\u2026", true, swatch), chip("F8", "Delete\u2026", false, swatch),
               chip("F9", "", true, swatch)};
  const wxString ellipsis = wxString::FromUTF8("\u2026");
  for (const wxFont& font :
       {bar->GetFont(), wxFont(wxFontInfo(ChipBar::kPointSize).Family(wxFONTFAMILY_TELETYPE)),
        wxFont(wxFontInfo(ChipBar::kPointSize + 4).Family(wxFONTFAMILY_ROMAN))}) {
    bar->SetFont(font);
    SCOPED_TRACE(font.GetNativeFontInfoUserDesc().utf8_string());
    // Two bold letters and their mark a chip, with the key column before them.
    wxClientDC dc(bar);
    dc.SetFont(font.Bold());
    // The narrowest width at which the promise of two letters is tested. "F12" is longer than the
    // keys in use and "MM" is a wide pair, so the estimate leaves some room in each of the five
    // chips.
    const int least =
        5 * (dc.GetTextExtent("F12").GetWidth() +
             dc.GetTextExtent(wxString::FromUTF8("MM\u2026")).GetWidth() + bar->FromDIP(24));
    bool cutSeen = false;
    // Steps of 3 also visit widths that five chips cannot share evenly, such as 997.
    for (int width = 5 * 200; width >= least; width -= 3) {
      SCOPED_TRACE("width " + std::to_string(width));
      bar->SetClientSize(width, bar->GetClientSize().GetHeight());
      ASSERT_EQ(bar->GetClientSize().GetWidth(), width);
      const std::vector<ChipBar::Face> faces = bar->faces();
      ASSERT_EQ(faces.size(), 5u);
      EXPECT_TRUE(faces[4].swatch && faces[4].text.empty());
      for (int i = 0; i < 4; ++i) {
        const wxString label = bar->list[i].label;
        // The label without its own trailing ellipsis: "Copy…" gives "Copy".
        const wxString word = label.Left(label.length() - 1);
        wxString text = faces[i].text;
        // Losing only the command's ellipsis already counts as a cut, so the swatch must be gone
        // by then.
        if (text != label && faces[i].swatch) ADD_FAILURE() << "a swatch beside a cut label";
        if (text != label) cutSeen = true;
        // The ellipsis may be the label's own or the mark of a cut; without it, "Mo…" leaves "Mo",
        // which must begin "Move".
        if (text.EndsWith(ellipsis)) text.RemoveLast();
        EXPECT_TRUE(text.length() >= 2 && word.StartsWith(text))
            << "chip " << i << " reads \"" << faces[i].text.utf8_string() << "\"";
        for (int j = 0; j < i; ++j)
          EXPECT_NE(faces[i].text, faces[j].text) << "chips " << j << " and " << i;
      }
    }
    // Without this the loop could pass with full labels at all widths and prove nothing about
    // cutting.
    EXPECT_TRUE(cutSeen) << "the narrowest strip cut no label";
  }
}

TEST_F(ChipBarTest, NeverTakesTheFocusAndKeepsContextMenusAway) {
  EXPECT_FALSE(bar->AcceptsFocus());
  EXPECT_FALSE(bar->AcceptsFocusFromKeyboard());
  bool reachedParent = false;
  // Context menu events travel up to parent windows unless handled, so this handler runs if the
  // bar lets one through.
  frame->Bind(wxEVT_CONTEXT_MENU, [&](wxContextMenuEvent&) { reachedParent = true; });
  wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, bar->GetId());
  menu.SetEventObject(bar);
  bar->GetEventHandler()->ProcessEvent(menu);
  EXPECT_FALSE(reachedParent);
  EXPECT_GE(bar->GetMinSize().GetHeight(), bar->GetCharHeight() + 8);
}

// The bar as it paints itself now.
wxImage grab(ChipBar* bar) {
  // Compared colour by colour later, so the bitmap is 24 bits deep and has no alpha channel.
  wxBitmap bitmap(bar->GetClientSize(), 24);
  {
    // The inner scope ends the DC before the conversion, because a bitmap should not be read while
    // it is still selected into one.
    wxMemoryDC memory(bitmap);
    bar->render(memory);
  }
  return bitmap.ConvertToImage();
}

// Looks along a single row for an exact match, so the blended edge pixels of text do not count as
// the colour.
bool hasColour(const wxImage& image, const wxColour& colour, int y) {
  for (int x = 0; x < image.GetWidth(); ++x)
    if (image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
        image.GetBlue(x, y) == colour.Blue())
      return true;
  return false;
}

TEST_F(ChipBarTest, PaintsThePaletteOfTheMode) {
  const wxColour bg = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  wxImage image = grab(bar);
  // The middle row crosses faces and swatch, while row 0 holds only the top border.
  const int mid = image.GetHeight() / 2;
  EXPECT_TRUE(hasColour(image, wxColour(0, 170, 170), mid)) << "classic faces are teal";
  EXPECT_TRUE(hasColour(image, wxColour(200, 30, 30), mid)) << "the swatch is drawn";
  EXPECT_TRUE(hasColour(image, blendColour(bg, text, 0.30), 0)) << "top border";
  EXPECT_FALSE(hasColour(image, wxColour(0, 170, 170), 0));

  functionBarMode = FunctionBarMode::Modern;
  const wxColour modernFace = blendColour(bg, text, 0.12);
  image = grab(bar);
  EXPECT_TRUE(hasColour(image, modernFace, mid));
  EXPECT_FALSE(hasColour(image, wxColour(0, 170, 170), mid));

  // Hover and press shade an enabled chip's face, not a disabled one's.
  const wxColour hover = blendColour(modernFace, *wxWHITE, 0.30);
  const wxColour pressed = blendColour(modernFace, *wxBLACK, 0.18);
  // Chip 1 is disabled, so hovering it must leave the face unshaded; chip 0 then shows the shade
  // that was missing.
  mouse(wxEVT_MOTION, 1);
  EXPECT_FALSE(hasColour(grab(bar), hover, mid));
  mouse(wxEVT_MOTION, 0);
  EXPECT_TRUE(hasColour(grab(bar), hover, mid));
  // The pointer is still over chip 0, so the pressed shade has to replace the hover shade.
  mouse(wxEVT_LEFT_DOWN, 0);
  image = grab(bar);
  EXPECT_TRUE(hasColour(image, pressed, mid));
  EXPECT_FALSE(hasColour(image, hover, mid));

  bar->list.clear();
  image = grab(bar);
  EXPECT_FALSE(hasColour(image, modernFace, mid)) << "no chips: background and border only";
  EXPECT_TRUE(hasColour(image, blendColour(bg, text, 0.30), 0));
}

TEST(ChipPaletteTest, ClassicAndModernColours) {
  const wxColour bg(255, 255, 255), text(0, 0, 0);
  const ChipPalette classic = chipPalette(bg, text, FunctionBarMode::Classic);
  EXPECT_EQ(classic.face, wxColour(0, 170, 170));
  // Black mixed 45% towards the teal face: 170 * 0.45 = 76.5, truncated to 76.
  EXPECT_EQ(classic.labelDisabled, wxColour(0, 76, 76));
  EXPECT_EQ(classic.faceHover, blendColour(wxColour(0, 170, 170), *wxWHITE, 0.18));
  EXPECT_EQ(classic.keyActive, wxColour(60, 166, 196));
  EXPECT_EQ(classic.keyInactive, blendColour(wxColour(60, 166, 196), bg, 0.55));
  const ChipPalette modern = chipPalette(bg, text, FunctionBarMode::Modern);
  // White mixed 12% towards black text: 255 - 255 * 0.12 = 224.4, truncated to 224.
  EXPECT_EQ(modern.face, wxColour(224, 224, 224));
  EXPECT_EQ(modern.labelEnabled, text);
  EXPECT_EQ(modern.labelDisabled, blendColour(text, modern.face, 0.55));
  EXPECT_EQ(chipPalette(bg, text, FunctionBarMode::Off).face, modern.face)
      << "every mode but classic is modern";
}

}  // namespace
}  // namespace tsl
