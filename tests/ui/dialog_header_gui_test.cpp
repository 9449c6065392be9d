/*
 * Checks the coloured band at the top of a dialog and the small colour swatches drawn for it. The
 * swatch test reads pixels back from bitmaps of several sizes. The header tests share a fixture
 * with a dialog that is not shown and holds one header; they look at its labels, the width it asks
 * for, the directory a swatch passes to its callback and the place of an inserted control. Clicks
 * are sent to the buttons as events, so they need no visible window.
 */
#include "ui/dialog_header.h"

#include "core/paths.h"
#include "ui/dialog_metrics.h"
#include "ui/swatch_bundle.h"

#include "support/gui_test.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

namespace tsl {
namespace {

TEST(SwatchBundleTest, BorderGrowsWithTheScaleAndAnInvalidFillIsTransparent) {
  SwatchBundleImpl swatch(wxColour(200, 0, 0), wxColour(0, 0, 255), 16);
  EXPECT_EQ(swatch.GetDefaultSize(), wxSize(16, 16));
  EXPECT_EQ(swatch.GetPreferredBitmapSizeAtScale(1.5), wxSize(24, 24));
  // 16 pixels at this scale would round to 0, and a bitmap needs at least one.
  EXPECT_EQ(swatch.GetPreferredBitmapSizeAtScale(0.01), wxSize(1, 1));

  // The pairs fit a border of side / 16 in whole pixels, but at least 1: 32 gives 2, 24 still
  // gives 1, and a side of 1 is all border with no fill left.
  for (const auto& [side, border] :
       {std::pair{16, 1}, std::pair{32, 2}, std::pair{24, 1}, std::pair{1, 1}}) {
    const wxImage image = swatch.GetBitmap(wxSize(side, side)).ConvertToImage();
    ASSERT_EQ(image.GetWidth(), side);
    for (int i = 0; i < side; ++i) {
      const bool edge = i < border || i >= side - border;
      // The fill has no blue and the border no red, so one channel tells them apart. Blue is read
      // along the middle row and red down the middle column, which covers all four sides of the
      // border.
      EXPECT_EQ(image.GetBlue(i, side / 2), edge ? 255 : 0) << side << " at " << i;
      EXPECT_EQ(image.GetRed(side / 2, i), edge ? 0 : 200) << side << " at " << i;
    }
    EXPECT_EQ(image.GetAlpha(side / 2, side / 2), wxIMAGE_ALPHA_OPAQUE);
  }
  // IsSameAs compares the shared data and not the pixels, so a bitmap drawn again with equal
  // contents would fail.
  const wxBitmap first = swatch.GetBitmap(wxSize(20, 20));
  EXPECT_TRUE(swatch.GetBitmap(wxSize(20, 20)).IsSameAs(first)) << "the last bitmap is reused";
  EXPECT_EQ(swatch.GetBitmap(wxSize(0, -3)).GetSize(), wxSize(1, 1));

  // An invalid fill drops the border as well; otherwise the corner pixel would be an opaque blue.
  SwatchBundleImpl none(wxColour(), wxColour(0, 0, 255), 16);
  const wxImage clear = none.GetBitmap(wxSize(16, 16)).ConvertToImage();
  ASSERT_TRUE(clear.HasAlpha());
  EXPECT_EQ(clear.GetAlpha(0, 0), wxIMAGE_ALPHA_TRANSPARENT);
  EXPECT_EQ(clear.GetAlpha(8, 8), wxIMAGE_ALPHA_TRANSPARENT);

  // A blank swatch keeps its place at the size asked and paints nothing.
  const wxBitmapBundle blank = blankSwatch(12);
  EXPECT_EQ(blank.GetDefaultSize(), wxSize(12, 12));
  const wxImage nothing = blank.GetBitmap(wxSize(24, 24)).ConvertToImage();
  ASSERT_TRUE(nothing.HasAlpha());
  EXPECT_EQ(nothing.GetAlpha(0, 0), wxIMAGE_ALPHA_TRANSPARENT);
  EXPECT_EQ(nothing.GetAlpha(12, 12), wxIMAGE_ALPHA_TRANSPARENT);
}

// The header is a child of the dialog and goes with it, as do controls that tests create with new
// inside either, so the tests do not delete them. Each test gets a fresh pair.
class DialogHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog = new wxDialog(nullptr, wxID_ANY, "header");
    header = new DialogHeader(dialog, "Copy & Move", wxColour(30, 90, 138), "~/Documents");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(header, 0, wxEXPAND);
    dialog->SetSizerAndFit(sizer);
  }
  void TearDown() override {
    dialog->Destroy();
    // Destroy may only queue the deletion of a dialog; pumping carries it out before the next test
    // begins.
    test::pumpEvents();
  }

  wxDialog* dialog = nullptr;
  DialogHeader* header = nullptr;
};

// The text colour follows the brightness of the band: white on the fixture's dark blue, black on
// the light grey further down.
TEST_F(DialogHeaderTest, TitleAndSecondLineContrastWithTheBand) {
  EXPECT_EQ(header->titleLabel()->GetLabelText(), "Copy & Move") << "ampersands are shown";
  EXPECT_EQ(header->titleLabel()->GetForegroundColour(), *wxWHITE);
  EXPECT_EQ(header->titleLabel()->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(header->titleLabel()->GetFont().GetPointSize(), header->GetFont().GetPointSize() + 1);
  EXPECT_EQ(header->subtitleLabel()->GetFont().GetFamily(), wxFONTFAMILY_TELETYPE);
  EXPECT_TRUE(header->subtitleLabel()->HasFlag(wxST_ELLIPSIZE_MIDDLE));

  // A child window on the stack: it is destroyed at the end of the test, before TearDown, and
  // leaves its parent's list then, so the dialog does not delete it again.
  DialogHeader light(dialog, "Delete", wxColour(200, 200, 200));
  EXPECT_EQ(light.textColourInUse(), *wxBLACK);
  EXPECT_EQ(light.subtitleLabel()->GetLabelText(), "");
  EXPECT_EQ(light.subtitleLabel()->GetMinSize().GetWidth(), 0) << "no second line, no width";
}

// The band's title names an untitled box's window too; a box that has a title keeps it.
TEST_F(DialogHeaderTest, TheTitleNamesAnUntitledBoxOnly) {
  EXPECT_EQ(dialog->GetTitle(), "header");
  auto* untitled = new wxDialog(nullptr, wxID_ANY, wxString());
  // The dialog owns this header, so no pointer is kept; only its effect on the window title
  // matters.
  new DialogHeader(untitled, "Copy & Move", wxColour(30, 90, 138), wxString());
  EXPECT_EQ(untitled->GetTitle(), "Copy & Move") << "shown as it is, no mnemonic";
  untitled->Destroy();
}

TEST_F(DialogHeaderTest, ALongSecondLineAsksOnlyForWhatIsLeftOf800Units) {
  const wxString longPath = "/srv/" + wxString('x', 600) + "/end";
  DialogHeader wide(dialog, "Copy", wxColour(30, 90, 138), longPath);
  const int limit = dialogLength(800, &wide);
  // The path of about 600 characters would need far more than the limit. The width asked for may
  // pass the limit by one pixel at most, and has to exceed nine tenths of it so that the second
  // line really uses the room left beside the title.
  EXPECT_LE(wide.GetSizer()->CalcMin().GetWidth(), limit + 1);
  EXPECT_GT(wide.GetSizer()->CalcMin().GetWidth(), limit * 9 / 10);
  // Half the limit is less than the header asks for, so the layout has to take the missing width
  // from the second line.
  wide.SetSize(wxSize(limit / 2, 40));
  wide.Layout();
  EXPECT_LT(wide.subtitleLabel()->GetSize().GetWidth(), limit / 2)
      << "a narrower dialog shortens the line";
}

TEST_F(DialogHeaderTest, SwatchesHandTheirDirectoryToTheDialog) {
  // The paths are built on the test's home directory, which is what lets the tooltip show ~/a for
  // the first one.
  const wxString home = wxString::FromUTF8(test::testHome());
  std::vector<wxString> picked;
  // The second entry has no directory. Its button is made all the same, so button indexes match
  // the entries, but it is disabled.
  header->setSwatches({{wxColour(30, 90, 138), home + "/a"},
                       {wxColour(154, 100, 0), ""},
                       {wxColour(20, 140, 60), "/srv/c"},
                       {wxColour(120, 20, 140), "/srv/d"}},
                      [&](const wxString& dir) { picked.push_back(dir); });
  std::vector<wxBitmapButton*> buttons = header->swatchButtons();
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_FALSE(buttons[1]->IsEnabled());
  EXPECT_EQ(buttons[1]->GetToolTipText(), "No Directory");
  EXPECT_TRUE(buttons[0]->IsEnabled());
  EXPECT_EQ(buttons[0]->GetToolTipText(), tildePath(home + "/a"));
  EXPECT_EQ(buttons[0]->GetToolTipText(), "~/a");

  wxCommandEvent click(wxEVT_BUTTON, buttons[2]->GetId());
  click.SetEventObject(buttons[2]);
  buttons[2]->GetEventHandler()->ProcessEvent(click);
  // Unlike the click before, this event carries no event object, so finding the directory must not
  // depend on one.
  wxCommandEvent first(wxEVT_BUTTON, buttons[0]->GetId());
  buttons[0]->GetEventHandler()->ProcessEvent(first);
  EXPECT_EQ(picked, (std::vector<wxString>{"/srv/c", home + "/a"})) << "the directory, not ~";

  const int before = dialog->GetSize().GetWidth();
  // The buttons vector was filled from the first set, so the list is fetched again after this
  // call.
  header->setSwatches({{wxColour(1, 2, 3), "/x"}}, {});
  EXPECT_EQ(header->swatchButtons().size(), 1u) << "a second call replaces the first set";
  EXPECT_LT(dialog->GetSize().GetWidth(), before) << "a dialog not yet shown fits itself";
  wxCommandEvent orphan(wxEVT_BUTTON, header->swatchButtons()[0]->GetId());
  header->swatchButtons()[0]->GetEventHandler()->ProcessEvent(orphan);
  EXPECT_EQ(picked.size(), 2u) << "without a callback a click does nothing";
}

// The order expected is title, inserted control, second line and, last, a nested sizer. The 1
// given to insertControl becomes the proportion, which lets the field take spare room.
TEST_F(DialogHeaderTest, AnInsertedControlSitsBetweenTitleAndSecondLine) {
  auto* field = new wxTextCtrl(header, wxID_ANY, "name");
  header->insertControl(field, 1);
  const wxSizerItemList& items = header->GetSizer()->GetChildren();
  ASSERT_EQ(items.size(), 4u);
  auto it = items.begin();
  EXPECT_EQ((*it++)->GetWindow(), header->titleLabel());
  // The iterator stays here because the same item is checked for its proportion next.
  EXPECT_EQ((*it)->GetWindow(), field);
  EXPECT_EQ((*it++)->GetProportion(), 1);
  EXPECT_EQ((*it++)->GetWindow(), header->subtitleLabel());
  EXPECT_TRUE((*it)->IsSizer());
}

}  // namespace
}  // namespace tsl
