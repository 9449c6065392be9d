#include "filters/layout_usage_picture.h"

#include "core/preferences.h"
#include "support/gui_test.h"
#include "support/painted_rows.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tsl {
namespace {

using test::css;
using test::pixelAt;
using test::sameRgb;

// Unlike any panel colour and the grey of the lines, so an unfilled slot is told apart.
const wxColour kUsageBackground(250, 244, 232);

class LayoutUsageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetPanelColours();
    frame = new wxFrame(nullptr, wxID_ANY, "usage");
    host = new wxPanel(frame);
    host->SetBackgroundColour(kUsageBackground);
    picture = new LayoutUsage(host);
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
    resetPanelColours();
  }

  wxImage paint() {
    const UsageRect size = usagePictureSize(picture->measures());
    wxBitmap bitmap(wxSize(size.width, size.height), 24);
    {
      wxMemoryDC dc(bitmap);
      picture->render(dc);
    }
    return bitmap.ConvertToImage();
  }

  // The colour at the middle of a slot's rectangle inside the square at position.
  wxColour slotMiddle(const wxImage& image, int position, int slot) {
    const UsageMeasures m = picture->measures();
    const UsageRect square = usageSquare(m, position);
    const UsageRect r = usageSlotRect(slot, square.x, square.y, m.cell);
    return pixelAt(image, r.x + r.width / 4, r.y + r.height / 4);
  }

  std::string tipAt(int x, int y) {
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetPosition(wxPoint(x, y));
    motion.SetEventObject(picture);
    picture->GetEventHandler()->ProcessEvent(motion);
    return std::string(picture->GetToolTipText().utf8_str());
  }

  static wxColour panelColour(int index) {
    const Rgb c = panelColours()[static_cast<std::size_t>(index)];
    return wxColour(c.r, c.g, c.b);
  }

  wxFrame* frame = nullptr;
  wxPanel* host = nullptr;
  LayoutUsage* picture = nullptr;
};

// The slots of every layout (position, slot) for checking a whole picture.
const std::vector<std::pair<int, int>> kUsageAllSlots = {
    {0, 4}, {0, 5}, {1, 6}, {1, 7}, {2, 4}, {2, 1}, {2, 3}, {3, 0}, {3, 5}, {3, 2},
    {4, 6}, {4, 2}, {4, 3}, {5, 0}, {5, 1}, {5, 7}, {6, 0}, {6, 1}, {6, 2}, {6, 3},
};

TEST_F(LayoutUsageTest, FillsExactlyTheSlotsThatCarryTabsInTheirPanelsColour) {
  struct Case {
    const char* what;
    std::vector<std::vector<wxString>> usage;
    // (position, slot) → colour index of the panel colours; every other slot stays empty.
    std::vector<std::pair<std::pair<int, int>, int>> filled;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"tall left only", {{}, {}, {}, {}, {"A"}}, {{{0, 4}, 0}, {{2, 4}, 0}}},
      {"top-left, whatever layout is in use",
       {{"A", "B"}},
       {{{3, 0}, 0}, {{5, 0}, 0}, {{6, 0}, 0}}},
      {"bottom-right and wide bottom",
       {{}, {}, {}, {"A"}, {}, {}, {}, {"B"}},
       {{{2, 3}, 3}, {{4, 3}, 3}, {{6, 3}, 3}, {{1, 7}, 2}, {{5, 7}, 2}}},
      {"tall right and wide top",
       {{}, {}, {}, {}, {}, {"A"}, {"B"}},
       {{{0, 5}, 1}, {{3, 5}, 1}, {{1, 6}, 0}, {{4, 6}, 0}}},
  };
  for (const Case& c : cases) {
    picture->setUsage(c.usage);
    const wxImage image = paint();
    for (const auto& [place, slot] : kUsageAllSlots) {
      wxColour expected = kUsageBackground;
      for (const auto& [where, colour] : c.filled)
        if (where == std::make_pair(place, slot)) expected = panelColour(colour);
      EXPECT_TRUE(sameRgb(slotMiddle(image, place, slot), expected))
          << c.what << ": layout " << place << " slot " << slot << " is "
          << css(slotMiddle(image, place, slot)) << ", expected " << css(expected);
    }
  }
}

TEST_F(LayoutUsageTest, FillsFollowThePanelColourPreference) {
  setPanelColour(2, Rgb{12, 200, 90});
  picture->setUsage({{}, {}, {"A"}});
  const wxImage image = paint();
  EXPECT_TRUE(sameRgb(slotMiddle(image, 6, 2), wxColour(12, 200, 90)))
      << css(slotMiddle(image, 6, 2));
}

TEST_F(LayoutUsageTest, GreyFramesAndDividersLieOnTopOfTheFills) {
  const wxColour grey = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
  const UsageMeasures m = picture->measures();
  const int c = m.cell, mid = m.middle();
  struct Case {
    int position;
    int dx;
    int dy;
    bool line;
  };
  const Case cases[] = {
      // Frames, at each square's edges.
      {0, 0, mid / 2, true},
      {3, c - 1, mid / 2, true},
      {6, mid / 2, 0, true},
      {5, mid / 2, c - 1, true},
      // Quadrants: a full cross.
      {6, mid, 2, true},
      {6, mid, c - 3, true},
      {6, 2, mid, true},
      {6, c - 3, mid, true},
      // Two panels side by side: one full vertical line, no horizontal one.
      {0, mid, 2, true},
      {0, mid, c - 3, true},
      {0, 2, mid, false},
      {1, 2, mid, true},
      {1, mid, 2, false},
      // Left wide: the half line only on the split right side.
      {2, mid, 2, true},
      {2, c - 3, mid, true},
      {2, 2, mid, false},
      // Right wide, top wide and bottom wide likewise.
      {3, 2, mid, true},
      {3, c - 3, mid, false},
      {4, mid, c - 3, true},
      {4, mid, 2, false},
      {5, mid, 2, true},
      {5, mid, c - 3, false},
  };
  // Everything filled: the lines must still be grey where they cross a fill.
  picture->setUsage({{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}, {"h"}});
  const wxImage image = paint();
  for (const Case& k : cases) {
    const UsageRect square = usageSquare(m, k.position);
    const wxColour at = pixelAt(image, square.x + k.dx, square.y + k.dy);
    EXPECT_EQ(sameRgb(at, grey), k.line)
        << "layout " << k.position << " at +" << k.dx << ",+" << k.dy << " is " << css(at);
  }
  // The gap between squares and the band above them show the parent's background.
  const UsageRect first = usageSquare(m, 0);
  EXPECT_TRUE(sameRgb(pixelAt(image, first.x + c + m.gap / 2, first.y + mid), kUsageBackground));
  EXPECT_TRUE(sameRgb(pixelAt(image, first.x + mid / 2, 0), kUsageBackground));
}

TEST_F(LayoutUsageTest, TooltipNamesTheCarryingTabsOfTheLayoutUnderTheMouse) {
  const UsageMeasures m = picture->measures();
  const auto middleOf = [&](int position) {
    const UsageRect r = usageSquare(m, position);
    return std::make_pair(r.x + r.width / 2, r.y + r.height / 2);
  };
  EXPECT_EQ(picture->GetMinSize(), wxSize(7 * m.cell + 6 * m.gap, m.cell + 2 * m.line));

  for (int position = 0; position < 7; ++position) {
    const auto [x, y] = middleOf(position);
    EXPECT_EQ(tipAt(x, y), "Not used in this layout") << position;
  }

  picture->setUsage({{"Docs", "Pics & more"}, {"Music"}});
  EXPECT_EQ(picture->GetToolTipText().utf8_string(), "") << "a new usage drops the old tooltip";
  {
    const auto [x, y] = middleOf(6);
    EXPECT_EQ(tipAt(x, y), "Docs, Pics & more, Music");
  }
  {
    const auto [x, y] = middleOf(0);
    EXPECT_EQ(tipAt(x, y), "Not used in this layout");
  }
  const UsageRect first = usageSquare(m, 0);
  EXPECT_EQ(tipAt(first.x + m.cell + m.gap / 2, first.y + m.middle()), "") << "in a gap";

  // More than eight lists are cut to the eight slots.
  std::vector<std::vector<wxString>> many(10, std::vector<wxString>{"x"});
  picture->setUsage(many);
  EXPECT_EQ(picture->usage().size(), 8u);
}

}  // namespace
}  // namespace tsl
